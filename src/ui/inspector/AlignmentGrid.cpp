#include "ui/inspector/AlignmentGrid.h"

#include "ui/foundation/DSColor.h"

#include <QMouseEvent>
#include <QPainter>

namespace pelto {

std::pair<int, int> AlignmentGrid::axes(int cell, bool horizontal) {
    const int column = cell % 3;
    const int row = cell / 3;
    return horizontal ? std::pair{column, row} : std::pair{row, column};
}

std::optional<int> AlignmentGrid::indexOf(std::optional<LayoutAlign> align) {
    if (!align) {
        return std::nullopt;
    }
    switch (*align) {
    case LayoutAlign::min:
    case LayoutAlign::baseline:
        return 0;
    case LayoutAlign::center:
        return 1;
    case LayoutAlign::max:
        return 2;
    case LayoutAlign::spaceBetween:
        break;
    }
    return std::nullopt;
}

bool AlignmentGrid::isActive(int cell, bool horizontal, std::optional<LayoutAlign> primary,
                             std::optional<LayoutAlign> counter) {
    const auto [p, c] = axes(cell, horizontal);
    const auto ci = indexOf(counter);
    if (!ci || *ci != c) {
        return false;
    }
    return primary == LayoutAlign::spaceBetween || indexOf(primary) == p;
}

std::pair<LayoutAlign, LayoutAlign> AlignmentGrid::pick(int cell, bool horizontal) {
    static constexpr LayoutAlign byIndex[] = {LayoutAlign::min, LayoutAlign::center, LayoutAlign::max};
    const auto [p, c] = axes(cell, horizontal);
    return {byIndex[p], byIndex[c]};
}

AlignmentGrid::AlignmentGrid(std::function<void(LayoutAlign, LayoutAlign)> onSelect, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    setMouseTracking(true);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Alignment of the items"));
}

void AlignmentGrid::setValues(bool horizontal, std::optional<LayoutAlign> primary, std::optional<LayoutAlign> counter) {
    if (horizontal != horizontal_ || primary != primary_ || counter != counter_) {
        horizontal_ = horizontal;
        primary_ = primary;
        counter_ = counter;
        update();
    }
}

QRectF AlignmentGrid::cellRect(int cell) const {
    const double w = width() / 3.0;
    const double h = QWidget::height() / 3.0;
    return {(cell % 3) * w, (cell / 3) * h, w, h};
}

std::optional<int> AlignmentGrid::cellAt(QPointF point) const {
    if (!QRectF(rect()).contains(point)) {
        return std::nullopt;
    }
    const int column = std::min(2, int(point.x() / (width() / 3.0)));
    const int row = std::min(2, int(point.y() / (QWidget::height() / 3.0)));
    return row * 3 + column;
}

void AlignmentGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    p.setPen(Qt::NoPen);
    p.setBrush(DS::Color::field.resolve(look));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor accent = DS::Color::accent.resolve(look);
    for (int cell = 0; cell < 9; ++cell) {
        const QRectF r = cellRect(cell);
        const QPointF c = r.center();
        if (!isActive(cell, horizontal_, primary_, counter_)) {
            QColor dot = DS::Color::textTertiary.resolve(look);
            if (hover_ == cell) {
                dot = accent;
                dot.setAlphaF(0.7f);
            }
            p.setBrush(dot);
            p.drawEllipse(c, 1.5, 1.5);
            continue;
        }
        QColor bar = accent;
        if (primary_ == LayoutAlign::spaceBetween && axes(cell, horizontal_).first != 1) {
            bar.setAlphaF(0.55f);
        }
        p.setBrush(bar);
        static constexpr double lengths[] = {10, 14, 7};
        const double total = 3 * 3 + 2 * 2;
        for (int i = 0; i < 3; ++i) {
            const double offset = -total / 2 + i * 5;
            const QRectF b = horizontal_ ? QRectF(c.x() + offset, c.y() - lengths[i] / 2, 3, lengths[i])
                                         : QRectF(c.x() - lengths[i] / 2, c.y() + offset, lengths[i], 3);
            p.drawRoundedRect(b, 1.5, 1.5);
        }
    }
}

void AlignmentGrid::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    if (cell != hover_) {
        hover_ = cell;
        update();
    }
}

void AlignmentGrid::leaveEvent(QEvent*) {
    if (hover_) {
        hover_.reset();
        update();
    }
}

void AlignmentGrid::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? cellAt(event->position()) : std::nullopt;
}

void AlignmentGrid::mouseReleaseEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    const bool same = event->button() == Qt::LeftButton && pressed_ && cell == pressed_;
    pressed_.reset();
    if (same && onSelect_) {
        const auto [primary, counter] = pick(*cell, horizontal_);
        onSelect_(primary, counter);
    }
}

} // namespace pelto
