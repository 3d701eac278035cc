#pragma once

// What the editor, the canvas and the vector tools ask about one layer by its id: its fill path,
// its geometry as a vector network, the outline of its stroke, and whether a point hits it. Every
// query tolerates an id that is not stored and may run on any thread.

#include "core/document/tree/Document.h"
#include "core/model/VectorNetwork.h"
#include "render/path/Path.h"

#include <optional>

namespace pelto::Geometry {

/// The `fill` of the layer's shape, for overlays; an empty path when the layer is missing.
[[nodiscard]] Path fillPath(NodeID id, const Document& document);

/// The layer's geometry as a network: a vector layer's own network unchanged, otherwise the network
/// of its shape's fill (closed shapes) or outline (open ones). Empty when the layer is missing.
[[nodiscard]] VectorNetwork vectorNetwork(NodeID id, const Document& document);

/// The area of the layer's stroke as a network, for outlining strokes; nothing when the layer is
/// missing, has no visible stroke or its stroke covers nothing.
[[nodiscard]] std::optional<VectorNetwork> strokeOutline(NodeID id, const Document& document);

/// Whether `pagePoint` hits the layer, allowing `tolerance` page units around its outline.
///
/// Frames, sections, components, component sets, instances, text and slices are hit anywhere in
/// their box, fill or not, minus what rounded corners cut away. Pages and groups are never hit
/// (groups through their children, which is the caller's walk). The other kinds are hit by what
/// they draw: inside a visible fill, on a visible stroke (on its aligned side when `tolerance` is 0),
/// or within the tolerance of their outline.
[[nodiscard]] bool hitTest(NodeID id, const Document& document, Point pagePoint, double tolerance);

} // namespace pelto::Geometry
