#pragma once

// Entry points of the layout engine. Each runs on the caller's thread over the caller's document,
// in place, with override recording switched off for its writes (layout never counts as a user's
// override), and writes a layer only when its size or place moves by more than 1e-6.
//
//     LayoutEngine::update(doc, {leaf}, LayoutContext::approximate());   // after an edit
//     LayoutEngine::resize(doc, frame, {320, 200}, context);              // a user's resize
//     LayoutEngine::layoutAll(doc, context);                              // after loading

#include "core/document/tree/Document.h"
#include "core/model/Geometry.h"
#include "layout/LayoutContext.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pelto::LayoutEngine {

/// Lays out what depends on the changed layers; nothing when `changed` is empty.
void update(Document& doc, const std::set<NodeID>& changed, const LayoutContext& context);

/// As above, where the layers of `resizedFrom` were resized from the sizes it gives, so that their
/// children follow their constraints.
void update(Document& doc, const std::set<NodeID>& changed, const std::map<NodeID, Size>& resizedFrom,
            const LayoutContext& context);

/// Sets one layer's size as the user would (within its limits, sizing made fixed, text resizing
/// adjusted) and lays out what depends on it. This one write is recorded as an override inside an
/// instance when the document records overrides; the layout that follows is not.
void resize(Document& doc, NodeID node, Size to, const LayoutContext& context);

/// Lays out every page, children before their parents.
void layoutAll(Document& doc, const LayoutContext& context);

// ---- Drop queries for drags into auto-layout frames (read only, in the frame's own space)

/// The visible, auto-positioned children of an auto-layout frame, in child order.
[[nodiscard]] std::vector<NodeID> flowChildren(NodeID frame, const Document& doc);

/// The frame's padding, grown by the stroke when its layout includes strokes; zero when missing.
[[nodiscard]] EdgeInsets4 effectivePadding(NodeID frame, const Document& doc);

/// The index in the parent's `children` at which layers dropped at `point` go.
[[nodiscard]] std::int64_t insertionIndex(NodeID parent, Point point, const Document& doc,
                                          const std::set<NodeID>& excluding);

struct Segment {
    Point start;
    Point end;
    bool operator==(const Segment&) const = default;
};

/// Where to draw the insertion line for inserting at child index `index`.
[[nodiscard]] Segment insertionIndicator(NodeID parent, std::int64_t index, const Document& doc,
                                         const std::set<NodeID>& excluding);

struct GridCell {
    std::int64_t column = 0;
    std::int64_t row = 0;
    bool operator==(const GridCell&) const = default;
};

/// The cell of a grid frame under `point`.
[[nodiscard]] std::optional<GridCell> gridCell(NodeID frame, Point point, const Document& doc);

/// A cell's rectangle; none outside the grid.
[[nodiscard]] std::optional<Rect> gridCellRect(NodeID frame, std::int64_t column, std::int64_t row,
                                               const Document& doc);

} // namespace pelto::LayoutEngine
