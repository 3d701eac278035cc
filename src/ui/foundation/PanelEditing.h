#pragma once

// What panels need of the editor beyond its published state: the selected text layers, the road by
// which the typography panels restyle them (live while a value is dragged or typed, one named undo
// step when final), the text form of a component dragged onto the canvas, and a few small facts.
//
//     applyText(editor, "Font size", EditPhase::live, true, [](TextStyle& s) { s.fontSize = 18; });
//     applyText(editor, "Font size", EditPhase::commit, true, [](TextStyle& s) { s.fontSize = 18; });

#include "core/model/Node.h"
#include "core/model/NodeID.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

class Editor;
struct TextStyle;
struct TextData;

/// Whether a value is still moving (shown, not yet an undo step) or final.
enum class EditPhase { live, commit };

/// The selected layers that are text layers, in selection order; missing layers are skipped.
[[nodiscard]] std::vector<NodeID> textTargets(const Editor& editor);

/// Applies a character-style change to the whole text of every selected text layer: in the live phase
/// to every run and to the base style, no undo step; at commit to every run, closing the transaction
/// as one undo step named `name`. `detachStyle` unlinks the layers and the touched styles from shared
/// text styles. Nothing at all without a selected text layer. An empty text takes the change in its
/// base style, so restyling an empty layer is never lost.
void applyText(Editor& editor, const std::string& name, EditPhase phase, bool detachStyle,
               const std::function<void(TextStyle&)>& change);

/// Applies a change to the whole text record (paragraphs, truncation, lists) of every selected text
/// layer; at commit the transaction closes as one undo step named `name`.
void applyTextData(Editor& editor, const std::string& name, EditPhase phase,
                   const std::function<void(TextData&)>& change);

namespace PeltoDrag {
inline constexpr std::string_view componentPrefix = "pelto-component:";
/// The text a component is dragged as: the prefix and its id in decimal.
[[nodiscard]] std::string componentText(NodeID id);
/// The component id of a dragged text; nothing unless it is the prefix and a decimal 64-bit number
/// (an optional "+", digits only).
[[nodiscard]] std::optional<NodeID> componentID(std::string_view text);
} // namespace PeltoDrag

/// Whether the canvas is inside a pointer handler, so a reaction to a selection change can tell a
/// click on the canvas from a change made anywhere else. Only the canvas writes it.
struct CanvasPick {
    static inline bool inProgress = false;
};

/// Components, component sets and instances.
[[nodiscard]] constexpr bool isComponentLike(NodeKind kind) {
    return kind == NodeKind::component || kind == NodeKind::componentSet || kind == NodeKind::instance;
}

} // namespace pelto
