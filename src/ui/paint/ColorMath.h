#pragma once

// The arithmetic behind the colour controls: the four colour models, the hue and saturation a grey
// or black colour keeps on screen, HSL over HSB, and the hexadecimal entry. Pure functions.

#include "core/model/Color.h"

#include <optional>
#include <string_view>

namespace pelto {

enum class ColorModel { hex, rgb, hsl, hsb };

/// "Hex", "RGB", "HSL", "HSB".
[[nodiscard]] std::string_view toString(ColorModel model);
/// Exactly one of the four titles (case-sensitive); nothing for any other text.
[[nodiscard]] std::optional<ColorModel> colorModelFromString(std::string_view text);

namespace ColorMath {

/// Hues are capped below 1 so that a hue track dragged fully right stays red without wrapping.
inline constexpr double hueCap = 0.99999;
/// Below this saturation or brightness the colour has no hue (or saturation) of its own to show.
inline constexpr double greyLimit = 0.0005;

/// Round to the nearest integer, halves away from zero.
[[nodiscard]] double roundHalfAway(double v);

/// The hue, saturation and brightness shown for `color`: a grey keeps `rememberedHue`, black also
/// keeps `rememberedSat`.
[[nodiscard]] HSB displayed(const RGBA& color, double rememberedHue, double rememberedSat);

/// The colour of a hue, saturation and brightness with the hue capped at `hueCap`.
[[nodiscard]] RGBA fromHSB(double h, double s, double b, double a);

/// HSL of a colour (hue from `shownHue` while the HSL saturation is below `greyLimit`).
struct HSL {
    double h = 0;
    double s = 0;
    double l = 0;
};
[[nodiscard]] HSL hsl(const RGBA& color, double shownHue);
/// The colour of an HSL triple and an alpha.
[[nodiscard]] RGBA fromHSL(const HSL& hsl, double alpha);

/// What a committed hex entry sets: the parsed colour with its own alpha when eight digits were
/// typed, else with `currentAlpha`; nothing for text that is not a colour.
[[nodiscard]] std::optional<RGBA> hexEntry(std::string_view text, double currentAlpha);

/// Alpha as the opacity field shows it: per cent to one decimal (0.3746 → 37.5).
[[nodiscard]] double opacityPercent(double alpha);

} // namespace ColorMath
} // namespace pelto
