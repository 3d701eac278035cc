#pragma once

// What a canvas ruler shows, as positions along it: the selected range, the minor and major ticks,
// the numbers at major ticks (left out where they would collide with the selection's edge values)
// and those edge values. Positions are view points from the ruler's start. `RulerView` paints it.

#include "app/canvas/OverlayDisplay.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct RulerInputs {
    bool vertical = false;
    /// Along the ruler and across it, view points.
    double length = 0;
    double thickness = 20;
    /// Where the ruler starts within the canvas, along its axis.
    double start = 0;
    double zoom = 1;
    /// The viewport origin and the ruler origin along the axis, page units.
    double origin = 0;
    double rulerOrigin = 0;
    /// The selection's bounds along the axis, page units.
    std::optional<std::pair<double, double>> selection;
};

struct RulerTick {
    /// Rounded position of the 1-point tick.
    double position = 0;
    double length = 0;
    bool major = false;
    bool operator==(const RulerTick&) const = default;
};

struct RulerNumber {
    std::string text;
    /// Position of the value on the ruler (not rounded).
    double position = 0;
    bool operator==(const RulerNumber&) const = default;
};

struct RulerDrawing {
    double step = 0;
    double minorStep = 0;
    /// The tinted selection band, from and to.
    std::optional<std::pair<double, double>> band;
    std::vector<RulerTick> ticks;
    std::vector<RulerNumber> numbers;
    /// The selection's two edge values, drawn in the accent colour over a backdrop.
    std::vector<RulerNumber> edges;
};

namespace Ruler {

/// The first of 1, 2, 5 × 10^k (k = −3 … 7) at least `minPoints` long at `zoom`; 10^8 when none is.
[[nodiscard]] double step(double zoom, double minPoints);

/// The ruler's contents; `fonts` measures the numbers (microNumeric) and edge values
/// (microNumericStrong). At most `maxMarks` ticks are laid out.
[[nodiscard]] RulerDrawing layout(const RulerInputs& in, const OverlayFonts& fonts);

inline constexpr std::size_t maxMarks = 20000;

} // namespace Ruler

} // namespace pelto
