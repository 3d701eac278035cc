#pragma once

// The weight scale of fonts and style names. Resolution scores a face by its distance from the
// weight a style name stands for plus 1 for a wrong slant, so both sides must sit on this one
// scale: regular is 0, thin -0.6 and black 0.62, and every font's weight class (OpenType 100-900,
// through Fontconfig) is mapped onto it piecewise linearly between the named steps.
//
// One departure from the scale these values come from: there, "ultra light" lies below thin
// (-0.8), while fonts order ExtraLight (200) above Thin (100). Putting ultraLight between thin and
// light keeps the mapping monotonic, so an ExtraLight face is never taken as lighter than a Thin one.

#include <string>
#include <string_view>

namespace pelto::FontWeight {

inline constexpr double thin = -0.6;
inline constexpr double ultraLight = -0.5;
inline constexpr double light = -0.4;
inline constexpr double regular = 0.0;
inline constexpr double medium = 0.23;
inline constexpr double semibold = 0.3;
inline constexpr double bold = 0.4;
inline constexpr double heavy = 0.56;
inline constexpr double black = 0.62;

/// An OpenType weight class (usWeightClass, 1-1000) on this scale; clamped to [thin, black].
[[nodiscard]] double fromWeightClass(double weightClass);
/// The inverse of fromWeightClass inside [thin, black]: a weight class from 100 to 900.
[[nodiscard]] double toWeightClass(double weight);

/// A style name lower-cased with every space and hyphen removed: "Semi Bold", "semi-bold" and
/// "SemiBold" all become "semibold". Lower-casing is ASCII only, as style names are.
[[nodiscard]] std::string normalizedStyle(std::string_view style);

/// The weight a style name stands for: the first of thin, hairline, extralight, ultralight, light,
/// medium, semibold, demibold, extrabold, ultrabold, heavy, black, bold contained in its normalised
/// form decides, so "ExtraLight Italic" is ultraLight and "SemiBold" semibold; anything else
/// ("Book", "Italic", "Regular") is regular.
[[nodiscard]] double forStyle(std::string_view style);

/// Whether a style name asks for a slanted face: its normalised form contains "italic" or
/// "oblique".
[[nodiscard]] bool isItalicStyle(std::string_view style);

} // namespace pelto::FontWeight
