#include "ui/controls/SwatchToggle.h"

#include "core/model/Paint.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"

#include <QPainter>

namespace pelto {

SwatchToggle::SwatchToggle(RGBA color, bool isOn, QString help, std::function<void()> action, QWidget* parent)
    : ClickArea(parent), color_(color), isOn_(isOn), action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(sizeHint());
}

void SwatchToggle::setOn(bool isOn) {
    if (isOn != isOn_) {
        isOn_ = isOn;
        update();
    }
}

void SwatchToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    ColorChip::paint(p, QRectF(4, 4, 16, 16), Paint::solid(color_, 1), nullptr, true, look);
    if (isOn_ || isHovering()) {
        strokeRoundedInside(p, QRectF(rect()), width() / 2.0, 2,
                            (isOn_ ? DS::Color::accent : DS::Color::fieldHover).resolve(look));
    }
}

void SwatchToggle::clicked() {
    if (action_) {
        action_();
    }
}

} // namespace pelto
