#pragma once

// Text formatting commands and the font-weight vocabulary they share with Copy as CSS.
//
// Three ways a change reaches text. Character-level commands (bold, italic, decoration, link, case)
// change the characters selected in the running in-canvas edit, else the whole text of every
// selected text layer. Stepping commands (size, weight, line height, spacing) do the same for a
// character selection and otherwise change every run of the text targets. Paragraph commands (lists,
// alignment) change whole text layers. The text targets are the layer being edited on the canvas,
// else the selected text layers. No command ends or moves the running text edit.

#include "core/model/TextData.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;

namespace commands {

/// The numeric weight (100 ... 900) a font style name stands for: the name lower-cased without spaces
/// and hyphens is searched for the known weight words, the more specific first ("semibold" before
/// "bold"); 400 when none occurs.
[[nodiscard]] int fontWeight(std::string_view styleName);

/// The style names of the weights 100, 200 ... 900.
inline constexpr std::array<std::string_view, 9> weightNames{
    "Thin", "Extra Light", "Light", "Regular", "Medium", "Semi Bold", "Bold", "Extra Bold", "Black"};

/// The style the text commands read: at the edit's selection start (or before its caret) while text
/// is edited, else the base style of the first selected text layer.
[[nodiscard]] std::optional<TextStyle> currentTextStyle(const Editor& editor);

void toggleBold(Editor& editor);   ///< "Bold"
void toggleItalic(Editor& editor); ///< "Italic"
/// "Underline" or "Strikethrough": sets `decoration`, or clears it when the current style has it.
void toggleDecoration(Editor& editor, TextDecoration decoration);
/// "Create link" with a non-empty trimmed address (and an underline), else "Remove link" (and no
/// decoration).
void setLink(Editor& editor, const std::optional<std::string>& address);
void setTextCase(Editor& editor, TextCase textCase); ///< "Text case"

void adjustFontSize(Editor& editor, double delta);      ///< "Font size"
void adjustFontWeight(Editor& editor, int steps);       ///< "Font weight"
void adjustLineHeight(Editor& editor, double delta);    ///< "Line height"
void adjustLetterSpacing(Editor& editor, double delta); ///< "Letter spacing"
/// Applies `change` to every run of the text targets (or to the edit's selected characters) as `name`.
void adjustTextStyle(Editor& editor, const std::string& name, const std::function<void(TextStyle&)>& change);

/// "Bulleted list" or "Numbered list": makes every paragraph of each target a list of `type`, or none
/// when every target already starts with one.
void toggleList(Editor& editor, ListType type);
void setTextAlign(Editor& editor, TextAlignH align);         ///< "Text align"
void setTextAlignVertical(Editor& editor, TextAlignV align); ///< "Text align"

[[nodiscard]] std::optional<std::string> currentLink(const Editor& editor);
/// Whether every text target's first paragraph is a list of `type` (false without targets).
[[nodiscard]] bool isList(const Editor& editor, ListType type);
[[nodiscard]] std::optional<TextAlignH> textAlign(const Editor& editor);
[[nodiscard]] std::optional<TextAlignV> textAlignVertical(const Editor& editor);

/// `lines` made `count` long: extra paragraphs copy the last line, missing ones drop from the end.
[[nodiscard]] std::vector<TextLine> resizedLines(std::vector<TextLine> lines, std::size_t count);

} // namespace commands
} // namespace pelto
