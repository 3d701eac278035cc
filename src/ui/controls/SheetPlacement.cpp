#include "ui/controls/SheetPlacement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace pelto::SheetPlacement {

namespace {

/// Where `widget` is on the screen, by its window's place as the program last set or heard it. A
/// window's platform side (what `mapToGlobal` reads) learns a new place only once the window system
/// confirms it: a sheet shown over a sheet that was just placed (the replace alert over the Save
/// sheet) took the Save sheet for being where it was made, at 0,0, and showed in the screen's corner.
QPoint globalTopLeft(const QWidget& widget) {
    const QWidget& window = *widget.window();
    return window.geometry().topLeft() + widget.mapTo(&window, QPoint(0, 0));
}

const QWidget* anchorOf(const QWidget& window) {
    for (const QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property(anchorProperty).toBool() && w->isVisible())
            return w;
    return &window;
}

/// A modal dialog on a window: a sheet, whether it blocks its window alone or, run with exec() as the
/// alerts and file dialogs are, the whole application.
bool isSheet(const QObject* object) {
    const auto* dialog = qobject_cast<const QDialog*>(object);
    return dialog != nullptr && dialog->isWindow() && dialog->windowModality() != Qt::NonModal &&
           dialog->parentWidget() != nullptr;
}

/// A modal window of the program's own (a menu is none).
bool isModalWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && widget->isWindow() && widget->isModal() && !qobject_cast<const QMenu*>(widget);
}

/// Takes the window manager's frame off a sheet before its window is first mapped. A window manager on
/// X11 otherwise frames each dialog as a window of its own, with a title bar and minimise and maximise
/// buttons, and the sheet hangs lower by that bar than its window's content. Without a frame what is
/// placed is what shows. (Other platforms draw no frames the sheet must lose, or place no windows.)
void unframe(QDialog& sheet) {
    static const bool framed = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!framed || sheet.windowFlags().testFlag(Qt::FramelessWindowHint))
        return;
    sheet.overrideWindowFlags(sheet.windowFlags() | Qt::FramelessWindowHint);
    if (QWindow* own = sheet.windowHandle())
        own->setFlags(sheet.windowFlags());
}

/// What a window draws may depend on the sheets over it (`covers`). Only the window's own widgets are
/// repainted, never the sheets and other windows among its children, which may be going away; nor
/// those of a window that is itself closing.
void repaintUnder(const QDialog& sheet) {
    QWidget* window = sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
    if (window == nullptr || !window->isVisible())
        return;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && w->isVisible())
            w->update();
}

void place(QDialog& sheet) {
    const QWidget& window = *sheet.parentWidget()->window();
    // move() places the frame, so the frame is what hangs and what is centred.
    if (window.isVisible())
        sheet.move(topLeft(window, sheet.frameGeometry().size()));
}

/// Whether no window of the program has the keyboard as far as the program knows.
bool noWindowHasKeyboard() {
    return QApplication::activeWindow() == nullptr && QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
}

/// Places a sheet as it shows, and again whenever its window moves or changes size, as a sheet stays
/// attached to its window. Only the sheets on show are looked at when a window moves.
///
/// It also hands the keyboard back to a sheet's window when the sheet closes. The window system may
/// leave it with no window: without a window manager nothing activates the window, and under one
/// (openbox) the focus of a sheet that came and went at once (the storage progress sheet after
/// Get Started) is reported after the sheet went, so the program counts no window active while the
/// keys still arrive at the window. Its plain keys would be typed, but no menu key would run, as
/// those go only to the active window. So the window is activated once the sheet is gone, and a key
/// that reaches it while the program counts no window active makes it the active one before the
/// shortcuts are matched.
class Placer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (returnTo_ && object == returnTo_->windowHandle() && returnTo_->isVisible() && noWindowHasKeyboard())
                QApplication::setActiveWindow(returnTo_);
            break;
        case QEvent::Show:
            if (isModalWindow(object) && !isSheet(object))
                // A modal window on no window comes over the one active as it shows.
                cameOver_.insert(object, QApplication::activeWindow());
            if (isSheet(object)) {
                auto* sheet = static_cast<QDialog*>(object);
                shown_.removeAll(nullptr);
                if (!shown_.contains(sheet))
                    shown_.append(sheet);
                // Its window exists and is not on the screen yet.
                unframe(*sheet);
                place(*sheet);
                repaintUnder(*sheet);
            }
            break;
        case QEvent::Hide:
            if (const auto over = cameOver_.take(object); over && over != object)
                giveKeyboardBack(*over);
            if (!shown_.isEmpty() && shown_.removeAll(qobject_cast<QDialog*>(object)) > 0) {
                auto* sheet = static_cast<QDialog*>(object);
                repaintUnder(*sheet);
                giveKeyboardBack(*sheet->parentWidget()->window());
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The window's, its content's as the bars above it settle, or for a resize the sheet's
            // own: one that grows may have to rise.
            for (const QPointer<QDialog>& sheet : std::as_const(shown_))
                if (sheet && sheet->parentWidget() &&
                    (sheet->parentWidget()->window() == object ||
                     anchorOf(*sheet->parentWidget()->window()) == object ||
                     (sheet == object && event->type() == QEvent::Resize)))
                    place(*sheet);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void giveKeyboardBack(QWidget& window) {
        returnTo_ = &window;
        // Once the sheet's own hiding is through (it may still be the active window until then).
        QTimer::singleShot(0, this, [back = QPointer<QWidget>(&window)] {
            if (back && back->isVisible() && noWindowHasKeyboard())
                back->activateWindow();
        });
    }

    QList<QPointer<QDialog>> shown_;
    /// The window the last sheet to close hung on.
    QPointer<QWidget> returnTo_;
    /// The modal windows on show that hang on no window, and the window each came over.
    QHash<QObject*, QPointer<QWidget>> cameOver_;
};

} // namespace

QPoint topLeft(const QWidget& window, const QSize& size) {
    const QRect area(globalTopLeft(window), window.size());
    int top = globalTopLeft(*anchorOf(window)).y();
    // In a window too short for the sheet below its anchor the sheet rises, but not above the window.
    top = std::max(area.top(), std::min(top, area.bottom() + 1 - size.height()));
    QPoint at(area.left() + (area.width() - size.width()) / 2, top);
    if (const QScreen* screen = window.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    return at;
}

bool covers(const QWidget& widget, const QRect& area) {
    const QWidget* window = widget.window();
    const QRect global(globalTopLeft(widget) + area.topLeft(), area.size());
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && isSheet(top) && top->parentWidget()->window() == window &&
            top->frameGeometry().intersects(global))
            return true;
    return false;
}

void install(QObject& owner) {
    auto* placer = new Placer(&owner);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(placer);
}

} // namespace pelto::SheetPlacement
