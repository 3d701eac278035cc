#include "commands/CommandFrame.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <algorithm>
#include <set>

namespace pelto::commands {

std::vector<NodeID> targets(const Editor& editor, const std::optional<std::vector<NodeID>>& ids) {
    return ids ? *ids : editor.selection();
}

std::vector<NodeID> structurallyEditable(const Document& doc, std::span<const NodeID> ids) {
    std::vector<NodeID> out;
    out.reserve(ids.size());
    for (const NodeID id : ids)
        if (!Components::enclosingInstance(doc, id))
            out.push_back(id);
    return out;
}

std::vector<NodeID> arrangeable(const Document& doc, std::span<const NodeID> ids) {
    std::vector<NodeID> out;
    for (const NodeID id : doc.topLevel(ids))
        if (doc.contains(id) && !Components::enclosingInstance(doc, id))
            out.push_back(id);
    return out;
}

std::vector<NodeID> arrangeable(const Editor& editor) {
    return arrangeable(editor.document(), editor.selection());
}

void step(Editor& editor, const std::string& name, EditMode mode,
          const std::function<void(Document&)>& body) {
    if (mode == EditMode::live)
        editor.edit(body);
    else
        editor.perform(name, body);
}

void endTextEditing(Editor& editor) {
    if (EditorInteraction* interaction = editor.interaction())
        interaction->endTextEditing(true);
}

bool placingClosesComponentLoop(const Document& doc, NodeID layer, NodeID newParent) {
    std::vector<NodeID> subtree = doc.descendants(layer);
    subtree.push_back(layer);
    // Each component is asked once, however many of its instances the subtree holds.
    std::set<NodeID> shown;
    for (const NodeID id : subtree)
        if (const Node* n = doc.find(id); n && n->kind == NodeKind::instance && n->componentID)
            shown.insert(*n->componentID);
    return std::any_of(shown.begin(), shown.end(), [&](NodeID component) {
        return pelto::closesComponentLoop(doc, component, newParent);
    });
}

void sortByMinX(std::vector<BoundsEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const BoundsEntry& l, const BoundsEntry& r) {
        return l.second.minX() < r.second.minX();
    });
}

void sortByMinY(std::vector<BoundsEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const BoundsEntry& l, const BoundsEntry& r) {
        return l.second.minY() < r.second.minY();
    });
}

void sortByRowThenColumn(std::vector<GridEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const GridEntry& l, const GridEntry& r) {
        if (l.second.row != r.second.row)
            return l.second.row < r.second.row;
        return l.second.column < r.second.column;
    });
}

} // namespace pelto::commands
