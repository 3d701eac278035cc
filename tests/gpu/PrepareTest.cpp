#include "gpu/Prepared.h"

#include "gpu/CPUDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace preparetest {

const Color red{1, 0, 0, 1};
const Color blue{0, 0, 1, 1};

struct Scene {
    CPUDevice device;
    std::unique_ptr<GeometryCache> cache;
    std::vector<Frame> frames;

    explicit Scene(std::vector<Frame> f, int level = 0) : frames(std::move(f)) {
        cache = std::make_unique<GeometryCache>(level, device);
        std::vector<std::size_t> all(frames.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        EXPECT_TRUE(cache->ensure(frames, all));
    }

    Prepared prepare(int width, int height, PrepareTuning tuning = {},
                     const AffineTransform& view = AffineTransform::identity()) const {
        Prepared p = GPU::prepare(frames, *cache, view, width, height, tuning);
        const std::size_t tiles = std::size_t((width + 15) / 16) * std::size_t((height + 15) / 16);
        EXPECT_EQ(p.tileStart.size(), tiles + 1);
        EXPECT_EQ(p.tileStart.back(), p.tileList.size());
        EXPECT_TRUE(std::is_sorted(p.tileStart.begin(), p.tileStart.end()));
        return p;
    }
};

Frame frame(std::vector<Item> items, std::uint64_t id = 0) {
    return {Rect::infinite(), std::move(items), id, 1};
}

std::vector<std::uint32_t> listOf(const Prepared& p, std::size_t tile) {
    return {p.tileList.begin() + p.tileStart[tile], p.tileList.begin() + p.tileStart[tile + 1]};
}

Item fillRect(const Rect& r, Color c = red) {
    return Item::fill(Path::rect(r), Paint::solid(c), {});
}

Item fillEllipse(const Rect& r, Color c = red) {
    return Item::fill(Path::ellipse(r), Paint::solid(c), {});
}

TEST(PrepareTest, NoVisibleFrameGivesEmptyLists) {
    Scene scene({{{{1000, 1000}, {10, 10}}, {fillRect({{1000, 1000}, {10, 10}})}, 1, 1}});
    const Prepared p = scene.prepare(40, 20);
    EXPECT_TRUE(p.cmds.empty());
    EXPECT_TRUE(p.tileList.empty());
    EXPECT_EQ(p.tileStart, std::vector<std::uint32_t>(7, 0));
    EXPECT_TRUE(p.complete);
}

TEST(PrepareTest, InteriorSplitAndOpaqueCut) {
    Scene scene({frame({fillEllipse({{0, 0}, {128, 128}}, blue), fillRect({{8, 8}, {100, 100}})})});
    const Prepared p = scene.prepare(128, 128);
    // The ellipse is written once; the rectangle over its inner tiles without edges, then four
    // borders with edges.
    ASSERT_EQ(p.cmds.size(), 6u);
    EXPECT_FALSE(p.cmds[0].flags & CmdFlag::fullTile);
    EXPECT_TRUE(p.cmds[1].flags & CmdFlag::fullTile);
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_FALSE(p.cmds[i].flags & CmdFlag::fullTile) << i;
    for (int ty = 0; ty < 8; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            const std::vector<std::uint32_t> list = listOf(p, std::size_t(ty * 8 + tx));
            const bool inner = tx >= 1 && tx <= 5 && ty >= 1 && ty <= 5;
            const bool border = !inner && tx <= 6 && ty <= 6;
            if (inner) {
                EXPECT_EQ(list, std::vector<std::uint32_t>{1}) << tx << "," << ty;
            } else if (border) {
                ASSERT_EQ(list.size(), 2u) << tx << "," << ty;
                EXPECT_EQ(list[0], 0u);
                EXPECT_GE(list[1], 2u);
            } else {
                EXPECT_EQ(list, std::vector<std::uint32_t>{0}) << tx << "," << ty;
            }
        }
    }
}

TEST(PrepareTest, WhatTheCutAndTheElisionLeaveAlone) {
    const Rect whole{{0, 0}, {64, 64}};
    struct Case {
        std::string name;
        std::vector<Item> items;
        std::vector<std::uint32_t> tile; // the list of tile (1, 1)
    };
    const std::vector<Case> cases = {
        {"an opaque fill inside a layer does not cut",
         {fillEllipse(whole, blue), Item::pushLayer(0.5f, BlendMode::normal, whole), fillRect(whole),
          Item::popLayer()},
         {0, 1, 2, 3}},
        {"a translucent fill does not cut",
         {fillEllipse(whole, blue), fillRect(whole, {1, 0, 0, 0.5f})},
         {0, 1}},
        {"a full clip outside any group drops out with its pop",
         {fillEllipse(whole, blue), Item::pushClip(Path::rect(whole), {}, false), fillEllipse(whole),
          Item::popClip()},
         {0, 2}},
        {"a full clip inside a layer stays",
         {Item::pushLayer(0.5f, BlendMode::normal, whole), Item::pushClip(Path::rect(whole), {}, false),
          fillEllipse(whole), Item::popClip(), Item::popLayer()},
         {0, 1, 2, 3, 4}},
        {"an inverted clip always stays",
         {Item::pushClip(Path::rect({{0, 0}, {8, 8}}), {}, true), fillEllipse(whole), Item::popClip()},
         {0, 1, 2}},
        {"the cut takes what came before",
         {fillEllipse(whole, blue), fillEllipse(whole), fillRect(whole), fillEllipse(whole)},
         {2, 3}},
    };
    for (const Case& c : cases) {
        Scene scene({frame(c.items)});
        const Prepared p = scene.prepare(64, 64);
        EXPECT_EQ(listOf(p, 5), c.tile) << c.name;
    }
}

TEST(PrepareTest, BandingStartsAboveTheThreshold) {
    // A heptagon has 7 edges, a hexagon 6.
    const auto polygon = [](int n) {
        Path p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.141592653589793 * i / n;
            const Point q{40 + 30 * std::cos(a), 40 + 30 * std::sin(a)};
            i == 0 ? p.move(q) : p.line(q);
        }
        p.close();
        return Item::fill(p, Paint::solid(red), {});
    };
    struct Case {
        std::string name;
        int sides;
        std::int64_t threshold;
        bool banded;
    };
    const std::vector<Case> cases = {
        {"six edges", 6, 6, false},
        {"seven edges", 7, 6, true},
        {"threshold 0 bands anything with an edge", 3, 0, true},
        {"a high threshold", 7, 7, false},
    };
    for (const Case& c : cases) {
        Scene scene({frame({polygon(c.sides)})});
        PrepareTuning tuning;
        tuning.bandMinEdges = c.threshold;
        const Prepared p = scene.prepare(80, 80, tuning);
        ASSERT_EQ(p.cmds.size(), 1u) << c.name;
        const GPUCmd& cmd = p.cmds[0];
        EXPECT_EQ(bool(cmd.flags & CmdFlag::banded), c.banded) << c.name;
        if (!c.banded) {
            EXPECT_TRUE(p.bands.empty()) << c.name;
            continue;
        }
        // The polygon spans rows 10…70: tile rows 0…4, strips 0…19.
        EXPECT_EQ(cmd.segStart, 0u) << c.name;
        EXPECT_EQ(cmd.segCount, 0u) << c.name;
        ASSERT_EQ(p.bands.size(), 20u) << c.name;
        const GeometryCache::Entry entry = scene.cache->items(scene.frames[0], 0)->front();
        for (std::size_t s = 0; s < p.bands.size(); ++s) {
            std::vector<std::uint32_t> expected;
            for (std::uint32_t e = entry.segStart; e < entry.segStart + entry.segCount; ++e) {
                const Edge edge = scene.cache->edge(e);
                if (edge.y0 == edge.y1)
                    continue;
                const double lo = std::floor(std::min(edge.y0, edge.y1) / 4),
                             hi = std::floor(std::max(edge.y0, edge.y1) / 4);
                if (double(s) >= lo && double(s) <= hi)
                    expected.push_back(e);
            }
            const Band b = p.bands[s];
            const std::vector<std::uint32_t> got(p.segIndex.begin() + b.start,
                                                 p.segIndex.begin() + b.start + b.count);
            EXPECT_EQ(got, expected) << c.name << " strip " << s;
        }
    }
}

TEST(PrepareTest, BandsOfLaterCommandsStartAtTheirFirstStrip) {
    const auto star = [](double y) {
        Path p;
        p.move({10, y});
        for (int i = 1; i < 9; ++i)
            p.line({10.0 + 4 * i, y + (i % 2 ? 20 : 0)});
        p.close();
        return Item::fill(p, Paint::solid(red), {});
    };
    Scene scene({frame({star(2), star(40)})});
    const Prepared p = scene.prepare(64, 80);
    ASSERT_EQ(p.cmds.size(), 2u);
    // The first star reaches tile rows 0…1 (8 strips), the second rows 2…3 (strips 8…15).
    EXPECT_EQ(p.cmds[0].segStart, 0u);
    EXPECT_EQ(p.cmds[0].segCount, 0u);
    EXPECT_EQ(p.cmds[1].segStart, 8u);
    EXPECT_EQ(p.cmds[1].segCount, 8u);
    EXPECT_EQ(p.bands.size(), 16u);
}

TEST(PrepareTest, PaintsAddressTheirStopsAcrossParts) {
    const Path square = Path::rect({{0, 0}, {100, 100}});
    const std::vector<Frame> frames = {
        frame({Item::fill(square, Paint::linear({0, 0}, {100, 0}, red, blue),
                          AffineTransform::translation(10, 0))},
              1),
        frame({Item::fill(square,
                          Paint::gradient(GradientKind::radial, {50, 0, 0, 50, 50, 50},
                                          {{0, red}, {0.5f, blue}, {1, red}}),
                          {})},
              2),
        frame({Item::fill(square, Paint::image(9, {100, 0, 0, 100, 0, 0}, true, 0.5f), {})}, 3),
    };
    Scene scene(frames);
    PrepareTuning tuning;
    tuning.processors = 4; // three parts of one frame each
    const Prepared p = scene.prepare(256, 256, tuning, AffineTransform::scale(2, 2));
    const auto first = [&](std::uint32_t paint) {
        return *std::find_if(p.cmds.begin(), p.cmds.end(), [&](const GPUCmd& c) { return c.paint == paint; });
    };
    const GPUCmd& linear = first(PaintCode::linear);
    EXPECT_EQ(linear.paint, PaintCode::linear);
    EXPECT_EQ(linear.stopStart, 0u);
    EXPECT_EQ(linear.stopCount, 2u);
    const auto paintAt = [](const GPUCmd& c, double x, double y) {
        return Point{c.m0.x * x + c.m0.z * y + c.m1.x, c.m0.y * x + c.m0.w * y + c.m1.y};
    };
    // Device x 20 is page x 10, the gradient's start; device 220 its end.
    EXPECT_NEAR(paintAt(linear, 20, 7).x, 0, 1e-6);
    EXPECT_NEAR(paintAt(linear, 120, 7).x, 0.5, 1e-6);
    EXPECT_NEAR(paintAt(linear, 220, 90).x, 1, 1e-6);

    const GPUCmd& radial = first(PaintCode::radial);
    EXPECT_EQ(radial.paint, PaintCode::radial);
    EXPECT_EQ(radial.stopStart, 2u);
    EXPECT_EQ(radial.stopCount, 3u);
    EXPECT_EQ(p.stops[3].pos.x, 0.5f);
    EXPECT_EQ(p.stops[3].color, (Float4{0, 0, 1, 1}));
    EXPECT_NEAR(paintAt(radial, 100, 100).x, 0, 1e-6);
    EXPECT_NEAR(paintAt(radial, 200, 100).x, 1, 1e-6);

    const GPUCmd& image = first(PaintCode::image);
    EXPECT_EQ(image.paint, PaintCode::image);
    EXPECT_EQ(image.stopStart, 9u);
    EXPECT_TRUE(image.flags & CmdFlag::tiled);
    EXPECT_EQ(image.alpha, 0.5f);
    EXPECT_NEAR(paintAt(image, 100, 200).x, 0.5, 1e-6);
    EXPECT_NEAR(paintAt(image, 100, 200).y, 1, 1e-6);
}

TEST(PrepareTest, EffectsBecomeJobsAndCompositeCommands) {
    const Rect box{{20, 20}, {40, 40}};
    Glass glass;
    glass.rect = box;
    glass.radius = 4;
    glass.frost = 2;
    glass.depth = 3;
    glass.refraction = 0.5f;
    glass.dispersion = 0.25f;
    glass.lightIntensity = 0.7f;
    glass.tint = {0, 1, 0, 0.2f};
    glass.clear = true;
    const std::vector<Frame> frames = {
        frame({Item::fill(Path::rect({{0, 0}, {200, 200}}), Paint::linear({0, 0}, {200, 0}, blue, red), {}),
               Item::effect(Effect::dropShadow(red, {3, 4}, 2), {fillRect(box)}, box)},
              1),
        frame({fillRect({{30, 30}, {10, 10}}), Item::effect(Effect::glass(glass), {fillRect(box)}, box)}, 2),
    };
    Scene scene(frames);
    PrepareTuning tuning;
    tuning.processors = 4;
    const Prepared p = scene.prepare(200, 200, tuning, AffineTransform::scale(2, 2));
    ASSERT_EQ(p.jobs.size(), 2u);
    std::vector<const GPUCmd*> effects;
    for (const GPUCmd& cmd : p.cmds)
        if (cmd.kind == std::uint32_t(CmdKind::effect))
            effects.push_back(&cmd);
    ASSERT_EQ(effects.size(), 2u);

    // Drop shadow: reach 3·2 + 4 = 10 page units, 20 pixels; the region is the grown bounds.
    EXPECT_EQ(p.jobs[0].region, (Rect{{20, 20}, {120, 120}}));
    EXPECT_EQ(p.jobs[0].scale, 2);
    EXPECT_TRUE(p.jobs[0].backdrop.empty());
    const GPUCmd& drop = *effects[0];
    EXPECT_EQ(CmdFlag::effectMode(drop.flags), EffectMode::dropShadow);
    EXPECT_EQ(drop.stopStart, 1u);
    EXPECT_EQ(drop.stopCount, 0u);
    EXPECT_EQ(drop.m0, (Float4{20, 20, 6, 8}));
    EXPECT_EQ(drop.c0, (Float4{1, 0, 0, 1}));

    // Glass in the second part: its selectors and stops are moved past the first part's.
    const GPUCmd& g = *effects[1];
    EXPECT_EQ(CmdFlag::effectMode(g.flags), EffectMode::glass);
    EXPECT_EQ(g.paint, PaintCode::glass);
    EXPECT_EQ(g.stopStart, 4u);
    EXPECT_EQ(g.stopCount, 5u);
    EXPECT_EQ(g.c0.x, 3.0f);
    // The first part's gradient holds stops 0 and 1; the glass's two follow.
    ASSERT_EQ(p.stops.size(), 4u);
    EXPECT_EQ(g.segStart, 2u);
    // Reach 6 page units, 12 pixels around (40, 40, 80, 80).
    EXPECT_EQ(p.jobs[1].region, (Rect{{28, 28}, {104, 104}}));
    EXPECT_EQ(p.stops[2].color, (Float4{0, 1, 0, 0.2f}));
    EXPECT_EQ(p.stops[2].pos, (Float4{12, 12, 80, 80}));
    EXPECT_EQ(p.stops[3].color, (Float4{8, 6, 3, 0.25f}));
    EXPECT_EQ(p.stops[3].pos, (Float4{1, 0, 0.7f, 1}));

    // The backdrop: everything of the earlier frame that overlaps, and what the glass's own frame
    // drew before it, but no effects.
    const std::vector<Item>& backdrop = p.jobs[1].backdrop;
    ASSERT_EQ(backdrop.size(), 2u);
    EXPECT_EQ(backdrop[0], frames[0].items[0]);
    EXPECT_EQ(backdrop[1], frames[1].items[0]);
}

TEST(PrepareTest, BackdropsSkipScopesThatMissTheRegion) {
    const Rect box{{100, 100}, {20, 20}};
    const Rect far{{0, 0}, {10, 10}};
    const std::vector<Item> items = {
        Item::pushLayer(0.5f, BlendMode::normal, far),
        fillRect(box),
        Item::popLayer(),
        Item::pushLayer(0.5f, BlendMode::multiply, box),
        fillRect(far),
        fillRect(box),
        Item::popLayer(),
        Item::shadow(far, 1, 1, red),
        Item::effect(Effect::layerBlur(1), {fillRect(box)}, box),
        Item::effect(Effect::backgroundBlur(2), {fillRect(box)}, box),
    };
    Scene scene({frame(items)});
    const Prepared p = scene.prepare(200, 200);
    ASSERT_EQ(p.jobs.size(), 2u);
    const std::vector<Item> expected = {items[3], items[5], items[6]};
    EXPECT_EQ(p.jobs[1].backdrop, expected);
}

TEST(PrepareTest, EffectsOfTwoToTheTwentyFourPixelsAreDropped) {
    struct Case {
        std::string name;
        double side;
        std::size_t jobs;
    };
    const std::vector<Case> cases = {{"4096 × 4096", 4090, 0}, {"4095 × 4095", 4089, 1}};
    for (const Case& c : cases) {
        const Rect bounds{{103, 103}, {c.side, c.side}};
        Scene scene({frame({Item::effect(Effect::dropShadow(red, {0, 0}, 1), {fillRect(bounds)}, bounds)})});
        const Prepared p = scene.prepare(4300, 4300);
        EXPECT_EQ(p.jobs.size(), c.jobs) << c.name;
        EXPECT_EQ(p.cmds.size(), c.jobs) << c.name;
    }
}

TEST(PrepareTest, ScopesLimitWhatTheyHoldAndDropTheirPopsWhenEmpty) {
    const Rect clip{{16, 16}, {16, 16}};
    const std::vector<Item> items = {
        Item::popClip(), // nothing open: ignored
        Item::pushClip(Path::ellipse(clip), {}, false),
        fillRect({{0, 0}, {64, 64}}),
        Item::popClip(),
        Item::pushMask(MaskKind::luminance, {{500, 500}, {5, 5}}),
        fillRect({{500, 500}, {5, 5}}),
        Item::endMask(),
        fillRect({{0, 0}, {64, 64}}),
        Item::popClip(),
        Item::shadow({{40, 40}, {8, 8}}, 2, 1.5, blue),
    };
    Scene scene({frame(items)});
    const Prepared p = scene.prepare(64, 64, {}, AffineTransform::identity());
    std::vector<std::uint32_t> kinds;
    for (const GPUCmd& cmd : p.cmds)
        kinds.push_back(cmd.kind);
    // The clip, the fill within it and the pop; the masked scope is off the target and leaves
    // nothing; the shadow.
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{2, 0, 3, 4}));
    EXPECT_EQ(listOf(p, 0), std::vector<std::uint32_t>{});
    EXPECT_EQ(listOf(p, 5), (std::vector<std::uint32_t>{0, 1, 2}));
    const GPUCmd& shadow = p.cmds[3];
    EXPECT_EQ(shadow.m0, (Float4{40, 40, 48, 48}));
    EXPECT_EQ(shadow.m1, (Float4{2, 1.5f, 0, 0}));
    // Grown by 4.5 pixels: pixels 35.5…52.5, tiles 2…3.
    EXPECT_EQ(listOf(p, 10), std::vector<std::uint32_t>{3});
    EXPECT_EQ(listOf(p, 15), std::vector<std::uint32_t>{3});
    EXPECT_EQ(listOf(p, 9), std::vector<std::uint32_t>{});
}

TEST(PrepareTest, PushesBeyondTrackedDepthAreListedUntracked) {
    const Rect whole{{0, 0}, {16, 16}};
    std::vector<Item> items;
    for (int i = 0; i < 65; ++i)
        items.push_back(Item::pushClip(Path::rect(whole), {}, false));
    for (int i = 0; i < 65; ++i)
        items.push_back(Item::popClip());
    Scene scene({frame(items)});
    const Prepared p = scene.prepare(16, 16);
    ASSERT_EQ(p.cmds.size(), 130u);
    // 64 full clips outside any group drop out; the 65th is met at depth 64 and listed, and so is
    // the pop that finds the tracked depth back at 0.
    EXPECT_EQ(listOf(p, 0), (std::vector<std::uint32_t>{64, 129}));
}

TEST(PrepareTest, TilesNestingDeeperThanTheKernelAreReported) {
    const Rect left{{0, 0}, {16, 16}};
    const Rect both{{0, 0}, {32, 16}};
    const auto clips = [&](int n, const Rect& r, bool full) {
        std::vector<Item> items;
        for (int i = 0; i < n; ++i)
            items.push_back(Item::pushClip(full ? Path::rect(r) : Path::ellipse(r), {}, false));
        items.push_back(fillRect(r));
        for (int i = 0; i < n; ++i)
            items.push_back(Item::popClip());
        return items;
    };
    const auto layers = [&](int n, const Rect& r) {
        std::vector<Item> items;
        for (int i = 0; i < n; ++i)
            items.push_back(Item::pushLayer(0.5f, BlendMode::normal, r));
        items.push_back(fillRect(r));
        for (int i = 0; i < n; ++i)
            items.push_back(Item::popLayer());
        return items;
    };
    std::vector<Item> masks;
    for (int i = 0; i < 2; ++i)
        masks.push_back(Item::pushClip(Path::ellipse(left), {}, false));
    masks.insert(masks.end(),
                 {Item::pushMask(MaskKind::alpha, left), fillRect(left), Item::endMask(),
                  Item::pushMask(MaskKind::alpha, left), fillRect(left), Item::endMask(), fillRect(left),
                  Item::popClip(), Item::popClip(), Item::popClip(), Item::popClip()});
    struct Case {
        std::string name;
        std::vector<Item> items;
        bool elision;
        std::vector<std::uint32_t> overflow;
    };
    const std::vector<Case> cases = {
        {"three clips fit", clips(3, both, false), true, {}},
        {"four clips over one tile", clips(4, left, false), true, {0}},
        {"four clips over two tiles", clips(4, both, false), true, {0, 1}},
        {"four full-tile clips drop out", clips(4, left, true), true, {}},
        {"unless elision is off", clips(4, left, true), false, {0}},
        {"four groups", layers(4, both), true, {0, 1}},
        {"three groups fit", layers(3, both), true, {}},
        {"masks become clip levels", masks, true, {0}},
    };
    for (const Case& c : cases) {
        Scene scene({frame(c.items)});
        PrepareTuning tuning;
        tuning.elision = c.elision;
        const Prepared p = scene.prepare(32, 16, tuning);
        EXPECT_EQ(p.overflowTiles, c.overflow) << c.name;
        EXPECT_EQ(p.overflowTiles.empty(),
                  fitsKernel(c.items) || (c.elision && c.name.find("full") != std::string::npos))
            << c.name;
    }
}

TEST(PrepareTest, FramesWithoutACacheBuildAreLeftOutAndReported) {
    CPUDevice device;
    GeometryCache cache(0, device);
    const std::vector<Frame> frames = {frame({fillRect({{0, 0}, {8, 8}})}, 1),
                                       frame({fillRect({{0, 0}, {8, 8}})}, 2)};
    ASSERT_TRUE(cache.ensure(frames, std::vector<std::size_t>{0}));
    const Prepared p = prepare(frames, cache, {}, 16, 16);
    EXPECT_EQ(p.cmds.size(), 1u);
    EXPECT_FALSE(p.complete);
}

} // namespace preparetest
} // namespace pelto::GPU
