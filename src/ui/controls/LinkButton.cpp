#include "ui/controls/LinkButton.h"

#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>

namespace pelto {

LinkButton::LinkButton(QString title, std::function<void()> action, QWidget* parent)
    : ClickArea(parent), action(std::move(action)), title_(std::move(title)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setTitle(QString title) {
    if (title == title_) {
        return;
    }
    title_ = std::move(title);
    updateGeometry();
    update();
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(DS::Font::body().font());
    return {metrics.horizontalAdvance(title_), metrics.height()};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(DS::Font::body().font());
    painter.setPen(DS::Color::accent.resolve(appearanceOf(palette())));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

void LinkButton::clicked() {
    if (action) {
        action();
    }
}

} // namespace pelto
