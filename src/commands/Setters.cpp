#include "commands/Setters.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto::commands {

void setSize(Editor& editor, std::optional<double> width, std::optional<double> height,
             const std::optional<std::vector<NodeID>>& ids, EditMode mode) {
    const std::vector<NodeID> layers = structurallyEditable(editor.document(), targets(editor, ids));
    if (layers.empty())
        return;
    step(editor, "Resize", mode, [&](Document& d) {
        for (const NodeID id : layers) {
            const Node* n = d.find(id);
            if (!n)
                continue;
            const double w = n->size.width;
            const double h = n->size.height;
            const double minimum = n->kind == NodeKind::line ? 0 : 0.01;
            double newW = width ? std::max(*width, minimum) : w;
            double newH = height ? std::max(*height, minimum) : h;
            if (n->aspectLocked && w > 0 && h > 0) {
                if (width && !height)
                    newH = h * newW / w;
                else if (height && !width)
                    newW = w * newH / h;
            }
            LayoutEngine::resize(d, id, {newW, newH}, editor.layoutContext());
        }
    });
}

void setPosition(Editor& editor, std::optional<double> x, std::optional<double> y,
                 const std::optional<std::vector<NodeID>>& ids, EditMode mode) {
    const std::vector<NodeID> layers = structurallyEditable(editor.document(), targets(editor, ids));
    if (layers.empty())
        return;
    step(editor, "Move", mode, [&](Document& d) {
        for (const NodeID id : layers)
            d.mutate(id, [&](Node& n) {
                const Rect box = n.frameInParent();
                n.setFrameOrigin({x.value_or(box.minX()), y.value_or(box.minY())});
            });
    });
}

void setRotation(Editor& editor, double degrees, const std::optional<std::vector<NodeID>>& ids,
                 EditMode mode) {
    const std::vector<NodeID> layers = structurallyEditable(editor.document(), targets(editor, ids));
    if (layers.empty())
        return;
    // The canvas's y axis points down, so a positive angle on screen is a negative one in the model.
    const double radians = degrees * (-std::numbers::pi / 180);
    step(editor, "Rotate", mode, [&](Document& d) {
        for (const NodeID id : layers)
            d.mutate(id, [&](Node& n) { n.setRotation(radians); });
    });
}

void toggleVisibility(Editor& editor) {
    if (editor.selection().empty())
        return;
    const std::vector<Node> selected = editor.selectedNodes();
    const bool hide = std::any_of(selected.begin(), selected.end(), [](const Node& n) { return n.visible; });
    editor.update(hide ? "Hide" : "Show", std::nullopt, [hide](Node& n) {
        n.visible = !hide;
        if (n.moodboardItem)
            n.moodboardItem->hiddenByFilter = false;
    });
}

void toggleLock(Editor& editor) {
    if (editor.selection().empty())
        return;
    const std::vector<Node> selected = editor.selectedNodes();
    const bool lock = std::any_of(selected.begin(), selected.end(), [](const Node& n) { return !n.locked; });
    editor.update(lock ? "Lock" : "Unlock", std::nullopt, [lock](Node& n) { n.locked = lock; });
}

void rename(Editor& editor, NodeID id, const std::string& name) {
    if (name.empty())
        return;
    editor.update("Rename", std::vector<NodeID>{id}, [&](Node& n) { n.name = name; });
}

void setOpacity(Editor& editor, double opacity) {
    // A NaN would pass any clamp and reach the renderers.
    if (std::isnan(opacity))
        return;
    const double value = std::clamp(opacity, 0.0, 1.0);
    editor.update("Opacity", std::nullopt, [value](Node& n) { n.opacity = value; });
}

} // namespace pelto::commands
