#include "render/paint/GradientStore.h"
#include "render/paint/GradientPattern_p.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace pelto {
namespace gradientstoretest {

const RGBA red{1, 0, 0, 1}, blue{0, 0, 1, 1}, black{0, 0, 0, 1}, white{1, 1, 1, 1};

std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

TEST(GradientStore, KeyFollowsTheGivenOrder) {
    struct Case {
        std::vector<GradientStop> stops;
        const char* key;
    };
    const Case cases[] = {
        {{}, ""},
        {{{0, black}}, "0.0:0.0,0.0,0.0,1.0;"},
        {{{0.8, red}, {0.2, blue}}, "0.8:1.0,0.0,0.0,1.0;0.2:0.0,0.0,1.0,1.0;"},
        {{{0.2, blue}, {0.8, red}}, "0.2:0.0,0.0,1.0,1.0;0.8:1.0,0.0,0.0,1.0;"},
        {{{1.5, {0.25, 0.5, 0.1, 0.75}}}, "1.5:0.25,0.5,0.1,0.75;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GradientStore::key(c.stops), c.key) << c.key;
}

TEST(GradientStore, GradientSortsStablyClampsLocationsAndIsCached) {
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        std::vector<Gradient::Stop> expected;
    };
    const Case cases[] = {
        {"sorted", {{0.8, red}, {0.2, blue}}, {{0.2, blue}, {0.8, red}}},
        {"equal positions keep their order",
         {{0.5, red}, {0.5, blue}, {0, black}},
         {{0, black}, {0.5, red}, {0.5, blue}}},
        {"single stop clamped", {{1.5, white}}, {{1, white}}},
        {"both ends clamped", {{-2, black}, {7, white}}, {{0, black}, {1, white}}},
    };
    for (const auto& c : cases) {
        const auto gradient = GradientStore::gradient(c.stops);
        ASSERT_TRUE(gradient) << c.name;
        EXPECT_EQ(gradient->stops, c.expected) << c.name;
        EXPECT_EQ(GradientStore::gradient(c.stops), gradient)
            << c.name << ": a second ask is served from the cache";
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(GradientStore::gradient(std::vector<GradientStop>{}));
    EXPECT_FALSE(GradientStore::gradient(std::vector<GradientStop>{{nan, red}}));
}

TEST(GradientStore, LookupTable) {
    const auto hardEdge = GradientStore::lookup(
        std::vector<GradientStop>{{0, black}, {0.5, red}, {0.5, blue}, {1, white}}, 1024);
    // Sample 511 (t just below 0.5) is nearly red; sample 512 (just above) nearly blue.
    EXPECT_EQ(hardEdge[511], packARGB(255, 255, 0, 0));
    EXPECT_EQ(hardEdge[512], packARGB(255, 0, 0, 255));
    EXPECT_EQ(hardEdge[0], packARGB(255, 0, 0, 0));
    EXPECT_EQ(hardEdge[1023], packARGB(255, 255, 255, 255));
    EXPECT_EQ(hardEdge[256], packARGB(255, 128, 0, 0)); // t = 256/1023: red 0.5005 → 127.6

    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        int index;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {"half alpha red is premultiplied, halves rounded up",
         {{0, {1, 0, 0, 0.5}}},
         100,
         packARGB(128, 128, 0, 0)},
        {"before the first stop", {{0.4, red}, {0.6, blue}}, 10, packARGB(255, 255, 0, 0)},
        {"past the last stop", {{0.4, red}, {0.6, blue}}, 1000, packARGB(255, 0, 0, 255)},
        {"stops outside 0...1 are not clamped",
         {{-1, black}, {3, white}},
         1023,
         packARGB(255, 128, 128, 128)},
        {"out-of-range colours clamp", {{0, {2, -1, 0.5, 1}}}, 0, packARGB(255, 255, 0, 128)},
        {"no stops", {}, 5, 0},
        {"a position that is not a number", {{std::numeric_limits<double>::quiet_NaN(), red}}, 5, 0},
        {"a first stop at minus infinity",
         {{-std::numeric_limits<double>::infinity(), black}, {1, white}},
         0,
         packARGB(255, 255, 255, 255)},
    };
    for (const auto& c : cases) {
        const auto table = GradientStore::lookup(c.stops, 1024);
        ASSERT_EQ(table.size(), 1024u) << c.name;
        EXPECT_EQ(table[c.index], c.pixel) << c.name;
    }
}

TEST(GradientStore, AngularBitmapRunsClockwiseFromPlusX) {
    const std::vector<GradientStop> ramp{{0, black}, {1, white}};
    const auto bitmap = GradientStore::bitmap(PaintKind::angularGradient, ramp);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width(), 512);
    ASSERT_EQ(bitmap->height(), 512);
    struct Case {
        const char* quadrant;
        int row, column;
        double t;
    };
    const Case cases[] = {{"lower right", 384, 384, 0.125},
                          {"lower left", 384, 128, 0.375},
                          {"upper left", 128, 128, 0.625},
                          {"upper right", 128, 384, 0.875}};
    for (const auto& c : cases) {
        const std::uint32_t pixel = bitmap->pixel(c.column, c.row);
        EXPECT_EQ(pixel >> 24, 255u) << c.quadrant;
        EXPECT_NEAR(double(channel(pixel, 16)), c.t * 255, 1.5) << c.quadrant;
    }
    EXPECT_EQ(GradientStore::bitmap(PaintKind::angularGradient, ramp), bitmap);
}

TEST(GradientStore, DiamondBitmapGrowsFromTheCentreToTheEdgeMiddles) {
    const std::vector<GradientStop> ramp{{0, black}, {1, white}};
    const auto bitmap = GradientStore::bitmap(PaintKind::diamondGradient, ramp);
    ASSERT_TRUE(bitmap);
    struct Case {
        const char* where;
        int row, column;
        std::uint32_t red;
    };
    const Case cases[] = {{"centre", 256, 256, 0},
                          {"edge middle", 256, 511, 254},
                          {"corner", 0, 0, 255},
                          {"halfway right", 256, 383, 127},
                          {"halfway diagonal", 320, 320, 127}};
    for (const auto& c : cases)
        EXPECT_NEAR(double(channel(bitmap->pixel(c.column, c.row), 16)), double(c.red), 1.5) << c.where;
    // Any kind other than angular draws the diamond form.
    const auto other = GradientStore::bitmap(PaintKind::radialGradient, ramp);
    ASSERT_TRUE(other);
    EXPECT_EQ(std::memcmp(other->data(), bitmap->data(), bitmap->byteCount()), 0);
}

TEST(GradientStore, SingleStopBitmapIsSolid) {
    const auto bitmap =
        GradientStore::bitmap(PaintKind::angularGradient, std::vector<GradientStop>{{0.3, {0, 1, 0, 0.5}}});
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 41)
            ASSERT_EQ(bitmap->pixel(x, y), packARGB(128, 0, 128, 0)) << x << "," << y;
    EXPECT_FALSE(
        GradientStore::bitmap(PaintKind::angularGradient,
                              std::vector<GradientStop>{{std::numeric_limits<double>::quiet_NaN(), red}}));
}

TEST(GradientPattern, LinearPatternPadsBeyondItsEnds) {
    const Gradient ramp{{{0, black}, {1, white}}};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* pattern = GradientPattern::linear(ramp, {20, 0}, {80, 0});
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_surface_flush(surface);
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    EXPECT_EQ(row[0], packARGB(255, 0, 0, 0));
    EXPECT_EQ(row[99], packARGB(255, 255, 255, 255));
    EXPECT_NEAR(double(channel(row[50], 16)), 128, 3);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace gradientstoretest
} // namespace pelto
