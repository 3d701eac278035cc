#include "app/windows/WindowAlert.h"

#include "ui/controls/PlatformAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace pelto {

std::function<int(const WindowAlert&)> WindowAlert::answerForChecks;

int WindowAlert::run(QWidget* parent) const {
    if (answerForChecks) {
        return answerForChecks(*this);
    }
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    std::vector<QAbstractButton*> made;
    int escapeIndex = static_cast<int>(buttons.size()) - 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0                   ? QMessageBox::AcceptRole
                                             : buttons[i] == "Cancel" ? QMessageBox::RejectRole
                                                                      : QMessageBox::DestructiveRole;
        made.push_back(box.addButton(QString::fromStdString(buttons[i]), role));
        if (buttons[i] == "Cancel") {
            escapeIndex = static_cast<int>(i);
        }
    }
    PlatformAlert::dress(box);
    if (!made.empty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(made.front()));
        box.setEscapeButton(made[static_cast<std::size_t>(std::max(escapeIndex, 0))]);
    }
    // Alerts raised while another is up (two failures at once) would lie exactly on top of each other
    // and look like one: each further one moves down and right by a step.
    static int shown = 0;
    struct Showing {
        int& count;
        ~Showing() { --count; }
    } showing{++shown};
    if (shown > 1) {
        box.show();
        box.move(box.pos() + QPoint(cascadeStep, cascadeStep) * (shown - 1));
    }
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) {
            return firstButton + static_cast<int>(i);
        }
    }
    return firstButton + std::max(escapeIndex, 0);
}

} // namespace pelto
