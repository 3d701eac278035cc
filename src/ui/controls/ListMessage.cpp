#include "ui/controls/ListMessage.h"

#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>

namespace pelto {

ListMessage::ListMessage(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(24 + QFontMetrics(DS::Font::body().font()).height() + 24);
}

void ListMessage::setText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        update();
    }
}

void ListMessage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(DS::Font::body().font());
    painter.setPen(tokenColor(DS::Color::textSecondary, *this));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace pelto
