#pragma once

// Binding keys: the one spelling of the layer fields a variable can be bound to. The texts are stored
// in documents and exchanged with agents, so they never change. Constant keys name a layer's own
// fields; built keys name a field of one item of a list (a paint, an effect, a reaction) by its
// position, counted from 0.
//
//     layer.bindings[std::string(BindKey::opacity)] = variableID;
//     transition.durationVariable = ...;   // the slot BindKey::transitionDuration(1, 0) names
//
// Where a binding is held depends on the key: timing keys in the reaction records themselves
// (`Reaction::delayVariable`, `Transition::durationVariable`), paint and effect colour keys as the
// paint's or effect's colour variable, every other key in the layer's binding map.

#include "core/model/Reaction.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::BindKey {

// Numbers unless noted. Opacity is in percent (100 is fully opaque).
inline constexpr std::string_view width = "width";
inline constexpr std::string_view height = "height";
inline constexpr std::string_view minWidth = "minWidth";
inline constexpr std::string_view maxWidth = "maxWidth";
inline constexpr std::string_view minHeight = "minHeight";
inline constexpr std::string_view maxHeight = "maxHeight";
inline constexpr std::string_view opacity = "opacity";
inline constexpr std::string_view visible = "visible";           ///< Boolean.
inline constexpr std::string_view characters = "characters";     ///< Text.
inline constexpr std::string_view cornerRadius = "cornerRadius"; ///< All four corners at once.
inline constexpr std::string_view topLeftRadius = "topLeftRadius";
inline constexpr std::string_view topRightRadius = "topRightRadius";
inline constexpr std::string_view bottomRightRadius = "bottomRightRadius";
inline constexpr std::string_view bottomLeftRadius = "bottomLeftRadius";
inline constexpr std::string_view gap = "gap";
inline constexpr std::string_view counterGap = "counterGap";
inline constexpr std::string_view paddingTop = "paddingTop";
inline constexpr std::string_view paddingRight = "paddingRight";
inline constexpr std::string_view paddingBottom = "paddingBottom";
inline constexpr std::string_view paddingLeft = "paddingLeft";
inline constexpr std::string_view strokeWeight = "strokeWeight";
inline constexpr std::string_view fontSize = "fontSize";
inline constexpr std::string_view fontFamily = "fontFamily"; ///< Text.
inline constexpr std::string_view fontStyle = "fontStyle";   ///< Text.
inline constexpr std::string_view fontWeight = "fontWeight";
inline constexpr std::string_view lineHeight = "lineHeight";
inline constexpr std::string_view letterSpacing = "letterSpacing";
inline constexpr std::string_view paragraphSpacing = "paragraphSpacing";
inline constexpr std::string_view paragraphIndent = "paragraphIndent";

/// Every constant key, in the order above.
inline constexpr std::array<std::string_view, 29> constants{
    width,         height,         minWidth,          maxWidth,         minHeight,
    maxHeight,     opacity,        visible,           characters,       cornerRadius,
    topLeftRadius, topRightRadius, bottomRightRadius, bottomLeftRadius, gap,
    counterGap,    paddingTop,     paddingRight,      paddingBottom,    paddingLeft,
    strokeWeight,  fontSize,       fontFamily,        fontStyle,        fontWeight,
    lineHeight,    letterSpacing,  paragraphSpacing,  paragraphIndent};

// Built keys. Positions are written as plain decimal integers; a negative one is written with its
// sign and names nothing when read back.

/// "fills/i": the colour of fill paint i.
[[nodiscard]] std::string fill(std::int64_t i);
/// "strokes/i": the colour of stroke paint i.
[[nodiscard]] std::string stroke(std::int64_t i);
/// "effects/i/color": the colour of effect i.
[[nodiscard]] std::string effectColor(std::int64_t i);
/// "effects/i/radius"
[[nodiscard]] std::string effectRadius(std::int64_t i);
/// "effects/i/spread"
[[nodiscard]] std::string effectSpread(std::int64_t i);
/// "effects/i/x": the horizontal offset of effect i.
[[nodiscard]] std::string effectX(std::int64_t i);
/// "effects/i/y": the vertical offset of effect i.
[[nodiscard]] std::string effectY(std::int64_t i);
/// "reactions/r/delay": the delay of reaction r, bound in milliseconds.
[[nodiscard]] std::string reactionDelay(std::int64_t r);
/// "reactions/r/actions/a/duration": the transition duration of action a of reaction r, bound in
/// milliseconds.
[[nodiscard]] std::string transitionDuration(std::int64_t r, std::int64_t a);

/// True for keys that begin with "reactions/" (not for "reactions" alone): their bindings live in
/// the reaction records.
[[nodiscard]] bool isTiming(std::string_view key);

// Reading keys back. A key is split at every "/" with empty pieces dropped; a position piece must be
// a decimal integer (digits only) below the length of the list it indexes. A key that fails any
// rule names nothing, and a binding under it is left alone.

/// The pieces of a key between its "/" separators, empty ones dropped. Views into `key`.
[[nodiscard]] std::vector<std::string_view> pieces(std::string_view key);

/// The numeric fields of an effect that a built key can name.
enum class EffectField { radius, spread, x, y };

struct EffectSlot {
    std::size_t effect = 0;
    EffectField field = EffectField::radius;

    bool operator==(const EffectSlot&) const = default;
};

/// What "effects/i/f" names on a layer with `effectCount` effects; nothing for any other key,
/// including the colour key (effect colours are bound through the effect itself).
[[nodiscard]] std::optional<EffectSlot> effectSlot(std::string_view key, std::size_t effectCount);

struct TimingSlot {
    std::size_t reaction = 0;
    /// The action whose transition duration is named; absent for the reaction's delay.
    std::optional<std::size_t> action;

    bool operator==(const TimingSlot&) const = default;
};

/// What "reactions/r/delay" or "reactions/r/actions/a/duration" names among `reactions`; nothing
/// for any other key or a position past the end of its list.
[[nodiscard]] std::optional<TimingSlot> timingSlot(std::string_view key, std::span<const Reaction> reactions);

} // namespace pelto::BindKey
