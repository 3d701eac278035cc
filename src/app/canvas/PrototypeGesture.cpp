#include "app/canvas/PrototypeGesture.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/PrototypeOverlay.h"

#include "editor/Editor.h"
#include "interaction/Interaction.h"

#include <QMouseEvent>
#include <QPointer>

namespace pelto {

PrototypeGesture::PrototypeGesture(Editor& editor, PrototypeOverlay& overlay, CanvasView& canvas)
    : QObject(&canvas), editor_(editor), overlay_(overlay), canvas_(canvas) {}

void PrototypeGesture::refresh() {
    canvas_.overlayNeedsUpdate();
    canvas_.updateCursor();
}

bool PrototypeGesture::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &canvas_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Point v{mouse->position().x(), mouse->position().y()};
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (mouse->button() != Qt::LeftButton || !editor_.prototypeMode()) {
            return false;
        }
        constexpr auto keys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if ((mouse->modifiers() & keys) != 0) {
            return false;
        }
        const auto* interaction = dynamic_cast<const Interaction*>(editor_.interaction());
        if (interaction != nullptr &&
            (interaction->spaceDown() || interaction->textEdit() || interaction->vectorEdit())) {
            return false;
        }
        if (!overlay_.mouseDown(v, editor_)) {
            return false;
        }
        active_ = true;
        // Any press on the canvas stops following another participant.
        editor_.presence().setFollowing(std::nullopt);
        canvas_.setFocus(Qt::MouseFocusReason);
        refresh();
        return true;
    }
    case QEvent::MouseMove:
        if (active_) {
            overlay_.mouseDragged(v, editor_);
            refresh();
            return true;
        }
        if (mouse->buttons() == Qt::NoButton && overlay_.mouseMoved(v, editor_)) {
            refresh();
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (!active_ || mouse->button() != Qt::LeftButton) {
            return active_;
        }
        active_ = false;
        QPointer<QWidget> canvas(&canvas_);
        overlay_.mouseUp(v, editor_, [canvas](Point p) {
            const Rect local{{p.x - 1, p.y - 1}, {2, 2}};
            if (!canvas) {
                return local;
            }
            const QPointF global = canvas->mapToGlobal(QPointF(local.minX(), local.minY()));
            return Rect{{global.x(), global.y()}, {2, 2}};
        });
        overlay_.mouseMoved(v, editor_);
        refresh();
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelto
