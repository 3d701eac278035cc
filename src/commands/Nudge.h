#pragma once

// Geometry changes by fixed amounts: moving and resizing by a step (the arrow keys), mirroring,
// rotating about the selection's centre, snapping to whole pixels and scaling a layer with everything
// drawn inside it. Each is one undo step of its own (no coalescing) and leaves the selection alone.

#include "commands/Align.h"

namespace pelto {
class Document;
}

namespace pelto::commands {

/// Moves the arrangeable layers by (dx, dy) page units ("Move").
void nudge(Editor& editor, double dx, double dy);

/// Resizes every selected layer not inside an instance by (dw, dh), never below 1 (a line's height
/// never below 0) ("Resize").
void nudgeSize(Editor& editor, double dw, double dh);

/// Mirrors the arrangeable layers about the centre of their union ("Flip horizontal" or "Flip
/// vertical"); the mirror is a negative scale in their transforms.
void flip(Editor& editor, Axis axis);

/// Turns the arrangeable layers together about the centre of their union; positive degrees turn
/// counter-clockwise on screen ("Rotate").
void rotateSelection(Editor& editor, double degrees);

/// Rounds each arrangeable layer's size (not a group's; not a line's height) and its position in its
/// parent to whole numbers, halves away from zero ("Round to pixel"). A size that is not zero never
/// rounds to zero: it becomes 1, as a shape scaled to nothing would be lost.
void roundToPixel(Editor& editor);

/// Scales the arrangeable layers and their contents by `factor` about `anchor`, a point in unit
/// coordinates of their union ((0, 0) top left, (1, 1) bottom right) ("Scale"). A factor that is not
/// a finite number above 0, or within 1e-6 of 1, does nothing.
void scaleSelection(Editor& editor, double factor, Point anchor);

/// Scales one layer and all its descendants by `factor`: sizes, strokes, dashes, radii, effects,
/// auto-layout gaps and padding, size limits, pixel font metrics and vector points. The root keeps
/// its position (the caller places it); the layers below move with the scale.
void scaleSubtree(Document& doc, NodeID id, double factor, bool isRoot);

} // namespace pelto::commands
