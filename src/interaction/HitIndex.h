#pragma once

// A spatial index over the render bounds of the children of large containers (a page with thousands
// of boards, a frame holding a long list), so that the hit test that runs on every pointer move looks
// at the few children near the pointer instead of every child.
//
// The index never decides a hit: it names the children whose bounds might contain the point, topmost
// first, each with the render bounds `Geometry::renderBounds` gives it now, and the hit test applies
// the same exact test it applies without an index. Results are therefore those of the plain walk.
//
// Each container's entry is checked on every query against the container's subtree stamp (which any
// write below it renews) and, below the page, its absolute transform (which moves every child on the
// page without touching the subtree). When either changed, the entry is brought up to date lazily:
// children whose own subtree stamp is unchanged keep their bounds; only the others are measured again.
// A few children added or removed in one place (a layer duplicated or deleted) are spliced into the
// entry, so one edit costs no new grid; only many changes at once rebuild the grid from the kept
// rectangles.
//
// Measuring every child of a page of many thousands takes a while, so `prepare` does it for a page
// just opened on a thread of its own; the first query then takes that entry (waiting for it when it is
// not done yet) and brings it up to date by what changed since.
//
//     hits::HitIndex index;                              // one per interaction, main thread only
//     std::vector<hits::HitIndex::Candidate> near;
//     if (index.candidates(doc, page, point, tolerance, near))
//         for (const auto& c : near) { ... }             // topmost first
//
// Not thread-safe; owned by one interaction and used on the main thread.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelto {

class Document;

namespace hits {

class HitIndex {
public:
    /// Containers with fewer children are walked directly: the walk is cheaper than an entry.
    static constexpr std::size_t minimumChildren = 32;
    /// Entries kept at most; the least recently used goes first.
    static constexpr std::size_t maximumEntries = 16;

    struct Candidate {
        NodeID id;
        /// The child's render bounds in page coordinates, as `Geometry::renderBounds` gives them now.
        Rect bounds;
    };

    HitIndex();
    ~HitIndex();
    HitIndex(const HitIndex&) = delete;
    HitIndex& operator=(const HitIndex&) = delete;

    /// Fills `out` with the children of `container` whose render bounds grown by `tolerance` may
    /// contain `at`, topmost (last in child order) first: every child whose grown bounds do contain the
    /// point is among them. False, with `out` empty, when the container is not indexed (missing, never
    /// stamped, or fewer than `minimumChildren` children); the caller then walks the children itself.
    bool candidates(const Document& doc, NodeID container, Point at, double tolerance,
                    std::vector<Candidate>& out);

    /// Starts measuring the children of `container` in `doc` (copied: the caller may edit its own)
    /// on a thread of its own, when the container is one this index keeps an entry for. The next
    /// query of the container takes the entry so made in place of any it holds.
    void prepare(const Document& doc, NodeID container);

    /// Entries held now. For tests.
    [[nodiscard]] std::size_t entryCount() const;
    /// Children measured again since the index was made (kept bounds are not counted). For tests
    /// and benchmarks.
    [[nodiscard]] std::int64_t measuredChildren() const { return measured_; }

private:
    struct Entry;
    Entry* entryFor(const Document& doc, NodeID container);
    void refresh(Entry& entry, const Document& doc);
    // Returns how many children it measured.
    static std::int64_t rebuild(Entry& entry, const Document& doc, bool samePlacement);
    static bool splice(Entry& entry, const std::vector<NodeID>& children);
    void adoptPrepared(NodeID container);

    // An entry being made on a thread of its own, which reads only its own copy of the document and is
    // waited for on the way out.
    struct Prepared;
    std::vector<std::unique_ptr<Prepared>> prepared_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t clock_ = 0;
    std::int64_t measured_ = 0;
};

} // namespace hits
} // namespace pelto
