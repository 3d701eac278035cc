#pragma once

// The eleven colour classes by which moodboard images are filtered and ordered. Declaration order is
// the order of hues: `<` on the enumeration puts red first and neutral last.

#include "core/coding/Enum.h"
#include "core/model/Color.h"

#include <array>
#include <string_view>

namespace pelto {

enum class MoodboardHue { red, orange, yellow, green, teal, blue, purple, pink, brown, beige, neutral };

template <> struct EnumNames<MoodboardHue> {
    static constexpr std::string_view typeName = "MoodboardHue";
    static constexpr std::array<std::string_view, 11> names{
        "red", "orange", "yellow", "green", "teal", "blue", "purple", "pink", "brown", "beige", "neutral"};
};

/// "Red", "Orange", ... "Beige", and "Black, white and gray" for `neutral`.
[[nodiscard]] std::string_view displayName(MoodboardHue hue);

/// A representative colour of the hue, for places where no measured colour is at hand.
[[nodiscard]] RGBA sample(MoodboardHue hue);

/// The hue class of an sRGB colour with components nominally 0...1. A component that is not a number
/// gives `neutral`.
[[nodiscard]] MoodboardHue moodboardHueOf(double r, double g, double b);

} // namespace pelto
