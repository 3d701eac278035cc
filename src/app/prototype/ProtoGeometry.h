#pragma once

// Small geometric rules the player, its transitions and smart animate share: the scrollable area of
// a frame, the map from a layer into one of its ancestors, how far a layer's paint reaches beyond
// its bounds, and whether a frame holds a moving shader. Pure functions of a document.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

namespace pelto {

class Document;
struct Node;

namespace ProtoGeometry {

/// The area of a frame the player can scroll through, in the frame's own coordinates, with origin
/// (0, 0). Visible children widen it along the frame's overflow axes; content left of or above the
/// origin never does. A missing frame gives the zero rectangle.
[[nodiscard]] Rect contentRect(NodeID frame, const Document& doc);

/// Maps the layer's own coordinates into `ancestor`'s (the ancestor's own transform left out). When
/// the ancestor is not on the parent chain, maps into the topmost layer reached.
[[nodiscard]] AffineTransform transform(NodeID node, NodeID ancestor, const Document& doc);

/// The margin in points by which strokes, effects and glyphs may reach beyond the layer's bounds.
[[nodiscard]] double paintOutset(const Node& node);

/// Whether a visible shader effect with a speed above 0 lies in the visible part of the subtree.
[[nodiscard]] bool hasMovingShader(const Document& doc, NodeID node);

} // namespace ProtoGeometry
} // namespace pelto
