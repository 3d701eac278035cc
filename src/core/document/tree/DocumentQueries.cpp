// Read-only questions about the layer tree: where a layer sits, what lies under it, where it lies on
// the canvas, how a selection is reduced and ordered, and default names. Every walk is bounded by the
// number of stored layers, so a damaged tree gives a wrong answer instead of a hang.

#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

namespace pelto {

namespace {

// The whole-number reading of a name's suffix: an optional sign and decimal digits only. Nothing for
// anything else and for numbers outside 64 bits.
std::optional<std::int64_t> nameNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int64_t>::max();
    if (!negative)
        return magnitude <= maxPositive ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude))
                                        : std::nullopt;
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
}

} // namespace

std::optional<NodeID> Document::parent(NodeID id) const {
    const Node* n = find(id);
    return n ? n->parent : std::nullopt;
}

std::vector<NodeID> Document::children(NodeID id) const {
    const Node* n = find(id);
    return n ? *n->children : std::vector<NodeID>();
}

std::vector<NodeID> Document::ancestors(NodeID id) const {
    std::vector<NodeID> out;
    const Node* n = find(id);
    if (!n || !n->parent)
        return out;
    NodeID x = *n->parent;
    for (std::int64_t steps = walkLimit(); steps-- > 0;) {
        out.push_back(x);
        const Node* xn = find(x);
        if (!xn || !xn->parent)
            break;
        x = *xn->parent;
    }
    return out;
}

std::vector<NodeID> Document::descendants(NodeID id) const {
    std::vector<NodeID> out;
    const Node* n = find(id);
    if (!n)
        return out;
    std::vector<NodeID> stack = *n->children;
    // A subtree holds fewer layers than the document; a children list that loops stops here.
    const std::int64_t limit = nodes_.count();
    while (!stack.empty() && static_cast<std::int64_t>(out.size()) < limit) {
        const NodeID c = stack.back();
        stack.pop_back();
        out.push_back(c);
        if (const Node* cn = find(c))
            stack.insert(stack.end(), cn->children->begin(), cn->children->end());
    }
    return out;
}

std::int64_t Document::depth(NodeID id) const {
    return std::max<std::int64_t>(static_cast<std::int64_t>(ancestors(id).size()) - 1, 0);
}

bool Document::isDescendant(NodeID id, NodeID ancestor) const {
    const Node* n = find(id);
    if (!n || !n->parent)
        return false;
    NodeID x = *n->parent;
    for (std::int64_t steps = walkLimit(); x != ancestor && steps-- > 0;) {
        const Node* xn = find(x);
        if (!xn || !xn->parent)
            break;
        x = *xn->parent;
    }
    return x == ancestor;
}

std::optional<NodeID> Document::page(NodeID id) const {
    NodeID x = id;
    for (std::int64_t steps = walkLimit(); steps-- > 0;) {
        const Node* n = find(x);
        if (!n)
            return std::nullopt;
        if (n->kind == NodeKind::page)
            return x;
        if (!n->parent)
            return std::nullopt;
        x = *n->parent;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Document::index(NodeID id) const {
    auto indexIn = [id](const std::vector<NodeID>& list) -> std::optional<std::int64_t> {
        const auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end())
            return std::nullopt;
        return static_cast<std::int64_t>(it - list.begin());
    };
    const Node* n = find(id);
    if (n && n->parent) {
        const Node* p = find(*n->parent);
        return p ? indexIn(*p->children) : std::nullopt;
    }
    return indexIn(pageOrder_);
}

AffineTransform Document::absoluteTransform(NodeID id) const {
    AffineTransform t;
    NodeID x = id;
    for (std::int64_t steps = walkLimit(); steps-- > 0;) {
        const Node* n = find(x);
        if (!n)
            break;
        t = t.concatenating(n->transform);
        if (!n->parent)
            break;
        x = *n->parent;
    }
    return t;
}

AffineTransform Document::parentAbsoluteTransform(NodeID id) const {
    const Node* n = find(id);
    if (!n || !n->parent)
        return AffineTransform();
    return absoluteTransform(*n->parent);
}

Rect Document::absoluteBounds(NodeID id) const {
    const Node* n = find(id);
    if (!n)
        return Rect::null();
    return n->localRect().boundingBox(absoluteTransform(id));
}

Rect Document::absoluteBounds(std::span<const NodeID> ids) const {
    Rect out = Rect::null();
    for (NodeID id : ids)
        out = RectAlgebra::united(out, absoluteBounds(id));
    return out;
}

std::vector<NodeID> Document::topLevel(std::span<const NodeID> ids) const {
    const std::unordered_set<NodeID> selected(ids.begin(), ids.end());
    std::unordered_set<NodeID> seen;
    std::vector<NodeID> kept;
    for (NodeID id : ids) {
        if (!seen.insert(id).second)
            continue;
        const std::vector<NodeID> chain = ancestors(id);
        if (std::none_of(chain.begin(), chain.end(), [&](NodeID a) { return selected.contains(a); }))
            kept.push_back(id);
    }
    return sortedInDocumentOrder(kept);
}

std::vector<NodeID> Document::sortedInDocumentOrder(std::span<const NodeID> ids) const {
    struct Entry {
        NodeID id;
        std::vector<std::int64_t> path;
    };
    std::vector<Entry> entries;
    entries.reserve(ids.size());
    for (NodeID id : ids) {
        Entry e{id, {}};
        NodeID x = id;
        for (std::int64_t steps = walkLimit(); steps-- > 0;) {
            e.path.push_back(index(x).value_or(0));
            const Node* n = find(x);
            if (!n || !n->parent)
                break;
            x = *n->parent;
        }
        std::reverse(e.path.begin(), e.path.end());
        entries.push_back(std::move(e));
    }
    // Lexicographic order puts a prefix first: a layer before everything in its subtree.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.path < b.path; });
    std::vector<NodeID> out;
    out.reserve(entries.size());
    for (const Entry& e : entries)
        out.push_back(e.id);
    return out;
}

std::optional<std::int64_t> Document::incrementedNumber(std::string_view base, std::string_view name) {
    if (name.size() <= base.size() + 1 || !name.starts_with(base) || name[base.size()] != ' ')
        return std::nullopt;
    // A number that leaves no room to count past it (names come from users, peers and imports) is not
    // taken as the largest.
    const std::optional<std::int64_t> number = nameNumber(name.substr(base.size() + 1));
    if (number && *number < std::numeric_limits<std::int64_t>::max())
        return number;
    return std::nullopt;
}

std::string Document::uniqueName(NodeKind kind, NodeID parent) const {
    if (kind == NodeKind::text)
        return "Text";
    const std::string base(displayName(kind));
    std::int64_t m = 0;
    if (const Node* p = find(parent)) {
        for (NodeID c : *p->children) {
            const Node* child = find(c);
            if (!child)
                continue;
            if (const std::optional<std::int64_t> number = incrementedNumber(base, child->name))
                m = std::max(m, *number);
        }
    }
    return base + " " + std::to_string(m + 1);
}

} // namespace pelto
