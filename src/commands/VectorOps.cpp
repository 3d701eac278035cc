#include "commands/VectorOps.h"

#include "commands/Grouping.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "render/geometry/LayerQueries.h"

#include <array>
#include <utility>

namespace pelto::commands {

namespace {

struct BooleanText {
    std::string_view layer;
    std::string_view step;
};

constexpr std::array<BooleanText, 4> booleanTexts{{
    {"Union", "Union selection"},
    {"Subtract", "Subtract selection"},
    {"Intersect", "Intersect selection"},
    {"Exclude", "Exclude selection"},
}};

// The kinds an outline stands in for once the stroke is all they draw.
bool outlineReplaces(NodeKind kind) {
    switch (kind) {
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::line:
    case NodeKind::vector:
    case NodeKind::text:
    case NodeKind::slice:
        return true;
    default:
        return false;
    }
}

// Appends `part` to `into`, its segment ends and loop entries renumbered past what `into` holds.
void appendNetwork(VectorNetwork& into, VectorNetwork part) {
    const auto vertexBase = static_cast<std::int64_t>(into.vertices.size());
    const auto segmentBase = static_cast<std::int64_t>(into.segments.size());
    into.vertices.insert(into.vertices.end(), part.vertices.begin(), part.vertices.end());
    for (VectorSegment segment : part.segments) {
        segment.start += vertexBase;
        segment.end += vertexBase;
        into.segments.push_back(segment);
    }
    for (VectorRegion& region : part.regions) {
        for (std::vector<std::int64_t>& loop : region.loops)
            for (std::int64_t& index : loop)
                index += segmentBase;
        region.fills.reset();
        into.regions.push_back(std::move(region));
    }
}

// What Flatten gathers: every visible shape's network in the target parent's space, and the first
// shape met, whose look the new layer takes.
struct Flattened {
    VectorNetwork network;
    std::optional<Node> style;
};

void gatherOutlines(const Document& doc, NodeID root, const AffineTransform& toParent, Flattened& out) {
    // Children are pushed last to first so that they come off the stack in document order.
    std::vector<NodeID> stack{root};
    while (!stack.empty()) {
        const NodeID id = stack.back();
        stack.pop_back();
        const Node* n = doc.find(id);
        if (!n || !n->visible)
            continue;
        // Containers whose children are drawn as layers give Flatten their children's geometry, not their
        // own.
        if (drawsChildren(n->kind)) {
            stack.insert(stack.end(), n->children->rbegin(), n->children->rend());
            continue;
        }
        if (!out.style)
            out.style = *n;
        VectorNetwork network = Geometry::vectorNetwork(id, doc);
        network.apply(doc.absoluteTransform(id).concatenating(toParent));
        appendNetwork(out.network, std::move(network));
    }
}

} // namespace

std::string_view booleanName(BooleanOp op) {
    return booleanTexts[static_cast<std::size_t>(op)].layer;
}

void booleanOperation(Editor& editor, BooleanOp op) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = doc.topLevel(editor.selection());
    if (layers.empty())
        return;
    const std::optional<Node> source = doc.node(layers.front());
    const BooleanText& text = booleanTexts[static_cast<std::size_t>(op)];
    (void)wrapSelection(editor, NodeKind::booleanOperation, std::string(text.step), [&](Node& n) {
        n.booleanOp = op;
        n.name = std::string(text.layer);
        if (source) {
            n.fills = source->fills;
            n.strokes = source->strokes;
            n.stroke = source->stroke;
            n.effects = source->effects;
        } else {
            n.strokes = std::vector<Paint>{};
            n.effects = std::vector<Effect>{};
        }
    });
}

void flattenSelection(Editor& editor) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const NodeID target = layers.back();
    const Document& doc = editor.document();
    const std::optional<NodeID> parent = doc.parent(target);
    if (!parent || !doc.index(target))
        return;
    std::optional<NodeID> made;
    step(editor, "Flatten", EditMode::step, [&](Document& d) {
        made.reset();
        const AffineTransform parentTransform = d.absoluteTransform(*parent);
        // A collapsed parent maps its whole space onto a line: no network could be brought back into it.
        if (parentTransform.determinant() == 0)
            return;
        Flattened flat;
        for (const NodeID id : layers)
            gatherOutlines(d, id, parentTransform.inverted(), flat);
        if (flat.network.vertices.empty() || !flat.style)
            return;
        const Rect bounds = flat.network.bounds();
        flat.network.apply(AffineTransform::translation(-bounds.minX(), -bounds.minY()));
        const Node& style = *flat.style;
        const std::optional<std::string> name =
            layers.size() == 1 ? std::optional<std::string>(d.find(target)->name) : "Vector";
        made = d.create(NodeKind::vector, name, *parent, *d.index(target) + 1, [&](Node& n) {
            n.vector = flat.network;
            n.transform = AffineTransform::translation(bounds.minX(), bounds.minY());
            n.size = bounds.size;
            if (style.kind == NodeKind::text || style.hasVisibleFill())
                n.fills = style.fills;
            else
                n.fills = std::vector<Paint>{};
            n.strokes = style.strokes;
            n.stroke = style.stroke;
            n.effects = style.effects;
            n.opacity = style.opacity;
        });
        for (const NodeID id : layers)
            d.remove(id);
    });
    if (made && editor.document().contains(*made))
        editor.select(std::vector<NodeID>{*made});
    else
        editor.clearSelection();
}

void outlineStroke(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> layers;
    for (const NodeID id : arrangeable(editor))
        if (doc.find(id)->hasVisibleStroke())
            layers.push_back(id);
    if (layers.empty())
        return;
    std::vector<NodeID> made;
    step(editor, "Outline stroke", EditMode::step, [&](Document& d) {
        made.clear();
        for (const NodeID id : layers) {
            const std::optional<NodeID> parent = d.parent(id);
            const std::optional<std::int64_t> index = d.index(id);
            if (!parent || !index)
                continue;
            std::optional<VectorNetwork> outline = Geometry::strokeOutline(id, d);
            if (!outline || outline->vertices.empty())
                continue;
            const Rect bounds = outline->bounds();
            outline->apply(AffineTransform::translation(-bounds.minX(), -bounds.minY()));
            const Node layer = *d.find(id);
            made.push_back(d.create(NodeKind::vector, layer.name, *parent, *index + 1, [&](Node& n) {
                n.vector = std::move(*outline);
                n.transform = layer.transform.translatedBy(bounds.minX(), bounds.minY());
                n.size = bounds.size;
                n.fills = layer.strokes;
                n.strokes = std::vector<Paint>{};
                n.opacity = layer.opacity;
            }));
            if (!layer.hasVisibleFill() && outlineReplaces(layer.kind))
                d.remove(id);
            else
                d.mutate(id, [](Node& n) { n.strokes = std::vector<Paint>{}; });
        }
    });
    std::vector<NodeID> kept;
    for (const NodeID id : made)
        if (editor.document().contains(id))
            kept.push_back(id);
    if (!kept.empty())
        editor.select(kept);
}

} // namespace pelto::commands
