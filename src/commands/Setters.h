#pragma once

// The property setters behind the inspector's X, Y, W, H and rotation fields and the visibility,
// lock, rename and opacity commands. The geometry setters skip layers inside instances (they mirror
// their component's layout); visibility, lock, rename and opacity reach them as overrides.
//
// A live setter (`EditMode::live`) joins the open transaction; the field that drags a value commits
// it once at the end (`Editor::commit("Move", false)`), so the whole drag is one undo step.

#include "commands/CommandFrame.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto::commands {

/// Resizes each target (the selection when `ids` is none) not inside an instance. A missing
/// dimension keeps its value, unless the layer's aspect is locked and the other one is given. Never
/// below 0.01 (0 for a line). Step "Resize".
void setSize(Editor& editor, std::optional<double> width, std::optional<double> height,
             const std::optional<std::vector<NodeID>>& ids = std::nullopt, EditMode mode = EditMode::step);

/// Moves each target so the top-left corner of its box in the parent (its rotated outline's bounds)
/// lands on the given parent coordinates; a missing coordinate stays. Step "Move".
void setPosition(Editor& editor, std::optional<double> x, std::optional<double> y,
                 const std::optional<std::vector<NodeID>>& ids = std::nullopt,
                 EditMode mode = EditMode::step);

/// Turns each target about its centre to the absolute angle `degrees` (positive: counter-clockwise
/// on screen). Step "Rotate".
void setRotation(Editor& editor, double degrees, const std::optional<std::vector<NodeID>>& ids = std::nullopt,
                 EditMode mode = EditMode::step);

/// Hides the selection when any selected layer shows ("Hide"), else shows it ("Show").
void toggleVisibility(Editor& editor);

/// Locks the selection when any selected layer is unlocked ("Lock"), else unlocks it ("Unlock").
void toggleLock(Editor& editor);

/// Renames one layer ("Rename"); an empty name does nothing.
void rename(Editor& editor, NodeID id, const std::string& name);

/// Sets the selection's opacity, clamped to 0...1 ("Opacity"); a value that is not a number does
/// nothing.
void setOpacity(Editor& editor, double opacity);

} // namespace pelto::commands
