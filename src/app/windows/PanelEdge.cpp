#include "app/windows/PanelEdge.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

namespace pelto {

PanelEdge::PanelEdge(Side side, std::function<void(double)> onResize, std::function<void(double)> onEnd,
                     std::function<void()> onReset, QWidget* parent)
    : QWidget(parent), side_(side), onResize_(std::move(onResize)), onEnd_(std::move(onEnd)),
      onReset_(std::move(onReset)) {
    setCursor(Qt::SizeHorCursor);
    setMouseTracking(true);
}

double PanelEdge::proposed(const QMouseEvent& event) const {
    const double dx = event.globalPosition().x() - startX_;
    // The inspector grows when dragged leftwards.
    return side_ == Side::left ? startWidth_ + dx : startWidth_ - dx;
}

void PanelEdge::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    resetting_ = false;
    startWidth_ = panel_ ? panel_->width() : 0;
    startX_ = event->globalPosition().x();
}

void PanelEdge::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    resetting_ = true;
    if (onReset_) {
        onReset_();
    }
}

void PanelEdge::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || resetting_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if (onResize_) {
        onResize_(proposed(*event));
    }
}

void PanelEdge::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = false;
    if (!resetting_ && onEnd_) {
        onEnd_(proposed(*event));
    }
}

void PanelEdge::wheelEvent(QWheelEvent* event) {
    QWidget* parent = parentWidget();
    if (!parent) {
        return;
    }
    // The view below: hit-test the parent with this edge out of the way.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* below = parent->childAt(mapToParent(event->position().toPoint()));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (!below || below == this) {
        return;
    }
    QWheelEvent forwarded(below->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                          event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                          event->phase(), event->inverted(), event->source(), event->pointingDevice());
    QApplication::sendEvent(below, &forwarded);
}

} // namespace pelto
