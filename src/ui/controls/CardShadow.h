#pragma once

// The shadow of a card that floats on the top layer of its window (an overlay, a prompt sheet, the
// interaction editor): a widget of its own, the card's sibling just below it, as large as the card and
// the shadow's room around it. A card's own bounds end at its edge, so its shadow cannot be drawn by
// the card; the sibling follows the card's parent, geometry, visibility and stacking, and takes no
// clicks. It goes with the card.
//
//     CardShadow::attach(*panel, OverlayController::cardRadius, DS::Shadow::overlay);

#include "ui/foundation/DSTokens.h"

#include <QPointer>
#include <QWidget>

namespace pelto {

class CardShadow final : public QWidget {
    Q_OBJECT
public:
    /// Gives `card` (rounded by `radius`) the shadow `shadow`; the shadow's owner is the card.
    static CardShadow* attach(QWidget& card, double radius, const DSShadow& shadow);
    /// Room around the card for the largest shadow token (blur 12, 4 down).
    static constexpr int margin = 16;

    [[nodiscard]] QWidget* card() const { return card_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CardShadow(QWidget& card, double radius, const DSShadow& shadow);
    void follow();

    QPointer<QWidget> card_;
    double radius_;
    DSShadow shadow_;
};

} // namespace pelto
