#include "core/model/MoodboardHue.h"

#include <algorithm>
#include <cmath>

namespace pelto {

std::string_view displayName(MoodboardHue hue) {
    static constexpr std::array<std::string_view, 11> names{"Red",
                                                            "Orange",
                                                            "Yellow",
                                                            "Green",
                                                            "Teal",
                                                            "Blue",
                                                            "Purple",
                                                            "Pink",
                                                            "Brown",
                                                            "Beige",
                                                            "Black, white and gray"};
    return names[static_cast<std::size_t>(hue)];
}

RGBA sample(MoodboardHue hue) {
    static constexpr std::array<RGBA, 11> samples{{
        {0.86, 0.16, 0.16, 1},
        {0.96, 0.55, 0.10, 1},
        {0.96, 0.84, 0.18, 1},
        {0.30, 0.66, 0.30, 1},
        {0.16, 0.66, 0.66, 1},
        {0.20, 0.42, 0.90, 1},
        {0.55, 0.30, 0.80, 1},
        {0.93, 0.50, 0.66, 1},
        {0.50, 0.33, 0.20, 1},
        {0.86, 0.78, 0.64, 1},
        {0.60, 0.60, 0.60, 1},
    }};
    return samples[static_cast<std::size_t>(hue)];
}

MoodboardHue moodboardHueOf(double r, double g, double b) {
    // Without this a NaN would slip past every threshold below and land on an arbitrary class.
    if (std::isnan(r) || std::isnan(g) || std::isnan(b))
        return MoodboardHue::neutral;
    const double v = std::max({r, g, b});
    const double m = std::min({r, g, b});
    const double c = v - m;
    if (!(v > 0) || c < 0.04 || v < 0.12)
        return MoodboardHue::neutral;
    const double s = c / v;
    if (s < 0.12)
        return MoodboardHue::neutral;

    // HSV hue angle; red is tested first, so equal red and green take the red formula.
    double h = 0;
    if (v == r)
        h = 60 * (g - b) / c;
    else if (v == g)
        h = 60 * ((b - r) / c + 2);
    else
        h = 60 * ((r - g) / c + 4);
    if (h < 0)
        h += 360;

    if (h >= 330 || h < 15) {
        if (s < 0.6 && v > 0.65)
            return MoodboardHue::pink;
        if (s < 0.6 && v < 0.55)
            return MoodboardHue::brown;
        return h >= 330 && h < 345 ? MoodboardHue::pink : MoodboardHue::red;
    }
    if (h < 45) {
        if (v >= 0.55 && s < 0.38)
            return MoodboardHue::beige;
        if (v < 0.55)
            return MoodboardHue::brown;
        if (s < 0.75 && v < 0.82)
            return MoodboardHue::brown;
        return MoodboardHue::orange;
    }
    if (h < 70) {
        if (v >= 0.55 && s < 0.38)
            return MoodboardHue::beige;
        if (v >= 0.6)
            return MoodboardHue::yellow;
        return h < 55 ? MoodboardHue::brown : MoodboardHue::green;
    }
    if (h < 165)
        return MoodboardHue::green;
    if (h < 195)
        return MoodboardHue::teal;
    if (h < 255)
        return MoodboardHue::blue;
    if (h < 290)
        return MoodboardHue::purple;
    return MoodboardHue::pink;
}

} // namespace pelto
