#pragma once

// Deleting the selected layers and copying them in place. Duplicate remembers, per editor, which
// copies it made and where their sources stood, so that duplicating those copies again after moving
// them repeats the move (step and repeat).

#include "commands/CommandFrame.h"

#include <map>
#include <optional>
#include <set>

namespace pelto::commands {

/// Removes the top-level selected layers with their subtrees ("Delete"); a layer inside an instance
/// mirrors its component and is hidden instead. Ends text editing first. Keeps the surviving ids
/// selected.
void deleteSelection(Editor& editor);

/// Deletes the selected points of the vector being edited when there are any, else the selection.
void deleteSelectionOrPoints(Editor& editor);

/// Copies each top-level selected layer not inside an instance directly in front of itself
/// ("Duplicate"); a main component gives an instance of it. Top-level frames and sections go beside
/// their source; copies of the last duplicate's copies repeat the distance the user moved them.
/// A variant gives another variant of its set with a value of its own, placed below its source clear
/// of the other variants, and the set grows around it. Selects the copies.
void duplicateSelection(Editor& editor);

/// Whether the copies of `duplicateRenaming` take incremented names (the user's preference).
enum class DuplicateNames { incremented, kept };

/// `duplicateSelection`, then (with `DuplicateNames::incremented`) each copy takes the next number
/// among its siblings' names, except variants, whose names spell their values; both undo as one
/// "Duplicate" step.
void duplicateRenaming(Editor& editor, DuplicateNames names);

/// The copies the editor's last duplicate made, each with the translation its source had when it was
/// copied; nothing before the first duplicate.
[[nodiscard]] std::optional<std::map<NodeID, Point>> lastDuplicate(const Editor& editor);

/// How far right (page units) `rect` must move to sit `gap` beside the page's top-level layers
/// (those not in `excluding`) without touching one: `gap` + its width, or past the obstacles in its
/// way, tried at most 10,000 times.
[[nodiscard]] double besideOffset(const Rect& rect, const Document& doc, NodeID page,
                                  const std::set<NodeID>& excluding, double gap);

} // namespace pelto::commands
