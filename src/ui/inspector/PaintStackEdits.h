#pragma once

// What the fill and stroke stacks do to layers, as plain functions over `Node` and `Editor`, so each
// rule is tested against a real editor without a window: which layers a slot touches, the paint "+"
// adds, hex and opacity entries, show and hide, removal, reordering by display rows, token binding,
// the paint editor's access and the colour-token list every token button offers.
//
// Every change clears the layer's style link of the slot: a layer edited here no longer follows a
// shared colour style. Storage indices count from the bottom of the layer's list; the stack shows the
// last stored paint on top, so display index = count − 1 − storage index.

#include "core/model/Node.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/PickList.h"
#include "ui/paint/PaintAccess.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;
class Editor;

enum class PaintSlot { fill, stroke };

namespace PaintStack {

/// The rows are 32 high with 8 between them.
inline constexpr double rowPitch = 40;

/// Whether changes of the slot touch a layer of `kind`: never groups or slices; lines take no fills.
[[nodiscard]] bool applies(PaintSlot slot, NodeKind kind);
/// The layer's paint list of the slot.
[[nodiscard]] const std::vector<Paint>& paints(const Node& node, PaintSlot slot);
[[nodiscard]] std::vector<Paint>& writePaints(Node& node, PaintSlot slot);
/// Clears the slot's style link.
void detachStyle(Node& node, PaintSlot slot);

struct Names {
    const char* title;
    const char* add;
    const char* remove;
    /// Colour, hex, token and paint-editor changes.
    const char* paint;
};
[[nodiscard]] Names names(PaintSlot slot);

/// The "+" step on one layer: a stroke is black (and a stroke weight of 0 or less becomes 1); a fill
/// added over existing fills is black at 20 %; a first fill (or one replacing mixed lists) is D9D9D9,
/// black on text. `mixed` replaces the list with the new paint instead of appending it.
void add(Node& node, PaintSlot slot, bool mixed);

/// A typed hex entry, parsed once for every layer.
struct HexEntry {
    RGBA color;
    /// Eight digits were typed: their alpha becomes the paint's opacity.
    std::optional<double> opacity;
};
/// Nothing when the text is no colour.
[[nodiscard]] std::optional<HexEntry> parseHex(const std::string& typed);
/// Red, green and blue from the entry; with eight digits the opacity takes the typed alpha and the
/// colour's alpha becomes 1; the token binding goes.
void applyHex(Paint& paint, const HexEntry& entry);

/// The opacity the row shows: colour alpha × opacity for a solid, opacity otherwise, in percent with
/// one decimal.
[[nodiscard]] double shownOpacity(const Paint& paint);
/// Applies an opacity edit to the shown percentage: the result, clamped to 0...100, becomes the
/// paint's opacity; a solid's colour alpha is folded in (set to 1).
void applyOpacity(Paint& paint, const NumberEdit& edit);

/// The label a row shows for a paint that is not an unbound solid ("Linear", "Image", ...).
[[nodiscard]] QString kindLabel(PaintKind kind);

/// Removes the paint at `index` and the binding stored under that paint's key.
void remove(Node& node, PaintSlot slot, std::size_t index);
/// Moves display row `from` to `to` on a layer whose list has exactly `count` paints; others keep.
void move(Node& node, PaintSlot slot, std::size_t count, int from, int to);

/// Binds a paint to a token: solid, the token's id, and its colour when it resolved to one.
void applyToken(Paint& paint, const std::string& id, const std::optional<RGBA>& resolved);
/// The colour of a token in no particular mode, when it is a colour.
[[nodiscard]] std::optional<RGBA> resolvedColor(const Document& doc, const std::string& id);

/// Applies `change` to paint `index` of every selected layer the slot applies to and that has it,
/// clearing the slot's style link; commits under `name` (not coalesced) on the commit phase.
void edit(Editor& editor, const std::string& name, NumberEdit::Phase phase, PaintSlot slot, std::size_t index,
          const std::function<void(Paint&)>& change);

/// The first selected layer that the slot applies to (selection order), if any.
[[nodiscard]] const Node* firstTarget(const Editor& editor, PaintSlot slot);

/// The paint editor's road to paint `index`: read from the first selected layer the slot applies to
/// (so a selected group or line before it does not hide the paint the stack lists), written through
/// `edit` under the slot's name.
[[nodiscard]] PaintAccess access(Editor& editor, PaintSlot slot, std::size_t index);

/// The document's colour tokens in collection order, `selected` marked.
[[nodiscard]] std::vector<PickItem> colorTokenItems(const Document& doc,
                                                    const std::optional<std::string>& selected);

} // namespace PaintStack
} // namespace pelto
