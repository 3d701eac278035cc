#include "app/windows/WindowAlert.h"

#include "ui/controls/PlatformAlert.h"

#include <QAction>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace pelto {

namespace {

/// The application's Quit keys (the menu's "⌘Q"): spelled out, since the desktop's standard Quit
/// binding may be empty.
const QKeySequence quitKeys(QKeyCombination(Qt::ControlModifier, Qt::Key_Q));

/// Closes a box at the quit key and remembers that it was asked. The key reaches the box itself, or
/// its buttons first, which leave it to their box.
class QuitKey final : public QObject {
public:
    explicit QuitKey(QDialog& box) : box_(box) {}
    bool asked = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == quitKeys) {
            asked = true;
            box_.reject();
            return true;
        }
        return false;
    }

private:
    QDialog& box_;
};

} // namespace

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
    // An alert that only informs holds no decision, so it does not swallow the quit key as a modal box
    // would: the key closes it and the quit the person asked for goes on, through the window's own
    // Quit item, once the box is gone.
    QuitKey quit(box);
    if (buttons.size() <= 1) {
        box.installEventFilter(&quit);
    }
    box.exec();
    if (quit.asked) {
        QWidget* window = parent ? parent->window() : nullptr;
        for (QAction* item : window ? window->findChildren<QAction*>() : QList<QAction*>()) {
            if (item->shortcut() == quitKeys && item->isEnabled()) {
                QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) {
            return firstButton + static_cast<int>(i);
        }
    }
    return firstButton + std::max(escapeIndex, 0);
}

} // namespace pelto
