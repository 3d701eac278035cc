#pragma once

// Turning plain frames into auto-layout frames from where their children already are, and taking
// auto layout away again. Inference looks at the bounds of a frame's visible children and chooses a
// grid, a row or a column, with the gap, the symmetric padding and the children's new order; it never
// infers alignment.

#include "commands/CommandFrame.h"

#include <map>
#include <optional>
#include <span>

namespace pelto::commands {

/// What grid detection finds: at least 2 columns and 2 rows, whole-number gaps, and the cell of each
/// child (zero-based; `span` counts the columns the child covers).
struct DetectedGrid {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    double columnGap = 0;
    double rowGap = 0;
    std::map<NodeID, GridPosition> cells;
    bool operator==(const DetectedGrid&) const = default;
};

/// The most columns a detected grid may have: children spread far apart on a regular pitch would
/// otherwise ask for as many tracks as the distance allows.
inline constexpr std::int64_t maxDetectedGridColumns = 1000;

/// The grid the entries (children's boxes in their frame) form, or none: at least 4 entries, none
/// overlapping another by a point or more, in rows whose tops agree, at a common column pitch.
[[nodiscard]] std::optional<DetectedGrid> detectGrid(std::span<const BoundsEntry> entries);

/// The entries of a frame: the boxes of its visible children in its own coordinates, in child order.
[[nodiscard]] std::vector<BoundsEntry> layoutEntries(const Document& doc, NodeID frame);

/// Gives the frame `frame` the auto layout its children suggest (grid, row or column), orders the
/// children to match and makes it hug them; with `padToContent` a frame around one layer gets padding
/// 10. No step of its own: it runs inside the caller's.
void inferAutoLayout(Document& doc, NodeID frame, bool padToContent);

/// One selected frame without auto layout is converted in place; otherwise the selection is wrapped
/// in a new frame (no fill, no clipping) that takes the inferred layout, both in one step. Step "Add
/// auto layout".
void addAutoLayout(Editor& editor);

/// Infers auto layout for every frame and component without it, with children, in and below the
/// selection, deepest first ("Suggest auto layout"); without any, the same as `addAutoLayout`.
void suggestAutoLayout(Editor& editor);

/// The selected frame-like layers lose their auto layout; a hug sizing becomes fixed, positions stay
/// ("Remove auto layout").
void removeAutoLayout(Editor& editor);

/// The same for every auto-layout frame in and below the top-level selection ("Remove all auto
/// layout").
void removeAllAutoLayout(Editor& editor);

/// Whether a top-level selected layer or a descendant of one is an auto-layout frame.
[[nodiscard]] bool selectionHasAutoLayout(const Editor& editor);

} // namespace pelto::commands
