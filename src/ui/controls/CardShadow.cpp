#include "ui/controls/CardShadow.h"

#include "ui/controls/ControlPaint.h"

#include <QEvent>
#include <QPainter>

namespace pelto {

CardShadow* CardShadow::attach(QWidget& card, double radius, const DSShadow& shadow) {
    return new CardShadow(card, radius, shadow);
}

CardShadow::CardShadow(QWidget& card, double radius, const DSShadow& shadow)
    : QWidget(card.parentWidget()), card_(&card), radius_(radius), shadow_(shadow) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    card.installEventFilter(this);
    // The card owns its shadow, though they are siblings.
    connect(&card, &QObject::destroyed, this, [this] { delete this; });
    follow();
}

void CardShadow::follow() {
    if (!card_) {
        return;
    }
    QWidget* parent = card_->parentWidget();
    if (parent != parentWidget()) {
        setParent(parent); // hidden by the move; shown again below when the card shows
    }
    setGeometry(card_->geometry().adjusted(-margin, -margin, margin, margin));
    const bool shown = parent != nullptr && card_->isVisibleTo(parent) && !card_->isWindow();
    if (shown) {
        stackUnder(card_);
    }
    setVisible(shown);
}

bool CardShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CardShadow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCardShadow(painter, QRectF(rect()), QRectF(rect()).adjusted(margin, margin, -margin, -margin), radius_,
                    shadow_);
}

} // namespace pelto
