#pragma once

// Arranging layers relative to one another on the page: align to an edge or centre, equal spacing,
// evenly spread edges, tidy rows and packing edge to edge. All of them, and the nudge, flip, rotate
// and scale commands, move layers by page amounts through `translateByPage` and `transformByPage`.
//
// They work on the arrangeable layers (the top-level selected layers not inside an instance), measure
// them by their page bounds taken before anything moves, keep document order among equal keys, make
// one step each and leave the selection alone.

#include "commands/CommandFrame.h"

namespace pelto::commands {

enum class AlignEdge { left, hCenter, right, top, vCenter, bottom };
enum class Axis { horizontal, vertical };

/// The edge's value on a rectangle: minimum, middle or maximum x or y.
[[nodiscard]] double edgeValue(const Rect& rect, AlignEdge edge);
/// `left`, `hCenter` and `right` are measured and moved along x.
[[nodiscard]] bool movesAlongX(AlignEdge edge);

/// Moves the layer by `pageDelta`, given in page coordinates, whatever rotation or scale its
/// ancestors have. A layer whose parent collapses space (a zero scale) cannot follow and stays.
void translateByPage(Document& doc, NodeID id, Point pageDelta);

/// Applies `pageTransform`, given in page coordinates, after the layer's placement on the page.
void transformByPage(Document& doc, NodeID id, const AffineTransform& pageTransform);

/// "Align": one layer to its parent's bounds (nothing for a layer directly on a page), several to the
/// union of their bounds.
void align(Editor& editor, AlignEdge edge);
/// "Distribute": equal gaps between neighbours; at least three layers, the outer two stay.
void distribute(Editor& editor, Axis axis);
/// "Distribute": the chosen edge spread evenly from the first to the last; at least three layers.
void distributeEdges(Editor& editor, AlignEdge edge);
/// "Pack horizontal" or "Pack vertical": edge to edge from the first layer's minimum, no gap.
void pack(Editor& editor, Axis axis);
/// "Tidy up": rows of layers, each row top-aligned from the left edge of the whole, with one rounded
/// mean spacing across and one down (never negative).
void tidyUp(Editor& editor);

} // namespace pelto::commands
