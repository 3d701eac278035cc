#include "commands/VariableCommands.h"

#include "core/document/styles/Bindings.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <set>

namespace pelto::commands {

namespace {

bool hasKey(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

/// A text layer's auto-resize mode as its sizing implies: both axes hugging grow in width and
/// height, a hugging height alone grows downwards, a fixed or filling height stays put.
void followSizing(Node& n) {
    if (n.kind != NodeKind::text || !n.text)
        return;
    const TextAutoResize wanted = n.sizingV != SizingMode::hug   ? TextAutoResize::none
                                  : n.sizingH == SizingMode::hug ? TextAutoResize::widthAndHeight
                                                                 : TextAutoResize::height;
    if (n.text->get().autoResize != wanted)
        n.text->write().autoResize = wanted;
}

} // namespace

void bindVariable(Editor& editor, const std::optional<std::string>& variableID,
                  const std::vector<std::string>& keys, const std::optional<std::vector<NodeID>>& ids) {
    const char* name = variableID ? "Apply token" : "Detach token";
    if (ids) {
        editor.perform(name, [&](Document& d) {
            for (const NodeID id : *ids)
                for (const std::string& key : keys)
                    pelto::bindVariable(d, id, key, variableID);
        });
        return;
    }
    const std::vector<NodeID> layers = editor.selection();
    const bool width = variableID && hasKey(keys, "width");
    const bool height = variableID && hasKey(keys, "height");
    editor.perform(name, [&](Document& d) {
        for (const NodeID id : layers) {
            if (variableID)
                d.mutate(id, [&](Node& n) {
                    if (width)
                        n.sizingH = SizingMode::fixed;
                    if (height)
                        n.sizingV = SizingMode::fixed;
                    followSizing(n);
                });
            for (const std::string& key : keys)
                pelto::bindVariable(d, id, key, variableID);
        }
        if (width || height)
            LayoutEngine::update(d, std::set<NodeID>(layers.begin(), layers.end()), editor.layoutContext());
    });
}

void editVariables(Editor& editor, const std::string& name, const std::function<void(Document&)>& change) {
    editor.perform(name, [&](Document& d) {
        change(d);
        applyAllBindings(d);
    });
}

void setMode(Editor& editor, const std::optional<std::string>& modeID, const std::string& collectionID) {
    const std::vector<NodeID> targets =
        editor.selection().empty() ? std::vector<NodeID>{editor.currentPage()} : editor.selection();
    editor.perform("Change mode", [&](Document& d) {
        for (const NodeID id : targets)
            d.mutate(id, [&](Node& n) {
                const auto it = n.explicitModes->find(collectionID);
                if (modeID) {
                    if (it == n.explicitModes->end() || it->second != *modeID)
                        n.explicitModes.write()[collectionID] = *modeID;
                } else if (it != n.explicitModes->end()) {
                    n.explicitModes.write().erase(collectionID);
                }
            });
    });
}

} // namespace pelto::commands
