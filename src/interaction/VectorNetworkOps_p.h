#pragma once

// Helpers shared by VectorOps.cpp and VectorPathOps.cpp; not for other users.

#include "interaction/VectorNetworkOps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace pelto::vectorops_detail {

[[nodiscard]] inline std::size_t idx(std::int64_t i) {
    return static_cast<std::size_t>(i);
}

/// P0…P3 of a segment whose ends are vertices.
[[nodiscard]] std::array<Point, 4> controlPoints(const VectorNetwork& network, const VectorSegment& s);
[[nodiscard]] Point bezier(const std::array<Point, 4>& p, double t);
/// Both ends name vertices.
[[nodiscard]] bool validSegment(const VectorNetwork& network, const VectorSegment& s);
/// The segment removal of `VectorOps::remove` on a valid network, without the check; returns the map
/// from old vertex index to new (-1 for a dropped vertex).
std::vector<std::int64_t> removeSegments(VectorNetwork& network, const std::set<std::int64_t>& gone);
/// Renumbers every loop through `segmentMap` (old segment index to new, -1 for gone): a loop naming
/// a gone segment goes, and a region left without loops.
void renumberLoops(VectorNetwork& network, const std::vector<std::int64_t>& segmentMap);

} // namespace pelto::vectorops_detail
