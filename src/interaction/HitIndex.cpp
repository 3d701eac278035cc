#include "interaction/HitIndex.h"

#include "core/document/tree/Document.h"
#include "render/geometry/LayerBounds.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <unordered_map>

namespace pelto::hits {

namespace {

// A child spanning more grid cells than this is kept in the list every query reads, so one board
// behind many small layers does not fill the grid with copies of itself.
constexpr std::int64_t maximumSpan = 64;
// The grid has about one cell a child, and at most this many cells along either axis.
constexpr std::int64_t maximumCells = 1024;
// Children whose bounds changed since the grid was built are read by every query instead of being
// placed again; past this many the grid is rebuilt.
constexpr std::size_t maximumMoved = 64;
// A cell's position of a child removed since the grid was built.
constexpr std::uint32_t noChild = std::numeric_limits<std::uint32_t>::max();

bool finite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.maxX()) && std::isfinite(r.minY()) &&
           std::isfinite(r.maxY());
}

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

    // A uniform grid over the finite bounds, cells row by row; `cellStart` has one more entry than
    // there are cells, and each cell lists child positions in ascending order.
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double cellW = 1;
    double cellH = 1;
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    std::vector<std::uint32_t> cellStart;
    std::vector<std::uint32_t> cellItems;
    /// Children every query reads: unbounded or very large bounds.
    std::vector<std::uint32_t> loose;
    /// Children every query reads because their bounds changed after the grid was built; the cells
    /// may still name them where they were, which costs a candidate and nothing else.
    std::vector<std::uint32_t> moved;

    [[nodiscard]] std::int64_t column(double x) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((x - x0) / cellW), 0.0, double(cols - 1)));
    }
    [[nodiscard]] std::int64_t row(double y) const {
        return static_cast<std::int64_t>(std::clamp(std::floor((y - y0) / cellH), 0.0, double(rows - 1)));
    }

    void noteMoved(std::uint32_t at) {
        if (std::find(moved.begin(), moved.end(), at) == moved.end())
            moved.push_back(at);
    }

    void buildGrid() {
        cellStart.clear();
        cellItems.clear();
        loose.clear();
        moved.clear();
        cols = rows = 0;
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        std::int64_t placed = 0;
        for (const Rect& b : bounds) {
            if (b.isNull() || !finite(b))
                continue;
            minX = std::min(minX, b.minX());
            minY = std::min(minY, b.minY());
            maxX = std::max(maxX, b.maxX());
            maxY = std::max(maxY, b.maxY());
            ++placed;
        }
        const auto everything = [&] {
            for (std::size_t i = 0; i < bounds.size(); ++i)
                if (!bounds[i].isNull())
                    loose.push_back(static_cast<std::uint32_t>(i));
        };
        const double width = maxX - minX;
        const double height = maxY - minY;
        if (placed == 0 || !std::isfinite(width) || !std::isfinite(height)) {
            everything();
            return;
        }
        x0 = minX;
        y0 = minY;
        x1 = maxX;
        y1 = maxY;
        const double aspect = std::max(width, 1e-9) / std::max(height, 1e-9);
        cols = std::clamp<std::int64_t>(std::llround(std::sqrt(double(placed) * aspect)), 1, maximumCells);
        rows = std::clamp<std::int64_t>((placed + cols - 1) / cols, 1, maximumCells);
        cellW = width > 0 ? width / double(cols) : 1;
        cellH = height > 0 ? height / double(rows) : 1;

        // Counting sort into the cells: count, prefix sums, fill.
        cellStart.assign(static_cast<std::size_t>(cols * rows + 1), 0);
        const auto forCells = [&](const Rect& b, auto&& visit) {
            for (std::int64_t r = row(b.minY()); r <= row(b.maxY()); ++r)
                for (std::int64_t c = column(b.minX()); c <= column(b.maxX()); ++c)
                    visit(static_cast<std::size_t>(r * cols + c));
        };
        const auto span = [&](const Rect& b) {
            return (column(b.maxX()) - column(b.minX()) + 1) * (row(b.maxY()) - row(b.minY()) + 1);
        };
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            const Rect& b = bounds[i];
            if (b.isNull())
                continue;
            if (!finite(b) || span(b) > maximumSpan) {
                loose.push_back(static_cast<std::uint32_t>(i));
                continue;
            }
            forCells(b, [&](std::size_t cell) { ++cellStart[cell + 1]; });
        }
        for (std::size_t k = 1; k < cellStart.size(); ++k)
            cellStart[k] += cellStart[k - 1];
        cellItems.resize(cellStart.back());
        std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        std::size_t nextLoose = 0;
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            const Rect& b = bounds[i];
            if (b.isNull())
                continue;
            if (nextLoose < loose.size() && loose[nextLoose] == i) {
                ++nextLoose;
                continue;
            }
            forCells(b, [&](std::size_t cell) { cellItems[fill[cell]++] = static_cast<std::uint32_t>(i); });
        }
    }

    // Positions of the children whose bounds may lie within `reach` of `at`, in no particular order.
    void query(Point at, double reach, std::vector<std::uint32_t>& out) const {
        out.insert(out.end(), loose.begin(), loose.end());
        out.insert(out.end(), moved.begin(), moved.end());
        if (cols == 0)
            return;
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
                              1e-9 * (cellW + cellH);
        const double lx = at.x - margin;
        const double hx = at.x + margin;
        const double ly = at.y - margin;
        const double hy = at.y + margin;
        if (hx < x0 || lx > x1 || hy < y0 || ly > y1)
            return;
        const std::int64_t c0 = column(lx);
        const std::int64_t c1 = column(hx);
        const std::int64_t r0 = row(ly);
        const std::int64_t r1 = row(hy);
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c) {
                const auto cell = static_cast<std::size_t>(r * cols + c);
                out.insert(out.end(), cellItems.begin() + cellStart[cell],
                           cellItems.begin() + cellStart[cell + 1]);
            }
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
        entry.noteMoved(static_cast<std::uint32_t>(i));
        if (entry.moved.size() > maximumMoved)
            break; // rebuilt below, after the remaining children are brought up to date
    }
    if (entry.moved.size() > maximumMoved)
        measured_ += rebuild(entry, doc, true);
}

// A few children added or removed in one place (a layer duplicated or deleted): the per-child arrays
// take the change in place, the positions after it are shifted, and the children spliced in are read
// by every query until the grid is next built. Their stamps are left at 0, so that the refresh that
// follows measures them. False when the change is too large for this.
bool HitIndex::splice(Entry& entry, const std::vector<NodeID>& children) {
    const std::vector<NodeID>& old = entry.children;
    const std::size_t shorter = std::min(old.size(), children.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == children[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           old[old.size() - 1 - suffix] == children[children.size() - 1 - suffix])
        ++suffix;
    const std::size_t removed = old.size() - prefix - suffix;
    const std::size_t added = children.size() - prefix - suffix;
    if (removed > maximumMoved || added > maximumMoved)
        return false;

    const auto at = [prefix](std::size_t k) { return static_cast<std::ptrdiff_t>(prefix + k); };
    const auto replace = [&](auto& list, auto fresh) {
        list.erase(list.begin() + at(0), list.begin() + at(removed));
        list.insert(list.begin() + at(0), added, fresh);
    };
    replace(entry.childStamps, std::uint64_t{0});
    replace(entry.bounds, Rect::null());
    replace(entry.placedHere, false);
    entry.children.erase(entry.children.begin() + at(0), entry.children.begin() + at(removed));
    entry.children.insert(entry.children.begin() + at(0), children.begin() + at(0),
                          children.begin() + at(added));

    // Where a position of the old list is now; `noChild` for a removed child.
    const auto shifted = [&](std::uint32_t i) -> std::uint32_t {
        if (i == noChild || i < prefix)
            return i;
        if (i < prefix + removed)
            return noChild;
        return static_cast<std::uint32_t>(i - removed + added);
    };
    if (removed != added)
        for (std::uint32_t& i : entry.cellItems)
            i = shifted(i);
    else if (removed > 0)
        for (std::uint32_t& i : entry.cellItems)
            if (i >= prefix && i < prefix + removed)
                i = noChild;
    const auto shiftList = [&](std::vector<std::uint32_t>& list) {
        for (std::uint32_t& i : list)
            i = shifted(i);
        list.erase(std::remove(list.begin(), list.end(), noChild), list.end());
    };
    shiftList(entry.loose);
    shiftList(entry.moved);
    for (std::size_t k = 0; k < added; ++k)
        entry.noteMoved(static_cast<std::uint32_t>(prefix + k));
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
    entry.buildGrid();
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
