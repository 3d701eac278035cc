// The raster and blur kernels, run on the CPU device over hand-built command lists.

#include "gpu/CPUDevice.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace cpurastertest {

using test::describe;
using test::polygon;
using test::RawPass;
using test::RGBA8;
using test::solidFill;

const Color white{1, 1, 1, 1};

int byte(double v) {
    return int(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5));
}

void expectNear(const RGBA8& got, const RGBA8& want, int tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], tolerance)
            << what << ": got " << describe(got) << ", want " << describe(want);
}

std::vector<Edge> concat(std::vector<Edge> a, const std::vector<Edge>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A white fill of each case's edges, alone in its pass; each probe's pixel is covered exactly as
// much as the probe says.
struct CoverageProbe {
    int x, y;
    double coverage;
};
struct CoverageCase {
    std::string name;
    std::vector<Edge> edges;
    std::vector<CoverageProbe> probes;
};

void expectCoverage(const std::vector<CoverageCase>& cases, int width = RawPass{}.width) {
    for (const CoverageCase& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.width = width;
        pass.segs = c.edges;
        pass.cmds = {solidFill(0, std::uint32_t(c.edges.size()), white)};
        const test::Pixels pixels = test::run(device, pass);
        for (const CoverageProbe& p : c.probes)
            expectNear(pixels.at(p.x, p.y),
                       {byte(p.coverage), byte(p.coverage), byte(p.coverage), byte(p.coverage)}, 0,
                       c.name + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
}

TEST(CPURasterTest, CoverageIsTheExactAreaOfEachPixel) {
    const std::vector<CoverageCase> cases = {
        {"whole pixels",
         polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}}),
         {{2, 2, 1}, {5, 5, 1}, {1, 2, 0}, {6, 3, 0}, {3, 6, 0}, {3, 1, 0}}},
        {"an edge through pixel middles",
         polygon({{2.5, 0}, {10, 0}, {10, 10}, {2.5, 10}}),
         {{2, 5, 0.5}, {3, 5, 1}, {1, 5, 0}}},
        {"a horizontal edge through pixel middles",
         polygon({{0, 3.5}, {10, 3.5}, {10, 10}, {0, 10}}),
         {{4, 3, 0.5}, {4, 4, 1}, {4, 2, 0}}},
        {"a diagonal halves the pixels it crosses",
         polygon({{0, 0}, {16, 16}, {0, 16}}),
         {{5, 5, 0.5}, {4, 5, 1}, {6, 5, 0}, {15, 15, 0.5}}},
        {"counter-clockwise covers the same",
         polygon({{2, 6}, {6, 6}, {6, 2}, {2, 2}}),
         {{3, 3, 1}, {1, 3, 0}}},
        {"a quarter pixel", polygon({{4.5, 4.5}, {5, 4.5}, {5, 5}, {4.5, 5}}), {{4, 4, 0.25}, {5, 4, 0}}},
        {"beyond the span to the left",
         polygon({{-40, 0}, {3, 0}, {3, 16}, {-40, 16}}),
         {{0, 8, 1}, {2, 8, 1}, {3, 8, 0}}},
    };
    expectCoverage(cases);
}

// A tile right of some of a shape's edges takes from each of them only its height in every row; the
// pixels of every span of such a tile (two spans of 8 here) are covered as the shape's area says.
TEST(CPURasterTest, EdgesLeftOfATileCountInEverySpanOfIt) {
    const std::vector<CoverageCase> cases = {
        {"a slanted side in the first tile",
         polygon({{2, 0}, {60, 0}, {60, 16}, {12, 16}}),
         {{20, 8, 1}, {27, 8, 1}, {40, 3, 1}, {47, 12, 1}, {59, 15, 1}, {60, 8, 0}, {63, 8, 0}}},
        {"a slanted side ending a pixel left of the third tile",
         polygon({{20, 0}, {62.5, 0}, {62.5, 16}, {31, 16}}),
         {{32, 8, 1}, {39, 8, 1}, {40, 8, 1}, {47, 0, 1}, {62, 8, 0.5}, {63, 8, 0}}},
        {"a slanted side ending on the third tile's left side",
         polygon({{20, 0}, {50, 0}, {50, 16}, {32, 16}}),
         {{32, 15, 1}, {33, 8, 1}, {40, 8, 1}, {49, 8, 1}, {50, 8, 0}}},
        {"a notch left of the tile leaves the rows it spans",
         polygon({{0, 0}, {60, 0}, {60, 16}, {0, 16}, {0, 12}, {10, 8}, {0, 4}}),
         {{20, 2, 1}, {40, 6, 1}, {47, 10, 1}, {55, 14, 1}, {0, 8, 0}}},
        {"a shape beside another further left",
         concat(polygon({{1, 2}, {5, 2}, {9, 14}, {3, 14}}), polygon({{30, 4}, {50, 4}, {50, 12}, {30, 12}})),
         {{36, 8, 1}, {44, 8, 1}, {49, 11, 1}, {36, 2, 0}, {52, 8, 0}, {24, 8, 0}}},
    };
    expectCoverage(cases, 64);
}

// A row's coverage changes only where an edge crosses it: the pixels between two crossings share
// one coverage, and each crossing starts a new one. Stripes of fractional width inside one thread's
// span (two spans of 8), in rows that repeat one another (only vertical sides) and in rows a slanted
// side reaches, alone and under a clip that lets all or half of the tile through.
TEST(CPURasterTest, CoverageChangesAtEveryCrossingWithinASpan) {
    const std::vector<Edge> stripes = concat(concat(polygon({{1.5, 0}, {3, 0}, {3, 16}, {1.5, 16}}),
                                                    polygon({{4, 0}, {5.25, 0}, {5.25, 16}, {4, 16}})),
                                             concat(polygon({{6, 0}, {7, 0}, {7, 16}, {6, 16}}),
                                                    polygon({{9, 0}, {9.75, 0}, {9.75, 16}, {9, 16}})));
    // Rows 4 to 11 also take a triangle whose slanted side crosses the second span.
    const std::vector<Edge> slanted = concat(stripes, polygon({{11, 4}, {15, 4}, {15, 12}}));
    const std::vector<CoverageProbe> stripeProbes = {{0, 0, 0},   {1, 0, 0.5},  {2, 0, 1},     {3, 0, 0},
                                                     {4, 0, 1},   {5, 0, 0.25}, {6, 0, 1},     {7, 0, 0},
                                                     {8, 0, 0},   {9, 0, 0.75}, {10, 0, 0},    {15, 0, 0},
                                                     {1, 9, 0.5}, {3, 9, 0},    {5, 15, 0.25}, {7, 15, 0}};
    const std::vector<CoverageProbe> slantedProbes = {
        {1, 2, 0.5},   {3, 2, 0},     {5, 2, 0.25}, {10, 2, 0},    {14, 2, 0},   {1, 6, 0.5},
        {3, 6, 0},     {5, 6, 0.25},  {7, 6, 0},    {9, 6, 0.75},  {11, 6, 0},   {12, 6, 0.75},
        {14, 6, 1},    {11, 4, 0.75}, {14, 4, 1},   {15, 4, 0},    {9, 8, 0.75}, {12, 8, 0},
        {13, 8, 0.75}, {14, 8, 1},    {3, 13, 0},   {5, 13, 0.25}, {14, 13, 0}};
    const std::vector<CoverageCase> cases = {
        {"stripes in repeated rows", stripes, stripeProbes},
        {"stripes beside a slanted side", slanted, slantedProbes},
    };
    expectCoverage(cases);

    // The same under a clip: one covering the tile changes nothing, one of the left half keeps
    // only what lies left of x = 8.
    GPUCmd clip;
    clip.kind = std::uint32_t(CmdKind::pushClip);
    GPUCmd pop;
    pop.kind = std::uint32_t(CmdKind::popClip);
    struct Clip {
        std::string name;
        std::vector<Edge> edges;
        double right; // the clip's coverage right of x = 8
    };
    const std::vector<Clip> clips = {
        {"a clip covering the tile", polygon({{0, 0}, {16, 0}, {16, 16}, {0, 16}}), 1},
        {"a clip of the left half", polygon({{0, 0}, {8, 0}, {8, 16}, {0, 16}}), 0},
    };
    for (const Clip& k : clips)
        for (const CoverageCase& c : cases) {
            CPUDevice device;
            RawPass pass;
            pass.segs = concat(c.edges, k.edges);
            clip.segStart = std::uint32_t(c.edges.size());
            clip.segCount = std::uint32_t(k.edges.size());
            pass.cmds = {clip, solidFill(0, std::uint32_t(c.edges.size()), white), pop};
            const test::Pixels pixels = test::run(device, pass);
            for (const CoverageProbe& p : c.probes) {
                const double want = p.coverage * (p.x >= 8 ? k.right : 1);
                expectNear(pixels.at(p.x, p.y), {byte(want), byte(want), byte(want), byte(want)}, 0,
                           k.name + ", " + c.name + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
            }
        }
}

// Fills drawn one after another in the same tile: each sums only its own edges, and a pixel a
// fill does not reach keeps exactly what the fills before it left there.
TEST(CPURasterTest, EachFillOfATileCoversOnlyWhatItsOwnEdgesEnclose) {
    const Color red{1, 0, 0, 1};
    const Color blue{0, 0, 1, 1};
    struct Probe {
        int x, y;
        RGBA8 want;
    };
    struct Case {
        std::string name;
        std::vector<Edge> first;
        std::vector<Edge> second;
        std::uint32_t secondFlags;
        std::vector<Probe> probes;
    };
    const RGBA8 grey{26, 26, 26, 255}, r{255, 0, 0, 255}, b{0, 0, 255, 255};
    const std::vector<Case> cases = {
        {"a fill on the left, then a square on the right",
         polygon({{0, 0}, {8, 0}, {8, 16}, {0, 16}}),
         polygon({{12, 12}, {14, 12}, {14, 14}, {12, 14}}),
         0,
         {{4, 4, r}, {7, 13, r}, {12, 12, b}, {13, 13, b}, {10, 4, grey}, {11, 12, grey}, {14, 13, grey}}},
        {"the second fill reaches its pixels only through cells left of them",
         polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}}),
         polygon({{-40, 6}, {12, 6}, {12, 10}, {-40, 10}}),
         0,
         {{3, 3, r}, {0, 7, b}, {8, 7, b}, {9, 8, b}, {11, 9, b}, {12, 8, grey}, {3, 5, grey}}},
        {"an even-odd band over a square drawn before it in the same cells",
         polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}}),
         polygon({{-40, 1}, {12, 1}, {12, 6}, {-40, 6}}),
         CmdFlag::evenOdd,
         {{2, 3, b}, {3, 2, b}, {0, 3, b}, {5, 3, b}, {11, 5, b}, {12, 3, grey}}},
        {"a thin vertical edge, then a fill beside it",
         polygon({{5, 0}, {5.0000001, 0}, {5.0000001, 16}, {5, 16}}),
         polygon({{9, 1}, {15, 1}, {15, 3}, {9, 3}}),
         0,
         {{5, 8, grey}, {4, 8, grey}, {9, 1, b}, {14, 2, b}, {9, 8, grey}}},
        {"an even-odd ring after a fill",
         polygon({{0, 0}, {16, 0}, {16, 4}, {0, 4}}),
         concat(polygon({{2, 6}, {14, 6}, {14, 14}, {2, 14}}), polygon({{4, 8}, {12, 8}, {12, 12}, {4, 12}})),
         CmdFlag::evenOdd,
         {{8, 2, r}, {3, 7, b}, {8, 10, grey}, {13, 13, b}, {15, 10, grey}, {1, 10, grey}}},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.segs = concat(c.first, c.second);
        pass.background = {0.1f, 0.1f, 0.1f, 1};
        pass.cmds = {
            solidFill(0, std::uint32_t(c.first.size()), red),
            solidFill(std::uint32_t(c.first.size()), std::uint32_t(c.second.size()), blue, c.secondFlags)};
        const test::Pixels pixels = test::run(device, pass);
        for (const Probe& p : c.probes)
            expectNear(pixels.at(p.x, p.y), p.want, 0,
                       c.name + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
}

TEST(CPURasterTest, FillRulesDecideOverlaps) {
    const std::vector<Edge> two =
        concat(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), polygon({{5, 5}, {15, 5}, {15, 15}, {5, 15}}));
    const std::vector<Edge> opposite =
        concat(polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), polygon({{5, 5}, {5, 15}, {15, 15}, {15, 5}}));
    struct Case {
        std::string name;
        std::vector<Edge> edges;
        std::uint32_t flags;
        int overlap;
        int single;
    };
    const std::vector<Case> cases = {
        {"non-zero, same direction", two, 0, 255, 255},
        {"even-odd, same direction", two, CmdFlag::evenOdd, 0, 255},
        {"non-zero, opposite directions", opposite, 0, 0, 255},
        {"even-odd, opposite directions", opposite, CmdFlag::evenOdd, 0, 255},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.segs = c.edges;
        pass.cmds = {solidFill(0, 8, white, c.flags)};
        const test::Pixels pixels = test::run(device, pass);
        EXPECT_EQ(pixels.at(7, 7)[3], c.overlap) << c.name;
        EXPECT_EQ(pixels.at(2, 2)[3], c.single) << c.name;
        EXPECT_EQ(pixels.at(12, 12)[3], c.single) << c.name;
    }
}

TEST(CPURasterTest, EveryKernelSpanDrawsTheSamePixels) {
    RawPass pass;
    pass.width = 40;
    pass.height = 20;
    pass.segs = concat(polygon({{1.3, 2.7}, {37.1, 5.2}, {20.4, 18.9}}),
                       polygon({{3, 3}, {30, 15}, {5, 19}, {33, 1}}));
    pass.cmds = {solidFill(0, 3, {1, 0, 0, 0.8f}), solidFill(3, 4, {0, 0, 1, 0.6f}, CmdFlag::evenOdd)};
    pass.background = {0.1f, 0.1f, 0.1f, 1};
    test::Pixels reference;
    for (const int span : {1, 2, 4, 8, 16}) {
        CPUDevice::Options options;
        options.kernels.span = span;
        CPUDevice device(options);
        const test::Pixels pixels = test::run(device, pass);
        if (reference.rgba.empty())
            reference = pixels;
        EXPECT_LE(pixels.maxDifference(reference), 1) << "span " << span;
    }
}

TEST(CPURasterTest, EmptyListsAndFullTileCommands) {
    CPUDevice device;
    RawPass empty;
    empty.width = 20;
    empty.background = {0.2f, 0.4f, 0.6f, 1};
    const test::Pixels background = test::run(device, empty);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(background.at(x, y), (RGBA8{51, 102, 153, 255})) << x << "," << y;

    // A full-tile command reads no edges: nonsense edge addressing changes nothing.
    RawPass full;
    full.cmds = {solidFill(1'000'000, 5, white, CmdFlag::fullTile)};
    const test::Pixels pixels = test::run(device, full);
    EXPECT_EQ(pixels.at(0, 0), (RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(pixels.at(15, 15), (RGBA8{255, 255, 255, 255}));

    // Edge ranges beyond the buffer are cut to it.
    RawPass beyond;
    beyond.segs = polygon({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
    beyond.cmds = {solidFill(0, 4'000'000, white)};
    EXPECT_EQ(test::run(device, beyond).at(4, 4)[3], 255);
}

TEST(CPURasterTest, OutputIsOffsetAndCutToTheTarget) {
    CPUDevice device;
    RasterBindings b;
    const std::vector<GPUCmd> cmds = {solidFill(0, 0, white, CmdFlag::fullTile)};
    const std::vector<std::uint32_t> tileStart = {0, 1}, tileList = {0};
    b.cmds = test::upload(device, std::span<const GPUCmd>(cmds));
    b.tileStart = test::upload(device, std::span<const std::uint32_t>(tileStart));
    b.tileList = test::upload(device, std::span<const std::uint32_t>(tileList));
    b.constants.info[0] = 5; // the tile is 16 × 16, the target 5 × 3
    b.constants.info[1] = 3;
    b.constants.info[2] = 1;
    b.constants.info[3] = 1;
    b.constants.view = {1, 1, 0, 0};
    b.constants.outOffset[0] = 10;
    b.constants.outOffset[1] = 4;
    b.out = device.makeImage({20, 10, false});
    const auto cb = device.makeCommandBuffer();
    cb->raster(b);
    cb->commit();
    cb->waitUntilCompleted();
    const test::Pixels pixels = test::readBack(device, b.out);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(pixels.at(x, y)[3], x >= 10 && x < 15 && y >= 4 && y < 7 ? 255 : 0) << x << "," << y;
}

TEST(CPURasterTest, ClipsLimitAndInvertedClipsExclude) {
    const std::vector<Edge> tile = polygon({{0, 0}, {16, 0}, {16, 16}, {0, 16}});
    const std::vector<Edge> left = polygon({{0, 0}, {8, 0}, {8, 16}, {0, 16}});
    GPUCmd clip;
    clip.kind = std::uint32_t(CmdKind::pushClip);
    clip.segStart = 4;
    clip.segCount = 4;
    GPUCmd inverted = clip;
    inverted.flags = CmdFlag::invert;
    GPUCmd invertedWhole = inverted;
    invertedWhole.segStart = 0;
    GPUCmd pop;
    pop.kind = std::uint32_t(CmdKind::popClip);
    const GPUCmd fill = solidFill(0, 4, white);
    struct Case {
        std::string name;
        std::vector<GPUCmd> cmds;
        int leftAlpha;
        int rightAlpha;
    };
    const std::vector<Case> cases = {
        {"clip to the left half", {clip, fill, pop}, 255, 0},
        {"inverted clip keeps the right half", {inverted, fill, pop}, 0, 255},
        {"an inverted clip covering the tile leaves nothing", {invertedWhole, fill, pop}, 0, 0},
        {"after the pop everything draws", {clip, pop, fill}, 255, 255},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.segs = concat(tile, left);
        pass.cmds = c.cmds;
        const test::Pixels pixels = test::run(device, pass);
        EXPECT_EQ(pixels.at(3, 8)[3], c.leftAlpha) << c.name;
        EXPECT_EQ(pixels.at(12, 8)[3], c.rightAlpha) << c.name;
    }
}

GPUCmd command(CmdKind kind, float alpha = 1, std::uint32_t flags = 0) {
    GPUCmd cmd;
    cmd.kind = std::uint32_t(kind);
    cmd.alpha = alpha;
    cmd.flags = flags;
    return cmd;
}

TEST(CPURasterTest, OpaqueWhiteMasksShowTheirContentUnchanged) {
    const Color content{0.2f, 0.6f, 0.4f, 1};
    for (const std::uint32_t luminance : {0u, CmdFlag::luminance}) {
        CPUDevice device;
        RawPass pass;
        pass.background = {0, 0, 0, 1};
        pass.segs = polygon({{0, 0}, {8, 0}, {8, 16}, {0, 16}});
        pass.cmds = {command(CmdKind::pushMask, 1, luminance), solidFill(0, 4, white),
                     command(CmdKind::endMask), solidFill(0, 0, content, CmdFlag::fullTile),
                     command(CmdKind::popClip)};
        const test::Pixels pixels = test::run(device, pass);
        EXPECT_EQ(pixels.at(3, 3), (RGBA8{51, 153, 102, 255})) << luminance;
        EXPECT_EQ(pixels.at(12, 3), (RGBA8{0, 0, 0, 255})) << luminance; // outside the mask's drawing
    }
    // A grey mask: its luminance halves the content, its alpha does not.
    for (const std::uint32_t luminance : {0u, CmdFlag::luminance}) {
        CPUDevice device;
        RawPass pass;
        pass.cmds = {command(CmdKind::pushMask, 1, luminance),
                     solidFill(0, 0, {0.5f, 0.5f, 0.5f, 1}, CmdFlag::fullTile), command(CmdKind::endMask),
                     solidFill(0, 0, white, CmdFlag::fullTile), command(CmdKind::popClip)};
        EXPECT_EQ(test::run(device, pass).at(5, 5)[3], luminance ? 128 : 255) << luminance;
    }
}

TEST(CPURasterTest, ColouredLuminanceMasksWeighTheirChannelsAsTheProcessorDoes) {
    // The weights of relative luminance: a pure green mask lets through 0.7152, red 0.2126, blue
    // 0.0722 of the content.
    struct Case {
        const char* name;
        Color mask;
        int alpha;
    };
    const Case cases[] = {
        {"red", {1, 0, 0, 1}, 54},
        {"green", {0, 1, 0, 1}, 182},
        {"blue", {0, 0, 1, 1}, 18},
        {"half transparent green, premultiplied", {0, 1, 0, 0.5f}, 91},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.cmds = {command(CmdKind::pushMask, 1, CmdFlag::luminance),
                     solidFill(0, 0, c.mask, CmdFlag::fullTile), command(CmdKind::endMask),
                     solidFill(0, 0, white, CmdFlag::fullTile), command(CmdKind::popClip)};
        EXPECT_NEAR(test::run(device, pass).at(5, 5)[3], c.alpha, 1) << c.name;
    }
}

TEST(CPURasterTest, LayersCompositeWithOpacityAndBlend) {
    CPUDevice device;
    RawPass pass;
    pass.background = {0, 0, 1, 1};
    pass.cmds = {command(CmdKind::pushLayer, 0.5f), solidFill(0, 0, {1, 0, 0, 1}, CmdFlag::fullTile),
                 command(CmdKind::popLayer)};
    EXPECT_EQ(test::run(device, pass).at(4, 4), (RGBA8{128, 0, 128, 255}));

    pass.background = {0.5f, 0.5f, 0.5f, 1};
    pass.cmds = {command(CmdKind::pushLayer, 1, std::uint32_t(BlendMode::multiply) << CmdFlag::blendShift),
                 solidFill(0, 0, {0.5f, 1, 0, 1}, CmdFlag::fullTile), command(CmdKind::popLayer)};
    EXPECT_EQ(test::run(device, pass).at(4, 4), (RGBA8{64, 128, 0, 255}));
}

TEST(CPURasterTest, NonSeparableModesKeepAGreyBackdropWhereTheLayerIsEmpty) {
    // Over a grey the luminosity of an empty source is a grey a rounding step below 0, whose
    // clipping once divided 0 by 0 and blackened the whole layer's box.
    for (const BlendMode mode :
         {BlendMode::hue, BlendMode::saturation, BlendMode::color, BlendMode::luminosity})
        for (const float grey : {0.96f, 0.5f, 0.2f}) {
            CPUDevice device;
            RawPass pass;
            pass.background = {grey, grey, grey, 1};
            pass.cmds = {command(CmdKind::pushLayer, 1, std::uint32_t(mode) << CmdFlag::blendShift),
                         command(CmdKind::popLayer)};
            const int g = int(std::lround(grey * 255));
            EXPECT_EQ(test::run(device, pass).at(4, 4), (RGBA8{g, g, g, 255}))
                << "mode " << std::uint32_t(mode) << " over " << grey;
        }
}

TEST(CPURasterTest, BeyondThreeLevelsTheKernelLosesScopes) {
    // Clips to x < 12, 10, 8 and 6; a fill after the innermost pop should stay inside x < 8.
    std::vector<Edge> segs;
    for (const double right : {12.0, 10.0, 8.0, 6.0}) {
        const std::vector<Edge> band = polygon({{0, 0}, {right, 0}, {right, 16}, {0, 16}});
        segs.insert(segs.end(), band.begin(), band.end());
    }
    const auto clip = [](std::uint32_t i) {
        GPUCmd c = command(CmdKind::pushClip);
        c.segStart = 4 * i;
        c.segCount = 4;
        return c;
    };
    const GPUCmd fill = solidFill(0, 0, white, CmdFlag::fullTile);
    CPUDevice device;
    RawPass three;
    three.segs = segs;
    three.cmds = {clip(0), clip(1), clip(2), fill, command(CmdKind::popClip)};
    EXPECT_EQ(test::run(device, three).at(9, 4)[3], 0);

    RawPass four = three;
    four.cmds = {clip(0), clip(1), clip(2), clip(3), command(CmdKind::popClip), fill};
    const test::Pixels escaped = test::run(device, four);
    // The pop released the fourth and the third clip together, so the fill escapes the third.
    EXPECT_EQ(escaped.at(7, 4)[3], 255);
    EXPECT_EQ(escaped.at(9, 4)[3], 255);
    EXPECT_EQ(escaped.at(11, 4)[3], 0);

    // Groups: the fourth draws straight into the third, without its own opacity.
    RawPass groups;
    std::vector<GPUCmd> cmds;
    for (int i = 0; i < 4; ++i)
        cmds.push_back(command(CmdKind::pushLayer, i < 3 ? 1.0f : 0.25f));
    cmds.push_back(solidFill(0, 0, white, CmdFlag::fullTile));
    for (int i = 0; i < 4; ++i)
        cmds.push_back(command(CmdKind::popLayer));
    groups.cmds = cmds;
    EXPECT_EQ(test::run(device, groups).at(3, 3)[3], 255);
    groups.cmds.erase(groups.cmds.begin()); // three groups: the innermost opacity holds
    groups.cmds.pop_back();
    EXPECT_EQ(test::run(device, groups).at(3, 3)[3], 64);
}

TEST(CPURasterTest, GradientsInterpolateStraightColoursBetweenStops) {
    CPUDevice device;
    RawPass pass;
    pass.width = 100;
    pass.height = 16;
    GPUCmd gradient = solidFill(0, 0, {}, CmdFlag::fullTile);
    gradient.paint = PaintCode::linear;
    gradient.stopCount = 2;
    // u = x / 100: the pixel centre of column i is at t = (i + 0.5) / 100.
    gradient.m0 = {0.01f, 0, 0, 0};
    gradient.m1 = {0, 0, 0, 0};
    gradient.c0 = {};
    pass.cmds = {gradient};
    pass.stops = {{{1, 0, 0, 1}, {0.2f, 0, 0, 0}}, {{0, 0, 1, 0.5f}, {0.8f, 0, 0, 0}}};
    const test::Pixels pixels = test::run(device, pass);
    for (const int x : {0, 10, 19})
        EXPECT_EQ(pixels.at(x, 8), (RGBA8{255, 0, 0, 255})) << x;
    for (const int x : {80, 90, 99})
        EXPECT_EQ(pixels.at(x, 8), (RGBA8{0, 0, 128, 128})) << x;
    // Half way: straight (0.5, 0, 0.5) at alpha 0.75, stored premultiplied.
    const double f = (0.495 - 0.2) / 0.6;
    const double a = 1 - 0.5 * f;
    expectNear(pixels.at(49, 8), {byte((1 - f) * a), 0, byte(f * a), byte(a)}, 1, "middle");

    struct Case {
        std::string name;
        std::uint32_t paint;
        Float4 m0;
        Float4 m1;
        int x, y;
        double t;
    };
    const std::vector<Case> shapes = {
        {"radial", PaintCode::radial, {0.02f, 0, 0, 0.02f}, {-1, -0.16f, 0, 0}, 74, 8, 0.5},
        {"angular, a quarter turn", PaintCode::angular, {1, 0, 0, 1}, {-50, -8, 0, 0}, 50, 15, 0.25},
        {"diamond", PaintCode::diamond, {0.02f, 0, 0, 0.02f}, {-1, -0.16f, 0, 0}, 25, 8, 0.5},
    };
    for (const Case& c : shapes) {
        GPUCmd g = gradient;
        g.paint = c.paint;
        g.m0 = c.m0;
        g.m1 = c.m1;
        RawPass shaped = pass;
        shaped.cmds = {g};
        shaped.stops = {{{0, 0, 0, 1}, {0, 0, 0, 0}}, {{1, 1, 1, 1}, {1, 0, 0, 0}}};
        EXPECT_NEAR(test::run(device, shaped).at(c.x, c.y)[0], c.t * 255, 4) << c.name;
    }
}

TEST(CPURasterTest, BlendModesFollowTheirFormulas) {
    // Opaque backdrop cb = (0.25, 0.5, 1) under opaque grey cs = 0.5: the result is B(cb, cs).
    struct Case {
        BlendMode mode;
        std::array<double, 3> expected;
    };
    const double lb = 0.3 * 0.25 + 0.59 * 0.5 + 0.11 * 1; // lum(cb) = 0.48
    const double k = 0.5 / (1.02 - 0.5);                  // luminosity: clipping 1.02 down to 1
    const std::vector<Case> cases = {
        {BlendMode::normal, {0.5, 0.5, 0.5}},
        {BlendMode::multiply, {0.125, 0.25, 0.5}},
        {BlendMode::screen, {0.625, 0.75, 1}},
        {BlendMode::overlay, {0.25, 0.5, 1}},
        {BlendMode::darken, {0.25, 0.5, 0.5}},
        {BlendMode::lighten, {0.5, 0.5, 1}},
        {BlendMode::colorDodge, {0.5, 1, 1}},
        {BlendMode::colorBurn, {0, 0, 1}},
        {BlendMode::hardLight, {0.25, 0.5, 1}},
        {BlendMode::softLight, {0.25, 0.5, 1}},
        {BlendMode::difference, {0.25, 0, 0.5}},
        {BlendMode::exclusion, {0.5, 0.5, 0.5}},
        {BlendMode::hue, {lb, lb, lb}},
        {BlendMode::saturation, {lb, lb, lb}},
        {BlendMode::color, {lb, lb, lb}},
        {BlendMode::luminosity, {0.5 + (0.27 - 0.5) * k, 0.5 + (0.52 - 0.5) * k, 1}},
        {BlendMode::linearBurn, {0, 0, 0.5}},
        {BlendMode::linearDodge, {0.75, 1, 1}},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        RawPass pass;
        pass.background = {0.25f, 0.5f, 1, 1};
        pass.cmds = {solidFill(0, 0, {0.5f, 0.5f, 0.5f, 1},
                               CmdFlag::fullTile | (std::uint32_t(c.mode) << CmdFlag::blendShift))};
        expectNear(test::run(device, pass).at(1, 1),
                   {byte(c.expected[0]), byte(c.expected[1]), byte(c.expected[2]), 255}, 1,
                   "mode " + std::to_string(int(c.mode)));
    }

    // Over a transparent backdrop every separable mode shows the source as it is.
    for (const BlendMode mode : allBlendModes()) {
        CPUDevice device;
        RawPass pass;
        pass.cmds = {solidFill(0, 0, {0.2f, 0.4f, 0.6f, 0.5f},
                               CmdFlag::fullTile | (std::uint32_t(mode) << CmdFlag::blendShift))};
        expectNear(test::run(device, pass).at(1, 1), {26, 51, 77, 128}, 1,
                   "transparent backdrop " + std::to_string(int(mode)));
    }
}

TEST(CPURasterTest, ShadowsAreBlurredRoundedBoxes) {
    CPUDevice device;
    RawPass pass;
    pass.width = 64;
    pass.height = 64;
    GPUCmd shadow = command(CmdKind::shadow);
    shadow.c0 = {0, 0, 0, 1};
    shadow.m0 = {16, 16, 48, 48};
    shadow.m1 = {0, 2, 0, 0};
    pass.cmds = {shadow};
    const test::Pixels sharp = test::run(device, pass);
    EXPECT_NEAR(sharp.at(32, 32)[3], 255, 2);
    EXPECT_EQ(sharp.at(2, 32)[3], 0);
    // On a straight side the blur is half on, half off.
    EXPECT_NEAR((sharp.at(15, 32)[3] + sharp.at(16, 32)[3]) / 2.0, 128, 6);
    EXPECT_LT(sharp.at(14, 32)[3], sharp.at(16, 32)[3]);
    // Symmetric about the box's centre.
    for (int d = 0; d < 20; ++d)
        EXPECT_NEAR(sharp.at(31 - d, 20)[3], sharp.at(32 + d, 20)[3], 1) << d;

    // A large corner radius rounds the corner off.
    shadow.m1 = {12, 2, 0, 0};
    pass.cmds = {shadow};
    const test::Pixels round = test::run(device, pass);
    EXPECT_LT(round.at(18, 18)[3], sharp.at(18, 18)[3] - 100);
    EXPECT_NEAR(round.at(32, 32)[3], 255, 2);
}

// A shadow drawn right after another in the same tiles shows exactly what it shows alone, however
// little the two differ: the first one, at alpha 0, changes no pixel, but its blur and shape are
// worked out in the same tiles just before.
TEST(CPURasterTest, EachShadowOfATileIsItsOwn) {
    GPUCmd shadow = command(CmdKind::shadow);
    shadow.c0 = {0.2f, 0.1f, 0.4f, 0.9f};
    shadow.m0 = {10, 12, 40, 44};
    shadow.m1 = {6, 3, 0, 0};
    struct Case {
        std::string name;
        void (*change)(GPUCmd&);
    };
    const std::vector<Case> cases = {
        {"corner", [](GPUCmd& c) { c.m1.x = 7; }},
        {"blur", [](GPUCmd& c) { c.m1.y = 3.5f; }},
        {"left", [](GPUCmd& c) { c.m0.x = 11; }},
        {"top", [](GPUCmd& c) { c.m0.y = 13; }},
        {"right", [](GPUCmd& c) { c.m0.z = 39; }},
        {"bottom", [](GPUCmd& c) { c.m0.w = 45; }},
        {"nothing", [](GPUCmd&) {}},
    };
    for (const Case& c : cases) {
        GPUCmd before = shadow;
        c.change(before);
        before.alpha = 0;
        RawPass alone;
        alone.width = 64;
        alone.height = 64;
        alone.cmds = {shadow};
        RawPass after = alone;
        after.cmds = {before, shadow};
        // Each on a device of its own, so that neither finds what the other worked out.
        CPUDevice first, second;
        const test::Pixels want = test::run(first, alone);
        EXPECT_EQ(test::run(second, after).maxDifference(want), 0) << c.name;
    }
}

TEST(CPURasterTest, EffectCompositesReadTheirAtlasRegions) {
    CPUDevice device;
    // 8 × 8 atlases; the job's region is at (2, 2), 4 × 4, and the effect's origin in the target at
    // (5, 5). Content: an opaque red texel at region (1, 1); blurred: half-transparent green
    // everywhere in the region; backdrop: opaque blue.
    std::vector<std::uint8_t> content(8 * 8 * 4, 0), blurred(8 * 8 * 4, 0), backdrop(8 * 8 * 4, 0);
    const auto set = [](std::vector<std::uint8_t>& img, int x, int y, RGBA8 v) {
        for (int c = 0; c < 4; ++c)
            img[std::size_t((y * 8 + x) * 4 + c)] = std::uint8_t(v[std::size_t(c)]);
    };
    set(content, 3, 3, {255, 0, 0, 255});
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) {
            set(blurred, x, y, {0, 128, 0, 128});
            set(backdrop, x, y, {0, 0, 255, 255});
        }
    GPUCmd effect = command(CmdKind::effect);
    effect.m0 = {5, 5, 0, 0};
    effect.m1 = {2, 2, 4, 4};
    struct Case {
        std::string name;
        std::uint32_t mode;
        std::uint32_t start, count;
        Float4 c0;
        Float4 offset;
        RGBA8 at66; // region (1, 1)
        RGBA8 at77; // region (2, 2)
        RGBA8 at99; // outside the region
    };
    const std::vector<Case> cases = {
        {"layer blur shows the blurred atlas",
         EffectMode::layerBlur,
         Atlas::blurred,
         Atlas::content,
         {},
         {},
         {0, 128, 0, 128},
         {0, 128, 0, 128},
         {0, 0, 0, 0}},
        {"drop shadow tints the blurred alpha",
         EffectMode::dropShadow,
         Atlas::blurred,
         Atlas::content,
         {0, 0, 1, 1},
         {},
         {0, 0, 128, 128},
         {0, 0, 128, 128},
         {0, 0, 0, 0}},
        {"drop shadow offset",
         EffectMode::dropShadow,
         Atlas::content,
         Atlas::content,
         {0, 0, 1, 1},
         {0, 0, 1, 1},
         {0, 0, 0, 0},
         {0, 0, 255, 255},
         {0, 0, 0, 0}},
        {"inner shadow inside the content",
         EffectMode::innerShadow,
         Atlas::blurred,
         Atlas::content,
         {0, 0, 1, 1},
         {},
         {0, 0, 127, 127},
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"background blur through the content",
         EffectMode::backgroundBlur,
         Atlas::backdrop,
         Atlas::content,
         {},
         {},
         {0, 0, 255, 255},
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RawPass pass;
        pass.content = test::makeImage(device, 8, 8, content);
        pass.blurred = test::makeImage(device, 8, 8, blurred);
        pass.backdrop = test::makeImage(device, 8, 8, backdrop);
        GPUCmd cmd = effect;
        cmd.flags = c.mode << CmdFlag::effectShift;
        cmd.stopStart = c.start;
        cmd.stopCount = c.count;
        cmd.c0 = c.c0;
        cmd.m0.z = c.offset.z;
        cmd.m0.w = c.offset.w;
        pass.cmds = {cmd};
        const test::Pixels pixels = test::run(device, pass);
        expectNear(pixels.at(6, 6), c.at66, 1, c.name + " at (6, 6)");
        expectNear(pixels.at(7, 7), c.at77, 1, c.name + " at (7, 7)");
        expectNear(pixels.at(9, 9), c.at99, 0, c.name + " at (9, 9)");
    }
}

TEST(CPURasterTest, GlassDeepInsideShowsTheLiftedFrostedBackdrop) {
    CPUDevice device;
    const int n = 32;
    const auto uniform = [&](int value) {
        std::vector<std::uint8_t> img(std::size_t(n * n * 4), 255);
        for (std::size_t i = 0; i < img.size(); i += 4)
            img[i] = img[i + 1] = img[i + 2] = std::uint8_t(value);
        return img;
    };
    struct Case {
        std::string name;
        float clear;
        Float4 tint;
        double expected;
    };
    const double g = 102 / 255.0;
    const std::vector<Case> cases = {
        {"regular style lifts", 0, {0, 0, 0, 0}, g + 0.05 * (1 - g)},
        {"clear style dims", 1, {0, 0, 0, 0}, g * 0.88},
        {"a tint mixes in by its alpha", 0, {1, 1, 1, 0.5f}, (g + 0.05 * (1 - g)) * 0.5 + 0.5},
    };
    for (const Case& c : cases) {
        RawPass pass;
        pass.width = n;
        pass.height = n;
        pass.content = test::makeImage(device, n, n, uniform(255));
        pass.blurred = test::makeImage(device, n, n, uniform(102));
        pass.backdrop = test::makeImage(device, n, n, uniform(102));
        GPUCmd cmd = command(CmdKind::effect);
        cmd.flags = EffectMode::glass << CmdFlag::effectShift;
        cmd.paint = PaintCode::glass;
        cmd.c0 = {1.5f, 0, 0, 0};
        cmd.m1 = {0, 0, float(n), float(n)};
        pass.cmds = {cmd};
        // A glass rectangle over the whole region, radius 4, depth 3, no bend, no light.
        pass.stops = {{c.tint, {0, 0, float(n), float(n)}}, {{4, 3, 0, 0}, {1, 0, 0, c.clear}}};
        const test::Pixels pixels = test::run(device, pass);
        expectNear(pixels.at(16, 16), {byte(c.expected), byte(c.expected), byte(c.expected), 255}, 1, c.name);
    }
}

TEST(CPURasterTest, ImagesAreSampledClampedOrTiled) {
    CPUDevice device;
    // A 2 × 2 image: red, green / blue, white.
    const std::vector<std::uint8_t> checker = {255, 0, 0,   255, 0,   255, 0,   255,
                                               0,   0, 255, 255, 255, 255, 255, 255};
    GPUCmd image = solidFill(0, 0, {}, CmdFlag::fullTile);
    image.paint = PaintCode::image;
    image.stopStart = 0;
    // The image's unit square spans device pixels 4.5…12.5 on both axes, so that the centres of
    // pixels 6 and 10 fall on the texel centres.
    image.m0 = {0.125f, 0, 0, 0.125f};
    image.m1 = {-0.5625f, -0.5625f, 0, 0};
    struct Case {
        std::string name;
        std::uint32_t flags;
        int x, y;
        RGBA8 expected;
    };
    const std::vector<Case> cases = {
        {"top left texel", 0, 6, 6, {255, 0, 0, 255}},
        {"bottom right texel", 0, 10, 10, {255, 255, 255, 255}},
        {"between texels", 0, 8, 6, {128, 128, 0, 255}},
        {"outside is transparent", 0, 1, 1, {0, 0, 0, 0}},
        // Enlarged four times, the edge texels reach the image's edges without fading.
        {"the edge texel reaches the left edge", 0, 5, 6, {255, 0, 0, 255}},
        {"the edge texel reaches the bottom edge", 0, 10, 11, {255, 255, 255, 255}},
        {"a pixel centred on the left edge is half covered", 0, 4, 6, {128, 0, 0, 128}},
        {"a pixel centred on the right edge is half covered", 0, 12, 6, {0, 128, 0, 128}},
        {"tiled repeats to the left", CmdFlag::tiled, 2, 6, {0, 255, 0, 255}},
        {"tiled repeats above", CmdFlag::tiled, 6, 2, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        RawPass pass;
        pass.images[0] = test::makeImage(device, 2, 2, checker);
        GPUCmd cmd = image;
        cmd.flags |= c.flags;
        pass.cmds = {cmd};
        expectNear(test::run(device, pass).at(c.x, c.y), c.expected, 2, c.name);
    }

    // Minified far below its size, a mipmapped checker shows its average.
    std::vector<std::uint8_t> big(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            const std::size_t i = std::size_t(y * 64 + x) * 4;
            big[i] = big[i + 1] = big[i + 2] = v;
            big[i + 3] = 255;
        }
    RawPass minified;
    minified.images[0] = test::makeImage(device, 64, 64, big, true);
    GPUCmd small = image;
    small.m0 = {0.5f, 0, 0, 0.5f}; // the image spans 2 × 2 pixels
    small.m1 = {0, 0, 0, 0};
    minified.cmds = {small};
    expectNear(test::run(device, minified).at(0, 0), {128, 128, 128, 255}, 3, "minified");
}

} // namespace cpurastertest
} // namespace pelto::GPU

namespace pelto::GPU {
namespace cpurastertest {

// Buffers come from preparation, but the CPU device must stay within them whatever they hold: a
// list of random commands, offsets and indices draws something or nothing and completes.
TEST(CPURasterTest, ArbitraryBuffersAreReadOnlyWithinTheirBounds) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_real_distribution<float> wild(-1e6f, 1e6f);
    const auto word = [&](std::uint32_t below) { return below ? any(rng) % below : any(rng); };
    CPUDevice device;
    for (int round = 0; round < 20; ++round) {
        test::RawPass pass;
        pass.width = 40;
        pass.height = 24;
        for (int i = 0; i < 12; ++i)
            pass.segs.push_back({wild(rng), wild(rng) / 1e4f, wild(rng), wild(rng) / 1e4f});
        for (int i = 0; i < 30; ++i) {
            GPUCmd cmd;
            cmd.kind = word(12);
            cmd.segStart = word(i % 3 ? 20 : 0);
            cmd.segCount = word(i % 2 ? 20 : 0);
            cmd.flags = word(0);
            cmd.paint = word(8);
            cmd.stopStart = word(i % 4 ? 80 : 0);
            cmd.stopCount = word(i % 5 ? 10 : 0);
            cmd.alpha = wild(rng) / 1e6f;
            cmd.c0 = {wild(rng), wild(rng), wild(rng), wild(rng)};
            cmd.m0 = {wild(rng), wild(rng), wild(rng), wild(rng)};
            cmd.m1 = {wild(rng), wild(rng), wild(rng), wild(rng)};
            pass.cmds.push_back(cmd);
        }
        for (int i = 0; i < 7; ++i)
            pass.tileStart.push_back(word(i % 2 ? 40 : 0));
        for (int i = 0; i < 40; ++i)
            pass.tileList.push_back(word(i % 2 ? 35 : 0));
        for (int i = 0; i < 5; ++i) {
            pass.segIndex.push_back(word(i % 2 ? 14 : 0));
            pass.bands.push_back({word(i % 2 ? 6 : 0), word(i % 2 ? 6 : 0)});
        }
        pass.stops.push_back({{1, 0, 0, 1}, {0.5f, 0, 0, 0}});
        pass.images[0] = test::makeImage(device, 1, 1, {255, 255, 255, 255}, true);
        pass.content = test::makeImage(device, 2, 2, std::vector<std::uint8_t>(16, 200));
        const test::Pixels pixels = test::run(device, pass);
        EXPECT_EQ(pixels.rgba.size(), 40u * 24 * 4) << round;
    }
}

} // namespace cpurastertest
} // namespace pelto::GPU
