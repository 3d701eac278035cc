#include "ui/controls/OverlayPlacement.h"

#include <algorithm>
#include <cmath>

namespace pelto {

QRect placeOverlay(OverlayPlacement placement, const OverlayGeometry& g, int width, double fittingHeight) {
    const QRect& a = g.anchor;
    const QRect& r = g.content;
    const QRect b = g.column.value_or(a);
    // QRect's right() and bottom() are one short of the edge; edges here are x + width and y + height.
    const int aRight = a.x() + a.width();
    const int aBottom = a.y() + a.height();
    const int rRight = r.x() + r.width();
    const int rBottom = r.y() + r.height();
    const int fit = std::max(static_cast<int>(std::ceil(fittingHeight)), overlayMinimumHeight);
    const int h = std::min(std::max(r.height() - 2 * overlayMargin, 40), fit);
    const int w = width;
    const int topLine = g.top.value_or(a.y());

    int x = 0;
    int y = 0; // the panel's top edge
    switch (placement) {
    case OverlayPlacement::leftOfColumn:
        x = b.x() - overlayMargin - w;
        y = topLine;
        break;
    case OverlayPlacement::rightOfColumn:
        x = b.x() + b.width() + overlayMargin;
        y = topLine;
        break;
    case OverlayPlacement::below:
        x = a.x();
        y = aBottom + 4;
        if (y + h > rBottom - overlayMargin && a.y() - 4 - h >= r.y() + overlayMargin) {
            y = a.y() - 4 - h; // no room below, room above
        }
        break;
    case OverlayPlacement::beside:
        x = aRight + overlayMargin;
        if (x + w > rRight - overlayMargin) {
            x = a.x() - overlayMargin - w;
        }
        y = a.y();
        break;
    }
    x = std::min(x, rRight - overlayMargin - w);
    x = std::max(x, r.x() + overlayMargin);
    y = std::max(y, r.y() + overlayMargin);
    y = std::min(y, rBottom - overlayMargin - h);
    return QRect(x, y, w, h);
}

} // namespace pelto
