#include "render/scene/ChildIndex.h"

#include "render/cache/RenderCaches.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/RectGrid.h"
#include "render/scene/RectMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace pelto {

namespace {

// Children measured again since the grid was built are read by every query instead of being placed
// again, and so are children spliced in; past this many the grid is built again. Splices larger than
// this rebuild the entry from the bounds it keeps.
constexpr std::size_t maximumMoved = 64;
// Bounds reaching this far are left out of the grid's extent (they are read by every query), so that
// one layer of an overflowing size does not squeeze every other child into one cell.
constexpr double gridReach = 1e9;
// A cell's position of a child removed since the grid was built.
constexpr std::uint32_t noChild = RectGrid::none;

bool finite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.maxX()) && std::isfinite(r.minY()) &&
           std::isfinite(r.maxY());
}

// The walk's cull test, the other way round: the walk leaves a layer out exactly when this is false.
bool meets(const Rect& bounds, const Rect& area) {
    return !bounds.isNull() && !(bounds.maxX() < area.minX() || area.maxX() < bounds.minX() ||
                                 bounds.maxY() < area.minY() || area.maxY() < bounds.minY());
}

// Whether every query names the child: a mask, or a child that names another parent than the list's.
std::uint8_t readAlways(const NodeBox::Ptr& box, NodeID container) {
    return box && (box->node.isMask || box->node.parent != container) ? 1 : 0;
}

} // namespace

CullBounds cullBounds(const NodeBox& box, const Document& doc) {
    // Bounds that are not numbers (a size of NaN) cannot be culled or drawn; infinite ones (an
    // overflowing size) are cut to a plane that transforms without NaN.
    const Rect local = RectMath::workable(Geometry::localBounds(box, doc));
    if (local.isNull())
        return {};
    return {local, RectMath::workable(box.node.transform.apply(local))};
}

struct ChildIndex::Entry {
    NodeID container;
    std::uint64_t stamp = 0;
    /// The list the positions below refer to, held so that it cannot change or go.
    Cow<std::vector<NodeID>> children;
    std::atomic<std::uint64_t> lastUse = 0;

    // One element a child, in list order.
    std::vector<std::uint64_t> childStamps;
    std::vector<Rect> bounds;
    std::vector<std::uint8_t> always;
    /// Positions of the children every query names, ascending: masks, which clip every later sibling
    /// wherever they lie, and children that name another parent, which callers may place by it.
    std::vector<std::uint32_t> alwaysRead;

    /// The children's cull bounds by place: very large ones and those beyond the grid's reach are
    /// read by every query, and so are children measured again or spliced in since it was built (the
    /// cells may still name them where they were, which costs a candidate and nothing else).
    RectGrid grid;

    [[nodiscard]] bool matches(const Node& parent, std::uint64_t s) const {
        return stamp == s && children.sharesStorageWith(parent.children);
    }

    void buildGrid() { grid.build(bounds, gridReach); }

    // Positions of the children whose bounds meet `area` and of those every query names, ascending.
    void collect(const Rect& area, std::vector<std::uint32_t>& out) const {
        out.clear();
        if (2 * grid.cellsMet(area.minX(), area.minY(), area.maxX(), area.maxY()) > grid.cellCount()) {
            // Most of the grid (a page seen whole): one pass over the kept bounds, already in order,
            // costs less than gathering and sorting the cells' lists.
            for (std::size_t i = 0; i < bounds.size(); ++i)
                if (always[i] || meets(bounds[i], area))
                    out.push_back(static_cast<std::uint32_t>(i));
            return;
        }
        grid.gather(area.minX(), area.minY(), area.maxX(), area.maxY(), out);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](std::uint32_t i) {
                                     return i == noChild || i >= bounds.size() || !meets(bounds[i], area);
                                 }),
                  out.end());
        if (!alwaysRead.empty()) {
            const std::size_t found = out.size();
            out.insert(out.end(), alwaysRead.begin(), alwaysRead.end());
            std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(found), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
    }
};

ChildIndex::ChildIndex() = default;
ChildIndex::~ChildIndex() = default;

ChildIndex& ChildIndex::shared() {
    // Never destroyed: a render thread may still draw while the process exits.
    static ChildIndex* index = [] {
        auto* made = new ChildIndex;
        RenderCaches::addPurger([made] { made->clear(); });
        return made;
    }();
    return *index;
}

void ChildIndex::clear() {
    std::vector<std::unique_ptr<Entry>> dropped;
    {
        std::unique_lock guard(lock_);
        dropped.swap(entries_);
    }
}

bool ChildIndex::query(const Document& doc, const Node& parent, const Rect& area,
                       std::vector<std::uint32_t>& out) {
    out.clear();
    const std::size_t count = parent.children->size();
    if (!enabled_ || count < minimumChildren || count >= noChild || area.isNull() || !finite(area))
        return false;
    const std::uint64_t stamp = doc.subtreeStamp(parent.id);
    if (stamp == 0)
        return false; // nothing tells a change apart
    {
        std::shared_lock guard(lock_);
        for (const auto& entry : entries_)
            if (entry->container == parent.id && entry->matches(parent, stamp)) {
                entry->lastUse = ++clock_;
                entry->collect(area, out);
                return true;
            }
    }
    std::unique_lock guard(lock_);
    Entry& entry = update(doc, parent, stamp);
    entry.lastUse = ++clock_;
    entry.collect(area, out);
    return true;
}

ChildIndex::Entry& ChildIndex::update(const Document& doc, const Node& parent, std::uint64_t stamp) {
    // The same list with a child changed is the cheapest to bring up to date; else the entry of the
    // container used last.
    Entry* entry = nullptr;
    bool sameList = false;
    for (const auto& e : entries_) {
        if (e->container != parent.id)
            continue;
        if (e->matches(parent, stamp))
            return *e; // brought up to date by another thread meanwhile
        const bool shares = e->children.sharesStorageWith(parent.children);
        if (!entry || (shares && !sameList) || (shares == sameList && e->lastUse > entry->lastUse)) {
            entry = e.get();
            sameList = shares;
        }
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
        entry->container = parent.id;
        rebuild(*entry, doc, *parent.children);
    } else if (sameList) {
        refresh(*entry, doc);
    } else if (splice(*entry, *parent.children)) {
        entry->children = parent.children;
        refresh(*entry, doc);
    } else {
        rebuild(*entry, doc, *parent.children);
    }
    entry->children = parent.children;
    entry->stamp = stamp;
    return *entry;
}

// The same children in the same order: only children whose subtree changed are measured again, and
// the grid is kept while few of them moved.
void ChildIndex::refresh(Entry& entry, const Document& doc) {
    const std::vector<NodeID>& children = *entry.children;
    entry.alwaysRead.clear();
    std::int64_t measured = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const NodeID id = children[i];
        const std::uint64_t childStamp = doc.subtreeStamp(id);
        if (childStamp != entry.childStamps[i] || childStamp == 0) {
            const NodeBox::Ptr& box = doc.box(id);
            entry.childStamps[i] = childStamp;
            entry.always[i] = readAlways(box, entry.container);
            const Rect bounds = box ? cullBounds(*box, doc).parent : Rect::null();
            ++measured;
            if (!(bounds == entry.bounds[i])) {
                entry.bounds[i] = bounds;
                entry.grid.noteMoved(static_cast<std::uint32_t>(i));
            }
        }
        if (entry.always[i])
            entry.alwaysRead.push_back(static_cast<std::uint32_t>(i));
    }
    measured_ += measured;
    if (entry.grid.movedCount() > maximumMoved) {
        entry.buildGrid();
        ++gridsBuilt_;
    }
}

// A few children added or removed in one place (a layer duplicated, deleted, moved a short way): the
// per-child arrays take the change in place, the positions after it are shifted, and the children
// spliced in are read by every query until the grid is next built. Their stamps are left at 0, so
// that the refresh that follows measures them. False when the change is too large for this.
bool ChildIndex::splice(Entry& entry, const std::vector<NodeID>& children) {
    const RectGrid::Change change = RectGrid::changeBetween(*entry.children, children);
    if (change.removed > maximumMoved || change.added > maximumMoved)
        return false;

    RectGrid::splice(entry.childStamps, change, std::uint64_t{0});
    RectGrid::splice(entry.bounds, change, Rect::null());
    RectGrid::splice(entry.always, change, decltype(entry.always)::value_type{0});

    entry.grid.splice(change);
    return true;
}

// Children added, removed or reordered in many places, or a new entry: every child is looked at, a
// child whose subtree stamp is unchanged keeps its bounds, and the grid is built again.
void ChildIndex::rebuild(Entry& entry, const Document& doc, const std::vector<NodeID>& children) {
    std::vector<std::uint64_t> stamps(children.size());
    std::vector<Rect> bounds(children.size());
    std::vector<std::uint8_t> always(children.size());
    const std::vector<NodeID>& old = *entry.children;
    std::unordered_map<NodeID, std::size_t> previous; // filled on the first child found out of place
    std::int64_t measured = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const NodeID id = children[i];
        const std::uint64_t childStamp = doc.subtreeStamp(id);
        stamps[i] = childStamp;
        std::optional<std::size_t> was;
        if (childStamp != 0 && !old.empty()) {
            if (i < old.size() && old[i] == id) {
                was = i;
            } else {
                if (previous.empty())
                    for (std::size_t k = 0; k < old.size(); ++k)
                        previous.try_emplace(old[k], k);
                if (const auto it = previous.find(id); it != previous.end())
                    was = it->second;
            }
        }
        if (was && entry.childStamps[*was] == childStamp) {
            bounds[i] = entry.bounds[*was];
            always[i] = entry.always[*was];
        } else {
            const NodeBox::Ptr& box = doc.box(id);
            always[i] = readAlways(box, entry.container);
            bounds[i] = box ? cullBounds(*box, doc).parent : Rect::null();
            ++measured;
        }
    }
    measured_ += measured;
    entry.childStamps = std::move(stamps);
    entry.bounds = std::move(bounds);
    entry.always = std::move(always);
    entry.alwaysRead.clear();
    for (std::size_t i = 0; i < entry.always.size(); ++i)
        if (entry.always[i])
            entry.alwaysRead.push_back(static_cast<std::uint32_t>(i));
    entry.buildGrid();
    ++gridsBuilt_;
}

} // namespace pelto
