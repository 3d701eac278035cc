#include "ui/controls/CardFocus.h"

#include <QApplication>
#include <QWidget>

namespace pelto {

CardFocus::CardFocus(QWidget& card) : card_(card) {
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, &card, [this](QWidget*, QWidget* now) {
        if (card_.isVisible())
            follow(now);
    });
}

CardFocus::~CardFocus() {
    QObject::disconnect(watch_);
    drop();
}

void CardFocus::beforeVisible(bool visible) {
    if (!visible)
        drop();
}

void CardFocus::afterVisible(bool visible) {
    if (visible)
        follow(QApplication::focusWidget());
}

void CardFocus::follow(QWidget* focus) {
    card_.setFocusPolicy(Qt::ClickFocus);
    card_.setFocusProxy(focus != nullptr && focus != &card_ && card_.isAncestorOf(focus) ? focus : nullptr);
}

void CardFocus::drop() {
    card_.setFocusProxy(nullptr);
    card_.setFocusPolicy(Qt::NoFocus);
}

} // namespace pelto
