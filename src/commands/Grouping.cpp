#include "commands/Grouping.h"

#include "commands/Setters.h"
#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"

#include <cmath>

namespace pelto::commands {

namespace {

// What a wrap works on: the layers in document order and the parent that receives the container.
struct WrapPlan {
    std::vector<NodeID> layers;
    NodeID anchor;
    NodeID parent;
};

std::optional<WrapPlan> planWrap(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> layers = arrangeable(doc, editor.selection());
    if (layers.empty())
        return std::nullopt;
    const NodeID anchor = layers.back();
    const std::optional<NodeID> parent = doc.parent(anchor);
    if (!parent || !doc.index(anchor))
        return std::nullopt;
    // Layers from elsewhere enter the anchor's parent; an instance must not land in its own component.
    for (const NodeID id : layers)
        if (placingClosesComponentLoop(doc, id, *parent))
            return std::nullopt;
    return WrapPlan{std::move(layers), anchor, *parent};
}

std::optional<NodeID> wrap(Editor& editor, NodeKind kind, const std::string& name,
                           const std::function<void(Node&)>& configure,
                           const std::function<void(Document&)>& prepare) {
    const std::optional<WrapPlan> plan = planWrap(editor);
    if (!plan)
        return std::nullopt;
    std::optional<NodeID> container;
    editor.perform(name, [&](Document& d) {
        if (prepare)
            prepare(d);
        const AffineTransform toParent = d.absoluteTransform(plan->parent).inverted();
        Rect bounds = Rect::null();
        for (const NodeID id : plan->layers)
            if (const Node* n = d.find(id))
                bounds = RectAlgebra::united(
                    bounds, n->localRect().boundingBox(d.absoluteTransform(id).concatenating(toParent)));
        const Node anchor = *d.find(plan->anchor);
        const std::int64_t index = *d.index(plan->anchor) + 1;
        const NodeID made = d.create(kind, std::nullopt, plan->parent, index, [&](Node& n) {
            n.transform = AffineTransform::translation(bounds.minX(), bounds.minY());
            n.size = {bounds.width(), bounds.height()};
            if (kind == NodeKind::frame) {
                n.fills = std::vector<Paint>{};
                n.clipsContent = false;
            } else if (isGroupLike(kind)) {
                n.fills = std::vector<Paint>{};
                n.strokes = std::vector<Paint>{};
            }
            n.constraints = anchor.constraints;
            n.layoutChild = anchor.layoutChild;
            if (configure)
                configure(n);
        });
        for (const NodeID id : plan->layers)
            d.move(id, made, std::nullopt, Document::Placement::keepAbsolute);
        d.refitGroup(made);
        container = made;
    });
    if (container && editor.document().contains(*container))
        editor.select(std::vector<NodeID>{*container});
    else
        container.reset();
    return container;
}

bool accepts(NodeKind target, const Node& n) {
    switch (target) {
    case NodeKind::frame:
        return n.kind == NodeKind::group || n.kind == NodeKind::section;
    case NodeKind::group:
        return (n.kind == NodeKind::frame || n.kind == NodeKind::section) && !n.children->empty();
    case NodeKind::section:
        return n.kind == NodeKind::frame || n.kind == NodeKind::group;
    default:
        return false;
    }
}

void convert(Node& n, NodeKind to) {
    const NodeKind from = n.kind;
    const Node defaults = Node::make(to, n.id);
    if (from == NodeKind::group || to == NodeKind::group) {
        n.fills = to == NodeKind::section ? defaults.fills : Cow<std::vector<Paint>>(std::vector<Paint>{});
        n.strokes =
            to == NodeKind::section ? defaults.strokes : Cow<std::vector<Paint>>(std::vector<Paint>{});
    }
    if (to == NodeKind::frame)
        n.clipsContent = from == NodeKind::section;
    if (to == NodeKind::group) {
        n.layout = AutoLayout{};
        n.clipsContent = false;
        n.effects = std::vector<Effect>{};
    }
    if (to == NodeKind::section) {
        n.layout = AutoLayout{};
        n.sizingH = SizingMode::fixed;
        n.sizingV = SizingMode::fixed;
        n.clipsContent = false;
        n.corners = CornerRadii::zero();
    }
    // A plain prefix test on purpose: "Grouping" becomes "Frameing", as the user's own words are not
    // parsed.
    const std::string_view oldName = displayName(from);
    if (n.name.starts_with(oldName))
        n.name = std::string(displayName(to)) + n.name.substr(oldName.size());
    n.kind = to;
}

} // namespace

std::optional<NodeID> wrapSelection(Editor& editor, NodeKind kind, const std::string& name,
                                    const std::function<void(Node&)>& configure) {
    return wrap(editor, kind, name, configure, {});
}

void groupSelection(Editor& editor) {
    (void)wrapSelection(editor, NodeKind::group, "Group selection");
}
void frameSelection(Editor& editor) {
    (void)wrapSelection(editor, NodeKind::frame, "Frame selection");
}
void sectionSelection(Editor& editor) {
    (void)wrapSelection(editor, NodeKind::section, "Create section");
}
void wrapInNewSection(Editor& editor) {
    (void)wrapSelection(editor, NodeKind::section, "Wrap in new section",
                        [](Node& n) { n.name = "Section"; });
}

void ungroupSelection(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> containers;
    for (const NodeID id : arrangeable(doc, editor.selection())) {
        const NodeKind kind = doc.find(id)->kind;
        if (kind == NodeKind::frame || kind == NodeKind::group || kind == NodeKind::section ||
            kind == NodeKind::booleanOperation)
            containers.push_back(id);
    }
    if (containers.empty())
        return;
    std::vector<NodeID> released;
    editor.perform("Ungroup", [&](Document& d) {
        released.clear();
        for (const NodeID id : containers) {
            const std::optional<NodeID> parent = d.parent(id);
            const std::optional<std::int64_t> index = d.index(id);
            if (!parent || !index)
                continue;
            std::int64_t at = *index;
            for (const NodeID child : d.children(id)) {
                d.move(child, *parent, at++, Document::Placement::keepAbsolute);
                released.push_back(child);
            }
            d.remove(id);
        }
    });
    editor.select(released);
}

std::vector<NodeID> convertible(const Editor& editor, NodeKind kind) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : arrangeable(doc, editor.selection()))
        if (accepts(kind, *doc.find(id)))
            out.push_back(id);
    return out;
}

bool canConvert(const Editor& editor, NodeKind kind) {
    return !convertible(editor, kind).empty();
}

void convertSelection(Editor& editor, NodeKind kind) {
    const std::vector<NodeID> layers = convertible(editor, kind);
    if (layers.empty())
        return;
    editor.perform("Convert to " + std::string(kind == NodeKind::frame   ? "frame"
                                               : kind == NodeKind::group ? "group"
                                                                         : "section"),
                   [&](Document& d) {
                       for (const NodeID id : layers) {
                           d.mutate(id, [&](Node& n) { convert(n, kind); });
                           if (kind == NodeKind::group)
                               d.refitGroup(id);
                       }
                   });
}

void useAsMask(Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = doc.topLevel(editor.selection());
    if (layers.empty() || structurallyEditable(doc, layers).size() != layers.size())
        return;
    if (layers.size() == 1) {
        const Node* n = doc.find(layers.front());
        const bool isMask = n && n->isMask;
        editor.update(isMask ? "Remove mask" : "Use as mask", layers,
                      [isMask](Node& node) { node.isMask = !isMask; });
        return;
    }
    const NodeID back = layers.front();
    (void)wrap(
        editor, NodeKind::group, "Use as mask", [](Node& n) { n.name = "Mask group"; },
        [back](Document& d) { d.mutate(back, [](Node& n) { n.isMask = true; }); });
}

std::optional<NodeID> createFrame(Editor& editor, const std::string& name, Size size) {
    const Document& doc = editor.document();
    const NodeID page = editor.currentPage();
    Rect frames = Rect::null();
    for (const NodeID id : doc.children(page))
        if (const Node* n = doc.find(id); n && (isFrameLike(n->kind) || n->kind == NodeKind::section))
            frames = RectAlgebra::united(frames, n->frameInParent());
    Point at;
    if (frames.isNull()) {
        const Viewport& view = editor.viewport();
        const Size viewSize = editor.viewSize();
        at = {std::round(view.origin.x + viewSize.width * 0.5 / view.zoom - size.width * 0.5),
              std::round(view.origin.y + viewSize.height * 0.5 / view.zoom - size.height * 0.5)};
    } else {
        at = {std::round(frames.maxX() + 100), std::round(frames.minY())};
    }
    std::optional<NodeID> frame;
    editor.perform("Create frame", [&](Document& d) {
        frame = d.create(NodeKind::frame, name, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(at.x, at.y);
            n.size = size;
            n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
            n.clipsContent = true;
        });
    });
    if (frame && editor.document().contains(*frame))
        editor.select(std::vector<NodeID>{*frame});
    else
        frame.reset();
    editor.setTool(Tool::move);
    return frame;
}

void resizeSelection(Editor& editor, Size size) {
    if (editor.selection().empty())
        return;
    setSize(editor, size.width, size.height, std::nullopt, EditMode::live);
    (void)editor.commit("Resize to preset", false);
}

} // namespace pelto::commands
