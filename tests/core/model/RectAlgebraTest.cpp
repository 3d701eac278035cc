#include "core/model/RectAlgebra.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace pelto {
namespace rectalgebratest {

using namespace RectAlgebra;

std::string describe(const Rect& r) {
    if (r.isNull())
        return "null";
    if (r.isInfinite())
        return "infinite";
    std::ostringstream out;
    out << "{" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x " << r.size.height << "}";
    return out.str();
}

const Rect null = Rect::null();
const Rect everything = Rect::infinite();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double half = std::numeric_limits<double>::max() / 2;

// Both orders of every pair, since intersection and union are symmetric.
TEST(RectAlgebraTest, IntersectionAndUnionOfPairs) {
    struct Case {
        const char* name;
        Rect a;
        Rect b;
        Rect intersection;
        Rect united;
    };
    const Case cases[] = {
        {"overlapping", {{0, 0}, {10, 10}}, {{5, 5}, {10, 10}}, {{5, 5}, {5, 5}}, {{0, 0}, {15, 15}}},
        {"one inside the other", {{0, 0}, {10, 10}}, {{2, 3}, {4, 5}}, {{2, 3}, {4, 5}}, {{0, 0}, {10, 10}}},
        {"apart", {{0, 0}, {1, 1}}, {{5, 5}, {1, 1}}, null, {{0, 0}, {6, 6}}},
        {"touching at an edge meet in a line",
         {{0, 0}, {1, 1}},
         {{1, 0}, {1, 1}},
         {{1, 0}, {0, 1}},
         {{0, 0}, {2, 1}}},
        {"touching at a corner meet in a point",
         {{0, 0}, {1, 1}},
         {{1, 1}, {1, 1}},
         {{1, 1}, {0, 0}},
         {{0, 0}, {2, 2}}},
        {"negative sizes are standardised",
         {{10, 10}, {-10, -10}},
         {{5, 5}, {10, 10}},
         {{5, 5}, {5, 5}},
         {{0, 0}, {15, 15}}},
        {"zero-size rectangle inside",
         {{0, 0}, {4, 4}},
         {{2, 2}, {0, 0}},
         {{2, 2}, {0, 0}},
         {{0, 0}, {4, 4}}},
        {"null and a rectangle", null, {{1, 2}, {3, 4}}, null, {{1, 2}, {3, 4}}},
        {"null and an unstandardised rectangle", null, {{4, 6}, {-3, -4}}, null, {{4, 6}, {-3, -4}}},
        {"null and null", null, null, null, null},
        {"null and infinite", null, everything, null, everything},
        {"infinite and a rectangle", everything, {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}, everything},
        {"infinite and an unstandardised rectangle",
         everything,
         {{4, 6}, {-3, -4}},
         {{1, 2}, {3, 4}},
         everything},
        {"infinite and infinite", everything, everything, everything, everything},
        // The infinite rectangle is the square of ±max/2: an edge beyond it is cut to it.
        {"infinite and a rectangle reaching to infinity",
         everything,
         {{0, 0}, {inf, 1}},
         {{0, 0}, {half, 1}},
         everything},
        {"infinite and a rectangle beyond it", everything, {{half * 1.5, 0}, {1, 1}}, null, everything},
    };
    for (const Case& c : cases) {
        for (const bool swapped : {false, true}) {
            const Rect& a = swapped ? c.b : c.a;
            const Rect& b = swapped ? c.a : c.b;
            const std::string name = std::string(c.name) + (swapped ? " (swapped)" : "");
            EXPECT_EQ(describe(intersection(a, b)), describe(c.intersection)) << name;
            EXPECT_EQ(intersects(a, b), !c.intersection.isNull()) << name;
            EXPECT_EQ(describe(united(a, b)), describe(c.united)) << name;
        }
    }
}

TEST(RectAlgebraTest, OneRectangle) {
    struct Case {
        const char* name;
        Rect r;
        bool empty;
        Rect standardized;
        Rect grownByTwo;
        Rect shrunkByTwo;
        Rect integral;
    };
    const Case cases[] = {
        {"ordinary",
         {{1, 2}, {10, 20}},
         false,
         {{1, 2}, {10, 20}},
         {{-1, 0}, {14, 24}},
         {{3, 4}, {6, 16}},
         {{1, 2}, {10, 20}}},
        {"fractional",
         {{0.5, -1.25}, {2, 3}},
         false,
         {{0.5, -1.25}, {2, 3}},
         {{-1.5, -3.25}, {6, 7}},
         null,
         {{0, -2}, {3, 4}}},
        {"negative size",
         {{10, 10}, {-6, -8}},
         false,
         {{4, 2}, {6, 8}},
         {{2, 0}, {10, 12}},
         {{6, 4}, {2, 4}},
         {{4, 2}, {6, 8}}},
        {"zero width", {{1, 1}, {0, 5}}, true, {{1, 1}, {0, 5}}, {{-1, -1}, {4, 9}}, null, {{1, 1}, {0, 5}}},
        {"NaN height", {{1, 1}, {5, nan}}, true, {{1, 1}, {5, nan}}, {}, {}, {}},
        {"null", null, true, null, null, null, null},
        {"infinite", everything, false, everything, everything, everything, everything},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isEmpty(c.r), c.empty) << c.name;
        EXPECT_EQ(describe(standardized(c.r)), describe(c.standardized)) << c.name;
        if (std::string(c.name) == "NaN height")
            continue;
        EXPECT_EQ(describe(grown(c.r, 2)), describe(c.grownByTwo)) << c.name;
        EXPECT_EQ(describe(grown(c.r, -2)), describe(c.shrunkByTwo)) << c.name;
        EXPECT_EQ(describe(inset(c.r, 2, 2)), describe(c.shrunkByTwo)) << c.name;
        EXPECT_EQ(describe(integral(c.r)), describe(c.integral)) << c.name;
    }
    EXPECT_EQ(describe(united(null, Point{3, 4})), describe({{3, 4}, {0, 0}}));
    EXPECT_EQ(describe(united(Rect{{0, 0}, {1, 1}}, Point{3, -4})), describe({{0, -4}, {3, 5}}));
    EXPECT_TRUE(isFinite(everything));
    EXPECT_FALSE(isFinite(null));
    EXPECT_FALSE(isFinite(Rect{{0, 0}, {inf, 1}}));
}

} // namespace rectalgebratest
} // namespace pelto
