#include "interaction/HitIndex.h"

#include "core/document/tree/Document.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/RectGrid.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <unordered_map>

namespace pelto::hits {

namespace {

// Children whose bounds changed since the grid was built are read by every query instead of being
// placed again; past this many the grid is rebuilt.
constexpr std::size_t maximumMoved = 64;

} // namespace

struct HitIndex::Entry {
    NodeID container;
    std::uint64_t stamp = 0;
    /// The children of a page are placed by their own transforms alone; deeper down the container's
    /// absolute transform places them as well.
    bool onPage = true;
    AffineTransform placement;
    std::uint64_t lastUse = 0;
    /// Children measured when the entry was made on a thread of its own, counted once it is taken.
    std::int64_t measured = 0;

    std::vector<NodeID> children;
    std::vector<std::uint64_t> childStamps;
    std::vector<Rect> bounds;
    /// The child names this container as its parent, so the container's placement places it.
    std::vector<bool> placedHere;

    /// The children's bounds by place; the cells name positions in `children`.
    RectGrid grid;

    // Positions of the children whose bounds may lie within `reach` of `at`, in no particular order.
    void query(Point at, double reach, std::vector<std::uint32_t>& out) const {
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(reach)) {
            // Nothing to narrow by; the exact test decides.
            for (std::size_t i = 0; i < bounds.size(); ++i)
                if (!bounds[i].isNull())
                    out.push_back(static_cast<std::uint32_t>(i));
            return;
        }
        // The exact test grows each rectangle by the tolerance, rounding on the way; a margin far
        // above that rounding keeps every child it could accept inside the cells read here.
        const double margin = std::abs(reach) + 1e-9 * (std::abs(at.x) + std::abs(at.y) + std::abs(reach)) +
                              1e-9 * (grid.cellWidth() + grid.cellHeight());
        grid.gather(at.x - margin, at.y - margin, at.x + margin, at.y + margin, out);
    }
};

struct HitIndex::Prepared {
    NodeID container;
    std::future<std::unique_ptr<Entry>> entry;
};

HitIndex::HitIndex() = default;
HitIndex::~HitIndex() = default;

std::size_t HitIndex::entryCount() const {
    return entries_.size();
}

HitIndex::Entry* HitIndex::entryFor(const Document& doc, NodeID container) {
    const Node* node = doc.find(container);
    if (!node || node->children->size() < minimumChildren ||
        node->children->size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const std::uint64_t stamp = doc.subtreeStamp(container);
    if (stamp == 0)
        return nullptr; // nothing tells a change apart
    const bool onPage = node->kind == NodeKind::page;
    const AffineTransform placement = onPage ? AffineTransform{} : doc.absoluteTransform(container);

    adoptPrepared(container);
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& e) { return e->container == container; });
    Entry* entry = found == entries_.end() ? nullptr : found->get();
    if (entry && entry->stamp == stamp && entry->onPage == onPage && entry->placement == placement) {
        entry->lastUse = ++clock_;
        return entry;
    }
    if (!entry) {
        if (entries_.size() >= maximumEntries) {
            auto oldest =
                std::min_element(entries_.begin(), entries_.end(),
                                 [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
            entries_.erase(oldest);
        }
        entries_.push_back(std::make_unique<Entry>());
        entry = entries_.back().get();
        entry->container = container;
    }

    const bool samePlacement =
        !entry->children.empty() && entry->onPage == onPage && entry->placement == placement;
    const std::vector<NodeID>& children = *node->children;
    if (samePlacement && (children == entry->children || splice(*entry, children)))
        refresh(*entry, doc);
    else
        measured_ += rebuild(*entry, doc, samePlacement);
    entry->stamp = stamp;
    entry->onPage = onPage;
    entry->placement = placement;
    entry->lastUse = ++clock_;
    return entry;
}

// The same children in the same order, placed as before: only children whose subtree changed are
// measured again, and the grid is kept while few of them moved.
void HitIndex::refresh(Entry& entry, const Document& doc) {
    for (std::size_t i = 0; i < entry.children.size(); ++i) {
        const NodeID id = entry.children[i];
        const std::uint64_t childStamp = doc.subtreeStamp(id);
        if (childStamp == entry.childStamps[i] && childStamp != 0 && entry.placedHere[i])
            continue;
        const Node* child = doc.find(id);
        entry.childStamps[i] = childStamp;
        entry.placedHere[i] = child && child->parent == entry.container;
        const Rect bounds = Geometry::renderBounds(id, doc);
        ++measured_;
        if (bounds == entry.bounds[i])
            continue;
        entry.bounds[i] = bounds;
        entry.grid.noteMoved(static_cast<std::uint32_t>(i));
        if (entry.grid.movedCount() > maximumMoved)
            break; // rebuilt below, after the remaining children are brought up to date
    }
    if (entry.grid.movedCount() > maximumMoved)
        measured_ += rebuild(entry, doc, true);
}

// A few children added or removed in one place (a layer duplicated or deleted): the per-child arrays
// take the change in place, the positions after it are shifted, and the children spliced in are read
// by every query until the grid is next built. Their stamps are left at 0, so that the refresh that
// follows measures them. False when the change is too large for this.
bool HitIndex::splice(Entry& entry, const std::vector<NodeID>& children) {
    const RectGrid::Change change = RectGrid::changeBetween(entry.children, children);
    if (change.removed > maximumMoved || change.added > maximumMoved)
        return false;

    RectGrid::splice(entry.childStamps, change, std::uint64_t{0});
    RectGrid::splice(entry.bounds, change, Rect::null());
    RectGrid::splice(entry.placedHere, change, false);
    const auto from = static_cast<std::ptrdiff_t>(change.prefix);
    entry.children.erase(entry.children.begin() + from,
                         entry.children.begin() + from + static_cast<std::ptrdiff_t>(change.removed));
    entry.children.insert(entry.children.begin() + from, children.begin() + from,
                          children.begin() + from + static_cast<std::ptrdiff_t>(change.added));

    entry.grid.splice(change);
    return true;
}

// Children added, removed or reordered, or the container placed anew: every child is looked at, a
// child keeps its bounds when its subtree is unchanged, it is still placed by this container and the
// placement is the same, and the grid is built again.
std::int64_t HitIndex::rebuild(Entry& entry, const Document& doc, bool samePlacement) {
    std::int64_t measured = 0;
    const std::vector<NodeID>& children = *doc.find(entry.container)->children;
    std::vector<std::uint64_t> stamps(children.size());
    std::vector<Rect> bounds(children.size());
    std::vector<bool> placedHere(children.size());
    std::unordered_map<NodeID, std::size_t> previous; // filled on the first child found out of place
    for (std::size_t i = 0; i < children.size(); ++i) {
        const NodeID id = children[i];
        const std::uint64_t childStamp = doc.subtreeStamp(id);
        stamps[i] = childStamp;
        std::optional<std::size_t> was;
        if (samePlacement && childStamp != 0) {
            if (i < entry.children.size() && entry.children[i] == id) {
                was = i;
            } else {
                if (previous.empty())
                    for (std::size_t k = 0; k < entry.children.size(); ++k)
                        previous.try_emplace(entry.children[k], k);
                if (const auto it = previous.find(id); it != previous.end())
                    was = it->second;
            }
        }
        if (was && entry.childStamps[*was] == childStamp && entry.placedHere[*was]) {
            bounds[i] = entry.bounds[*was];
            placedHere[i] = true;
        } else {
            const Node* child = doc.find(id);
            placedHere[i] = child && child->parent == entry.container;
            bounds[i] = Geometry::renderBounds(id, doc);
            ++measured;
        }
    }
    entry.children = children;
    entry.childStamps = std::move(stamps);
    entry.bounds = std::move(bounds);
    entry.placedHere = std::move(placedHere);
    entry.grid.build(entry.bounds);
    return measured;
}

void HitIndex::prepare(const Document& doc, NodeID container) {
    const Node* node = doc.find(container);
    if (!node || node->children->size() < minimumChildren ||
        node->children->size() > std::numeric_limits<std::uint32_t>::max() ||
        doc.subtreeStamp(container) == 0)
        return;
    if (std::any_of(prepared_.begin(), prepared_.end(),
                    [&](const auto& p) { return p->container == container; }))
        return; // the one under way is brought up to date when it is taken
    if (std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
            return e->container == container && e->stamp == doc.subtreeStamp(container);
        }))
        return;
    prepared_.push_back(std::make_unique<Prepared>());
    prepared_.back()->container = container;
    prepared_.back()->entry = std::async(std::launch::async, [snapshot = doc, container] {
        auto entry = std::make_unique<Entry>();
        entry->container = container;
        entry->onPage = snapshot.find(container)->kind == NodeKind::page;
        entry->placement = entry->onPage ? AffineTransform{} : snapshot.absoluteTransform(container);
        entry->stamp = snapshot.subtreeStamp(container);
        entry->measured = rebuild(*entry, snapshot, false);
        return entry;
    });
}

void HitIndex::adoptPrepared(NodeID container) {
    const auto found = std::find_if(prepared_.begin(), prepared_.end(),
                                    [&](const auto& p) { return p->container == container; });
    if (found == prepared_.end())
        return;
    std::unique_ptr<Entry> made;
    try {
        made = (*found)->entry.get();
    } catch (const std::exception&) {
        // Measured again by the query that asked, where a failure shows as it would have anyway.
    }
    prepared_.erase(found);
    if (!made)
        return;
    measured_ += made->measured;
    const auto held = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const auto& e) { return e->container == container; });
    if (held != entries_.end()) {
        *held = std::move(made);
        return;
    }
    if (entries_.size() >= maximumEntries)
        entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->lastUse < b->lastUse;
        }));
    entries_.push_back(std::move(made));
}

bool HitIndex::candidates(const Document& doc, NodeID container, Point at, double tolerance,
                          std::vector<Candidate>& out) {
    out.clear();
    Entry* entry = entryFor(doc, container);
    if (!entry)
        return false;
    std::vector<std::uint32_t> positions;
    entry->query(at, tolerance, positions);
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    out.reserve(positions.size());
    for (const std::uint32_t i : positions)
        if (i < entry->children.size())
            out.push_back({entry->children[i], entry->bounds[i]});
    return true;
}

} // namespace pelto::hits
