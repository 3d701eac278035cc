#include "ui/foundation/PanelEditing.h"

#include "editor/Editor.h"

#include <charconv>

namespace pelto {

std::vector<NodeID> textTargets(const Editor& editor) {
    std::vector<NodeID> out;
    for (NodeID id : editor.selection()) {
        const std::optional<Node> node = editor.node(id);
        if (node && node->kind == NodeKind::text) {
            out.push_back(id);
        }
    }
    return out;
}

namespace {

std::int64_t wholeRangeEnd(const TextData& text) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(text.characters.size()));
}

} // namespace

void applyText(Editor& editor, const std::string& name, EditPhase phase, bool detachStyle,
               const std::function<void(TextStyle&)>& change) {
    const std::function<void(TextStyle&)> wrapped = [&change, detachStyle](TextStyle& style) {
        change(style);
        if (detachStyle) {
            style.styleID.reset();
        }
    };
    // Characters selected on the canvas take the change alone; the layer keeps its text-style link.
    if (EditorInteraction* interaction = editor.interaction()) {
        if (const std::optional<EditorInteraction::TextSelection> selected = interaction->textSelection()) {
            if (phase == EditPhase::commit) {
                interaction->applyTextStyle(name, false, wrapped);
                return;
            }
            editor.edit([&selected, &wrapped](Document& d) {
                d.mutate(selected->node, [&selected, &wrapped](Node& n) {
                    if (n.text) {
                        n.text->write().updateStyle(selected->lower, selected->upper, wrapped);
                    }
                });
            });
            return;
        }
    }
    const std::vector<NodeID> targets = textTargets(editor);
    if (targets.empty()) {
        return;
    }
    if (detachStyle) {
        editor.edit([&targets](Document& d) {
            for (NodeID id : targets) {
                d.mutate(id, [](Node& n) { n.textStyle.reset(); });
            }
        });
    }
    editor.edit([&targets, &wrapped](Document& d) {
        for (NodeID id : targets) {
            d.mutate(id, [&wrapped](Node& n) {
                if (!n.text) {
                    return;
                }
                // The whole range reaches the base style itself (a text without runs, an empty one
                // among them, changes only its base style; one with runs takes its first run's), so
                // the change runs once: a relative change ("+4", an arrow step) applied twice would
                // count twice. Only an empty text with leftover runs has no character for the range
                // to reach; its base style takes the change directly.
                TextData& text = n.text->write();
                if (text.characters.empty() && !text.runs.empty()) {
                    wrapped(text.style);
                } else {
                    text.updateStyle(0, wholeRangeEnd(text), wrapped);
                }
            });
        }
    });
    if (phase == EditPhase::commit) {
        editor.commit(name, false);
    }
}

void applyTextData(Editor& editor, const std::string& name, EditPhase phase,
                   const std::function<void(TextData&)>& change) {
    const std::vector<NodeID> targets = textTargets(editor);
    if (targets.empty()) {
        return;
    }
    editor.edit([&targets, &change](Document& d) {
        for (NodeID id : targets) {
            d.mutate(id, [&change](Node& n) {
                if (n.text) {
                    change(n.text->write());
                }
            });
        }
    });
    if (phase == EditPhase::commit) {
        editor.commit(name, false);
    }
}

std::string PeltoDrag::componentText(NodeID id) {
    return std::string(componentPrefix) + std::to_string(id.raw);
}

std::optional<NodeID> PeltoDrag::componentID(std::string_view text) {
    if (!text.starts_with(componentPrefix)) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(componentPrefix.size());
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return NodeID(value);
}

} // namespace pelto
