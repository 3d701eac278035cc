#include "ui/controls/SheetPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace pelto::SheetPlacement {

namespace {

const QWidget* anchorOf(const QWidget& window) {
    const auto marked = window.findChildren<QWidget*>();
    for (const QWidget* w : marked)
        if (w->property(anchorProperty).toBool() && w->isVisible())
            return w;
    return &window;
}

bool isSheet(const QObject* object) {
    const auto* dialog = qobject_cast<const QDialog*>(object);
    return dialog != nullptr && dialog->isWindow() && dialog->windowModality() == Qt::WindowModal &&
           dialog->parentWidget() != nullptr;
}

void place(QDialog& sheet) {
    const QWidget& window = *sheet.parentWidget()->window();
    // move() places the frame, so the frame is what hangs and what is centred.
    if (window.isVisible())
        sheet.move(topLeft(window, sheet.frameGeometry().size()));
}

/// Places a sheet as it shows, and again whenever its window moves or changes size, as a sheet stays
/// attached to its window.
class Placer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && isSheet(object)) {
            place(*static_cast<QDialog*>(object));
        } else if ((type == QEvent::Move || type == QEvent::Resize) && object->isWidgetType() &&
                   static_cast<QWidget*>(object)->isWindow() && !isSheet(object)) {
            const auto* window = static_cast<QWidget*>(object);
            for (QDialog* dialog : window->findChildren<QDialog*>())
                if (dialog->isVisible() && isSheet(dialog) && dialog->parentWidget()->window() == window)
                    place(*dialog);
        }
        return false;
    }
};

} // namespace

QPoint topLeft(const QWidget& window, const QSize& size) {
    const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QWidget* anchor = anchorOf(window);
    int top = anchor->mapToGlobal(QPoint(0, 0)).y();
    // A window too short for the sheet below its anchor: the sheet rises, down to the window's top.
    top = std::max(frame.top(), std::min(top, frame.bottom() + 1 - size.height()));
    QPoint at(frame.left() + (frame.width() - size.width()) / 2, top);
    if (const QScreen* screen = window.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    return at;
}

void install(QObject& owner) {
    auto* placer = new Placer(&owner);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(placer);
}

} // namespace pelto::SheetPlacement
