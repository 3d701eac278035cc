#include "app/canvas/CanvasTestSupport.h"

#include "core/model/Node.h"
#include "render/geometry/LayerBounds.h"

#include <cstdint>

namespace pelto::canvastest {

RGBA sceneColour(const TileScene& scene, const Rect& area) {
    std::uint64_t count = 0;
    std::uint64_t mix = 0;
    if (scene.document.find(scene.page)) {
        for (const NodeID child : scene.document.children(scene.page)) {
            if (scene.options.hidden.contains(child) ||
                !intersects(Geometry::renderBounds(child, scene.document), area)) {
                continue;
            }
            ++count;
            // An order-free mix of the ids (splitmix64 of each, summed).
            std::uint64_t z = child.raw + 0x9e3779b97f4a7c15ULL;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            mix += z ^ (z >> 31);
        }
    }
    // Eight levels a channel, 36 apart: far beyond the tolerance of the cache's pixel check.
    const auto level = [](std::uint64_t v) { return static_cast<double>(v % 8) * 36 / 255; };
    return {level(count), level(mix), level(mix >> 3), 1};
}

NodeID addRectangle(Document& doc, NodeID page, const Rect& frame, RGBA colour) {
    return doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
        n.size = frame.size;
        n.fills = std::vector<Paint>{Paint::solid(colour, 1)};
        n.strokes = std::vector<Paint>{};
    });
}

} // namespace pelto::canvastest
