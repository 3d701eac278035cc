#pragma once

// Making layers take the size of their content: a text layer and an auto-layout frame switch their
// sizing to hug and let the layout engine size them; a section or a frame without auto layout is
// fitted once to the bounds of its visible children. The canvas calls this on a double click on a
// resize handle: an edge handle hugs one axis, a corner both, and the "Hug contents" commands run the
// same code.

#include "core/model/NodeID.h"

namespace pelto {
class Document;
class Editor;
struct Node;
} // namespace pelto

namespace pelto::edits {

/// Hugs each arrangeable layer (top-level selected, not inside an instance) on the given axes and
/// drops the variable bindings of the hugged sizes (a text hugged horizontally hugs vertically too).
/// One step: "Hug contents" (both axes), "Hug width" or "Hug height". Nothing without an axis or a
/// layer. The selection stays.
void hugSelection(Editor& editor, bool horizontal, bool vertical);

/// Fits the layer `id` to the union of its visible children's boxes on the given axes: the layer's
/// origin moves to the content's minimum corner and its size becomes the content's, while every child
/// (hidden ones too) keeps its place on the page. Nothing for a missing layer, one without visible
/// children, or content without extent on a fitted axis. No step of its own.
void fitToContent(Document& doc, NodeID id, bool horizontal, bool vertical);

/// Derives a text layer's auto-resize mode from its sizing: hug on both axes resizes width and
/// height, hug vertically only the height, anything else nothing. Other layers stay as they are.
void syncTextResizeFromSizing(Node& node);

} // namespace pelto::edits
