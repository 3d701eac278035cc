#include "commands/Order.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace pelto::commands {

namespace {

// One pass of a block swap: each selected child trades places with the unselected one in front of it
// (`forward`) or behind it.
void swapPass(std::vector<NodeID>& list, const std::set<NodeID>& selected, bool forward) {
    const auto n = static_cast<std::ptrdiff_t>(list.size());
    if (forward) {
        for (std::ptrdiff_t j = n - 2; j >= 0; --j)
            if (selected.contains(list[j]) && !selected.contains(list[j + 1]))
                std::swap(list[j], list[j + 1]);
    } else {
        for (std::ptrdiff_t j = 1; j < n; ++j)
            if (selected.contains(list[j]) && !selected.contains(list[j - 1]))
                std::swap(list[j], list[j - 1]);
    }
}

std::vector<NodeID> reordered(const std::vector<NodeID>& children, const std::set<NodeID>& selected,
                              StackMove move) {
    std::vector<NodeID> list = children;
    switch (move) {
    case StackMove::front:
        std::stable_partition(list.begin(), list.end(), [&](NodeID id) { return !selected.contains(id); });
        break;
    case StackMove::back:
        std::stable_partition(list.begin(), list.end(), [&](NodeID id) { return selected.contains(id); });
        break;
    case StackMove::forward:
        swapPass(list, selected, true);
        break;
    case StackMove::backward:
        swapPass(list, selected, false);
        break;
    }
    return list;
}

const char* stepName(StackMove move) {
    switch (move) {
    case StackMove::front:
        return "Bring to front";
    case StackMove::back:
        return "Send to back";
    case StackMove::forward:
        return "Bring forward";
    case StackMove::backward:
        return "Send backward";
    }
    return "";
}

// An instance takes its children from its component, so nothing is dropped into one.
bool holdsDroppedLayers(NodeKind kind) {
    return isContainer(kind) && kind != NodeKind::instance;
}

} // namespace

void moveInStack(Editor& editor, StackMove move) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    std::map<NodeID, std::set<NodeID>> byParent;
    for (const NodeID id : layers)
        if (const std::optional<NodeID> parent = doc.parent(id))
            byParent[*parent].insert(id);
    editor.perform(stepName(move), [&](Document& d) {
        for (const auto& [parent, selected] : byParent) {
            const std::vector<NodeID> children = d.children(parent);
            std::vector<NodeID> list = reordered(children, selected, move);
            if (list != children)
                d.mutate(parent, [&](Node& n) { n.children = std::move(list); });
        }
    });
}

void moveLayers(Editor& editor, const std::vector<NodeID>& layers, NodeID parent,
                std::optional<NodeID> below) {
    const Document& doc = editor.document();
    const Node* target = doc.find(parent);
    if (!target || !holdsDroppedLayers(target->kind) || Components::enclosingInstance(doc, parent))
        return;
    std::vector<NodeID> moving;
    for (const NodeID id : arrangeable(doc, layers))
        if (id != parent && !doc.isDescendant(parent, id))
            moving.push_back(id);
    if (moving.empty())
        return;
    for (const NodeID id : moving)
        if (placingClosesComponentLoop(doc, id, parent))
            return;
    const bool besideSibling = below && doc.parent(*below) == parent &&
                               std::find(moving.begin(), moving.end(), *below) == moving.end();
    editor.perform(moving.size() == 1 ? "Move layer" : "Move layers", [&](Document& d) {
        for (const NodeID id : moving)
            d.move(id, parent, besideSibling ? d.index(*below) : std::nullopt,
                   Document::Placement::keepAbsolute);
        // A component put into a set becomes one of its options.
        adoptVariants(d, parent);
    });
}

bool moveInFlow(Editor& editor, int dx, int dy) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = doc.topLevel(editor.selection());
    if (layers.empty())
        return false;
    if (std::any_of(layers.begin(), layers.end(),
                    [&](NodeID id) { return Components::enclosingInstance(doc, id); }))
        return true;
    const std::optional<NodeID> parentID = doc.parent(layers.front());
    const Node* parent = parentID ? doc.find(*parentID) : nullptr;
    if (!parent || !isFrameLike(parent->kind) || parent->layout.mode == LayoutMode::none)
        return false;
    for (const NodeID id : layers) {
        const Node* n = doc.find(id);
        if (!n || n->parent != parentID || n->layoutChild.positioning != LayoutPositioning::auto_)
            return false;
    }
    int places = 0;
    switch (parent->layout.mode) {
    case LayoutMode::horizontal:
        places = dx;
        break;
    case LayoutMode::vertical:
        places = parent->layout.wrap ? dx : dy;
        break;
    case LayoutMode::grid: {
        const auto columns = static_cast<int>(std::max<std::size_t>(parent->layout.columns.size(), 1));
        places = dx != 0 ? dx : dy * columns;
        break;
    }
    case LayoutMode::none:
        break;
    }
    if (places == 0)
        return true;
    const std::set<NodeID> selected(layers.begin(), layers.end());
    editor.perform("Move", [&](Document& d) {
        std::vector<NodeID> list = d.children(*parentID);
        for (int i = 0; i < std::abs(places); ++i)
            swapPass(list, selected, places > 0);
        d.mutate(*parentID, [&](Node& n) { n.children = std::move(list); });
    });
    return true;
}

} // namespace pelto::commands
