#include "ui/controls/OverlayManager.h"

#include "editor/EditorClock.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/OverlayController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace pelto {

OverlayManager::OverlayManager(std::shared_ptr<EditorClock> clock) : clock_(std::move(clock)) {}

OverlayManager::~OverlayManager() {
    uninstall();
}

int OverlayManager::indexOf(const OverlayController* controller) const {
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (open_[i] == controller) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

OverlayController* OverlayManager::controllerFor(const QWidget* panel) const {
    for (const QPointer<OverlayController>& c : open_) {
        if (c && c->panel() == panel) {
            return c.data();
        }
    }
    return nullptr;
}

OverlayController* OverlayManager::top() const {
    return open_.empty() ? nullptr : open_.back().data();
}

void OverlayManager::present(OverlayController& controller, const OverlayPanel* openedFrom) {
    const int from = openedFrom != nullptr ? indexOf(controllerFor(openedFrom)) : -1;
    closeAfter(from); // from an ordinary window: all of them; from overlay k: those above k
    open_.emplace_back(&controller);
    install();
}

void OverlayManager::remove(OverlayController& controller) {
    std::erase_if(open_,
                  [&controller](const QPointer<OverlayController>& c) { return c == &controller || !c; });
    if (open_.empty()) {
        uninstall();
    }
}

void OverlayManager::closeAfter(int index) {
    // A copy: closing one changes the list.
    std::vector<QPointer<OverlayController>> above(
        open_.begin() + std::min<std::size_t>(open_.size(), index + 1), open_.end());
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (*it) {
            (*it)->close();
        }
    }
}

void OverlayManager::closeAfterController(const OverlayController& controller) {
    const int index = indexOf(&controller);
    if (index >= 0) {
        closeAfter(index);
    }
}

void OverlayManager::install() {
    if (!installed_) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
}

void OverlayManager::uninstall() {
    if (installed_) {
        qApp->removeEventFilter(this);
        installed_ = false;
    }
}

namespace {

/// The top-level widget a platform window shows.
QWidget* widgetOf(const QObject* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window) {
            return top;
        }
    }
    return nullptr;
}

} // namespace

void OverlayManager::mouseDown(QWidget* window, QPoint point, bool onAnchor) {
    if (window == nullptr) {
        return;
    }
    // Which overlay's panel, if any, was pressed.
    int pressedIndex = -1;
    for (QWidget* w = window->childAt(point); w != nullptr && w != window; w = w->parentWidget()) {
        if (const OverlayController* c = controllerFor(w)) {
            pressedIndex = indexOf(c);
            break;
        }
    }
    int first = pressedIndex + 1;
    if (pressedIndex < 0) {
        const bool rootOfAny =
            std::any_of(open_.begin(), open_.end(), [window](const QPointer<OverlayController>& c) {
                return c && c->rootWindow() == window;
            });
        if (!rootOfAny) {
            return;
        }
        first = 0;
    }
    const std::vector<QPointer<OverlayController>> candidates(open_.begin() + first, open_.end());
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        OverlayController* c = it->data();
        if (c == nullptr || !c->isOpen()) {
            continue;
        }
        QWidget* anchor = c->anchor();
        if (onAnchor && anchor != nullptr && anchor->window() == window &&
            anchor->rect().contains(anchor->mapFrom(window, point)) && c->onAnchorClick) {
            c->onAnchorClick();
        }
        c->close();
    }
}

bool OverlayManager::eventFilter(QObject* watched, QEvent* event) {
    if (open_.empty()) {
        return false;
    }
    // Presses are read once, where they enter: at the platform window. A key is read where it is first
    // seen; when it is consumed it goes no further, and when it is passed on the answer stays the same.
    const bool atWindow = watched->isWindowType();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!atWindow) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onAnchor = mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::MetaModifier);
        pressTimestamp_ = mouse->timestamp();
        mouseDown(widgetOf(watched), mouse->position().toPoint(), onAnchor);
        pressTimestamp_.reset();
        return false; // never swallowed: the press still reaches its target
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
            return false;
        }
        OverlayController* topOverlay = top();
        QWidget* keyWindow = atWindow ? widgetOf(watched) : qobject_cast<QWidget*>(watched);
        keyWindow = keyWindow != nullptr ? keyWindow->window() : nullptr;
        if (topOverlay == nullptr || keyWindow == nullptr || keyWindow != topOverlay->rootWindow()) {
            return false; // the Esc belongs to another window
        }
        if (const QWidget* focus = QApplication::focusWidget();
            focus != nullptr && (focus->property("overlayHandlesEscape").toBool() ||
                                 (qobject_cast<const FormTextField*>(focus) != nullptr &&
                                  static_cast<const FormTextField*>(focus)->handlesCancel()))) {
            return false; // the field handles Esc itself
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // The overlay takes its Esc before a command bound to the key (Select none) can: the key
            // comes back as a press, which closes it.
            event->accept();
            return true;
        }
        topOverlay->close(); // one Esc closes exactly one overlay
        return true;
    }
    case QEvent::Close:
        if (!atWindow) {
            const std::vector<QPointer<OverlayController>> all = open_;
            for (const QPointer<OverlayController>& c : all) {
                if (c && c->rootWindow() == watched) {
                    closeAll();
                    break;
                }
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace pelto
