#include "commands/TextCommands.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelto::commands {

namespace {

const Interaction* canvasTextInteraction(const Editor& editor) {
    return dynamic_cast<const Interaction*>(editor.interaction());
}

// The layer edited on the canvas, else the selected text layers that exist, in selection order.
std::vector<NodeID> formattedTextTargets(const Editor& editor) {
    if (const Interaction* interaction = canvasTextInteraction(editor);
        interaction && interaction->textEdit())
        return {interaction->textEdit()->node};
    std::vector<NodeID> out;
    for (const NodeID id : editor.selection())
        if (const Node* n = editor.document().find(id); n && n->kind == NodeKind::text)
            out.push_back(id);
    return out;
}

std::int64_t textUnits(const TextData& text) {
    return static_cast<std::int64_t>(text.characters.size());
}

// The selected characters of the edit, else the whole text of every selected text layer.
void formatCharacters(Editor& editor, const std::string& name,
                      const std::function<void(TextStyle&)>& change) {
    if (EditorInteraction* interaction = editor.interaction()) {
        interaction->applyTextStyle(name, false, change);
        return;
    }
    std::vector<NodeID> layers;
    for (const NodeID id : editor.selection())
        if (const Node* n = editor.document().find(id); n && n->kind == NodeKind::text)
            layers.push_back(id);
    if (layers.empty())
        return;
    editor.perform(name, [&](Document& d) {
        for (const NodeID id : layers)
            d.mutate(id, [&](Node& n) {
                if (n.text) {
                    TextData& text = n.text->write();
                    text.updateStyle(0, std::max<std::int64_t>(textUnits(text), 1), change);
                }
            });
    });
    Q_EMIT editor.overlayChanged();
}

// Whole text layers, also while characters are selected.
void formatParagraphs(Editor& editor, const std::string& name, const std::function<void(TextData&)>& change) {
    const std::vector<NodeID> targets = formattedTextTargets(editor);
    if (targets.empty())
        return;
    editor.perform(name, [&](Document& d) {
        for (const NodeID id : targets)
            d.mutate(id, [&](Node& n) {
                if (n.text)
                    change(n.text->write());
            });
    });
    Q_EMIT editor.overlayChanged();
}

bool styleHasItalic(const TextStyle& style) {
    return style.fontStyle.find("Italic") != std::string::npos;
}

std::string trimmedLinkText(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

const TextData* firstFormattedText(const Editor& editor) {
    const std::vector<NodeID> targets = formattedTextTargets(editor);
    if (targets.empty())
        return nullptr;
    const Node* n = editor.document().find(targets.front());
    return n && n->text ? &**n->text : nullptr;
}

} // namespace

int fontWeight(std::string_view styleName) {
    // Order matters: a row's key may occur inside a later row's ("extralight" holds "light").
    static constexpr std::pair<std::string_view, int> rows[] = {
        {"extralight", 200}, {"ultralight", 200}, {"thin", 100},      {"hairline", 100}, {"semibold", 600},
        {"demibold", 600},   {"extrabold", 800},  {"ultrabold", 800}, {"light", 300},    {"medium", 500},
        {"bold", 700},       {"black", 900},      {"heavy", 900},
    };
    std::string key;
    key.reserve(styleName.size());
    for (const char c : styleName)
        if (c != ' ' && c != '-')
            key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    for (const auto& [word, weight] : rows)
        if (key.find(word) != std::string::npos)
            return weight;
    return 400;
}

std::optional<TextStyle> currentTextStyle(const Editor& editor) {
    if (const Interaction* interaction = canvasTextInteraction(editor))
        return interaction->currentTextStyle();
    for (const NodeID id : editor.selection())
        if (const Node* n = editor.document().find(id); n && n->kind == NodeKind::text)
            return n->text ? std::optional<TextStyle>((*n->text)->style) : std::nullopt;
    return std::nullopt;
}

void toggleBold(Editor& editor) {
    const std::optional<TextStyle> current = currentTextStyle(editor);
    const bool bold = current && fontWeight(current->fontStyle) > 599;
    formatCharacters(editor, "Bold", [bold](TextStyle& s) {
        const bool italic = styleHasItalic(s);
        s.fontStyle = bold ? (italic ? "Italic" : "Regular") : (italic ? "Bold Italic" : "Bold");
    });
}

void toggleItalic(Editor& editor) {
    const std::optional<TextStyle> current = currentTextStyle(editor);
    const bool italic = current && styleHasItalic(*current);
    formatCharacters(editor, "Italic", [italic](TextStyle& s) {
        if (italic) {
            std::string name = s.fontStyle;
            for (std::size_t at; (at = name.find("Italic")) != std::string::npos;)
                name.erase(at, 6);
            name = trimmedLinkText(name);
            s.fontStyle = name.empty() ? "Regular" : name;
        } else if (!styleHasItalic(s)) {
            s.fontStyle = s.fontStyle == "Regular" ? "Italic" : s.fontStyle + " Italic";
        }
    });
}

void toggleDecoration(Editor& editor, TextDecoration decoration) {
    const std::optional<TextStyle> current = currentTextStyle(editor);
    const bool on = !current || current->decoration != decoration;
    formatCharacters(editor, decoration == TextDecoration::underline ? "Underline" : "Strikethrough",
                     [&](TextStyle& s) { s.decoration = on ? decoration : TextDecoration::none; });
}

void setLink(Editor& editor, const std::optional<std::string>& address) {
    const std::string trimmed = address ? trimmedLinkText(*address) : std::string();
    if (!trimmed.empty())
        formatCharacters(editor, "Create link", [&](TextStyle& s) {
            s.link = trimmed;
            s.decoration = TextDecoration::underline;
        });
    else
        formatCharacters(editor, "Remove link", [](TextStyle& s) {
            s.link.reset();
            s.decoration = TextDecoration::none;
        });
}

void setTextCase(Editor& editor, TextCase textCase) {
    formatCharacters(editor, "Text case", [textCase](TextStyle& s) { s.textCase = textCase; });
}

void adjustTextStyle(Editor& editor, const std::string& name, const std::function<void(TextStyle&)>& change) {
    if (const EditorInteraction* interaction = editor.interaction();
        interaction && interaction->textSelection()) {
        formatCharacters(editor, name, change);
        return;
    }
    const std::vector<NodeID> targets = formattedTextTargets(editor);
    if (targets.empty())
        return;
    editor.perform(name, [&](Document& d) {
        for (const NodeID id : targets)
            d.mutate(id, [&](Node& n) {
                if (!n.text)
                    return;
                TextData& text = n.text->write();
                if (text.runs.empty()) {
                    change(text.style);
                    return;
                }
                text.updateStyle(0, textUnits(text), change);
                if (!text.runs.empty())
                    text.style = text.runs.front().style;
            });
    });
    Q_EMIT editor.overlayChanged();
}

void adjustFontSize(Editor& editor, double delta) {
    adjustTextStyle(editor, "Font size",
                    [delta](TextStyle& s) { s.fontSize = std::max(1.0, std::round(s.fontSize + delta)); });
}

void adjustFontWeight(Editor& editor, int steps) {
    adjustTextStyle(editor, "Font weight", [steps](TextStyle& s) {
        const bool italic = styleHasItalic(s);
        const int index = std::clamp(fontWeight(s.fontStyle) / 100 - 1 + steps, 0, 8);
        const std::string name(weightNames[static_cast<std::size_t>(index)]);
        s.fontStyle = !italic ? name : name == "Regular" ? "Italic" : name + " Italic";
    });
}

void adjustLineHeight(Editor& editor, double delta) {
    adjustTextStyle(editor, "Line height", [delta](TextStyle& s) {
        switch (s.lineHeight.unit) {
        case LineHeightUnit::auto_:
            s.lineHeight = {LineHeightUnit::pixels, std::max(1.0, delta + std::round(s.fontSize * 1.2))};
            break;
        case LineHeightUnit::pixels:
            s.lineHeight.value = std::max(s.lineHeight.value + delta, 1.0);
            break;
        case LineHeightUnit::percent:
            s.lineHeight.value = std::max(s.lineHeight.value + delta * 10, 1.0);
            break;
        }
    });
}

void adjustLetterSpacing(Editor& editor, double delta) {
    adjustTextStyle(editor, "Letter spacing", [delta](TextStyle& s) {
        s.letterSpacing.value += s.letterSpacing.unit == LetterSpacingUnit::percent ? delta : delta * 0.5;
    });
}

void toggleList(Editor& editor, ListType type) {
    const bool on = !isList(editor, type);
    formatParagraphs(
        editor, type == ListType::ordered ? "Numbered list" : "Bulleted list", [&](TextData& text) {
            const std::size_t count =
                static_cast<std::size_t>(std::count(text.characters.begin(), text.characters.end(), u'\n')) +
                1;
            std::vector<TextLine> lines = text.lines.empty() ? std::vector<TextLine>{TextLine{}} : text.lines;
            lines = resizedLines(std::move(lines), count);
            for (TextLine& line : lines)
                line.list = on ? type : ListType::none;
            text.lines = std::move(lines);
        });
}

void setTextAlign(Editor& editor, TextAlignH align) {
    formatParagraphs(editor, "Text align", [align](TextData& text) { text.alignH = align; });
}

void setTextAlignVertical(Editor& editor, TextAlignV align) {
    formatParagraphs(editor, "Text align", [align](TextData& text) { text.alignV = align; });
}

std::optional<std::string> currentLink(const Editor& editor) {
    const std::optional<TextStyle> current = currentTextStyle(editor);
    return current ? current->link : std::nullopt;
}

bool isList(const Editor& editor, ListType type) {
    const std::vector<NodeID> targets = formattedTextTargets(editor);
    return !targets.empty() && std::all_of(targets.begin(), targets.end(), [&](NodeID id) {
        const Node* n = editor.document().find(id);
        return n && n->text && !(*n->text)->lines.empty() && (*n->text)->lines.front().list == type;
    });
}

std::optional<TextAlignH> textAlign(const Editor& editor) {
    const TextData* text = firstFormattedText(editor);
    return text ? std::optional(text->alignH) : std::nullopt;
}

std::optional<TextAlignV> textAlignVertical(const Editor& editor) {
    const TextData* text = firstFormattedText(editor);
    return text ? std::optional(text->alignV) : std::nullopt;
}

std::vector<TextLine> resizedLines(std::vector<TextLine> lines, std::size_t count) {
    if (lines.size() > count)
        lines.resize(count);
    while (lines.size() < count)
        lines.push_back(lines.empty() ? TextLine{} : lines.back());
    return lines;
}

} // namespace pelto::commands
