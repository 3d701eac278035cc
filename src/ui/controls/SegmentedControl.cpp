#include "ui/controls/SegmentedControl.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace pelto {

SegmentStrip::SegmentStrip(bool text, QWidget* parent) : QWidget(parent), text_(text) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentStrip::setCells(std::vector<Cell> cells) {
    cells_ = std::move(cells);
    selected_.reset();
    pressed_.reset();
    update();
}

void SegmentStrip::setSelectedIndex(std::optional<std::size_t> index) {
    if (index && *index >= cells_.size()) {
        index.reset();
    }
    if (selected_ != index) {
        selected_ = index;
        update();
    }
}

QSize SegmentStrip::sizeHint() const {
    return {static_cast<int>(cells_.size()) * 40 + 4, height};
}

QRectF SegmentStrip::cellRect(std::size_t index) const {
    const double w = cells_.empty() ? 0 : (width() - 2 * inset) / static_cast<double>(cells_.size());
    return {inset + w * static_cast<double>(index), inset, w, height - 2 * inset};
}

std::optional<std::size_t> SegmentStrip::cellAt(QPointF point) const {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cellRect(i).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

bool SegmentStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = cellAt(help->pos());
        if (cell && !cells_[*cell].help.isEmpty()) {
            const QString& tip = cells_[*cell].help;
            QToolTip::showText(help->globalPos(), plainToolTip(tip), this, cellRect(*cell).toAlignedRect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void SegmentStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), DS::Radius::md, tokenColor(DS::Color::field, *this));
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const QRectF cell = cellRect(i);
        const bool selected = selected_ == i;
        if (selected) {
            paintShadow(painter, cell, 6, DS::Shadow::lifted);
            fillRounded(painter, cell, 6, tokenColor(DS::Color::segment, *this));
        }
        const QColor ink = tokenColor(selected ? DS::Color::accent : DS::Color::textSecondary, *this);
        if (text_) {
            painter.setFont((selected ? DS::Font::bodyMedium() : DS::Font::body()).font());
            painter.setPen(ink);
            const QRectF box = cell.adjusted(2, 0, -2, 0);
            const QString title = painter.fontMetrics().elidedText(cells_[i].title, Qt::ElideRight,
                                                                   static_cast<int>(box.width()));
            painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, title);
        } else {
            paintIconAt(painter, cells_[i].symbol.toStdString(), DS::Icon::md().size(), cell.center(), ink);
        }
    }
}

void SegmentStrip::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? cellAt(event->position()) : std::nullopt;
}

void SegmentStrip::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressed_;
    pressed_.reset();
    if (pressed && event->button() == Qt::LeftButton && cellAt(event->position()) == pressed) {
        selectIndex(*pressed);
    }
}

} // namespace pelto
