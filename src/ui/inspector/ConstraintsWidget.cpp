#include "ui/inspector/ConstraintsWidget.h"

#include "ui/foundation/DSColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pelto {

std::optional<ConstraintsWidget::Choice> ConstraintsWidget::click(QPointF point, bool shift,
                                                                  std::optional<Constraint> h,
                                                                  std::optional<Constraint> v) {
    const double px = point.x();
    const double py = point.y();
    const auto either = [](std::optional<Constraint> c, Constraint a) {
        return c && (*c == a || *c == Constraint::stretch);
    };
    if (std::abs(py - 28) <= 8) {
        if (px < 16) {
            return Choice{true, shift && either(h, Constraint::max) ? Constraint::stretch : Constraint::min};
        }
        if (px > 40) {
            return Choice{true, shift && either(h, Constraint::min) ? Constraint::stretch : Constraint::max};
        }
    }
    if (std::abs(px - 28) > 8) {
        return std::nullopt;
    }
    if (py < 16) {
        return Choice{false, shift && either(v, Constraint::max) ? Constraint::stretch : Constraint::min};
    }
    if (py > 40) {
        return Choice{false, shift && either(v, Constraint::min) ? Constraint::stretch : Constraint::max};
    }
    if (std::abs(py - 28) <= 8) {
        return Choice{std::abs(py - 28) <= std::abs(px - 28), Constraint::center};
    }
    return std::nullopt;
}

ConstraintsWidget::ConstraintsWidget(std::function<void(Constraint)> setH, std::function<void(Constraint)> setV,
                                     QWidget* parent)
    : QWidget(parent), setH_(std::move(setH)), setV_(std::move(setV)) {
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Constraints: click a side to pin it, Shift-click to pin both sides"));
}

void ConstraintsWidget::setValues(std::optional<Constraint> h, std::optional<Constraint> v) {
    if (h != h_ || v != v_) {
        h_ = h;
        v_ = v;
        update();
    }
}

void ConstraintsWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const double w = width();
    const double h = height();
    const QRectF whole(0, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(look));
    p.drawRoundedRect(whole, 8, 8);
    const QColor tertiary = DS::Color::textTertiary.resolve(look);
    const QColor accent = DS::Color::accent.resolve(look);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tertiary, 1));
    p.drawRoundedRect(whole.adjusted(16, 16, -16, -16), 4, 4);
    const double mx = w / 2;
    const double my = h / 2;
    const auto is = [](std::optional<Constraint> c, Constraint a, Constraint b) { return c && (*c == a || *c == b); };
    struct Bar {
        QPointF from;
        QPointF to;
        bool active;
    };
    const Bar bars[] = {
        {{4, my}, {12, my}, is(h_, Constraint::min, Constraint::stretch)},
        {{w - 12, my}, {w - 4, my}, is(h_, Constraint::max, Constraint::stretch)},
        {{mx, 4}, {mx, 12}, is(v_, Constraint::min, Constraint::stretch)},
        {{mx, h - 12}, {mx, h - 4}, is(v_, Constraint::max, Constraint::stretch)},
        {{mx - 4, my}, {mx + 4, my}, is(h_, Constraint::center, Constraint::center)},
        {{mx, my - 4}, {mx, my + 4}, is(v_, Constraint::center, Constraint::center)},
    };
    for (const Bar& bar : bars) {
        p.setPen(QPen(bar.active ? accent : tertiary, bar.active ? 2 : 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(bar.from, bar.to);
    }
    if (h_ == Constraint::scale || v_ == Constraint::scale) {
        QPen dashed(accent, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({2, 2});
        dashed.setMiterLimit(10);
        p.setPen(dashed);
        p.drawRoundedRect(whole.adjusted(12, 12, -12, -12), 4, 4);
    }
}

void ConstraintsWidget::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
}

void ConstraintsWidget::mouseReleaseEvent(QMouseEvent* event) {
    const bool was = pressed_;
    pressed_ = false;
    if (!was || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    // Shift is read as the click ends, from the release itself.
    const auto choice =
        click(event->position(), event->modifiers().testFlag(Qt::ShiftModifier), h_, v_);
    if (!choice) {
        return;
    }
    const auto& set = choice->horizontal ? setH_ : setV_;
    if (set) {
        set(choice->value);
    }
}

} // namespace pelto
