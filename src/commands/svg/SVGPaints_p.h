#pragma once

// Fills, strokes and gradients of imported layers. Private to the SVG import.

#include "commands/svg/SVGStyle.h"
#include "commands/svg/SVGTree.h"
#include "core/model/Geometry.h"
#include "core/model/Paint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelto {
struct Node;
} // namespace pelto

namespace pelto::SVGImport {

/// Every element with an "id", by that id; a later element of the same id replaces an earlier one.
using IDMap = std::unordered_map<std::string, std::int32_t>;

[[nodiscard]] IDMap collectIDs(const Tree& tree);

/// What a paint needs to know of the document and of the layer it paints.
struct PaintContext {
    const Tree& tree;
    const IDMap& ids;
    /// The layer's box in its parent's coordinates (the geometry after the CTM).
    Rect box;
    /// The element's current transformation.
    AffineTransform ctm;
};

/// The paint of a paint text ("none", a colour, "url(#id)") at `opacity`, or nothing.
[[nodiscard]] std::optional<Paint> paint(const std::optional<std::string>& text, double opacity,
                                         const PaintContext& context);

/// The paint of a gradient element (linear unless it is a "radialgradient") at `opacity`: a solid
/// paint for one stop, nothing for none.
[[nodiscard]] std::optional<Paint> gradient(const Element& element, double opacity,
                                            const PaintContext& context);

/// Writes the opacity, fills, strokes and stroke settings of `style` into `layer`. `scale` is
/// √|det| of the CTM, by which stroke widths and dashes grow.
void applyPaints(Node& layer, const Style& style, double scale, const PaintContext& context);

} // namespace pelto::SVGImport
