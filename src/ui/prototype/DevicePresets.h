#pragma once

// The device frames a page's prototype can be shown in: a fixed table of 53 presets in 7 groups,
// the finishes offered for each, and the rule that turns a pick into the page's `PrototypeDevice`.
// Names are stored on the page as written and compared exactly.

#include "core/model/Geometry.h"
#include "core/model/PrototypeDevice.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::DevicePresets {

/// The drawing family of a device.
enum class Shape { none, phone, android, tablet, watch, laptop, tv, desktop };

struct Device {
    std::string name;
    /// The screen in portrait, in points.
    Size size;
    /// What menus show beside the name: "402×874", or a word of the table.
    std::string detail;
    Shape shape = Shape::none;

    bool operator==(const Device&) const = default;
};

[[nodiscard]] const std::vector<std::vector<Device>>& groups();
[[nodiscard]] const std::vector<Device>& all();
/// The first device named exactly `name`.
[[nodiscard]] const Device* device(std::string_view name);
/// The finishes offered for a preset; never empty ("Default" for names outside the table).
[[nodiscard]] std::vector<std::string> models(std::string_view name);
/// The record stored when the user picks `name`: the current finish kept when offered, else the first;
/// landscape kept only for a real device; the background kept (opaque black without a current one).
[[nodiscard]] PrototypeDevice choose(std::string_view name, const std::optional<PrototypeDevice>& current);
/// The shape a record is drawn as: its preset's, or desktop for a name outside the table.
[[nodiscard]] Shape shapeOf(const PrototypeDevice& device);

} // namespace pelto::DevicePresets
