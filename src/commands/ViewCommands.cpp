#include "commands/ViewCommands.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace pelto::commands {

EditorViewOptions::EditorViewOptions(Editor& editor) : QObject(&editor) {}

bool EditorViewOptions::value(ViewOption option) const {
    switch (option) {
    case ViewOption::maskOutlines:
        return maskOutlines_;
    case ViewOption::frameOutlines:
        return frameOutlines_;
    case ViewOption::showSlices:
        return showSlices_;
    case ViewOption::minimizeUI:
        return minimizeUI_;
    }
    return false;
}

void EditorViewOptions::setValue(ViewOption option, bool value) {
    bool* field = nullptr;
    switch (option) {
    case ViewOption::maskOutlines:
        field = &maskOutlines_;
        break;
    case ViewOption::frameOutlines:
        field = &frameOutlines_;
        break;
    case ViewOption::showSlices:
        field = &showSlices_;
        break;
    case ViewOption::minimizeUI:
        field = &minimizeUI_;
        break;
    }
    if (!field || *field == value)
        return;
    *field = value;
    Q_EMIT optionChanged(option, value);
}

void EditorViewOptions::setFindQuery(std::string query) {
    if (query == findQuery_)
        return;
    findQuery_ = std::move(query);
    Q_EMIT findQueryChanged(findQuery_);
}

EditorViewOptions& viewOptions(Editor& editor) {
    if (auto* options = editor.findChild<EditorViewOptions*>(QString(), Qt::FindDirectChildrenOnly))
        return *options;
    return *new EditorViewOptions(editor);
}

void toggleViewOption(Editor& editor, ViewOption option) {
    EditorViewOptions& options = viewOptions(editor);
    options.setValue(option, !options.value(option));
    Q_EMIT editor.repaintAll();
    Q_EMIT editor.overlayChanged();
}

void requestFind(Editor& editor, const FindRequest& request) {
    Q_EMIT viewOptions(editor).findLayersRequested(request);
}

void requestCollapseLayers(Editor& editor) {
    Q_EMIT viewOptions(editor).collapseLayersRequested();
}

bool hasSelection(const Editor& editor) {
    return !editor.selection().empty();
}

bool hasTextTarget(const Editor& editor) {
    if (const EditorInteraction* interaction = editor.interaction();
        interaction && interaction->isTextEditing())
        return true;
    return std::any_of(editor.selection().begin(), editor.selection().end(), [&](NodeID id) {
        const Node* n = editor.document().find(id);
        return n && n->kind == NodeKind::text;
    });
}

bool selectionHasContainer(const Editor& editor) {
    return std::any_of(editor.selection().begin(), editor.selection().end(), [&](NodeID id) {
        const Node* n = editor.document().find(id);
        if (!n || n->children->empty())
            return false;
        return isContainer(n->kind) && n->kind != NodeKind::page && n->kind != NodeKind::instance;
    });
}

bool selectionHasInstance(const Editor& editor) {
    return std::any_of(editor.selection().begin(), editor.selection().end(), [&](NodeID id) {
        return editor.document().contains(id) &&
               Components::outermostInstance(editor.document(), id).has_value();
    });
}

bool canUngroup(const Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> top = doc.topLevel(editor.selection());
    return std::any_of(top.begin(), top.end(), [&](NodeID id) {
        const Node* n = doc.find(id);
        return n && (n->kind == NodeKind::group || n->kind == NodeKind::frame ||
                     n->kind == NodeKind::section || n->kind == NodeKind::booleanOperation);
    });
}

void zoomStepFromKeyboard(Editor& editor, int direction, bool intoSelection) {
    const double level = std::log2(editor.viewport().zoom);
    const double target = direction >= 1 ? std::exp2(std::floor(level + 0.000001) + 1)
                                         : std::exp2(std::ceil(level - 0.000001) - 1);
    if (intoSelection && !editor.selection().empty()) {
        Viewport next = editor.viewport();
        next.zoom = std::clamp(target, Viewport::minZoom, Viewport::maxZoom);
        const Point centre = editor.document().absoluteBounds(editor.selection()).center();
        next.origin = {centre.x - editor.viewSize().width / 2 / next.zoom,
                       centre.y - editor.viewSize().height / 2 / next.zoom};
        editor.setViewport(next);
        return;
    }
    editor.zoom(target);
}

std::vector<NodeID> topLevelFrames(const Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> children = doc.children(editor.currentPage());
    std::vector<NodeID> out;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (const Node* n = doc.find(*it); n && (isFrameLike(n->kind) || n->kind == NodeKind::section))
            out.push_back(*it);
    return out;
}

namespace {

std::optional<NodeID> steppedFrame(Editor& editor, int step) {
    const std::vector<NodeID> frames = topLevelFrames(editor);
    if (frames.empty())
        return std::nullopt;
    const auto n = static_cast<std::int64_t>(frames.size());
    std::int64_t index = step > 0 ? 0 : n - 1;
    if (!editor.selection().empty()) {
        const NodeID s = editor.selection().front();
        for (std::int64_t i = 0; i < n; ++i)
            if (frames[i] == s || editor.document().isDescendant(s, frames[i])) {
                index = ((i + step) % n + n) % n;
                break;
            }
    }
    editor.select(frames[index]);
    return frames[index];
}

} // namespace

void zoomToFrame(Editor& editor, int step) {
    if (const std::optional<NodeID> frame = steppedFrame(editor, step))
        editor.zoomToFit(editor.document().absoluteBounds(*frame), Viewport::maxZoom, 64);
}

void findFrame(Editor& editor, int step) {
    const std::optional<NodeID> frame = steppedFrame(editor, step);
    if (!frame)
        return;
    Viewport next = editor.viewport();
    const Point centre = editor.document().absoluteBounds(*frame).center();
    next.origin = {centre.x - editor.viewSize().width / 2 / next.zoom,
                   centre.y - editor.viewSize().height / 2 / next.zoom};
    editor.setViewport(next);
}

void hideOtherLayers(Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> top = doc.topLevel(editor.selection());
    if (top.empty())
        return;
    std::set<NodeID> keep(top.begin(), top.end());
    std::set<NodeID> parents;
    for (const NodeID id : top)
        for (const NodeID ancestor : doc.ancestors(id)) {
            keep.insert(ancestor);
            parents.insert(ancestor);
        }
    std::vector<NodeID> hidden;
    for (const NodeID parent : parents)
        for (const NodeID child : doc.children(parent))
            if (const Node* n = doc.find(child); n && !keep.contains(child) && n->visible)
                hidden.push_back(child);
    if (hidden.empty())
        return;
    editor.update("Hide other layers", hidden, [](Node& n) {
        n.visible = false;
        if (n.moodboardItem)
            n.moodboardItem->hiddenByFilter = false;
    });
}

} // namespace pelto::commands
