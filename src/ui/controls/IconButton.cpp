#include "ui/controls/IconButton.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

namespace pelto {

namespace {

constexpr double disabledOpacity = 0.35;
constexpr double radius = 8;

} // namespace

// ---- IconButton --------------------------------------------------------------------------------

IconButton::IconButton(Options options, QWidget* parent) : ClickArea(parent) {
    setFocusPolicy(Qt::NoFocus);
    setOptions(std::move(options));
}

void IconButton::setOptions(Options options) {
    options_ = std::move(options);
    const int side = static_cast<int>(std::lround(options_.size));
    setFixedSize(side, side);
    setToolTip(plainToolTip(options_.help));
    setAccessibleName(options_.help.isEmpty() ? options_.symbol : options_.help);
    update();
}

QSize IconButton::sizeHint() const {
    const int side = static_cast<int>(std::lround(options_.size));
    return {side, side};
}

QColor IconButton::fillColor() const {
    if (options_.highlight) {
        return tokenColor(DS::Color::selection, *this);
    }
    if (options_.isOn) {
        return tokenColor(DS::Color::accent, *this, 0.16);
    }
    if (isHovering() || options_.forceHover) {
        return tokenColor(DS::Color::fieldHover, *this);
    }
    return Qt::transparent;
}

QColor IconButton::foregroundColor() const {
    if (options_.isOn) {
        return tokenColor(DS::Color::accent, *this);
    }
    if (options_.tint) {
        return *options_.tint;
    }
    return tokenColor(DS::Color::text, *this, 0.85);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(options_.isEnabled ? 1 : disabledOpacity);
    fillRounded(painter, QRectF(rect()), radius, fillColor());
    paintIconAt(painter, options_.symbol.toStdString(), DS::Font::body().size(), QRectF(rect()).center(),
                foregroundColor());
}

bool IconButton::takesClicks() const {
    return options_.isEnabled;
}

void IconButton::clicked() {
    if (options_.action) {
        const auto action = options_.action; // the action may rebuild this button
        action();
    }
}

// ---- IconGroup ---------------------------------------------------------------------------------

IconGroup::IconGroup(std::vector<Item> items, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setItems(std::move(items));
}

void IconGroup::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    if (hovered_ && *hovered_ >= items_.size()) {
        hovered_.reset();
    }
    pressed_.reset();
    update();
}

QSize IconGroup::sizeHint() const {
    return {static_cast<int>(items_.size()) * 32, height};
}

QRectF IconGroup::cellRect(std::size_t index) const {
    const double w = items_.empty() ? 0 : static_cast<double>(width()) / static_cast<double>(items_.size());
    return {w * static_cast<double>(index), 0, w, static_cast<double>(height)};
}

std::optional<std::size_t> IconGroup::cellAt(QPointF point) const {
    if (items_.empty() || !QRectF(rect()).contains(point)) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(point.x() * static_cast<double>(items_.size()) / width());
    return std::min(index, items_.size() - 1);
}

std::optional<std::size_t> IconGroup::hoverFill() const {
    if (hovered_ && items_[*hovered_].isEnabled) {
        return hovered_;
    }
    return std::nullopt;
}

bool IconGroup::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos()); cell && !items_[*cell].help.isEmpty()) {
            QToolTip::showText(help->globalPos(), plainToolTip(items_[*cell].help), this,
                               cellRect(*cell).toAlignedRect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void IconGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), radius, tokenColor(DS::Color::field, *this));
    const std::optional<std::size_t> hover = hoverFill();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const QRectF cell = cellRect(i);
        painter.setOpacity(items_[i].isEnabled ? 1 : disabledOpacity);
        if (hover == i) {
            fillRounded(painter, cell, radius, tokenColor(DS::Color::fieldHover, *this));
        }
        paintIconAt(painter, items_[i].symbol.toStdString(), DS::Font::body().size(), cell.center(),
                    tokenColor(DS::Color::text, *this, 0.85));
    }
}

void IconGroup::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    if (cell != hovered_) {
        hovered_ = cell;
        update();
    }
}

void IconGroup::leaveEvent(QEvent*) {
    hovered_.reset();
    update();
}

void IconGroup::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? cellAt(event->position()) : std::nullopt;
}

void IconGroup::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressed_;
    pressed_.reset();
    if (!pressed || event->button() != Qt::LeftButton || cellAt(event->position()) != pressed) {
        return;
    }
    const Item& item = items_[*pressed];
    if (item.isEnabled && item.action) {
        const auto action = item.action;
        action();
    }
}

} // namespace pelto
