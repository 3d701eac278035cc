#pragma once

// A spatial index over long children lists (a page of thousands of layers, a frame holding a long
// list), so that drawing one tile looks at the children that may show in it instead of every child:
// a redrawn tile costs what it shows, not what its page holds.
//
// The index never decides what is drawn. It names, in paint order, the children whose cull bounds
// (`cullBounds`, the very rectangles the walk culls with) meet an area, together with every mask of
// the list (a mask clips every later sibling wherever it lies) and every child that names another
// parent (a damaged tree, which callers placing children by their parent would place elsewhere); the
// walk then treats each named child exactly as it would have without the index. Children left out
// are the ones the walk would have culled, so the pixels are those of the plain walk.
//
// An entry belongs to one container and is checked on every query against the container's subtree
// stamp (which any write below it renews) and its children list. What changed is brought up to date
// in place, never rebuilt for one edit: a child whose subtree stamp changed is measured again and read
// by every query until the grid is next built; a few children added or removed are spliced in, and
// the positions after them are shifted. Only many changes at once rebuild the grid, from the bounds
// kept for the unchanged children.
//
//     std::vector<std::uint32_t> visit;
//     if (ChildIndex::shared().query(doc, parent, area, visit))
//         for (std::uint32_t i : visit) draw((*parent.children)[i]);
//     else
//         for (NodeID id : *parent.children) draw(id);
//
// Safe to use from any thread: queries of an entry that is up to date share a lock; bringing one up
// to date takes it alone.

#include "core/document/tree/Document.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace pelto {

/// How far a layer's drawing reaches, as the render walk culls it: its local bounds, and their
/// bounding box in its parent's coordinates. Both are cut to the plane geometry can work with, and
/// both are null when the layer draws nothing.
struct CullBounds {
    Rect local = Rect::null();
    Rect parent = Rect::null();
};
[[nodiscard]] CullBounds cullBounds(const NodeBox& box, const Document& doc);

class ChildIndex {
public:
    /// Lists shorter than this are walked directly: the walk is cheaper than an entry.
    static constexpr std::size_t minimumChildren = 256;
    /// Entries kept at most; the least recently used goes first.
    static constexpr std::size_t maximumEntries = 8;

    ChildIndex();
    ~ChildIndex();
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;

    /// The index of every renderer in the process; its entries are dropped with the render caches.
    [[nodiscard]] static ChildIndex& shared();

    /// Fills `out` with the positions in `parent`'s children list, ascending, of every child whose
    /// cull bounds meet `area` (touching counts; `area` in `parent`'s coordinates), of every mask of
    /// the list and of every child naming another parent; never fewer. False, with `out` empty, when
    /// the list is not indexed (shorter than `minimumChildren`, a container never stamped, an area
    /// that is not finite): the caller then walks the whole list.
    bool query(const Document& doc, const Node& parent, const Rect& area, std::vector<std::uint32_t>& out);

    /// Drops every entry.
    void clear();

    /// For tests and benchmarks: with the index off, every query answers false and the walk reads
    /// every list whole, which is the picture the index must reproduce.
    void setEnabled(bool enabled) { enabled_ = enabled; }

    /// For tests and benchmarks: children measured since the index was made (kept bounds are not
    /// counted) and grids built.
    [[nodiscard]] std::int64_t measuredChildren() const { return measured_.load(); }
    [[nodiscard]] std::int64_t gridsBuilt() const { return gridsBuilt_.load(); }

private:
    struct Entry;
    // With the lock held alone: the entry of `parent` brought up to date, made when there is none.
    Entry& update(const Document& doc, const Node& parent, std::uint64_t stamp);
    void refresh(Entry& entry, const Document& doc);
    bool splice(Entry& entry, const std::vector<NodeID>& children);
    void rebuild(Entry& entry, const Document& doc, const std::vector<NodeID>& children);

    std::shared_mutex lock_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::atomic<bool> enabled_ = true;
    std::atomic<std::uint64_t> clock_ = 0;
    std::atomic<std::int64_t> measured_ = 0;
    std::atomic<std::int64_t> gridsBuilt_ = 0;
};

} // namespace pelto
