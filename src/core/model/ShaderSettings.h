#pragma once

// Procedural images carried by a shader effect: the seven generators, the catalogue of their
// parameters (the single source for inspector controls, renderers and agent tools) and the settings
// record, which stores only what differs from the catalogue.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelto {

enum class ShaderKind { dithering, meshGradient, noise, waves, voronoi, spiral, metaballs };

template <> struct EnumNames<ShaderKind> {
    static constexpr std::string_view typeName = "ShaderKind";
    static constexpr std::array<std::string_view, 7> names{"dithering", "meshGradient", "noise",    "waves",
                                                           "voronoi",   "spiral",       "metaballs"};
};

/// The display title ("Mesh gradient").
[[nodiscard]] std::string_view title(ShaderKind kind);

/// How a slider value reads: a `percent` value is a fraction shown times 100 with a percent sign,
/// `degrees` is shown with a degree sign, `number` and `points` without a sign. Never stored.
enum class ShaderUnit { percent, degrees, number, points };

/// One parameter of a generator. Catalogue entries live for the whole program.
struct ShaderParameter {
    struct Slider {
        double minimum = 0;
        double maximum = 1;
        ShaderUnit unit = ShaderUnit::number;
        std::int64_t precision = 0;

        bool operator==(const Slider&) const = default;
    };

    /// The kind of control and its range or options. Segments and menus hold option titles; their
    /// value is the option's index.
    struct Control {
        enum Case : std::size_t { slider, segments, menu, color };

        std::variant<Slider, std::vector<std::string>, std::vector<std::string>, std::monostate> value;

        [[nodiscard]] static Control makeSlider(double minimum, double maximum, ShaderUnit unit,
                                                std::int64_t precision = 0) {
            return {decltype(value)(std::in_place_index<slider>, Slider{minimum, maximum, unit, precision})};
        }
        [[nodiscard]] static Control makeSegments(std::vector<std::string> options) {
            return {decltype(value)(std::in_place_index<segments>, std::move(options))};
        }
        [[nodiscard]] static Control makeMenu(std::vector<std::string> options) {
            return {decltype(value)(std::in_place_index<menu>, std::move(options))};
        }
        [[nodiscard]] static Control makeColor() { return {decltype(value)(std::in_place_index<color>)}; }

        [[nodiscard]] Case kind() const { return static_cast<Case>(value.index()); }
        [[nodiscard]] const Slider* sliderValue() const {
            return kind() == slider ? &std::get<slider>(value) : nullptr;
        }
        /// The option titles of a segments or menu control; null for the others.
        [[nodiscard]] const std::vector<std::string>* options() const {
            if (kind() == segments)
                return &std::get<segments>(value);
            if (kind() == menu)
                return &std::get<menu>(value);
            return nullptr;
        }

        bool operator==(const Control&) const = default;
    };

    std::string key;
    std::string title;
    Control control;
    /// The value when none is stored (slider value or option index); 0 for colour parameters.
    double defaultValue = 0;
    /// The colour when none is stored; white for non-colour parameters.
    RGBA defaultColor = RGBA::white();

    [[nodiscard]] bool isColor() const { return control.kind() == Control::color; }

    /// The value this parameter holds for `x`: sliders limit it to their range (and a `number` slider
    /// of precision 0 rounds it, halves away from zero); choices round it to an option index within
    /// the options (0 with fewer than two); colours leave it as it is.
    [[nodiscard]] double clamp(double x) const;

    bool operator==(const ShaderParameter&) const = default;
};

/// `speed` and then the kind's own parameters, in display order.
[[nodiscard]] std::span<const ShaderParameter> parameters(ShaderKind kind);

/// The kind's parameter with exactly this key; null when it has none. Points into the catalogue.
[[nodiscard]] const ShaderParameter* parameter(ShaderKind kind, std::string_view key);

/// The generator of a shader effect and the values the user gave its parameters. Parameters without a
/// stored value have their catalogue default. Stored values stay as stored (also out of range, also
/// under keys the kind does not know) and are clamped when read, so changing `kind` directly keeps
/// shared keys such as "seed" and reads them within the new kind's ranges.
struct ShaderSettings {
    ShaderKind kind = ShaderKind::dithering;
    /// Stored values of non-colour parameters, by key.
    std::map<std::string, double> values;
    /// Stored colours of colour parameters, by key.
    std::map<std::string, RGBA> colors;
    /// Colour parameter key → id of the colour variable bound to it.
    std::map<std::string, std::string> colorVariables;

    ShaderSettings() = default;
    explicit ShaderSettings(ShaderKind kind) : kind(kind) {}

    /// The stored value clamped by the kind's parameter, else its default; for a key the kind does
    /// not have, the stored value unclamped, else 0.
    [[nodiscard]] double value(std::string_view key) const;
    /// `value(key)` truncated toward zero; numbers beyond the integer range saturate and NaN gives 0.
    [[nodiscard]] std::int64_t choice(std::string_view key) const;
    /// The stored colour, else the kind's parameter's default colour, else white.
    [[nodiscard]] RGBA color(std::string_view key) const;

    /// Stores the clamped value of a non-colour parameter of the kind; anything else changes nothing.
    void set(std::string_view key, double value);
    /// Stores the colour of a colour parameter of the kind and drops its variable binding.
    void setColor(std::string_view key, RGBA color);
    /// Replaces the alpha (limited to 0...1) of a colour parameter's current colour; a binding stays.
    void setAlpha(std::string_view key, double alpha);
    /// Binds a colour parameter of the kind to a variable (absent unbinds); a resolved colour is stored
    /// as the parameter's colour as well.
    void bind(std::string_view key, std::optional<std::string> variable, std::optional<RGBA> resolved);
    /// Switches to the kind and forgets every stored value, colour and binding.
    void reset(ShaderKind to);

    /// The generator's animation time: `time` scaled by the speed (0 stops it).
    [[nodiscard]] double phase(double time) const { return time * value("speed"); }

    bool operator==(const ShaderSettings&) const = default;
    static ShaderSettings schemaDefault() { return {}; }
    template <class Self = ShaderSettings> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("values", &Self::values, FieldRule::emptyWhenMissing),
                          field("colors", &Self::colors, FieldRule::emptyWhenMissing),
                          field("colorVariables", &Self::colorVariables, FieldRule::emptyWhenMissing)};
    }
};
template <> struct Coder<ShaderSettings> : CompiledCoder<ShaderSettings> {};
extern template struct CompiledCoder<ShaderSettings>;

} // namespace pelto

/// Renderers key their caches on settings; equal settings hash equally (0 and -0 included).
template <> struct std::hash<pelto::ShaderSettings> {
    std::size_t operator()(const pelto::ShaderSettings& settings) const noexcept;
};
