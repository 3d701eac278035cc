#pragma once

// What the editor hands to the layout engine: the way to measure text. The engine never shapes text
// itself; the editor passes the text renderer's measurer, tests and tools pass their own or the
// approximate one, which needs no fonts.

#include "core/model/TextData.h"
#include "core/model/TextMetrics.h"

#include <functional>
#include <optional>

namespace pelto {

struct LayoutContext {
    /// Measures a text laid out at `width` (none: unconstrained, one line per paragraph): the size of
    /// its lines and the distance from the top to the first baseline.
    using MeasureText = std::function<TextMetrics(const TextData& text, std::optional<double> width)>;

    MeasureText measureText;

    /// A context whose measurer is `approximateMeasure`.
    [[nodiscard]] static LayoutContext approximate();

    /// A fixed-pitch estimate: every user-perceived character is 0.6 font sizes wide, lines break at
    /// line feeds and, given a positive width, after as many characters as fit. A font size of 0 (or
    /// less) gives no width and never wraps.
    [[nodiscard]] static TextMetrics approximateMeasure(const TextData& text, std::optional<double> width);
};

} // namespace pelto
