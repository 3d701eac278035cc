#include "app/canvas/CanvasTestSupport.h"

#include "core/model/Node.h"

namespace pelto::canvastest {

NodeID addRectangle(Document& doc, NodeID page, const Rect& frame, RGBA colour) {
    return doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
        n.size = frame.size;
        n.fills = std::vector<Paint>{Paint::solid(colour, 1)};
        n.strokes = std::vector<Paint>{};
    });
}

} // namespace pelto::canvastest
