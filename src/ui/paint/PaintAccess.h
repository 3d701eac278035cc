#pragma once

// How an owner lets the paint editor read and write one paint, and the edits the editor makes, as
// plain functions of paints and documents so that they are tested without a window.
//
//     PaintAccess fill0{
//         .get = [&] { return firstSelectedFill(0); },
//         .set = [&](NumberEdit::Phase phase, const PaintAccess::Mutation& m) {
//             editor.updateLive(std::nullopt, [&](Node& n) { ... m(fills[0]) ... });
//             if (phase == NumberEdit::Phase::commit) editor.commit("Fill", false);
//         }};

#include "core/model/Paint.h"
#include "ui/controls/NumberEdit.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;

struct PaintAccess {
    using Mutation = std::function<void(Paint&)>;
    /// The paint as it is now; nothing when it is gone.
    std::function<std::optional<Paint>()> get;
    /// Applies the mutation to what the paint stands for; `commit` closes one undo step under the
    /// owner's name.
    std::function<void(NumberEdit::Phase, const Mutation&)> set;
};

namespace PaintEdits {

/// Changes the paint's kind: default stops and handles for a gradient, the first stop's colour for a
/// solid made from a gradient, and no colour variable in any case.
void setKind(Paint& paint, PaintKind kind);
/// Positions p → 1 − p, stored order kept.
void flip(Paint& paint);
/// A quarter turn of every handle about the centre: (x, y) → (1 − y, x).
void rotate(Paint& paint);
/// The selected stop within the list: min(selected, max(count − 1, 0)).
[[nodiscard]] int clampedStop(int selected, std::size_t count);
/// Where "Add stop" puts a new stop after stop `selected`: halfway to the next position above it (1
/// when none).
[[nodiscard]] double addStopPosition(const std::vector<GradientStop>& stops, int selected);
/// Stop indices in display order: by position, equal positions in stored order.
[[nodiscard]] std::vector<int> displayOrder(const std::vector<GradientStop>& stops);
/// A document colour clicked onto the paint: the solid colour, or the colour of stop `selected`
/// (clamped into the list) with the stop's variable dropped, so binding resolution cannot write the
/// token's colour back over it.
void applyDocumentColor(Paint& paint, const RGBA& color, int selected);

/// One colour token of the tokens page.
struct ColorToken {
    std::string id;
    /// The leaf of the name, its folders joined with " / ", and its collection's name.
    std::string title;
    std::string group;
    std::string collection;
    /// The colour it resolves to in each collection's default mode; none when it is not a colour.
    std::optional<RGBA> color;
    bool isSelected = false;
    bool operator==(const ColorToken&) const = default;
};
/// The document's colour variables in collection order (loose variables are not offered).
[[nodiscard]] std::vector<ColorToken> colorVariables(const Document& doc,
                                                     const std::optional<std::string>& selected);
/// Binds the paint to a token: solid, following the variable, with its colour when it resolves.
void applyVariable(Paint& paint, const std::string& id, const std::optional<RGBA>& resolved);

/// The distinct colours of visible solid paints on `page`, depth first from the last top-level layer,
/// fills before strokes; stops taking layers at `nodeBudget` or once `limit` colours are found.
[[nodiscard]] std::vector<RGBA> collectColors(const Document& doc, NodeID page, std::size_t limit = 27,
                                              int nodeBudget = 4000);

} // namespace PaintEdits
} // namespace pelto
