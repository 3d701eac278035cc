#include "core/model/ShaderSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto {

namespace {

/// An opaque colour from its 0xRRGGBB form.
constexpr RGBA hexColor(std::uint32_t rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
            static_cast<double>(rgb & 0xFF) / 255.0, 1};
}

ShaderParameter slider(std::string key, std::string title, double minimum, double maximum, ShaderUnit unit,
                       double defaultValue) {
    return {std::move(key), std::move(title), ShaderParameter::Control::makeSlider(minimum, maximum, unit),
            defaultValue, RGBA::white()};
}

ShaderParameter colorWell(std::string key, std::string title, std::uint32_t rgb) {
    return {std::move(key), std::move(title), ShaderParameter::Control::makeColor(), 0, hexColor(rgb)};
}

using Catalogue = std::array<std::vector<ShaderParameter>, EnumNames<ShaderKind>::names.size()>;

Catalogue makeCatalogue() {
    using enum ShaderUnit;
    using Control = ShaderParameter::Control;
    auto list = [](std::vector<ShaderParameter> own) {
        std::vector<ShaderParameter> all{slider("speed", "Speed", 0, 2, percent, 1)};
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    Catalogue c;
    c[static_cast<std::size_t>(ShaderKind::dithering)] = list({
        {"type", "Type", Control::makeSegments({"Random", "2×2", "4×4", "8×8"}), 2, RGBA::white()},
        {"shape", "Shape", Control::makeMenu({"Sphere", "Wave", "Ripple", "Swirl", "Noise", "Gradient"}), 0,
         RGBA::white()},
        slider("scale", "Scale", 0.1, 4, percent, 0.6),
        slider("size", "Dither size", 1, 32, points, 2),
        colorWell("color", "Color", 0x00B2FF),
    });
    c[static_cast<std::size_t>(ShaderKind::meshGradient)] = list({
        slider("distortion", "Distortion", 0, 1, percent, 0.5),
        slider("swirl", "Swirl", 0, 1, percent, 0.2),
        slider("seed", "Seed", 0, 100, number, 0),
        colorWell("color1", "Color 1", 0xFF6B3D),
        colorWell("color2", "Color 2", 0x7A5CFF),
        colorWell("color3", "Color 3", 0x00C2FF),
        colorWell("color4", "Color 4", 0xFFD23F),
    });
    c[static_cast<std::size_t>(ShaderKind::noise)] = list({
        slider("scale", "Scale", 0.1, 4, percent, 1),
        slider("detail", "Detail", 1, 8, number, 5),
        slider("contrast", "Contrast", 0, 1, percent, 0.4),
        slider("seed", "Seed", 0, 100, number, 0),
        colorWell("color1", "Color 1", 0x101828),
        colorWell("color2", "Color 2", 0x7DD3FC),
    });
    c[static_cast<std::size_t>(ShaderKind::waves)] = list({
        slider("frequency", "Frequency", 1, 60, number, 10),
        slider("amplitude", "Amplitude", 0, 1, percent, 0.3),
        slider("angle", "Angle", 0, 360, degrees, 0),
        slider("thickness", "Thickness", 0.01, 1, percent, 0.5),
        slider("softness", "Softness", 0, 1, percent, 0.1),
        colorWell("color", "Color", 0x0099FF),
    });
    c[static_cast<std::size_t>(ShaderKind::voronoi)] = list({
        slider("cells", "Cells", 1, 40, number, 8),
        slider("jitter", "Jitter", 0, 1, percent, 1),
        slider("edge", "Edge width", 0, 1, percent, 0.15),
        slider("seed", "Seed", 0, 100, number, 0),
        colorWell("color1", "Color 1", 0x3D2CFF),
        colorWell("color2", "Color 2", 0x00C2FF),
        colorWell("edgeColor", "Edges", 0xFFFFFF),
    });
    c[static_cast<std::size_t>(ShaderKind::spiral)] = list({
        slider("arms", "Arms", 1, 16, number, 3),
        slider("twist", "Twist", 0, 30, number, 6),
        slider("thickness", "Thickness", 0.01, 1, percent, 0.5),
        slider("softness", "Softness", 0, 1, percent, 0.05),
        colorWell("color", "Color", 0x9747FF),
    });
    c[static_cast<std::size_t>(ShaderKind::metaballs)] = list({
        slider("count", "Count", 1, 24, number, 7),
        slider("size", "Size", 0.05, 1, percent, 0.4),
        slider("softness", "Softness", 0, 1, percent, 0.1),
        slider("seed", "Seed", 0, 100, number, 0),
        colorWell("color", "Color", 0xFF3B5C),
    });
    return c;
}

double limit(double x, double minimum, double maximum) {
    if (x < minimum)
        return minimum;
    if (x > maximum)
        return maximum;
    return x;
}

std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

std::size_t hashDouble(double x) {
    // 0 and -0 are equal, so they must hash alike.
    return std::hash<double>{}(x == 0 ? 0.0 : x);
}

} // namespace

std::string_view title(ShaderKind kind) {
    static constexpr std::array<std::string_view, 7> titles{
        "Dithering", "Mesh gradient", "Noise field", "Waves", "Voronoi", "Spiral", "Metaballs"};
    const auto index = static_cast<std::size_t>(kind);
    return index < titles.size() ? titles[index] : std::string_view{};
}

double ShaderParameter::clamp(double x) const {
    switch (control.kind()) {
    case Control::slider: {
        const Slider& s = *control.sliderValue();
        const double limited = limit(x, s.minimum, s.maximum);
        return s.precision == 0 && s.unit == ShaderUnit::number ? std::round(limited) : limited;
    }
    case Control::segments:
    case Control::menu: {
        const std::size_t count = control.options()->size();
        if (count < 2)
            return 0;
        return limit(std::round(x), 0, static_cast<double>(count - 1));
    }
    case Control::color:
        break;
    }
    return x;
}

std::span<const ShaderParameter> parameters(ShaderKind kind) {
    static const Catalogue catalogue = makeCatalogue();
    const auto index = static_cast<std::size_t>(kind);
    if (index >= catalogue.size())
        return {};
    return catalogue[index];
}

const ShaderParameter* parameter(ShaderKind kind, std::string_view key) {
    for (const ShaderParameter& p : parameters(kind)) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

double ShaderSettings::value(std::string_view key) const {
    const auto stored = values.find(std::string(key));
    if (const ShaderParameter* p = parameter(kind, key))
        return stored != values.end() ? p->clamp(stored->second) : p->defaultValue;
    return stored != values.end() ? stored->second : 0;
}

std::int64_t ShaderSettings::choice(std::string_view key) const {
    const double v = value(key);
    // Converting an out-of-range double is undefined behaviour, and keys the kind does not know read
    // their stored number unclamped, so saturate instead.
    if (std::isnan(v))
        return 0;
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (v >= bound)
        return std::numeric_limits<std::int64_t>::max();
    if (v < -bound)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

RGBA ShaderSettings::color(std::string_view key) const {
    const auto stored = colors.find(std::string(key));
    if (stored != colors.end())
        return stored->second;
    if (const ShaderParameter* p = parameter(kind, key))
        return p->defaultColor;
    return RGBA::white();
}

void ShaderSettings::set(std::string_view key, double value) {
    const ShaderParameter* p = parameter(kind, key);
    // A NaN has no JSON form: storing one would make every later save of the document fail.
    if (!p || p->isColor() || std::isnan(value))
        return;
    values[std::string(key)] = p->clamp(value);
}

void ShaderSettings::setColor(std::string_view key, RGBA color) {
    const ShaderParameter* p = parameter(kind, key);
    if (!p || !p->isColor())
        return;
    const std::string k(key);
    colors[k] = color;
    colorVariables.erase(k);
}

void ShaderSettings::setAlpha(std::string_view key, double alpha) {
    const ShaderParameter* p = parameter(kind, key);
    if (!p || !p->isColor() || std::isnan(alpha))
        return;
    RGBA c = color(key);
    c.a = limit(alpha, 0, 1);
    colors[std::string(key)] = c;
}

void ShaderSettings::bind(std::string_view key, std::optional<std::string> variable,
                          std::optional<RGBA> resolved) {
    const ShaderParameter* p = parameter(kind, key);
    if (!p || !p->isColor())
        return;
    const std::string k(key);
    if (variable)
        colorVariables[k] = std::move(*variable);
    else
        colorVariables.erase(k);
    if (resolved)
        colors[k] = *resolved;
}

void ShaderSettings::reset(ShaderKind to) {
    kind = to;
    values.clear();
    colors.clear();
    colorVariables.clear();
}

} // namespace pelto

std::size_t
std::hash<pelto::ShaderSettings>::operator()(const pelto::ShaderSettings& settings) const noexcept {
    using pelto::hashDouble;
    using pelto::mix;
    std::size_t h = static_cast<std::size_t>(settings.kind);
    const std::hash<std::string> text;
    for (const auto& [key, value] : settings.values)
        h = mix(mix(h, text(key)), hashDouble(value));
    h = mix(h, settings.values.size());
    for (const auto& [key, c] : settings.colors) {
        h = mix(h, text(key));
        for (double component : {c.r, c.g, c.b, c.a})
            h = mix(h, hashDouble(component));
    }
    h = mix(h, settings.colors.size());
    for (const auto& [key, id] : settings.colorVariables)
        h = mix(mix(h, text(key)), text(id));
    return mix(h, settings.colorVariables.size());
}
