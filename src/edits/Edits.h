#pragma once

// Document operations shared by the canvas gestures and the editing commands. Each is a free function
// over a document (a step body runs them inside the editor's transaction) or over the editor (a whole
// named step). None keeps state; every layer is looked up on use, and a missing one is left alone.
//
//     editor.editFromBaseline([&](Document& d) { edits::translate(d, id, {10, 0}); });
//     edits::hugSelection(editor, true, false);

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Document;
class Editor;

namespace edits {

/// Adds `delta`, already expressed in the parent's coordinates, to the layer's translation.
void translate(Document& doc, NodeID id, Point delta);

/// Applies the page-space transform `pageTransform` to the layer: with P the parent's absolute
/// transform, the layer's transform becomes its transform followed by P, `pageTransform` and the
/// inverse of P, so the layer moves on the page exactly as `pageTransform` says.
void transform(Document& doc, NodeID id, const AffineTransform& pageTransform);

/// Lays the line layer `id` from page point `a` to page point `b`: its width becomes the distance, its
/// height 0, and its transform the rotation towards `b` and the translation to `a`, expressed in its
/// parent's coordinates.
void setLine(Document& doc, NodeID id, Point a, Point b);

/// Fits a vector layer's box to its network: when the network has a vertex and its bounds differ from
/// the rectangle (0, 0, size), the network moves by minus the bounds' origin, the layer's transform is
/// preceded by a translation by that origin and the size becomes the bounds' size, so nothing moves on
/// the page. Other layers and already fitted ones are left alone.
void normalizeVector(Document& doc, NodeID id);

/// The name for a copy of a layer named `name` among sibling names `among`: a name ending in a number
/// ("Frame 3") gives the same stem with one more than the largest number that the name and the
/// siblings made of that stem and a whole number carry ("Frame 8" among "Frame 7" and "Frame x"). A
/// name without a trailing number, a number too large for 64 bits, or a largest number that has no
/// successor gives none: the copy keeps the name.
[[nodiscard]] std::optional<std::string> incrementedName(const std::string& name,
                                                         std::span<const std::string_view> among);
[[nodiscard]] std::optional<std::string> incrementedName(const std::string& name,
                                                         std::span<const std::string> among);

/// Gives `layers`, children of the grid frame `grid` moved over the point `at` (in the grid's own
/// coordinates), their cells: free cells from the one under the point on, the others staying; or,
/// when that cell is taken or there is none, the grid's flow children re-flowed in reading order with
/// the layers at the target's place. Then orders the flow children by cell and adds rows for what lies
/// below the last. No step: the move that calls it owns one. Layers that are not children of `grid`
/// are skipped.
void placeInGrid(Document& doc, NodeID grid, std::span<const NodeID> layers, Point at);

/// Selects the children of the selected layers, in selection order (hidden and locked children too);
/// nothing when none of them has children.
void selectChildren(Editor& editor);

} // namespace edits
} // namespace pelto
