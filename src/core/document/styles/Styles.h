#pragma once

// Shared styles: named sets of paints, typography, effects or layout grids that layers link to by
// slot. Linking copies the style's values into the layer, changing a style copies them into every
// linked layer, and removing a style unlinks the layers, which keep their values.
//
//     std::string s = *createStyle(doc, rect, StyleSlot::fill, "Brand");   // linked at once
//     updateStyle(doc, s, [](Style& st) { st.paints[0].color = RGBA::black(); });   // rect follows
//
// Ids or slots that do not fit make an operation do nothing.

#include "core/coding/Enum.h"
#include "core/document/tree/Document.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// The five places by which a layer links to a style, in this order.
enum class StyleSlot { fill, stroke, text, effect, grid };

template <> struct EnumNames<StyleSlot> {
    static constexpr std::string_view typeName = "StyleSlot";
    static constexpr std::array<std::string_view, 5> names{"fill", "stroke", "text", "effect", "grid"};
};

/// The kind of style a slot accepts: fill and stroke take paint styles.
[[nodiscard]] StyleKind styleKind(StyleSlot slot);

/// The styles of a kind in display order: by `order`, then by name.
[[nodiscard]] std::vector<Style> styles(const Document& doc, StyleKind kind);
/// Stores the style under its id (replacing one with that id) after its kind's last place; returns
/// the id.
std::string addStyle(Document& doc, Style style);
/// Makes a style of the slot's kind from the layer's values and links the layer to it. Nothing for a
/// missing layer, or for the text slot on a layer without text.
std::optional<std::string> createStyle(Document& doc, NodeID layer, StyleSlot slot, std::string name);
/// Links (copying the style's values) or, without a style, unlinks one slot of a layer, through the
/// write path, so a layer inside an instance records the change as an override. A missing style or
/// one of another kind changes nothing. Unlinking keeps the values.
void applyStyle(Document& doc, std::optional<std::string> styleID, NodeID layer, StyleSlot slot);
/// Changes a style and, when it changed, copies it into its layers.
void updateStyle(Document& doc, std::string_view id, const std::function<void(Style&)>& change);
/// Copies a style into every layer linked to it, without recording instance overrides, and
/// re-resolves those layers' variables.
void propagateStyle(Document& doc, std::string_view id);
/// Removes a style and unlinks the layers that use it; they keep their values.
void removeStyle(Document& doc, std::string_view id);

/// The base style and every run take the typography (family, face, size, line height, letter
/// spacing, case, decoration, features, axes) of `from` and the style id; neighbouring runs that
/// became equal merge, and when fewer than two remain the text follows the base style alone. Fills
/// and links stay.
void adoptTypography(TextData& text, const TextStyle& from, std::optional<std::string> styleID);
/// The same on one character style.
void adoptTypography(TextStyle& style, const TextStyle& from, std::optional<std::string> styleID);

} // namespace pelto
