#pragma once

// The look of layers rather than the layers: copy the look of one layer and paste it onto the
// selection, take the look of a selected layer as the default for new shapes or text, and give the
// selection one solid fill (the eyedropper).
//
// The property clipboard lives in memory for the run of the program and is shared by every open
// document. Pasted variable bindings follow only within the document they were copied in: the
// clipboard remembers its editor weakly, so once that editor is gone the bindings no longer follow.

#include "core/model/Effect.h"
#include "core/model/Paint.h"
#include "core/model/StrokeProps.h"
#include "core/model/TextStyle.h"

#include <optional>
#include <variant>
#include <vector>

namespace pelto {

class Editor;
struct Node;

namespace commands {

/// Copies the look of `of` when the document holds it, else of the last selected layer. Nothing
/// changes without either.
void copyProperties(Editor& editor, std::optional<NodeID> of = std::nullopt);

/// Whether a look was copied (in any document) during this run.
[[nodiscard]] bool hasCopiedProperties();

/// Pastes the copied look onto the selection ("Paste properties"), with its bindings when it was
/// copied in this editor.
void pasteCopiedProperties(Editor& editor);

/// Gives every selected layer the look of `source` ("Paste properties"): paints, stroke, effects,
/// opacity, blend mode, grids, export settings and style links; corners where the layer has corners;
/// the text style, horizontal alignment and paragraph spacing between text layers. The target's
/// bindings of those properties are removed, and with `withBindings` the source's are taken.
void pasteProperties(Editor& editor, const Node& source, bool withBindings);

/// Forgets the copied look (a new run's state).
void clearCopiedProperties();

/// The look new shapes take.
struct ShapeDefaults {
    std::vector<Paint> fills;
    std::vector<Paint> strokes;
    StrokeProps stroke;
    std::vector<Effect> effects;
    double opacity = 1;
};

/// The look new text takes.
struct TextDefaults {
    TextStyle style;
    std::vector<Paint> fills;
};

/// The default look the last selected layer gives: text defaults from a text layer with text, else
/// shape defaults; nothing without a selected layer. The caller stores it in the preferences.
[[nodiscard]] std::optional<std::variant<ShapeDefaults, TextDefaults>>
defaultsFromSelection(const Editor& editor);

/// One opaque solid fill of `color` on every selected layer but groups ("Pick color"); the layers
/// leave their fill style and fill bindings.
void setSolidFill(Editor& editor, const RGBA& color);

} // namespace commands
} // namespace pelto
