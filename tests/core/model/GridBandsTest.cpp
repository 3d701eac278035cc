#include "core/model/GridBands.h"

#include "GridFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace pelto {
namespace gridbandstest {

using testing::lanes;

TEST(GridBands, OfAGridAsDrawn) {
    using P = LayoutGridPattern;
    using A = LayoutGridAlignment;
    struct Case {
        const char* name;
        LayoutGrid grid;
        std::optional<GridBands> expected;
    };
    const Case cases[] = {
        {"five columns of 50, gutter 10, centred in 400", lanes(P::columns, A::center, 5, 50, 10, 0),
         GridBands{55, 50, 60, 5}},
        {"stretched rows share what the offsets leave", lanes(P::rows, A::stretch, 2, 0, 20, 10),
         GridBands{10, 80, 100, 2}},
        {"at the end", lanes(P::columns, A::max, 2, 100, 20, 10), GridBands{170, 100, 120, 2}},
        {"a count below 2 is one band", lanes(P::columns, A::min, -4, 30, 10, 5), GridBands{5, 30, 40, 1}},
        {"an offset that eats the width", lanes(P::columns, A::stretch, 3, 20, 5, 200), std::nullopt},
        {"bands of no width", lanes(P::columns, A::min, 3, 0, 5, 0), std::nullopt},
        {"a sum that overflows", lanes(P::columns, A::center, 2, 1e308, 1e308, 0), std::nullopt},
        {"a square grid has no bands", lanes(P::grid, A::min, 3, 10, 0, 0), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridBands::of(c.grid, {400, 200}), c.expected) << c.name;
}

TEST(GridBands, WindowDependsOnPixelsNotCount) {
    constexpr std::int64_t tenBillion = 10'000'000'000;
    struct Case {
        const char* name;
        GridBands bands;
        double low, high, pixel;
        BandWindow expected;
    };
    const Case cases[] = {
        {"all of a few bands", {0, 10, 20, 3}, -100, 100, 1, {0, 2}},
        {"bands 8 apart over 100 to 356, one more each side", {0, 4, 8, tenBillion}, 100, 356, 1, {11, 46}},
        {"nothing after the last band", {0, 4, 8, 10}, 200, 300, 1, {}},
        {"bands going back", {1000, 4, -8, tenBillion}, 100, 356, 1, {79, 114}},
        {"closer than a pixel: one span", {0, 0.5, 0.5, tenBillion}, 100, 356, 1, {0, -1, true, 100, 356, 1}},
        {"all in one place", {10, 5, 0, tenBillion}, 0, 100, 1, {0, -1, true, 10, 15, double(tenBillion)}},
        {"half covered", {0, 0.25, 0.5, 1000}, 0, 1000, 1, {0, -1, true, 0, 499.75, 0.5}},
        {"long bands from far outside a pixel apart pile up",
         {-1e9, 1e9 + 50, 1, tenBillion},
         0,
         100,
         1,
         {0, -1, true, 0, 100, 1e9 + 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bands.window(c.low, c.high, c.pixel), c.expected) << c.name;
    EXPECT_TRUE((GridBands{0, 4, 8, 10}.window(200, 300, 1).isEmpty()));
}

TEST(GridBands, MeanAlphaOfAMergedSpan) {
    struct Case {
        double alpha, layers, expected;
    };
    const Case cases[] = {
        {0.2, 0.5, 0.1}, {0.2, 1, 0.2}, {0.2, 2, 0.36}, {0.2, 1.5, 0.28}, {1, 0.25, 0.25}, {0.1, 1e10, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR((BandWindow{0, -1, true, 0, 1, c.layers}.meanAlpha(c.alpha)), c.expected, 1e-12)
            << c.alpha << " × " << c.layers;
}

} // namespace gridbandstest
} // namespace pelto
