#pragma once

// Which image layers of a moodboard are shown.

#include "core/coding/CompiledCoder.h"
#include "core/model/Geometry.h"
#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardHue.h"
#include "core/model/MoodboardItemRef.h"
#include "core/model/MoodboardShape.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

struct MoodboardFilter {
    std::vector<MoodboardHue> hues;      ///< Images holding one of these hues; empty: any.
    std::optional<MoodboardShape> shape; ///< Absent: any shape.
    std::optional<MoodboardTone> tone;   ///< Absent: any tone.
    std::string text;                    ///< Layer names containing it; empty or blank: any.

    /// Lightness from which an image is `light`.
    static constexpr double lightFrom = 0.45;

    /// True when the filter lets every layer through. Only spaces and tabs count as blank text, not
    /// line breaks.
    [[nodiscard]] bool isEmpty() const;

    /// Whether a layer with this name, size and moodboard item passes. Hue and tone conditions apply
    /// only to layers whose colours are known, so an image not yet read is hidden only by shape or
    /// name. Names are compared without regard to letter case and diacritics.
    [[nodiscard]] bool matches(std::string_view name, Size size, const MoodboardItemRef* item) const;

    bool operator==(const MoodboardFilter&) const = default;
    static MoodboardFilter schemaDefault() { return {}; }
    template <class Self = MoodboardFilter> static constexpr auto codingFields() {
        return std::tuple{field("hues", &Self::hues), field("shape", &Self::shape),
                          field("tone", &Self::tone), field("text", &Self::text)};
    }
};
template <> struct Coder<MoodboardFilter> : CompiledCoder<MoodboardFilter> {};
extern template struct CompiledCoder<MoodboardFilter>;

} // namespace pelto
