#include "edits/Edits.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <set>

namespace pelto::edits {

void translate(Document& doc, NodeID id, Point delta) {
    if (delta.x == 0 && delta.y == 0)
        return;
    doc.mutate(id, [&](Node& n) {
        n.transform.tx += delta.x;
        n.transform.ty += delta.y;
    });
}

void transform(Document& doc, NodeID id, const AffineTransform& pageTransform) {
    if (!doc.contains(id))
        return;
    const AffineTransform parent = doc.parentAbsoluteTransform(id);
    doc.mutate(id, [&](Node& n) {
        n.transform =
            n.transform.concatenating(parent).concatenating(pageTransform).concatenating(parent.inverted());
    });
}

void setLine(Document& doc, NodeID id, Point a, Point b) {
    if (!doc.contains(id))
        return;
    const AffineTransform onPage = AffineTransform::rotation(std::atan2(b.y - a.y, b.x - a.x))
                                       .concatenating(AffineTransform::translation(a.x, a.y));
    const AffineTransform placed = onPage.concatenating(doc.parentAbsoluteTransform(id).inverted());
    doc.mutate(id, [&](Node& n) {
        n.size = {a.distance(b), 0};
        n.transform = placed;
    });
}

void normalizeVector(Document& doc, NodeID id) {
    const Node* node = doc.find(id);
    if (!node || !node->vector || (*node->vector)->vertices.empty())
        return;
    const Rect bounds = (*node->vector)->bounds();
    if (bounds == node->localRect())
        return;
    doc.mutate(id, [&](Node& n) {
        n.vector->write().apply(AffineTransform::translation(-bounds.origin.x, -bounds.origin.y));
        n.transform = n.transform.translatedBy(bounds.origin.x, bounds.origin.y);
        n.size = bounds.size;
    });
}

namespace {

// A whole text read as a signed decimal number that fits 64 bits: an optional sign, then digits only.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1); // from_chars takes a minus sign but no plus sign
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> incrementedName(const std::string& name, std::span<const std::string> among) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == name.size())
        return std::nullopt;
    std::optional<std::int64_t> highest = wholeInteger(std::string_view(name).substr(digits));
    if (!highest)
        return std::nullopt; // more digits than fit: keep the name rather than wrap around
    const std::string_view stem(name.data(), digits);
    for (const std::string& other : among)
        if (other.size() > stem.size() && std::string_view(other).starts_with(stem))
            if (const std::optional<std::int64_t> n = wholeInteger(std::string_view(other).substr(stem.size())))
                highest = std::max(*highest, *n);
    // One past the largest number there is none: the copy keeps its name.
    if (*highest == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return std::string(stem) + std::to_string(*highest + 1);
}

void placeInGrid(Document& doc, NodeID grid, std::span<const NodeID> layers, Point at) {
    const Node* frame = doc.find(grid);
    if (!frame || frame->layout.mode != LayoutMode::grid)
        return;
    const std::optional<LayoutEngine::GridCell> first = LayoutEngine::gridCell(grid, at, doc);
    if (!first)
        return;
    const auto columns = std::max<std::int64_t>(1, static_cast<std::int64_t>(frame->layout.columns.size()));
    std::int64_t column = first->column;
    std::int64_t row = first->row;
    for (const NodeID id : layers) {
        if (doc.parent(id) != grid)
            continue;
        doc.mutate(id, [&](Node& n) {
            n.layoutChild.gridColumn = column;
            n.layoutChild.gridRow = row;
        });
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
}

void hugSelection(Editor& editor, bool horizontal, bool vertical) {
    if (!horizontal && !vertical)
        return;
    std::vector<NodeID> ids;
    for (const NodeID id : editor.selection()) {
        const Node* n = editor.document().find(id);
        if (n && (n->kind == NodeKind::text || (isFrameLike(n->kind) && n->isAutoLayout())))
            ids.push_back(id);
    }
    if (ids.empty())
        return;
    editor.update("Resize to fit", ids, [&](Node& n) {
        if (horizontal)
            n.sizingH = SizingMode::hug;
        if (vertical)
            n.sizingV = SizingMode::hug;
    });
}

void selectChildren(Editor& editor) {
    std::vector<NodeID> result;
    std::set<NodeID> seen;
    for (const NodeID id : editor.selection()) {
        const Node* n = editor.document().find(id);
        if (!n)
            continue;
        if (n->children->empty()) {
            if (seen.insert(id).second)
                result.push_back(id);
            continue;
        }
        for (const NodeID child : *n->children)
            if (seen.insert(child).second)
                result.push_back(child);
    }
    if (!result.empty())
        editor.select(result);
}

} // namespace pelto::edits
