#include "commands/Removal.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <utility>

namespace pelto::commands {

namespace {

// The layers of the top-level selection, each followed by its descendants.
template <class Visit>
void visitSelectedTrees(const Document& doc, const std::vector<NodeID>& selection, Visit&& visit) {
    for (const NodeID id : doc.topLevel(selection)) {
        const Node* n = doc.find(id);
        if (!n)
            continue;
        if (!visit(*n))
            return;
        for (const NodeID below : doc.descendants(id))
            if (const Node* d = doc.find(below); d && !visit(*d))
                return;
    }
}

bool holdsContents(NodeKind kind) {
    return kind == NodeKind::frame || kind == NodeKind::section || kind == NodeKind::component ||
           kind == NodeKind::componentSet;
}

} // namespace

void removeFill(Editor& editor) {
    if (editor.selection().empty())
        return;
    editor.update("Remove fill", std::nullopt, [](Node& n) {
        n.fills = std::vector<Paint>{};
        n.fillStyle.reset();
    });
}

void removeStroke(Editor& editor) {
    if (editor.selection().empty())
        return;
    editor.update("Remove stroke", std::nullopt, [](Node& n) {
        n.strokes = std::vector<Paint>{};
        n.strokeStyle.reset();
    });
}

void swapFillAndStroke(Editor& editor) {
    if (editor.selection().empty())
        return;
    editor.update("Swap fill and stroke", std::nullopt, [](Node& n) {
        std::swap(n.fills, n.strokes);
        std::swap(n.fillStyle, n.strokeStyle);
        if (!n.strokes->empty() && n.stroke.weight <= 0)
            n.stroke.weight = 1;
    });
}

bool selectionHasInteractions(const Editor& editor) {
    bool found = false;
    visitSelectedTrees(editor.document(), editor.selection(), [&](const Node& n) {
        found = !n.reactions->empty();
        return !found;
    });
    return found;
}

void removeInteractions(Editor& editor) {
    std::vector<NodeID> ids;
    visitSelectedTrees(editor.document(), editor.selection(), [&](const Node& n) {
        if (!n.reactions->empty())
            ids.push_back(n.id);
        return true;
    });
    if (ids.empty())
        return;
    // A flow starts at a layer's interactions, so it goes with them.
    editor.update("Remove interactions", ids, [](Node& n) {
        n.reactions = std::vector<Reaction>{};
        n.flowName.reset();
    });
}

void deleteContents(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> containers;
    for (const NodeID id : doc.topLevel(editor.selection())) {
        const Node* n = doc.find(id);
        if (n && holdsContents(n->kind) && !n->children->empty() && !Components::enclosingInstance(doc, id))
            containers.push_back(id);
    }
    if (containers.empty())
        return;
    // A text being edited inside a container must be committed before its layer goes.
    endTextEditing(editor);
    step(editor, "Delete contents", EditMode::step, [&](Document& d) {
        for (const NodeID id : containers)
            for (const NodeID child : d.children(id))
                d.remove(child);
    });
}

} // namespace pelto::commands
