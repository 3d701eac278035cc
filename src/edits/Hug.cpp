#include "edits/Hug.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <set>

namespace pelto::edits {

namespace {

void unbind(Node& n, std::string_view key) {
    if (n.bindings->contains(std::string(key)))
        n.bindings.write().erase(std::string(key));
}

// What hugging does to one layer, judged by the layer as it was before its size bindings went.
void hugLayer(Document& doc, const Node& before, bool horizontal, bool vertical) {
    const bool text = before.kind == NodeKind::text;
    doc.mutate(before.id, [&](Node& n) {
        if (horizontal)
            unbind(n, BindKey::width);
        if (vertical || (horizontal && text))
            unbind(n, BindKey::height);
    });
    if (text) {
        doc.mutate(before.id, [&](Node& n) {
            if (horizontal)
                n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
            if (n.text)
                n.text->write().autoResize =
                    horizontal ? TextAutoResize::widthAndHeight : TextAutoResize::height;
        });
    } else if (isFrameLike(before.kind) && before.layout.mode != LayoutMode::none) {
        doc.mutate(before.id, [&](Node& n) {
            if (horizontal)
                n.sizingH = SizingMode::hug;
            if (vertical)
                n.sizingV = SizingMode::hug;
        });
    } else if ((before.kind == NodeKind::section || isFrameLike(before.kind)) && !before.children->empty()) {
        fitToContent(doc, before.id, horizontal, vertical);
    }
}

/// The layers hugging changes: the top-level selected layers, in document order, without those inside
/// an instance.
std::vector<NodeID> arrangeable(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : doc.topLevel(editor.selection()))
        if (doc.contains(id) && !Components::enclosingInstance(doc, id))
            out.push_back(id);
    return out;
}

} // namespace

void hugSelection(Editor& editor, bool horizontal, bool vertical) {
    if (!horizontal && !vertical)
        return;
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const char* name = horizontal && vertical ? "Hug contents" : horizontal ? "Hug width" : "Hug height";
    editor.perform(name, [&](Document& d) {
        for (const NodeID id : layers)
            if (const Node* n = d.find(id))
                hugLayer(d, Node(*n), horizontal, vertical);
        // The hugged texts and auto-layout frames take their content's size in this pass.
        LayoutEngine::update(d, std::set<NodeID>(layers.begin(), layers.end()), editor.layoutContext());
    });
}

void fitToContent(Document& doc, NodeID id, bool horizontal, bool vertical) {
    const Node* node = doc.find(id);
    if (!node)
        return;
    Rect content = Rect::null();
    for (const NodeID child : *node->children)
        if (const Node* c = doc.find(child); c && c->visible)
            content = RectAlgebra::united(content, c->frameInParent());
    // Children with non-finite geometry give no size a layer could take.
    if (content.isNull() || !RectAlgebra::isFinite(content))
        return;
    const double ox = horizontal ? content.minX() : 0;
    const double oy = vertical ? content.minY() : 0;
    const Size size{horizontal ? content.width() : node->size.width,
                    vertical ? content.height() : node->size.height};
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const AffineTransform& t = node->transform;
    const Point shift{t.a * ox + t.c * oy, t.b * ox + t.d * oy};
    const std::vector<NodeID> children = *node->children;
    doc.mutate(id, [&](Node& n) {
        n.size = size;
        n.transform.tx += shift.x;
        n.transform.ty += shift.y;
    });
    if (ox == 0 && oy == 0)
        return;
    for (const NodeID child : children)
        doc.mutate(child, [&](Node& n) {
            n.transform.tx -= ox;
            n.transform.ty -= oy;
        });
}

void syncTextResizeFromSizing(Node& node) {
    if (node.kind != NodeKind::text || !node.text)
        return;
    TextAutoResize mode = TextAutoResize::none;
    if (node.sizingV == SizingMode::hug)
        mode = node.sizingH == SizingMode::hug ? TextAutoResize::widthAndHeight : TextAutoResize::height;
    if ((*node.text)->autoResize != mode)
        node.text->write().autoResize = mode;
}

} // namespace pelto::edits
