#include "commands/StyleCommands.h"

#include "core/document/styles/Styles.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

namespace pelto::commands {

void applyStyle(Editor& editor, const std::optional<std::string>& styleID, StyleSlot slot) {
    const std::vector<NodeID> layers = editor.selection();
    editor.perform(styleID ? "Apply style" : "Detach style", [&](Document& d) {
        for (const NodeID id : layers)
            pelto::applyStyle(d, styleID, id, slot);
    });
}

std::optional<std::string> createStyle(Editor& editor, StyleSlot slot, const std::string& name) {
    if (editor.selection().empty())
        return std::nullopt;
    const NodeID source = editor.selection().front();
    std::optional<std::string> made;
    editor.perform("Create style", [&](Document& d) { made = pelto::createStyle(d, source, slot, name); });
    return made;
}

std::optional<std::string> createStyle(Editor& editor, StyleSlot slot, const std::string& name,
                                       const std::string& description, const std::optional<Style>& values) {
    const std::string normalized = normalizedStyleName(name);
    if (normalized.empty())
        return std::nullopt;
    std::optional<NodeID> source;
    for (const NodeID id : editor.selection())
        if (const Node* n = editor.document().find(id); n && supportsStyle(*n, slot)) {
            source = id;
            break;
        }
    std::optional<std::string> made;
    editor.perform("Create style", [&](Document& d) {
        if (source)
            made = pelto::createStyle(d, *source, slot, normalized);
        if (made) {
            pelto::updateStyle(d, *made, [&](Style& style) {
                style.description = description;
                if (values)
                    copyStyleValues(*values, style);
            });
            return;
        }
        Style style = values.value_or(Style({}, styleKind(slot), {}));
        style.id = makeUID("S");
        style.kind = styleKind(slot);
        style.name = normalized;
        style.description = description;
        made = pelto::addStyle(d, std::move(style));
    });
    return made;
}

void updateStyle(Editor& editor, const std::string& styleID, const std::function<void(Style&)>& change) {
    editor.perform("Edit style", [&](Document& d) { pelto::updateStyle(d, styleID, change); });
}

void removeStyle(Editor& editor, const std::string& styleID) {
    editor.perform("Delete style", [&](Document& d) { pelto::removeStyle(d, styleID); });
}

bool supportsStyle(const Node& node, StyleSlot slot) {
    switch (slot) {
    case StyleSlot::fill:
        return node.kind != NodeKind::group && node.kind != NodeKind::line && node.kind != NodeKind::slice;
    case StyleSlot::stroke:
    case StyleSlot::effect:
        return node.kind != NodeKind::group && node.kind != NodeKind::slice;
    case StyleSlot::text:
        return node.text.has_value();
    case StyleSlot::grid:
        return isFrameLike(node.kind);
    }
    return false;
}

std::string normalizedStyleName(std::string_view name) {
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        std::string_view piece = name.substr(start, slash - start);
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
            if (!out.empty())
                out += '/';
            out += piece;
        }
        start = slash + 1;
    }
    return out;
}

void copyStyleValues(const Style& of, Style& into) {
    switch (into.kind) {
    case StyleKind::paint:
        into.paints = of.paints;
        break;
    case StyleKind::text:
        into.text = of.text;
        break;
    case StyleKind::effect:
        into.effects = of.effects;
        break;
    case StyleKind::grid:
        into.grids = of.grids;
        break;
    }
}

} // namespace pelto::commands
