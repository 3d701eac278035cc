#include "ui/paint/ColorMath.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pelto {

std::string_view toString(ColorModel model) {
    switch (model) {
    case ColorModel::hex:
        return "Hex";
    case ColorModel::rgb:
        return "RGB";
    case ColorModel::hsl:
        return "HSL";
    case ColorModel::hsb:
        return "HSB";
    }
    return "Hex";
}

std::optional<ColorModel> colorModelFromString(std::string_view text) {
    for (ColorModel m : {ColorModel::hex, ColorModel::rgb, ColorModel::hsl, ColorModel::hsb}) {
        if (toString(m) == text) {
            return m;
        }
    }
    return std::nullopt;
}

namespace ColorMath {

double roundHalfAway(double v) {
    return std::round(v);
}

HSB displayed(const RGBA& color, double rememberedHue, double rememberedSat) {
    const HSB own = color.hsb();
    HSB shown = own;
    if (own.s < greyLimit || own.b < greyLimit) {
        shown.h = rememberedHue;
    }
    if (own.b < greyLimit) {
        shown.s = rememberedSat;
    }
    return shown;
}

RGBA fromHSB(double h, double s, double b, double a) {
    return RGBA::fromHSB(std::min(h, hueCap), s, b, a);
}

HSL hsl(const RGBA& color, double shownHue) {
    const HSB c = color.hsb();
    const double l = c.b * (1 - c.s / 2);
    const double s = (l == 0 || l == 1) ? 0 : (c.b - l) / std::min(l, 1 - l);
    return {s < greyLimit ? shownHue : c.h, s, l};
}

RGBA fromHSL(const HSL& value, double alpha) {
    const double v = value.l + value.s * std::min(value.l, 1 - value.l);
    const double sv = v == 0 ? 0 : 2 * (1 - value.l / v);
    return fromHSB(value.h, sv, v, alpha);
}

std::optional<RGBA> hexEntry(std::string_view text, double currentAlpha) {
    std::optional<RGBA> parsed = RGBA::fromHex(text);
    if (!parsed) {
        return std::nullopt;
    }
    std::string_view bare = text;
    while (!bare.empty() && (bare.front() == '#' || bare.front() == ' ')) {
        bare.remove_prefix(1);
    }
    while (!bare.empty() && (bare.back() == '#' || bare.back() == ' ')) {
        bare.remove_suffix(1);
    }
    if (bare.size() != 8) {
        parsed->a = currentAlpha;
    }
    return parsed;
}

double opacityPercent(double alpha) {
    return std::round(alpha * 1000) / 10;
}

} // namespace ColorMath
} // namespace pelto
