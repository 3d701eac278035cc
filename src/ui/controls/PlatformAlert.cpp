#include "ui/controls/PlatformAlert.h"

#include "ui/controls/AppDialog.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace pelto::PlatformAlert {

QWidget* fallbackParent() {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->isVisible() ? active : nullptr;
}

void dress(QMessageBox& box) {
    if (box.parentWidget() == nullptr) {
        if (QWidget* window = fallbackParent()) {
            // A parent keeps the box's flags only when they are given again.
            box.setParent(window, box.windowFlags());
            box.setWindowModality(Qt::WindowModal);
        }
    }
    const QIcon app = QApplication::windowIcon();
    if (!app.isNull()) {
        const double ratio = box.devicePixelRatioF();
        QPixmap pixmap = app.pixmap(QSize(AppDialog::iconSide, AppDialog::iconSide), ratio);
        box.setIconPixmap(pixmap);
    }
}

} // namespace pelto::PlatformAlert
