#pragma once

// How a card floating over a window (an overlay's panel, a comment thread's card) holds the
// keyboard. A click on the card that lands on no control taking the keyboard brings the keyboard into
// the card, unless a control inside has it already (then it stays with that control): left where it
// was (on the canvas, in the layers list), the keys typed next would run the document's commands
// behind the card. Qt gives a click's focus to the nearest ancestor that takes clicks, so while shown
// the card takes clicks itself; while a control inside has the keyboard, the card's focus proxy is
// that control, so a click beside it leaves it there. Hidden or going, the card has no proxy (Qt would
// clear the proxy's focus then) and takes no clicks.
//
//     CardFocus focus_{*this};                              // a member of the card
//     void Card::setVisible(bool visible) {
//         focus_.beforeVisible(visible);
//         QWidget::setVisible(visible);
//         focus_.afterVisible(visible);
//     }

#include <QMetaObject>

class QWidget;

namespace pelto {

class CardFocus final {
public:
    explicit CardFocus(QWidget& card);
    /// Lets go of the card before its widgets go: the base destructors still move the focus.
    ~CardFocus();
    CardFocus(const CardFocus&) = delete;
    CardFocus& operator=(const CardFocus&) = delete;

    /// Called before the card is shown or hidden, and after.
    void beforeVisible(bool visible);
    void afterVisible(bool visible);

private:
    /// Takes clicks as the keyboard is now: `focus` keeps it while inside, else the card takes it.
    void follow(QWidget* focus);
    /// Takes no clicks and proxies for no one.
    void drop();

    QWidget& card_;
    QMetaObject::Connection watch_;
};

} // namespace pelto
