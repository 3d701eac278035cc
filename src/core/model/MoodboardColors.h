#pragma once

// The colour analysis of one moodboard image: which hues it holds, in what shares, and how light it
// is overall.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/MoodboardHue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

/// One hue found in an image.
struct MoodboardSwatch {
    MoodboardHue hue = MoodboardHue::neutral;
    double share = 0; ///< Fraction 0...1 of the image's counted pixels that fall in this hue.
    RGBA color;       ///< Mean colour of those pixels, alpha 1.

    bool operator==(const MoodboardSwatch&) const = default;
    static MoodboardSwatch schemaDefault() { return {}; }
    template <class Self = MoodboardSwatch> static constexpr auto codingFields() {
        return std::tuple{field("hue", &Self::hue), field("share", &Self::share),
                          field("color", &Self::color)};
    }
};
template <> struct Coder<MoodboardSwatch> : CompiledCoder<MoodboardSwatch> {};
extern template struct CompiledCoder<MoodboardSwatch>;

enum class MoodboardTone { light, dark };

template <> struct EnumNames<MoodboardTone> {
    static constexpr std::string_view typeName = "MoodboardTone";
    static constexpr std::array<std::string_view, 2> names{"light", "dark"};
};

struct MoodboardColors {
    std::vector<MoodboardSwatch> swatches; ///< Largest share first.
    double lightness = 0;                  ///< Mean perceptual lightness 0...1 of the counted pixels.

    /// Every swatch after the first must reach this share to be listed.
    static constexpr double minShare = 0.12;

    /// The analysis of an image's pixels, 4 bytes each in the order red, green, blue, alpha (sRGB,
    /// not premultiplied); trailing bytes of an incomplete pixel are ignored. Pixels with alpha below
    /// 128 are not counted; nothing when no pixel counts. The span is only read during the call.
    [[nodiscard]] static std::optional<MoodboardColors> analyze(std::span<const std::uint8_t> rgba);

    /// CIE 1976 L* of an 8-bit sRGB colour, scaled to 0...1.
    [[nodiscard]] static double lightnessOf(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    /// The first hue other than neutral that covers at least a quarter of the image, else the first
    /// swatch's hue; neutral without swatches.
    [[nodiscard]] MoodboardHue leading() const;
    [[nodiscard]] bool has(MoodboardHue hue) const;
    /// `light` from `MoodboardFilter::lightFrom` up, `dark` below.
    [[nodiscard]] MoodboardTone tone() const;

    bool operator==(const MoodboardColors&) const = default;
    static MoodboardColors schemaDefault() { return {}; }
    template <class Self = MoodboardColors> static constexpr auto codingFields() {
        return std::tuple{field("swatches", &Self::swatches), field("lightness", &Self::lightness)};
    }
};
template <> struct Coder<MoodboardColors> : CompiledCoder<MoodboardColors> {};
extern template struct CompiledCoder<MoodboardColors>;

} // namespace pelto
