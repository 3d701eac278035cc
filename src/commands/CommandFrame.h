#pragma once

// How every editing command runs. A command is a free function over an `Editor&`: it resolves its
// target layers (the ids it is given, else the selection), returns at once when none are left or its
// own guard fails (no step, no refusal), then changes the document through the editor's frame:
// `Editor::perform` (one named undo step) or, for live edits, `Editor::edit` (the transaction stays
// open and the caller commits it later under a name of its own). A refused edit (read-only document)
// is counted by the editor and leaves the document, the undo stack and the result empty; a step body
// that throws leaves the document as before the command, and the exception continues to the caller.
//
//     const std::vector<NodeID> layers = commands::arrangeable(editor);
//     if (layers.empty())
//         return;
//     commands::step(editor, "Align", EditMode::step, [&](Document& d) { ... });
//
// The menu bar runs each command through `Editor::runCommand`, which puts the page and selection back
// when a read-only document refused the command.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

class Document;
class Editor;

namespace commands {

/// Whether a setter makes its own undo step or joins an open live edit that its caller commits.
enum class EditMode {
    step, ///< one named undo step
    live, ///< applied now, left in the open transaction, shown to peers as a preview
};

/// The given ids, else the editor's selection, in that order.
[[nodiscard]] std::vector<NodeID> targets(const Editor& editor,
                                          const std::optional<std::vector<NodeID>>& ids);

/// The ids of layers that are not inside an instance (the instance itself is): the layers whose
/// structure and geometry commands may change. Order kept; ids that name no layer are kept.
[[nodiscard]] std::vector<NodeID> structurallyEditable(const Document& doc, std::span<const NodeID> ids);

/// The existing layers among `ids` none of whose ancestors is among them, in document order, without
/// the layers inside instances: what the arranging commands move.
[[nodiscard]] std::vector<NodeID> arrangeable(const Document& doc, std::span<const NodeID> ids);
/// `arrangeable` of the editor's selection.
[[nodiscard]] std::vector<NodeID> arrangeable(const Editor& editor);

/// Runs `body` in the editor's frame: as one undo step named `name`, or as a live edit.
void step(Editor& editor, const std::string& name, EditMode mode, const std::function<void(Document&)>& body);

/// Ends a running in-canvas text edit, committing it as its own step (commands that delete layers or
/// replace text call it first).
void endTextEditing(Editor& editor);

/// Whether putting `layer` (with its subtree) under `newParent` would make a component contain an
/// instance of itself, directly or through nested instances.
[[nodiscard]] bool placingClosesComponentLoop(const Document& doc, NodeID layer, NodeID newParent);

// ---- Reading-order sorts (stable: equal keys keep their previous order)

using BoundsEntry = std::pair<NodeID, Rect>;
void sortByMinX(std::vector<BoundsEntry>& entries);
void sortByMinY(std::vector<BoundsEntry>& entries);

struct GridPosition {
    std::int64_t column = 0;
    std::int64_t row = 0;
    std::int64_t span = 1;
};
using GridEntry = std::pair<NodeID, GridPosition>;
/// By row, then column; the span takes no part.
void sortByRowThenColumn(std::vector<GridEntry>& entries);

} // namespace commands
} // namespace pelto
