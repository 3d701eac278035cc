#include "ui/toolbar/ToolbarButtons.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelto {
namespace {

void fillRounded(QPainter& painter, const QRectF& rect, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    painter.fillPath(path, color);
}

} // namespace

ToolbarButton::ToolbarButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void ToolbarButton::setSymbol(const QString& symbol) {
    if (symbol_ != symbol) {
        symbol_ = symbol;
        update();
    }
}

void ToolbarButton::setGlyph(const QString& glyph) {
    if (glyph_ != glyph) {
        glyph_ = glyph;
        update();
    }
}

void ToolbarButton::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        update();
    }
}

void ToolbarButton::setTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    if (!isEnabled())
        painter.setOpacity(0.35);
    if (on_)
        fillRounded(painter, rect(), DS::Color::accent.resolve(look));
    else if (hovering_ && isEnabled())
        fillRounded(painter, rect(), DS::Color::field.resolve(look));
    const QColor foreground =
        on_ ? DS::Color::textOnAccent.resolve(look) : tint_.value_or(DS::Color::text.resolve(look));
    const double size = DS::Icon::lg().size();
    if (!glyph_.isEmpty()) {
        QFont font = DS::Icon::lg().font();
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(rect(), Qt::AlignCenter, glyph_);
        return;
    }
    const double side = AppIcons::side(size);
    const QRectF slot((width() - side) / 2, (height() - side) / 2, side, side);
    AppIcons::paint(painter, symbol_.toStdString(), slot, foreground);
}

void ToolbarButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ChevronButton::ChevronButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(16, 32);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(QStringLiteral("More tools"));
}

void ChevronButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    painter.setOpacity(drawnOpacity());
    if (hovering_ && isEnabled())
        fillRounded(painter, rect(), DS::Color::field.resolve(look));
    const double side = AppIcons::side(DS::Icon::xs().size());
    const QRectF slot((width() - side) / 2, (height() - side) / 2, side, side);
    AppIcons::paint(painter, "chevron-bottom", slot, DS::Color::textSecondary.resolve(look));
}

void ChevronButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChevronButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace pelto
