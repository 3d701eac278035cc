#pragma once

// Checks shared by the path tests: building a path from steps, probing its inside, and comparing
// bounds within a tolerance.

#include "render/path/Path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto::test {

inline Path build(const std::function<void(Path&)>& steps) {
    Path p;
    steps(p);
    return p;
}

struct Probe {
    Point point;
    bool inside;
};

/// Every probe must be inside (or outside) `result` filled with `rule`.
inline void expectProbes(const Path& result, FillRule rule, const std::vector<Probe>& probes,
                         const std::string& name) {
    for (const Probe& probe : probes)
        EXPECT_EQ(result.contains(probe.point, rule), probe.inside)
            << name << (rule == FillRule::evenOdd ? " (even-odd)" : "") << " at (" << probe.point.x << ", "
            << probe.point.y << ")";
}

/// An area without overlaps fills the same under both rules, so both must agree with every probe.
inline void expectProbes(const Path& result, const std::vector<Probe>& probes, const std::string& name) {
    expectProbes(result, FillRule::nonZero, probes, name);
    expectProbes(result, FillRule::evenOdd, probes, name);
}

inline void expectRectNear(const Rect& actual, const Rect& expected, double tolerance,
                           const std::string& name) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance) << name;
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance) << name;
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance) << name;
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance) << name;
}

} // namespace pelto::test
