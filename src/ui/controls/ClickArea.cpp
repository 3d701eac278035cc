#include "ui/controls/ClickArea.h"

#include <QMouseEvent>

namespace pelto {

void ClickArea::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ClickArea::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && takesClicks();
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = pressed_;
    pressed_ = false;
    if (pressed && event->button() == Qt::LeftButton && takesClicks() &&
        rect().contains(event->position().toPoint())) {
        clicked();
    }
}

} // namespace pelto
