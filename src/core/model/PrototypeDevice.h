#pragma once

// The device frame and presentation settings with which the player shows a prototype.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"

#include <string>
#include <string_view>

namespace pelto {

struct PrototypeDevice {
    /// The preset name that stands for "no device frame".
    static constexpr std::string_view noDevice = "No device";

    /// The name of the device preset; the presets themselves belong to the prototype panels.
    std::string preset{noDevice};
    /// The device screen in points.
    Size size;
    /// The finish of the device frame, by name.
    std::string model = "Silver";
    bool landscape = false;
    RGBA background = RGBA::black();

    /// True when a real preset is chosen and the screen has a width; the player shows a frame only then.
    [[nodiscard]] bool hasDevice() const { return preset != noDevice && size.width > 0; }

    bool operator==(const PrototypeDevice&) const = default;
    static PrototypeDevice schemaDefault() { return {}; }
    template <class Self = PrototypeDevice> static constexpr auto codingFields() {
        return std::tuple{field("preset", &Self::preset), field("size", &Self::size),
                          field("model", &Self::model), field("landscape", &Self::landscape),
                          field("background", &Self::background)};
    }
};
template <> struct Coder<PrototypeDevice> : CompiledCoder<PrototypeDevice> {};
extern template struct CompiledCoder<PrototypeDevice>;

} // namespace pelto
