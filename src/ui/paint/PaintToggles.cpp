#include "ui/paint/PaintToggles.h"

#include "core/model/Paint.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace pelto {

ToggleIcon::ToggleIcon(QString symbol, QString help, bool selected, bool compact,
                       std::function<void()> action, QWidget* parent)
    : ClickArea(parent), symbol_(std::move(symbol)), selected_(selected), compact_(compact),
      action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(sizeHint());
}

void ToggleIcon::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

void ToggleIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF r = rect();
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::field.resolve(look));
        p.drawRoundedRect(r, 8, 8);
    } else if (isHovering()) {
        QColor c = DS::Color::fieldHover.resolve(look);
        c.setAlphaF(c.alphaF() * 0.6f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r, 8, 8);
    }
    const double side = AppIcons::side(DS::Icon::md().size());
    const QRectF iconRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    PaintDrawing::icon(p, symbol_.toStdString(), iconRect,
                       (selected_ ? DS::Color::text : DS::Color::textSecondary).resolve(look));
}

void ToggleIcon::clicked() {
    if (action_) {
        action_();
    }
}

SymbolButton::SymbolButton(QString symbol, QString help, int size, std::function<void()> action,
                           QWidget* parent)
    : ClickArea(parent), symbol_(std::move(symbol)), action_(std::move(action)) {
    setToolTip(help.toHtmlEscaped());
    setFixedSize(size, size);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    if (isHovering()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::fieldHover.resolve(look));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double side = AppIcons::side(DS::Icon::md().size());
    PaintDrawing::icon(p, symbol_.toStdString(),
                       QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                       DS::Color::text.resolve(look));
}

void SymbolButton::clicked() {
    if (action_) {
        action_();
    }
}

} // namespace pelto
