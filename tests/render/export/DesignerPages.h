#pragma once

// Pages a designer would draw, each one clipping frame at the page's origin: cards with shadows,
// text in several fonts and weights, every gradient kind, strokes, booleans, masks, images, blend
// modes, blurs, a nested auto-layout screen, vector networks and emoji. The export comparisons draw
// them through every route (raster, SVG, PDF, the GPU path) and compare the pictures.
//
// The SVG form leaves some features out by design (shadows, blurs, blend modes, masks ...). A
// comparison of an SVG does not loosen its bounds for them: `withoutSVGOmissions` takes them out of
// the document, by name, and the SVG is compared with the raster of what remains.

#include "render/scene/SceneFixtures.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto::exporttest {

struct DesignerPage {
    std::string name;
    /// Adds the page's frame to the scene and returns it.
    std::function<NodeID(scenetest::Scene&)> make;
};

/// Every designer page, each a frame of 240 × 160 units.
[[nodiscard]] std::vector<DesignerPage> designerPages();

/// Rewrites every layer of the document as the SVG form writes it: without what it leaves out by
/// design. Returns the names of what it took out or changed ("shadows", "blurs", "blend modes",
/// "masks", "angular and diamond gradients as radial ones", "image crop and tile as fill").
std::set<std::string> withoutSVGOmissions(Document& doc);

} // namespace pelto::exporttest
