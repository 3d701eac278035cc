#include "ui/controls/SettingsRowField.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QPainter>

namespace pelto {

SettingsRowField::SettingsRowField(Options options, QWidget* parent) : ClickArea(parent) {
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setOptions(std::move(options));
}

void SettingsRowField::setOptions(Options options) {
    options_ = std::move(options);
    setToolTip(plainToolTip(options_.help));
    update();
}

QSize SettingsRowField::sizeHint() const {
    return {240, rowHeight};
}

QColor SettingsRowField::fillColor() const {
    if (options_.isOpen) {
        return tokenColor(DS::Color::selection, *this);
    }
    return tokenColor(isHovering() ? DS::Color::fieldHover : DS::Color::field, *this);
}

void SettingsRowField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), DS::Radius::md, fillColor());
    const QRect icon = iconRect();
    paintIconAt(painter, Sym::settings, DS::Icon::md().size(), QRectF(icon).center(),
                tokenColor(DS::Color::textSecondary, *this));
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::text, *this));
    const int textWidth = std::max(0, icon.left() - 4 - 8);
    painter.drawText(QRect(8, 0, textWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(options_.title, Qt::ElideRight, textWidth));
}

void SettingsRowField::clicked() {
    if (options_.action) {
        const auto run = options_.action;
        run();
    }
}

} // namespace pelto
