#include "commands/PropertyClipboard.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QPointer>

#include <array>
#include <string_view>

namespace pelto::commands {

namespace {

// Shared by every document of the run; the editor is held weakly, so a closed document reads as none.
struct CopiedLook {
    std::optional<Node> node;
    QPointer<Editor> source;
};

CopiedLook& copiedLook() {
    static CopiedLook look;
    return look;
}

bool lookBearsCorners(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::rectangle:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::vector:
    case NodeKind::booleanOperation:
        return true;
    default:
        return false;
    }
}

bool bindingKeyStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Whether a binding key belongs to the properties a paste carries onto a layer of `kind`.
bool isPastedBindingKey(std::string_view key, NodeKind kind, bool text) {
    static constexpr std::array<std::string_view, 5> cornerKeys{
        "cornerRadius", "topLeftRadius", "topRightRadius", "bottomRightRadius", "bottomLeftRadius"};
    static constexpr std::array<std::string_view, 8> textKeys{
        "fontSize",   "fontFamily",    "fontStyle",        "fontWeight",
        "lineHeight", "letterSpacing", "paragraphSpacing", "paragraphIndent"};
    if (key == "opacity" || key == "strokeWeight" || bindingKeyStartsWith(key, "fills/") ||
        bindingKeyStartsWith(key, "strokes/") || bindingKeyStartsWith(key, "effects/"))
        return true;
    const auto listed = [&](const auto& keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    return (lookBearsCorners(kind) && listed(cornerKeys)) || (text && listed(textKeys));
}

const Node* lastSelectedLayer(const Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID>& selection = editor.selection();
    for (auto it = selection.rbegin(); it != selection.rend(); ++it)
        if (const Node* n = doc.find(*it))
            return n;
    return nullptr;
}

} // namespace

void copyProperties(Editor& editor, std::optional<NodeID> of) {
    const Node* source = of ? editor.document().find(*of) : nullptr;
    if (!source)
        source = lastSelectedLayer(editor);
    if (!source)
        return;
    copiedLook().node = *source;
    copiedLook().source = &editor;
}

bool hasCopiedProperties() {
    return copiedLook().node.has_value();
}

void clearCopiedProperties() {
    copiedLook() = {};
}

void pasteCopiedProperties(Editor& editor) {
    const CopiedLook& look = copiedLook();
    if (!look.node || editor.selection().empty())
        return;
    // Copied first: the paste must not read a look that a slot replaces meanwhile.
    const Node source = *look.node;
    pasteProperties(editor, source, look.source.data() == &editor);
}

void pasteProperties(Editor& editor, const Node& source, bool withBindings) {
    if (editor.selection().empty())
        return;
    editor.update("Paste properties", std::nullopt, [&](Node& n) {
        const bool text = n.kind == NodeKind::text && source.text.has_value();
        std::map<std::string, std::string> bindings;
        for (const auto& [key, variable] : *n.bindings)
            if (!isPastedBindingKey(key, n.kind, text))
                bindings.emplace(key, variable);
        if (withBindings)
            for (const auto& [key, variable] : *source.bindings)
                if (isPastedBindingKey(key, n.kind, text))
                    bindings[key] = variable;
        if (bindings != *n.bindings)
            n.bindings = std::move(bindings);
        n.layoutGrids = source.layoutGrids;
        n.exportSettings = source.exportSettings;
        n.fills = source.fills;
        n.fillStyle = source.fillStyle;
        n.strokes = source.strokes;
        n.strokeStyle = source.strokeStyle;
        n.stroke = source.stroke;
        n.effects = source.effects;
        n.effectStyle = source.effectStyle;
        n.opacity = source.opacity;
        n.blendMode = source.blendMode;
        if (lookBearsCorners(n.kind)) {
            n.corners = source.corners;
            n.cornerSmoothing = source.cornerSmoothing;
        }
        if (text && n.text) {
            TextData& target = n.text->write();
            const TextData& from = **source.text;
            target.style = from.style;
            target.runs.clear();
            target.alignH = from.alignH;
            target.paragraphSpacing = from.paragraphSpacing;
            n.textStyle = source.textStyle;
        }
    });
}

std::optional<std::variant<ShapeDefaults, TextDefaults>> defaultsFromSelection(const Editor& editor) {
    const Node* source = lastSelectedLayer(editor);
    if (!source)
        return std::nullopt;
    if (source->kind == NodeKind::text && source->text)
        return TextDefaults{(*source->text)->style, *source->fills};
    return ShapeDefaults{*source->fills, *source->strokes, source->stroke, *source->effects, source->opacity};
}

void setSolidFill(Editor& editor, const RGBA& color) {
    if (editor.selection().empty())
        return;
    editor.update("Pick color", std::nullopt, [&](Node& n) {
        if (n.kind == NodeKind::page || n.kind == NodeKind::group)
            return;
        Paint paint;
        paint.color = color;
        n.fills = std::vector<Paint>{paint};
        n.fillStyle.reset();
        // Every fill binding goes: the keys of list items ("fills/...") and any other "fills" key.
        if (std::any_of(n.bindings->begin(), n.bindings->end(),
                        [](const auto& entry) { return bindingKeyStartsWith(entry.first, "fills"); })) {
            std::map<std::string, std::string>& bindings = n.bindings.write();
            std::erase_if(bindings,
                          [](const auto& entry) { return bindingKeyStartsWith(entry.first, "fills"); });
        }
    });
}

} // namespace pelto::commands
