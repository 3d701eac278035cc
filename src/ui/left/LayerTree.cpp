#include "ui/left/LayerTree.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/DocumentMeta.h"
#include "ui/controls/SlashName.h"

#include <algorithm>
#include <array>

namespace pelto {

namespace {

constexpr std::array<std::string_view, 20> symbols{
    "hashtag",
    "layout-column",
    "layout-half",
    "return",
    "dot-grid-3x3",
    "square-placeholder-dashed",
    "layout-top",
    "components-filled",
    "components",
    "keyframe",
    "square-placeholder",
    "circle-placeholder-on",
    "triangle",
    "star",
    "line.diagonal",
    "bezier-curve",
    "text-2",
    "boolean-group-union",
    "slice",
    "images-2",
};

/// Whether the top-most (last) fill is an image; a missing fill is no kind at all.
std::optional<PaintKind> lastFillKind(const Node& node) {
    if (node.fills->empty()) {
        return std::nullopt;
    }
    return node.fills->back().kind;
}

LayerIcon iconOf(const Node& node) {
    switch (node.kind) {
    case NodeKind::page:
    case NodeKind::frame:
        switch (node.layout.mode) {
        case LayoutMode::none:
            return LayerIcon::frame;
        case LayoutMode::horizontal:
            return node.layout.wrap ? LayerIcon::autoWrap : LayerIcon::autoH;
        case LayoutMode::vertical:
            return node.layout.wrap ? LayerIcon::autoWrap : LayerIcon::autoV;
        case LayoutMode::grid:
            return LayerIcon::autoGrid;
        }
        return LayerIcon::frame;
    case NodeKind::group:
        return LayerIcon::group;
    case NodeKind::section:
        return LayerIcon::section;
    case NodeKind::component:
        return LayerIcon::component;
    case NodeKind::componentSet:
        return LayerIcon::componentSet;
    case NodeKind::instance:
        return LayerIcon::instance;
    case NodeKind::rectangle:
        return lastFillKind(node) == PaintKind::image ? LayerIcon::image : LayerIcon::rectangle;
    case NodeKind::ellipse:
        return LayerIcon::ellipse;
    case NodeKind::polygon:
        return LayerIcon::polygon;
    case NodeKind::star:
        return LayerIcon::star;
    case NodeKind::line:
        return LayerIcon::line;
    case NodeKind::vector:
        return LayerIcon::vector;
    case NodeKind::text:
        return LayerIcon::text;
    case NodeKind::booleanOperation:
        return LayerIcon::boolean;
    case NodeKind::slice:
        return LayerIcon::slice;
    }
    return LayerIcon::frame;
}

bool componentLike(NodeKind kind) {
    return kind == NodeKind::component || kind == NodeKind::componentSet || kind == NodeKind::instance;
}

/// The kinds that may receive dropped layers.
bool holdsDrops(NodeKind kind) {
    switch (kind) {
    case NodeKind::page:
    case NodeKind::frame:
    case NodeKind::group:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::booleanOperation:
        return true;
    default:
        return false;
    }
}

std::optional<MoodboardService> moodboardOf(const Node& node) {
    if (!node.moodboard) {
        return std::nullopt;
    }
    return (*node.moodboard)->link.service;
}

LayerRow layerRow(const Node& node, int depth, std::uint16_t inherited, const std::set<NodeID>& expanded) {
    LayerRow row;
    row.id = node.id;
    row.depth = depth;
    std::uint16_t f = inherited;
    const bool hasChildren = !node.children->empty();
    if (hasChildren) {
        f |= LayerRow::hasChildren;
    }
    if (!node.visible) {
        f |= LayerRow::hidden | LayerRow::dimmed;
    }
    if (node.locked) {
        f |= LayerRow::locked;
    }
    if (componentLike(node.kind)) {
        f |= LayerRow::tinted;
    }
    if (depth == 0 && (node.kind == NodeKind::section || isFrameLike(node.kind))) {
        f |= LayerRow::topLevel;
    }
    if (node.isMask) {
        f |= LayerRow::mask;
    }
    if (holdsDrops(node.kind) && (f & LayerRow::insideInstance) == 0) {
        f |= LayerRow::acceptsDrop;
    }
    if (hasChildren && expanded.contains(node.id)) {
        f |= LayerRow::expanded;
    }
    row.flags = f;
    row.icon = iconOf(node);
    row.name = componentLike(node.kind) ? SlashName::leaf(LayerTree::displayName(node.name))
                                        : LayerTree::displayName(node.name);
    row.moodboard = moodboardOf(node);
    return row;
}

} // namespace

std::optional<LayerIcon> layerIconFromRaw(std::uint8_t raw) {
    if (raw >= symbols.size()) {
        return std::nullopt;
    }
    return static_cast<LayerIcon>(raw);
}

std::string_view symbol(LayerIcon icon) {
    return symbols[static_cast<std::size_t>(icon)];
}

namespace LayerTree {

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

QString displayName(std::string_view name) {
    if (name.size() > namePrefixBytes) {
        std::size_t cut = namePrefixBytes;
        // Back off continuation bytes so the prefix ends on a whole character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name = name.substr(0, cut);
    }
    // Most names are printable ASCII: those need no decoding and no scan for control characters.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return text;
}

namespace {

struct FlattenItem {
    NodeID id;
    int depth;
    std::uint16_t inherited;
};

/// Pops `stack` to its end, appending each layer's row and pushing its children when it is expanded:
/// the last child pushed is listed first, so each level reads front-most first.
void drain(std::vector<LayerRow>& rows, const Document& doc, std::vector<FlattenItem>& stack,
           const std::set<NodeID>& expanded) {
    while (!stack.empty()) {
        const FlattenItem item = stack.back();
        stack.pop_back();
        const Node* node = doc.find(item.id);
        if (!node) {
            continue;
        }
        rows.push_back(layerRow(*node, item.depth, item.inherited, expanded));
        const LayerRow& row = rows.back();
        if (row.has(LayerRow::expanded)) {
            const std::uint16_t bits = handed(row, node->kind == NodeKind::instance);
            for (const NodeID child : *node->children) {
                stack.push_back({child, item.depth + 1, bits});
            }
        }
    }
}

} // namespace

LayerRow row(const Node& node, int depth, std::uint16_t inherited, const std::set<NodeID>& expanded) {
    return layerRow(node, depth, inherited, expanded);
}

std::uint16_t handed(const LayerRow& row, bool isInstance) {
    std::uint16_t bits = row.flags & LayerRow::dimmed;
    if (isInstance || row.has(LayerRow::insideInstance)) {
        bits |= LayerRow::insideInstance;
    }
    return bits;
}

std::vector<LayerRow> flatten(const Document& doc, NodeID page, const std::set<NodeID>& expanded) {
    std::vector<LayerRow> rows;
    const Node* pageNode = doc.find(page);
    if (!pageNode) {
        return rows;
    }
    std::vector<FlattenItem> stack;
    stack.reserve(pageNode->children->size() + 64);
    rows.reserve(pageNode->children->size() + 64);
    for (const NodeID child : *pageNode->children) {
        stack.push_back({child, 0, 0});
    }
    drain(rows, doc, stack, expanded);
    return rows;
}

void appendSubtree(std::vector<LayerRow>& rows, const Document& doc, NodeID id, int depth,
                   std::uint16_t inherited, const std::set<NodeID>& expanded) {
    std::vector<FlattenItem> stack{{id, depth, inherited}};
    drain(rows, doc, stack, expanded);
}

std::optional<LayerRow> findRow(const Document& doc, NodeID id, bool pageSuffix) {
    const Node* node = doc.find(id);
    if (!node) {
        return std::nullopt;
    }
    LayerRow row;
    row.id = id;
    if (!node->visible) {
        row.flags |= LayerRow::hidden | LayerRow::dimmed;
    }
    if (node->locked) {
        row.flags |= LayerRow::locked;
    }
    if (componentLike(node->kind)) {
        row.flags |= LayerRow::tinted;
    }
    row.icon = iconOf(*node);
    row.name = displayName(node->name);
    if (pageSuffix) {
        if (const auto page = doc.page(id); page) {
            if (const Node* p = doc.find(*page)) {
                row.name += QStringLiteral("  \u00B7  ") + displayName(p->name);
            }
        }
    }
    row.moodboard = moodboardOf(*node);
    return row;
}

std::vector<NodeID> rangeSelection(const std::vector<LayerRow>& rows, int from, int to) {
    std::vector<NodeID> ids;
    if (rows.empty()) {
        return ids;
    }
    const int low = std::max(std::min(from, to), 0);
    const int high = std::min(std::max(from, to), static_cast<int>(rows.size()) - 1);
    if (high < low) {
        return ids;
    }
    ids.push_back(rows[static_cast<std::size_t>(low)].id);
    int depth = rows[static_cast<std::size_t>(low)].depth;
    for (int i = low + 1; i <= high; ++i) {
        const LayerRow& row = rows[static_cast<std::size_t>(i)];
        if (row.depth <= depth) {
            ids.push_back(row.id);
            depth = row.depth;
        }
    }
    return ids;
}

bool affectsRows(const DocumentChange& change) {
    if (change.ids.empty()) {
        return true;
    }
    for (const NodeID id : change.ids) {
        const NodeBox::Ptr& before = change.old.box(id);
        const NodeBox::Ptr& after = change.current.box(id);
        if (!before && !after) {
            continue;
        }
        if (!before || !after) {
            return true;
        }
        if (before == after) {
            continue;
        }
        const Node& a = before->node;
        const Node& b = after->node;
        if (a.name != b.name || a.visible != b.visible || a.locked != b.locked || a.kind != b.kind ||
            a.isMask != b.isMask || a.layout.mode != b.layout.mode || a.layout.wrap != b.layout.wrap ||
            lastFillKind(a) != lastFillKind(b) || *a.children != *b.children) {
            return true;
        }
    }
    return false;
}

std::optional<LayerDrop> drop(const std::vector<LayerRow>& rows, const Document& doc, NodeID page,
                              const std::vector<NodeID>& moving, int row, double fraction, int wantedDepth) {
    if (rows.empty() || moving.empty() || row < 0 || row >= static_cast<int>(rows.size())) {
        return std::nullopt;
    }
    const std::set<NodeID> moved(moving.begin(), moving.end());
    const auto insideMoving = [&](NodeID id) {
        if (moved.contains(id)) {
            return true;
        }
        const std::vector<NodeID> up = doc.ancestors(id);
        return std::any_of(up.begin(), up.end(), [&](NodeID a) { return moved.contains(a); });
    };
    const LayerRow& target = rows[static_cast<std::size_t>(row)];
    if (target.has(LayerRow::acceptsDrop) && fraction > 0.28 && fraction < 0.72 && !insideMoving(target.id)) {
        return LayerDrop{target.id, std::nullopt, row, target.depth + 1, true};
    }
    const int line = fraction >= 0.5 ? row + 1 : row;
    if (line == 0) {
        return LayerDrop{page, std::nullopt, 0, 0, false};
    }
    const LayerRow& upper = rows[static_cast<std::size_t>(line - 1)];
    const int d = upper.depth;
    const bool opensBelow = upper.has(LayerRow::expanded) && upper.has(LayerRow::acceptsDrop);
    const int deepest = opensBelow ? d + 1 : d;
    const int shallowest = line < static_cast<int>(rows.size())
                               ? std::min(deepest, rows[static_cast<std::size_t>(line)].depth)
                               : 0;
    const int depth = std::min(std::max(wantedDepth, shallowest), deepest);

    NodeID parent = page;
    std::optional<NodeID> sibling;
    if (depth == d + 1) {
        parent = upper.id;
    } else {
        NodeID reached = upper.id;
        for (int step = 0; step < d - depth; ++step) {
            if (const auto up = doc.parent(reached); up) {
                reached = *up;
            }
        }
        sibling = reached;
        const auto up = doc.contains(reached) ? doc.parent(reached) : std::nullopt;
        parent = up ? *up : page;
    }
    const Node* parentNode = doc.find(parent);
    if (!parentNode || !holdsDrops(parentNode->kind) || Components::enclosingInstance(doc, parent) ||
        insideMoving(parent)) {
        return std::nullopt;
    }
    std::optional<NodeID> below;
    if (sibling) {
        if (!moved.contains(*sibling)) {
            below = sibling;
        } else {
            const std::vector<NodeID>& list = *parentNode->children;
            const auto at = std::find(list.begin(), list.end(), *sibling);
            if (at != list.end()) {
                const auto next =
                    std::find_if(at + 1, list.end(), [&](NodeID id) { return !moved.contains(id); });
                if (next != list.end()) {
                    below = *next;
                }
            }
        }
    }
    return LayerDrop{parent, below, line, depth, false};
}

} // namespace LayerTree
} // namespace pelto
