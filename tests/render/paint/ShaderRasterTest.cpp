#include "render/paint/ShaderRaster.h"
#include "render/paint/ShaderNoise.h"
#include "render/paint/ShaderRaster_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>

namespace pelto {
namespace shaderrastertest {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

ShaderSettings makeSettings(ShaderKind kind, std::map<std::string, double> values = {},
                            std::map<std::string, RGBA> colors = {}) {
    ShaderSettings settings(kind);
    settings.values = std::move(values);
    settings.colors = std::move(colors);
    return settings;
}

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row32(y), b.row32(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return false;
    }
    return true;
}

// The first pixel whose colour exceeds its alpha, as "x,y"; empty when none does.
std::string colourAboveAlpha(const Bitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = bitmap.pixel(x, y);
            const std::uint32_t a = p >> 24;
            if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a)
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// Whether two pixels differ by at most `tolerance` in every byte.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    }
    return true;
}

const RGBA white{1, 1, 1, 1};
const RGBA black{0, 0, 0, 1};
const RGBA red{1, 0, 0, 1};
const RGBA green{0, 1, 0, 1};
const RGBA blue{0, 0, 1, 1};

constexpr ShaderKind allKinds[] = {ShaderKind::dithering, ShaderKind::meshGradient, ShaderKind::noise,
                                   ShaderKind::waves,     ShaderKind::voronoi,      ShaderKind::spiral,
                                   ShaderKind::metaballs};

TEST(ShaderRaster, PackRoundsHalfUpAndKeepsColourWithinAlpha) {
    struct Case {
        const char* name;
        PColor color;
        std::uint32_t expected;
    };
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"clear", {0, 0, 0, 0}, 0},
        {"opaque white", {1, 1, 1, 1}, 0xFFFFFFFF},
        {"half-transparent orange", {0.5f, 0.25f, 0, 0.5f}, 0x80804000},
        {"a half rounds up", {0.5f, 0, 0, 1}, 0xFF800000},
        {"colour above alpha is cut to alpha", {1, 0.75f, 0, 0.5f}, 0x80808000},
        {"alpha above 1 and colour below 0", {2, 0.5f, -1, 3}, 0xFFFF8000},
        {"negative alpha", {0.5f, 0.5f, 0.5f, -1}, 0},
        {"not a number counts as 0", {nanf, 1, nanf, 1}, 0xFF00FF00},
        {"alpha not a number", {1, 1, 1, nanf}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShaderRaster::pack(c.color), c.expected) << c.name;

    for (float a = 0; a <= 1; a += 0.0625f) {
        for (float v = 0; v <= 1.5f; v += 0.03125f) {
            const std::uint32_t p = ShaderRaster::pack({v, v * 0.5f, v * 2, a});
            EXPECT_LE((p >> 16) & 0xFF, p >> 24) << v << " over " << a;
            EXPECT_LE(p & 0xFF, p >> 24) << v << " over " << a;
        }
    }
}

TEST(ShaderRaster, BayerMatricesOfTheUsedSides) {
    // Side 2: 0 2 / 3 1; side 4 built from it by quadrants 4M, 4M + 2, 4M + 3, 4M + 1.
    const std::vector<float> two{0.5f / 4, 2.5f / 4, 3.5f / 4, 1.5f / 4};
    const std::vector<float> four{0.5f / 16,  8.5f / 16,  2.5f / 16,  10.5f / 16, //
                                  12.5f / 16, 4.5f / 16,  14.5f / 16, 6.5f / 16,  //
                                  3.5f / 16,  11.5f / 16, 1.5f / 16,  9.5f / 16,  //
                                  15.5f / 16, 7.5f / 16,  13.5f / 16, 5.5f / 16};
    EXPECT_EQ(ShaderRaster::bayer(2), two);
    EXPECT_EQ(ShaderRaster::bayer(4), four);
    EXPECT_EQ(ShaderRaster::bayer(1), std::vector<float>{0.5f});

    const std::vector<float> eight = ShaderRaster::bayer(8);
    ASSERT_EQ(eight.size(), 64u);
    const int firstRows[2][8] = {{0, 32, 8, 40, 2, 34, 10, 42}, {48, 16, 56, 24, 50, 18, 58, 26}};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(eight[static_cast<std::size_t>(row * 8 + col)], (firstRows[row][col] + 0.5f) / 64)
                << row << "," << col;
    }
    std::vector<float> sorted = eight;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(sorted[static_cast<std::size_t>(k)], (k + 0.5f) / 64) << "every threshold once: " << k;

    EXPECT_TRUE(ShaderRaster::bayer(0).empty());
    EXPECT_TRUE(ShaderRaster::bayer(-8).empty());
    EXPECT_TRUE(ShaderRaster::bayer(257).empty());
}

TEST(ShaderRaster, ImageRefusesWhatCannotBeDrawn) {
    struct Case {
        const char* name;
        Size size;
        Rect rect;
        double scale;
    };
    const Size size{100, 100};
    const Rect rect{{0, 0}, {100, 100}};
    const Case cases[] = {
        {"zero width", {0, 100}, rect, 1},
        {"negative height", {100, -5}, rect, 1},
        {"size not a number", {nan, 100}, rect, 1},
        {"null rectangle", size, Rect::null(), 1},
        {"empty rectangle", size, {{0, 0}, {0, 10}}, 1},
        {"flat rectangle", size, {{0, 0}, {10, 0}}, 1},
        {"rectangle not a number", size, {{0, 0}, {nan, 10}}, 1},
        {"infinite rectangle", size, Rect::infinite(), 1},
        {"zero scale", size, rect, 0},
        {"negative scale", size, rect, -2},
        {"scale not a number", size, rect, nan},
        {"infinite scale", size, rect, inf},
        {"under half a pixel wide", size, {{0, 0}, {0.4, 10}}, 1},
        {"wider than 8192 pixels", size, {{0, 0}, {8193, 1}}, 1},
        {"taller than 8192 pixels", size, {{0, 0}, {1, 4097}}, 2},
    };
    const ShaderSettings settings(ShaderKind::waves);
    for (const auto& c : cases)
        EXPECT_FALSE(ShaderRaster::image(settings, c.size, c.rect, c.scale, 0)) << c.name;
}

TEST(ShaderRaster, ImageCoversTheRectangleInDevicePixels) {
    struct Case {
        const char* name;
        Rect rect;
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {
        {"whole layer", {{0, 0}, {100, 50}}, 1, 100, 50},
        {"retina", {{10, 20}, {30, 40}}, 2, 60, 80},
        {"sides round to the nearest pixel", {{0, 0}, {10.2, 10.6}}, 1, 10, 11},
        {"half a pixel rounds up", {{0, 0}, {0.5, 1}}, 1, 1, 1},
        {"8192 pixels is the limit", {{0, 0}, {4096, 1}}, 2, 8192, 2},
        {"negative extent counts as its size", {{10, 10}, {-4, -6}}, 1, 4, 6},
    };
    const ShaderSettings settings(ShaderKind::spiral);
    for (const auto& c : cases) {
        const auto image = ShaderRaster::image(settings, {100, 100}, c.rect, c.scale, 0);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width(), c.width) << c.name;
        EXPECT_EQ(image->height(), c.height) << c.name;
        EXPECT_EQ(image->format(), PixelFormat::argb32) << c.name;
    }
}

TEST(ShaderRaster, StillImagesAreCachedAndAnimatedOnesAreNot) {
    const Size size{64, 48};
    const Rect rect{{0, 0}, size};
    const ShaderSettings moving(ShaderKind::noise);
    const auto first = ShaderRaster::image(moving, size, rect, 1, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(ShaderRaster::image(moving, size, rect, 1, 0), first) << "phase 0 comes from the cache";
    EXPECT_NE(ShaderRaster::image(moving, size, rect, 2, 0), first) << "the scale is part of the key";
    EXPECT_NE(ShaderRaster::image(moving, size, {{0, 0}, {32, 48}}, 1, 0), first) << "so is the rectangle";
    EXPECT_NE(ShaderRaster::image(moving, {64, 49}, rect, 1, 0), first) << "and the layer size";

    const auto animated = ShaderRaster::image(moving, size, rect, 1, 0.5);
    const auto again = ShaderRaster::image(moving, size, rect, 1, 0.5);
    ASSERT_TRUE(animated && again);
    EXPECT_NE(animated, again) << "a phase other than 0 is drawn afresh";
    EXPECT_TRUE(sameBytes(*animated, *again));
    EXPECT_FALSE(sameBytes(*animated, *first)) << "time moves the noise";

    ShaderSettings stopped = moving;
    stopped.values["speed"] = 0;
    const auto still = ShaderRaster::image(stopped, size, rect, 1, 7.25);
    ASSERT_TRUE(still);
    EXPECT_EQ(ShaderRaster::image(stopped, size, rect, 1, 3), still) << "speed 0 is still whatever the time";
    EXPECT_TRUE(sameBytes(*still, *first));
}

TEST(ShaderRaster, BandSplitsGiveIdenticalBytes) {
    const Size size{90, 70};
    const Rect rect{{-3.5, 7.25}, {61, 45}};
    for (const ShaderKind kind : allKinds) {
        const std::string name(EnumNames<ShaderKind>::names[static_cast<std::size_t>(kind)]);
        const ShaderSettings settings(kind);
        const auto reference = ShaderRaster::render(settings, size, rect, 1.5, 0.8, ShaderRaster::bandRows);
        ASSERT_TRUE(reference) << name;
        for (const int rows : {1, 3, 64, 1000}) {
            const auto other = ShaderRaster::render(settings, size, rect, 1.5, 0.8, rows);
            ASSERT_TRUE(other) << name << " in bands of " << rows;
            EXPECT_TRUE(sameBytes(*reference, *other)) << name << " in bands of " << rows;
        }
        const auto viaImage = ShaderRaster::image(settings, size, rect, 1.5, 0.8);
        ASSERT_TRUE(viaImage) << name;
        EXPECT_TRUE(sameBytes(*reference, *viaImage)) << name;
        EXPECT_EQ(colourAboveAlpha(*reference), "") << name;
    }
}

// The pixel the program gives at the centre of pixel (i, j), or the mean of four points a quarter
// pixel from it diagonally.
std::uint32_t expectedPixel(const ShaderRaster::Program& program, const Rect& rect, int w, int h, int i,
                            int j, ShaderRaster::Sampling sampling) {
    const double sx = rect.width() / w;
    const double sy = rect.height() / h;
    const double x = rect.minX() + (j + 0.5) * sx;
    const double y = rect.minY() + (i + 0.5) * sy;
    if (sampling == ShaderRaster::Sampling::centre)
        return ShaderRaster::pack(program(static_cast<float>(x), static_cast<float>(y)));
    const PColor c[4] = {program(static_cast<float>(x - sx / 4), static_cast<float>(y - sy / 4)),
                         program(static_cast<float>(x + sx / 4), static_cast<float>(y - sy / 4)),
                         program(static_cast<float>(x - sx / 4), static_cast<float>(y + sy / 4)),
                         program(static_cast<float>(x + sx / 4), static_cast<float>(y + sy / 4))};
    return ShaderRaster::pack(
        {(c[0].r + c[1].r + c[2].r + c[3].r) * 0.25f, (c[0].g + c[1].g + c[2].g + c[3].g) * 0.25f,
         (c[0].b + c[1].b + c[2].b + c[3].b) * 0.25f, (c[0].a + c[1].a + c[2].a + c[3].a) * 0.25f});
}

TEST(ShaderRaster, PixelsSampleTheProgramAndOnlyFineDitherDotsAreSupersampled) {
    using ShaderRaster::Sampling;
    struct Case {
        const char* name;
        ShaderSettings settings;
        double scale;
        Sampling sampling;
        bool samplingShows; // hard edges between pixels, where the other sampling must differ somewhere
    };
    const Case cases[] = {
        {"dots of 20 device pixels", makeSettings(ShaderKind::dithering, {{"size", 20}}), 1, Sampling::centre,
         true},
        {"dots of 10 device pixels", makeSettings(ShaderKind::dithering, {{"size", 10}}), 1,
         Sampling::fourPoints, true},
        {"dots of 10 points at scale 2", makeSettings(ShaderKind::dithering, {{"size", 10}}), 2,
         Sampling::centre, true},
        {"dots of 15.6 device pixels", makeSettings(ShaderKind::dithering, {{"size", 12}}), 1.3,
         Sampling::fourPoints, true},
        {"hashed dots of 3 device pixels", makeSettings(ShaderKind::dithering, {{"size", 3}, {"type", 0}}), 1,
         Sampling::fourPoints, true},
        {"mesh gradient", makeSettings(ShaderKind::meshGradient), 1, Sampling::centre, false},
        {"voronoi with edges", makeSettings(ShaderKind::voronoi), 1.7, Sampling::centre, true},
        {"fine voronoi", makeSettings(ShaderKind::voronoi, {{"cells", 40}, {"edge", 0}}), 1, Sampling::centre,
         true},
        {"waves", makeSettings(ShaderKind::waves), 0.7, Sampling::centre, false},
    };
    const Size size{80, 60};
    // Off the pixel grid, so dots straddle pixels.
    const Rect rect{{0.3, -0.45}, {60.5, 40}};
    for (const auto& c : cases) {
        const double phase = 0.25;
        const auto image =
            ShaderRaster::render(c.settings, size, rect, c.scale, phase, ShaderRaster::bandRows);
        ASSERT_TRUE(image) << c.name;
        const auto program = ShaderRaster::program(c.settings, size, static_cast<float>(1 / c.scale),
                                                   static_cast<float>(phase));
        const Sampling other = c.sampling == Sampling::centre ? Sampling::fourPoints : Sampling::centre;
        bool otherDiffers = !c.samplingShows;
        for (int i = 0; i < image->height(); ++i) {
            for (int j = 0; j < image->width(); ++j) {
                ASSERT_EQ(image->pixel(j, i),
                          expectedPixel(program, rect, image->width(), image->height(), i, j, c.sampling))
                    << c.name << " at " << j << "," << i;
                otherDiffers = otherDiffers ||
                               image->pixel(j, i) !=
                                   expectedPixel(program, rect, image->width(), image->height(), i, j, other);
            }
        }
        EXPECT_TRUE(otherDiffers) << c.name << ": the two samplings should not agree everywhere";
    }
}

struct Probe {
    const char* name;
    ShaderSettings settings;
    float x;
    float y;
    std::uint32_t expected;
    int tolerance; // per byte, for values on a soft edge
};

// Probes of 100 × 100 layers at one point per device pixel and phase 0, worked out from the formulas.
void checkProbes(const std::vector<Probe>& probes) {
    for (const auto& p : probes) {
        const auto program = ShaderRaster::program(p.settings, {100, 100}, 1, 0);
        const std::uint32_t actual = ShaderRaster::pack(program(p.x, p.y));
        EXPECT_TRUE(near(actual, p.expected, p.tolerance))
            << p.name << ": got " << std::hex << actual << ", expected " << p.expected;
    }
}

TEST(ShaderRaster, DitheringProbes) {
    const RGBA orange{1, 0.5, 0, 0.5}; // premultiplied and packed: 0x80804000
    // Dots of 10 points; the vertical gradient has tone 0.5 - Y at a dot centred Y below the middle.
    auto gradient = [&](double type) {
        return makeSettings(ShaderKind::dithering, {{"type", type}, {"shape", 5}, {"size", 10}, {"scale", 1}},
                            {{"color", orange}});
    };
    auto sphere = [&](double type) {
        return makeSettings(ShaderKind::dithering, {{"type", type}, {"shape", 0}, {"size", 10}, {"scale", 1}},
                            {{"color", orange}});
    };
    checkProbes({
        // Dot (0, 0): tone 0.95 against threshold 0.125.
        {"2×2 top left", gradient(1), 5, 5, 0x80804000, 0},
        // Dot (0, 9): tone 0.05 against threshold 0.875.
        {"2×2 bottom", gradient(1), 5, 95, 0, 0},
        // Dot (1, 5): tone 0.45 against threshold 0.375 (matrix row 1, column 1).
        {"2×2 lit below the middle", gradient(1), 15, 55, 0x80804000, 0},
        // Dot (0, 5): tone 0.45 against threshold 0.875 (row 1, column 0).
        {"2×2 dark below the middle", gradient(1), 5, 55, 0, 0},
        // Dot (1, 2): tone 0.75; thresholds 0.625 (2×2, entry 2), 0.71875 (4×4, entry 11), 0.6953125
        // (8×8, entry 44), and for hashed thresholds the unit value of the dot's hash, 0.98620.
        {"2×2 at tone 0.75", gradient(1), 15, 25, 0x80804000, 0},
        {"4×4 at tone 0.75", gradient(2), 15, 25, 0x80804000, 0},
        {"8×8 at tone 0.75", gradient(3), 15, 25, 0x80804000, 0},
        {"hashed at tone 0.75", gradient(0), 15, 25, 0, 0},
        // Dot (1, 0): tone 0.95 beats its hash's unit value, 0.91361.
        {"hashed at tone 0.95", gradient(0), 15, 5, 0x80804000, 0},
        // Dot (0, 0) lies outside the sphere of radius 0.5: transparent whatever the threshold.
        {"outside the sphere", sphere(0), 5, 5, 0, 0},
        // Dot (5, 5) sits just off the centre: lit about 0.504, threshold 0.375.
        {"inside the sphere", sphere(1), 55, 55, 0x80804000, 0},
    });
}

TEST(ShaderRaster, DitheringTypeBeyondTheLastOptionIsTheFinest) {
    const Size size{64, 64};
    const Rect rect{{0, 0}, size};
    const auto eight =
        ShaderRaster::image(makeSettings(ShaderKind::dithering, {{"type", 3}}), size, rect, 1, 0);
    const auto seven =
        ShaderRaster::image(makeSettings(ShaderKind::dithering, {{"type", 7}}), size, rect, 1, 0);
    const auto four =
        ShaderRaster::image(makeSettings(ShaderKind::dithering, {{"type", 2}}), size, rect, 1, 0);
    ASSERT_TRUE(eight && seven && four);
    EXPECT_TRUE(sameBytes(*eight, *seven));
    EXPECT_FALSE(sameBytes(*eight, *four));
}

TEST(ShaderRaster, MeshGradientProbes) {
    const RGBA teal{0.2, 0.4, 0.6, 1};
    const auto flat = makeSettings(ShaderKind::meshGradient, {},
                                   {{"color1", teal}, {"color2", teal}, {"color3", teal}, {"color4", teal}});
    checkProbes({
        {"one colour everywhere", flat, 3, 97, 0xFF336699, 0},
        {"one colour at the centre", flat, 50, 50, 0xFF336699, 0},
    });

    // Seed 0 puts the control points (hash k × 0x8DA6B343, k = 0...3) at these unit positions; without
    // distortion and swirl, a point's own colour carries at least 84 % of the weight there.
    const auto mesh = makeSettings(ShaderKind::meshGradient, {{"distortion", 0}, {"swirl", 0}, {"seed", 0}},
                                   {{"color1", red}, {"color2", green}, {"color3", blue}, {"color4", white}});
    const float points[4][2] = {
        {0.61834f, 0.37097f}, {0.20077f, 0.45946f}, {0.21195f, 0.94559f}, {0.43675f, 0.29515f}};
    const std::uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const auto program = ShaderRaster::program(mesh, {100, 100}, 1, 0);
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t pixel = ShaderRaster::pack(program(points[k][0] * 100, points[k][1] * 100));
        EXPECT_TRUE(near(pixel, colours[k], 41)) << "control point " << k << ": " << std::hex << pixel;
    }
}

TEST(ShaderRaster, NoiseProbes) {
    // One octave from black to white at contrast 0: the grey is smoothstep(noise); at the centre the
    // noise is the lattice value at (0, 0), which is 0; a quarter of the side to the right it is the
    // value at (1, 0), 0.91361356, and an eighth to the right half of that.
    auto noise = [](double contrast, double detail) {
        return makeSettings(ShaderKind::noise,
                            {{"scale", 1}, {"detail", detail}, {"contrast", contrast}, {"seed", 0}},
                            {{"color1", black}, {"color2", white}});
    };
    checkProbes({
        {"centre", noise(0, 1), 50, 50, 0xFF000000, 0},
        {"lattice point (1, 0)", noise(0, 1), 75, 50, 0xFFFAFAFA, 0},
        {"between lattice points", noise(0, 1), 62.5f, 50, 0xFF6F6F6F, 0},
        {"full contrast pushes it to white", noise(1, 1), 75, 50, 0xFFFFFFFF, 0},
        {"full contrast keeps black", noise(1, 1), 50, 50, 0xFF000000, 0},
        {"detail 0 reads as 1", noise(0, 0), 75, 50, 0xFFFAFAFA, 0},
    });
}

TEST(ShaderRaster, WavesProbes) {
    // Frequency 10 without amplitude: the stripe position is 10 v, one pixel 0.01 of the side, so the
    // soft edge has half-width 0.15 around thickness 0.5.
    auto waves = [](double angle) {
        return makeSettings(
            ShaderKind::waves,
            {{"frequency", 10}, {"amplitude", 0}, {"angle", angle}, {"thickness", 0.5}, {"softness", 0}},
            {{"color", white}});
    };
    checkProbes({
        {"mid-line is inside", waves(0), 20, 50, 0xFFFFFFFF, 0},
        {"half a period away is outside", waves(0), 20, 55, 0, 0},
        {"a quarter period is on the edge", waves(0), 20, 52.5f, 0x80808080, 1},
        {"the next period is inside again", waves(0), 80, 60, 0xFFFFFFFF, 0},
        {"at 90 degrees the stripes stand upright", waves(90), 55, 20, 0, 0},
        {"and run along x", waves(90), 50, 80, 0xFFFFFFFF, 0},
    });
}

TEST(ShaderRaster, VoronoiProbes) {
    // Ten cells across, no jitter: sites at the cell centres. The grey of cell (i, j) is the unit value
    // of the hash of (i + 5.3, j + 2.9): 0.68993 for (0, 0) and 0.65781 for (1, 0).
    auto voronoi = [](double edge) {
        return makeSettings(ShaderKind::voronoi, {{"cells", 10}, {"jitter", 0}, {"edge", edge}, {"seed", 0}},
                            {{"color1", black}, {"color2", white}, {"edgeColor", red}});
    };
    checkProbes({
        {"cell (0, 0)", voronoi(0), 5, 5, 0xFFB0B0B0, 0},
        {"cell (1, 0)", voronoi(0), 15, 5, 0xFFA8A8A8, 0},
        {"no edge without edge width", voronoi(0), 10, 5, 0xFFB0B0B0, 0},
        {"edge on the border", voronoi(1), 10, 5, 0xFFFF0000, 0},
        {"no edge at the centre", voronoi(1), 5, 5, 0xFFB0B0B0, 0},
    });
}

TEST(ShaderRaster, SpiralProbes) {
    // No twist: the stripe position is arms × angle / 2π.
    auto spiral = [](double arms) {
        return makeSettings(ShaderKind::spiral,
                            {{"arms", arms}, {"twist", 0}, {"thickness", 0.5}, {"softness", 0}},
                            {{"color", white}});
    };
    checkProbes({
        {"angle 0", spiral(1), 75, 50, 0xFFFFFFFF, 0},
        {"half a turn", spiral(1), 25, 50, 0, 0},
        {"a quarter turn is on the edge", spiral(1), 50, 75, 0x80808080, 1},
        {"two arms: half a turn is a whole stripe", spiral(2), 25, 50, 0xFFFFFFFF, 0},
        {"arms are whole numbers", spiral(2.4), 25, 50, 0xFFFFFFFF, 0},
    });
}

TEST(ShaderRaster, MetaballsProbes) {
    // One ball from hash 0: centre (58.468, 73.886), radius 6.1002; the soft edge has half-width
    // 2 / 10 around a field of 1.
    const auto ball =
        makeSettings(ShaderKind::metaballs, {{"count", 1}, {"size", 0.4}, {"softness", 0}, {"seed", 0}},
                     {{"color", white}});
    checkProbes({
        {"centre", ball, 58.468f, 73.886f, 0xFFFFFFFF, 0},
        {"two radii away", ball, 58.468f + 12.2f, 73.886f, 0, 0},
        {"on the radius", ball, 58.468f, 73.886f - 6.1002f, 0x80808080, 1},
    });
}

TEST(ShaderRaster, HostileParametersAreReadWithinTheirRanges) {
    const Size size{24, 16};
    const Rect rect{{0, 0}, size};
    for (const ShaderKind kind : allKinds) {
        const std::string kindName(EnumNames<ShaderKind>::names[static_cast<std::size_t>(kind)]);
        for (const ShaderParameter& parameter : parameters(kind)) {
            if (parameter.isColor())
                continue;
            const std::string name = kindName + " " + parameter.key;
            const double low = parameter.clamp(-inf);
            const double high = parameter.clamp(inf);
            struct Case {
                double stored;
                double readAs;
            };
            const Case cases[] = {
                {nan, parameter.defaultValue}, {1e300, high}, {-1e300, low}, {inf, high}, {-inf, low},
            };
            for (const auto& c : cases) {
                ShaderSettings hostile(kind);
                hostile.values[parameter.key] = c.stored;
                ShaderSettings sound(kind);
                sound.values[parameter.key] = c.readAs;
                const auto drawn = ShaderRaster::render(hostile, size, rect, 1, 0.75, ShaderRaster::bandRows);
                const auto expected =
                    ShaderRaster::render(sound, size, rect, 1, 0.75, ShaderRaster::bandRows);
                ASSERT_TRUE(drawn && expected) << name << " = " << c.stored;
                EXPECT_TRUE(sameBytes(*drawn, *expected)) << name << " = " << c.stored;
                EXPECT_TRUE(ShaderRaster::image(hostile, size, rect, 1, 0)) << name << " = " << c.stored;
            }
        }
    }
}

TEST(ShaderRaster, HostileGeometryTimeAndColoursStillGiveValidPixels) {
    struct Case {
        const char* name;
        Size size;
        Rect rect;
        double time;
        RGBA color;
    };
    const RGBA sound{0.3, 0.6, 0.9, 0.8};
    const Case cases[] = {
        {"far-off rectangle", {100, 100}, {{1e30, -1e30}, {16, 16}}, 0.5, sound},
        {"rectangle beyond float range", {100, 100}, {{1e300, 1e300}, {16, 16}}, 0.5, sound},
        {"huge layer", {1e300, 1e300}, {{0, 0}, {16, 16}}, 0.5, sound},
        {"tiny layer", {1e-300, 1e-300}, {{0, 0}, {16, 16}}, 0.5, sound},
        {"long time", {100, 100}, {{0, 0}, {16, 16}}, 1e300, sound},
        {"time not a number", {100, 100}, {{0, 0}, {16, 16}}, nan, sound},
        {"infinite time", {100, 100}, {{0, 0}, {16, 16}}, -inf, sound},
        {"colour not a number", {100, 100}, {{0, 0}, {16, 16}}, 0.5, {nan, nan, nan, nan}},
        {"infinite colour", {100, 100}, {{0, 0}, {16, 16}}, 0.5, {inf, -inf, inf, inf}},
    };
    for (const ShaderKind kind : allKinds) {
        const std::string kindName(EnumNames<ShaderKind>::names[static_cast<std::size_t>(kind)]);
        for (const auto& c : cases) {
            ShaderSettings settings(kind);
            for (const ShaderParameter& parameter : parameters(kind)) {
                if (parameter.isColor())
                    settings.colors[parameter.key] = c.color;
            }
            const auto image = ShaderRaster::image(settings, c.size, c.rect, 1, c.time);
            ASSERT_TRUE(image) << kindName << ", " << c.name;
            EXPECT_EQ(colourAboveAlpha(*image), "") << kindName << ", " << c.name;
        }
    }
}

} // namespace shaderrastertest
} // namespace pelto
