#pragma once

// The colour ramp of a linear or radial gradient, without geometry: the stops in ascending order with
// their locations clamped to 0...1. One ramp serves every gradient paint with the same stops; the
// renderer turns it into a Cairo pattern for each paint's own start and end (GradientPattern_p.h).

#include "core/model/Color.h"

#include <memory>
#include <vector>

namespace pelto {

struct Gradient {
    struct Stop {
        double location = 0; ///< 0...1, ascending
        RGBA color;          ///< straight (not premultiplied) sRGB components, as the paint gives them
        bool operator==(const Stop&) const = default;
    };
    std::vector<Stop> stops;

    bool operator==(const Gradient&) const = default;
};

using GradientPtr = std::shared_ptr<const Gradient>;

} // namespace pelto
