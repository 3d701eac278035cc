#pragma once

// The layer geometry the scene renderer asks for, in one place: shapes, bounds and the stroke bands
// it cannot draw with Cairo's own stroker. Each function answers in the layer's local coordinates.

#include "core/document/Document.h"
#include "core/model/Node.h"
#include "render/geometry/ShapePath.h"
#include "render/geometry/StrokeOutline.h"

#include <memory>

namespace pelto::SceneGeometry {

/// The layer's shape (fill and stroke paths, rule, closed, plain rectangle).
[[nodiscard]] std::shared_ptr<const ShapePath> shape(const NodeBox& box, const Document& doc);

/// The layer's extent with the reach of its strokes and effects and of its visible children (unless
/// it clips them); null when it has none.
[[nodiscard]] Rect localBounds(const NodeBox& box, const Document& doc);

/// The band of a stroke following the stroke's width profile along `path`.
[[nodiscard]] Path variableWidthOutline(const Path& path, const StrokeProps& stroke);

/// The band of a box stroked with a width per side.
[[nodiscard]] SideStroke sideStroke(const Node& node, const EdgeInsets4& widths);

/// The glyph outlines of a text layer laid out in its box; empty without text.
[[nodiscard]] Path textOutlines(const Node& node);

} // namespace pelto::SceneGeometry
