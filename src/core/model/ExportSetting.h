#pragma once

// An export preset of a layer: file format, how a bitmap is sized, and the file-name suffix.

#include "core/coding/CompiledCoder.h"

#include <array>
#include <string>
#include <string_view>

namespace pelto {

/// The case name is also the file-name extension.
enum class ExportFormat { png, jpg, svg, pdf, webp };

template <> struct EnumNames<ExportFormat> {
    static constexpr std::string_view typeName = "ExportFormat";
    static constexpr std::array<std::string_view, 5> names{"png", "jpg", "svg", "pdf", "webp"};
};

/// How `ExportSetting::value` sizes a bitmap: a scale factor, or the wanted width or height in pixels.
enum class ExportConstraint { scale, width, height };

template <> struct EnumNames<ExportConstraint> {
    static constexpr std::string_view typeName = "ExportConstraint";
    static constexpr std::array<std::string_view, 3> names{"scale", "width", "height"};
};

struct ExportSetting {
    ExportFormat format = ExportFormat::png;
    ExportConstraint constraint = ExportConstraint::scale;
    /// The scale factor, or the wanted width or height in pixels; vector formats ignore it.
    double value = 1;
    /// Appended to the layer's name in the exported file's name.
    std::string suffix;

    bool operator==(const ExportSetting&) const = default;
    static ExportSetting schemaDefault() { return {}; }
    template <class Self = ExportSetting> static constexpr auto codingFields() {
        return std::tuple{field("format", &Self::format), field("constraint", &Self::constraint),
                          field("value", &Self::value), field("suffix", &Self::suffix)};
    }
};
template <> struct Coder<ExportSetting> : CompiledCoder<ExportSetting> {};
extern template struct CompiledCoder<ExportSetting>;

} // namespace pelto
