#include "edits/Edits.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

std::optional<std::string> incrementedName(const std::string& name, std::span<const std::string> among) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == name.size())
        return std::nullopt;
    std::uint64_t number = 0;
    const auto parsed = std::from_chars(name.data() + digits, name.data() + name.size(), number);
    if (parsed.ec != std::errc())
        return std::nullopt; // more digits than fit: keep the name rather than wrap around
    const std::string stem = name.substr(0, digits);
    const std::set<std::string> taken(among.begin(), among.end());
    // Each candidate is distinct and `taken` is finite, so this ends within taken.size() + 1 tries.
    for (std::uint64_t next = number + 1;; ++next) {
        std::string candidate = stem + std::to_string(next);
        if (!taken.contains(candidate))
            return candidate;
    }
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
