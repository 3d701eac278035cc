#pragma once

// Commands that combine or convert the geometry of the selected layers: a boolean operation wraps
// them in a boolean-operation layer, Flatten replaces them by one vector layer holding all their
// outlines, and Outline stroke turns each stroke into a filled vector layer. The geometry comes from
// the renderer's shapes, so what these commands make is what the canvas drew. (Keeping a vector's
// network anchored at its origin is `edits::normalizeVector`, shared with the vector tools.)

#include "commands/CommandFrame.h"

#include <string_view>

namespace pelto {
enum class BooleanOp;
} // namespace pelto

namespace pelto::commands {

/// The layer name of a boolean operation: "Union", "Subtract", "Intersect" or "Exclude".
[[nodiscard]] std::string_view booleanName(BooleanOp op);

/// Wraps the top-level selection in a boolean-operation layer named after `op`, styled like the
/// bottom-most of the layers (fills, strokes, stroke settings, effects); selects it. One step named
/// "Union selection", "Subtract selection", "Intersect selection" or "Exclude selection".
void booleanOperation(Editor& editor, BooleanOp op);

/// Replaces the top-level selected layers not inside an instance by one vector layer, in front of
/// the top-most of them, holding the outlines of every visible shape among them and inside them with
/// all transforms baked in, styled like the first of those shapes; named like the layer when there was
/// one, else "Vector". Selects it, or nothing when no outline came out (then nothing else changes).
/// One step named "Flatten".
void flattenSelection(Editor& editor);

/// Puts in front of each top-level selected layer with a visible stroke (not inside an instance) a
/// vector layer of the stroke's area, filled with the stroke's paints; the layer itself loses its
/// strokes, or goes when it is a shape without a visible fill. Selects the outlines when any was made.
/// One step named "Outline stroke".
void outlineStroke(Editor& editor);

} // namespace pelto::commands
