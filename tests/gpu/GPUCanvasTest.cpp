// The GPU canvas on the CPU device: which tiles a batch answers for, the rules that choose how a
// batch is drawn, reuse of built frames, the caches' purge, and pixels drawn the different ways
// agreeing with each other.

#include "gpu/GPUCanvas.h"
#include "core/model/RectAlgebra.h"
#include "gpu/CPUDevice.h"

#include "GPUTestSupport.h"
#include "render/image/ImageFixtures.h"
#include "render/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace pelto {
namespace gpucanvastest {

using GPU::CPUDevice;
using GPU::DeviceImage;
using GPU::test::Pixels;
using GPU::test::readBack;
using scenetest::Scene;
using scenetest::solidPaint;
using Tile = GPUCanvas::Tile;

const RGBA orange{0.9, 0.5, 0.1, 1};
const RGBA teal{0.1, 0.6, 0.6, 1};
const RGBA plum{0.5, 0.2, 0.6, 1};
const RGBA canvasColour{0.2, 0.2, 0.2, 1};

} // namespace gpucanvastest

void PrintTo(TileOutcome outcome, std::ostream* out) {
    *out << describe(outcome);
}

namespace gpucanvastest {

// Whether each tile was drawn on the device, whatever the cause of those that were not.
std::vector<bool> drawn(const std::vector<TileOutcome>& outcomes) {
    std::vector<bool> flags;
    for (const TileOutcome outcome : outcomes)
        flags.push_back(outcome == TileOutcome::drawn);
    return flags;
}

bool drawn(TileOutcome outcome) {
    return outcome == TileOutcome::drawn;
}

std::unique_ptr<GPU::Renderer> makeRenderer(std::shared_ptr<GPU::ComputeDevice> device,
                                            GPU::RendererTuning tuning) {
    return std::get<std::unique_ptr<GPU::Renderer>>(GPU::Renderer::create(std::move(device), tuning));
}

struct Canvas {
    std::shared_ptr<CPUDevice> device = std::make_shared<CPUDevice>();
    GPUCanvas canvas;

    explicit Canvas(GPU::RendererTuning tuning = {}) : canvas(makeRenderer(device, tuning)) {}

    std::shared_ptr<DeviceImage> texture(int width, int height) {
        return device->makeImage({width, height, false});
    }

    /// Square tiles of `side` page units in a grid of columns × rows from the origin, each with a
    /// texture of side × scale pixels.
    std::vector<Tile> grid(int columns, int rows, double side, double scale) {
        std::vector<Tile> tiles;
        const int pixels = int(std::lround(side * scale));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                tiles.push_back(
                    {{{x * side, y * side}, {side, side}}, texture(pixels, pixels), std::nullopt, nullptr});
        return tiles;
    }

    Pixels pixels(const std::shared_ptr<DeviceImage>& image) { return readBack(*device, image); }
};

Paint patternPaint() {
    Paint p;
    p.kind = PaintKind::pattern;
    return p;
}

// Shapes over the corners where four 32-unit tiles meet, a translucent group and a stroke: enough
// that every tile edge cuts through something.
void busyPage(Scene& s) {
    s.add(NodeKind::rectangle, {{5.5, 7.25}, {40, 30}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
    s.add(NodeKind::ellipse, {{20, 18}, {36, 40}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal, 0.7)}; });
    const NodeID group = s.add(NodeKind::group, {{28, 2}, {30, 30}}, [](Node& n) { n.opacity = 0.5; });
    s.add(group, NodeKind::star, {{0, 0}, {30, 30}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(plum)}; });
    s.add(NodeKind::line, {{3, 60}, {58, 0}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(RGBA{0.1, 0.1, 0.1, 1})};
        n.stroke.weight = 3;
    });
}

// The busy page among 400 small squares spread far beyond the tiles: a list long enough for the
// page's index, which must name what meets the tiles and every mask, wherever it lies.
void longPage(Scene& s) {
    for (int i = 0; i < 400; ++i)
        s.add(NodeKind::rectangle, {{100.0 + (i % 20) * 12, (i / 20) * 12.0}, {8, 8}},
              [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
    busyPage(s);
}

// The owner makes its canvas and drops it; without a device it learns why there is none.
TEST(GPUCanvasTest, CreateGivesACanvasOrTheReason) {
    const GPU::Made<GPUCanvas> none = GPUCanvas::create(nullptr, {});
    const auto* why = std::get_if<GPU::Unavailable>(&none);
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->noDevice);
    EXPECT_FALSE(why->reason.empty());

    GPU::Made<GPUCanvas> made = GPUCanvas::create(std::make_shared<CPUDevice>(), {});
    auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made);
    ASSERT_NE(canvas, nullptr);
    Scene s;
    s.add(NodeKind::rectangle, {{0, 0}, {8, 8}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
    const auto texture = (*canvas)->device().makeImage({8, 8, false});
    EXPECT_EQ((*canvas)->render(s.doc, s.page, Rect{{0, 0}, {8, 8}}, 1, canvasColour, {}, texture),
              TileOutcome::drawn);
    canvas->reset();
}

TEST(GPUCanvasTest, AnswersFollowWhatTheBatchCanDraw) {
    struct Case {
        std::string name;
        std::function<void(Scene&)> make;
        RenderOptions options;
        bool missingPage = false;
        int columns = 2, rows = 2;
        std::vector<TileOutcome> expected;
        double scale = 1;
    };
    constexpr TileOutcome drawnHere = TileOutcome::drawn, notForTheGPU = TileOutcome::notForTheGPU,
                          mask = TileOutcome::topLevelMask, unsupported = TileOutcome::unsupportedLayer;
    RenderOptions outline;
    outline.outlineMode = true;
    const auto withMask = [](bool visible) {
        return [visible](Scene& s) {
            s.add(NodeKind::rectangle, {{0, 0}, {20, 20}}, [visible](Node& n) {
                n.isMask = true;
                n.visible = visible;
                n.fills = std::vector<Paint>{solidPaint(orange)};
            });
            s.add(NodeKind::ellipse, {{10, 10}, {40, 40}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
        };
    };
    const std::vector<Case> cases = {
        {"a batch without tiles", busyPage, {}, false, 0, 0, {}},
        {"a page the GPU draws whole",
         busyPage,
         {},
         false,
         2,
         2,
         {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"an empty page", [](Scene&) {}, {}, false, 2, 2, {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"outline mode",
         busyPage,
         outline,
         false,
         2,
         2,
         {notForTheGPU, notForTheGPU, notForTheGPU, notForTheGPU}},
        {"a missing page", busyPage, {}, true, 2, 2, {notForTheGPU, notForTheGPU, notForTheGPU}},
        {"a visible mask at the top level", withMask(true), {}, false, 2, 2, {mask, mask, mask, mask}},
        {"a hidden mask at the top level",
         withMask(false),
         {},
         false,
         2,
         2,
         {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"a pattern fill in the first tile only",
         [](Scene& s) {
             busyPage(s);
             s.add(NodeKind::rectangle, {{2, 2}, {10, 10}},
                   [](Node& n) { n.fills = std::vector<Paint>{patternPaint()}; });
         },
         {},
         false,
         2,
         2,
         {unsupported, drawnHere, drawnHere, drawnHere}},
        {"a pattern fill across the bottom row",
         [](Scene& s) {
             busyPage(s);
             s.add(NodeKind::rectangle, {{4, 40}, {50, 10}},
                   [](Node& n) { n.fills = std::vector<Paint>{patternPaint()}; });
         },
         {},
         false,
         2,
         2,
         {drawnHere, drawnHere, unsupported, unsupported}},
        {"a pattern fill outside every tile",
         [](Scene& s) {
             busyPage(s);
             s.add(NodeKind::rectangle, {{200, 200}, {10, 10}},
                   [](Node& n) { n.fills = std::vector<Paint>{patternPaint()}; });
         },
         {},
         false,
         2,
         2,
         {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"one tile", busyPage, {}, false, 1, 1, {drawnHere}},
        {"a long page the GPU draws whole",
         longPage,
         {},
         false,
         2,
         2,
         {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"a visible mask far from the tiles on a long page",
         [](Scene& s) {
             longPage(s);
             s.add(NodeKind::rectangle, {{500, 500}, {20, 20}}, [](Node& n) { n.isMask = true; });
             s.add(NodeKind::rectangle, {{4, 4}, {20, 20}},
                   [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
         },
         {},
         false,
         2,
         2,
         {mask, mask, mask, mask}},
        {"a pattern fill on a long page, in the first tile only",
         [](Scene& s) {
             longPage(s);
             s.add(NodeKind::rectangle, {{2, 2}, {10, 10}},
                   [](Node& n) { n.fills = std::vector<Paint>{patternPaint()}; });
         },
         {},
         false,
         2,
         2,
         {unsupported, drawnHere, drawnHere, drawnHere}},
        {"a scale of 0",
         busyPage,
         {},
         false,
         2,
         2,
         {notForTheGPU, notForTheGPU, notForTheGPU, notForTheGPU},
         0},
        {"a scale that is not a number",
         busyPage,
         {},
         false,
         2,
         2,
         {notForTheGPU, notForTheGPU, notForTheGPU, notForTheGPU},
         std::nan("")},
    };
    for (const Case& c : cases) {
        Canvas k;
        Scene s;
        c.make(s);
        std::vector<Tile> tiles = k.grid(c.columns, c.rows, 32, 1);
        if (c.missingPage)
            tiles.pop_back();
        const NodeID page = c.missingPage ? NodeID(0xDEADBEEF) : s.page;
        EXPECT_EQ(k.canvas.render(s.doc, page, tiles, c.scale, canvasColour, c.options), c.expected)
            << c.name;
        // A refused layer is remembered as such: the second batch builds nothing and answers alike.
        EXPECT_EQ(k.canvas.render(s.doc, page, tiles, c.scale, canvasColour, c.options), c.expected)
            << c.name << ", again";
        EXPECT_EQ(k.canvas.lastBuilt(), 0) << c.name << ", again";
    }
}

TEST(GPUCanvasTest, DetailLevelsOfScales) {
    const std::vector<std::pair<double, std::optional<int>>> cases = {
        {4, std::nullopt},
        {1, std::nullopt},
        {0.5, std::nullopt},
        {0.4999, -1},
        {0.26, -1},
        {0.25, -2},
        {0.2, -2},
        {std::exp2(-11), -11},
        {std::exp2(-11) * 0.99, -11},
        {std::exp2(-12), -12},
        {std::exp2(-13), -12},
        {1e-9, -12},
        {0, -12},
    };
    for (const auto& [scale, level] : cases)
        EXPECT_EQ(GPUCanvas::detailLevel(scale), level) << "scale " << scale;
}

TEST(GPUCanvasTest, InsideFollowsTheParentChain) {
    Scene s;
    const NodeID frame = s.add(NodeKind::frame, {{0, 0}, {50, 50}});
    const NodeID group = s.add(frame, NodeKind::group, {{0, 0}, {20, 20}});
    const NodeID leaf = s.add(group, NodeKind::rectangle, {{0, 0}, {10, 10}});
    const NodeID other = s.add(NodeKind::rectangle, {{60, 0}, {10, 10}});
    struct Case {
        std::string name;
        NodeID layer, root;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"the root itself", frame, frame, true},
        {"a grandchild", leaf, frame, true},
        {"the page holds everything", leaf, s.page, true},
        {"a sibling", other, frame, false},
        {"an ancestor is not inside its child", frame, leaf, false},
        {"a missing layer", NodeID(0xDEADBEEF), frame, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPUCanvas::isInside(c.layer, c.root, s.doc), c.inside) << c.name;
}

TEST(GPUCanvasTest, ChangedPixelsOfABatch) {
    Canvas k;
    struct TileSetup {
        Rect rect;
        std::optional<Rect> dirty;
        bool previous = true;
        int previousWidth = 0; // 0: the texture's
    };
    struct Case {
        std::string name;
        double scale;
        std::vector<TileSetup> tiles;
        std::optional<Rect> expected;
    };
    const Rect tile{{0, 0}, {64, 64}};
    const std::vector<Case> cases = {
        {"grown by one pixel", 1, {{tile, Rect{{10, 10}, {4, 4}}}}, Rect{{9, 9}, {6, 6}}},
        {"grown, then cut to its tile", 1, {{tile, Rect{{0, 0}, {2, 2}}}}, Rect{{0, 0}, {3, 3}}},
        {"rounded outwards at the scale, then grown",
         2,
         {{Rect{{0, 0}, {32, 32}}, Rect{{10.2, 10.2}, {1, 1}}}},
         Rect{{19, 19}, {5, 5}}},
        {"dirty parts of two tiles united",
         1,
         {{tile, Rect{{60, 10}, {4, 4}}}, {Rect{{64, 0}, {64, 64}}, Rect{{64, 20}, {4, 4}}}},
         Rect{{59, 9}, {10, 16}}},
        {"a tile without a change adds nothing",
         1,
         {{tile, Rect{{10, 10}, {4, 4}}}, {Rect{{64, 0}, {64, 64}}, Rect::null()}},
         Rect{{9, 9}, {6, 6}}},
        {"nothing dirty anywhere", 1, {{tile, Rect::null()}}, std::nullopt},
        {"an infinite dirty rectangle adds nothing", 1, {{tile, Rect::infinite()}}, std::nullopt},
        {"dirty outside its tile", 1, {{tile, Rect{{100, 100}, {4, 4}}}}, std::nullopt},
        {"a tile without a dirty rectangle",
         1,
         {{tile, Rect{{10, 10}, {4, 4}}}, {Rect{{64, 0}, {64, 64}}, std::nullopt}},
         std::nullopt},
        {"a tile without previous content", 1, {{tile, Rect{{10, 10}, {4, 4}}, false}}, std::nullopt},
        {"previous content of another size", 1, {{tile, Rect{{10, 10}, {4, 4}}, true, 32}}, std::nullopt},
        {"just under half the tiles' area", 1, {{tile, Rect{{0, 0}, {44, 44}}}}, Rect{{0, 0}, {45, 45}}},
        {"half the tiles' area or more", 1, {{tile, Rect{{0, 0}, {45, 45}}}}, std::nullopt},
        {"8192 pixels wide",
         1,
         {{Rect{{0, 0}, {9000, 100}}, Rect{{1, 50}, {8190, 0.5}}}},
         Rect{{0, 49}, {8192, 3}}},
        {"8193 pixels wide", 1, {{Rect{{0, 0}, {9000, 100}}, Rect{{1, 50}, {8191, 0.5}}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<Tile> tiles;
        for (const TileSetup& t : c.tiles) {
            // Only the textures' sizes matter here, not the tiles' pixels.
            auto texture = k.texture(16, 16);
            auto previous = t.previous ? k.texture(t.previousWidth ? t.previousWidth : 16, 16) : nullptr;
            tiles.push_back({t.rect, texture, t.dirty, previous});
        }
        EXPECT_EQ(GPUCanvas::changedPixels(tiles, c.scale), c.expected) << c.name;
    }
}

TEST(GPUCanvasTest, FiltersDescribeEqualExactlyWhenEqual) {
    ImageFilters a;
    ImageFilters negativeZero;
    negativeZero.exposure = -0.0;
    ImageFilters b;
    b.contrast = 0.25;
    ImageFilters c;
    c.saturation = 0.25;
    ImageFilters d;
    d.contrast = 0.1 + 0.2;
    ImageFilters e;
    e.contrast = 0.3;
    const std::vector<std::pair<ImageFilters, ImageFilters>> pairs = {
        {a, negativeZero}, {a, b}, {b, c}, {d, e}, {b, b}};
    for (const auto& [x, y] : pairs)
        EXPECT_EQ(GPUCanvas::describe(x) == GPUCanvas::describe(y), x == y)
            << GPUCanvas::describe(x) << " vs " << GPUCanvas::describe(y);
}

TEST(GPUCanvasTest, ImagesAreRegisteredByHashAndFilters) {
    Canvas k;
    Scene s;
    const ImageAssetPtr red = s.doc.addImage(fixtures::png(
        8, 8,
        [](int, int) {
            return fixtures::Colour{230, 20, 20};
        },
        false));
    const ImageAssetPtr blue = s.doc.addImage(fixtures::png(
        8, 8,
        [](int, int) {
            return fixtures::Colour{20, 20, 230};
        },
        false));
    ImageFilters brighter;
    brighter.exposure = 0.5;
    ImageFilters negativeZero;
    negativeZero.tint = -0.0;

    const auto index = [&](const ImageAssetPtr& asset, const ImageFilters& f) {
        return k.canvas.imageIndex(asset, f);
    };
    ASSERT_TRUE(index(red, {}).has_value());
    EXPECT_EQ(index(red, {}), index(red, negativeZero)) << "equal filters share an entry";
    EXPECT_NE(index(red, {}), index(red, brighter)) << "other filters are another image";
    EXPECT_NE(index(red, {}), index(blue, {})) << "another image";

    // The renderer asks for the pixels only when it draws them: the image shows, not the placeholder.
    s.add(NodeKind::rectangle, {{0, 0}, {32, 32}},
          [&](Node& n) { n.fills = std::vector<Paint>{Paint::image(red->hash(), ImageScaleMode::fill)}; });
    const auto texture = k.texture(32, 32);
    ASSERT_TRUE(drawn(k.canvas.render(s.doc, s.page, Rect{{0, 0}, {32, 32}}, 1, canvasColour, {}, texture)));
    const GPU::test::RGBA8 centre = k.pixels(texture).at(16, 16);
    EXPECT_GT(centre[0], 200) << GPU::test::describe(centre);
    EXPECT_LT(centre[2], 40) << GPU::test::describe(centre);
}

TEST(GPUCanvasTest, BackgroundIsTheCanvasColourUnlessThePageOwnIsAsked) {
    Scene s;
    s.doc.mutate(s.page, [](Node& n) { n.background = RGBA{0, 1, 0, 1}; });
    RenderOptions pageOwn;
    pageOwn.drawsBackground = true;
    const std::vector<std::tuple<std::string, RenderOptions, GPU::test::RGBA8>> cases = {
        {"the canvas colour", {}, {51, 51, 51, 255}},
        {"the page's own", pageOwn, {0, 255, 0, 255}},
    };
    for (const auto& [name, options, expected] : cases) {
        Canvas k;
        const auto texture = k.texture(8, 8);
        ASSERT_TRUE(
            drawn(k.canvas.render(s.doc, s.page, Rect{{0, 0}, {8, 8}}, 1, canvasColour, options, texture)))
            << name;
        EXPECT_EQ(k.pixels(texture).at(4, 4), expected) << name;
    }
}

// Four tiles drawn as one batch through the scratch texture give the pixels of the same tiles drawn
// one by one.
TEST(GPUCanvasTest, ScratchBatchEqualsTilesDrawnAlone) {
    struct Case {
        std::string name;
        double side, scale;
    };
    const std::vector<Case> cases = {
        {"scale 1", 32, 1},
        {"scale 1.5", 32, 1.5},
        {"scale 0.75", 40, 0.75},
        {"scale 2, tiles of 16", 16, 2},
    };
    Scene s;
    busyPage(s);
    for (const Case& c : cases) {
        Canvas batch;
        const std::vector<Tile> tiles = batch.grid(2, 2, c.side, c.scale);
        ASSERT_EQ(drawn(batch.canvas.render(s.doc, s.page, tiles, c.scale, canvasColour, {})),
                  std::vector<bool>(4, true))
            << c.name;
        EXPECT_NE(batch.canvas.scratchSize(), std::pair(0, 0))
            << c.name << ": drawn through the scratch texture";

        Canvas alone;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto texture = alone.texture(tiles[i].texture->width(), tiles[i].texture->height());
            ASSERT_TRUE(
                drawn(alone.canvas.render(s.doc, s.page, tiles[i].rect, c.scale, canvasColour, {}, texture)))
                << c.name;
            EXPECT_EQ(alone.canvas.scratchSize(), std::pair(0, 0)) << c.name << ": one tile goes straight in";
            const Pixels expected = alone.pixels(texture);
            const Pixels got = batch.pixels(tiles[i].texture);
            EXPECT_LE(got.maxDifference(expected), 1) << c.name << ", tile " << i;
        }
    }
}

// A layout grid of ten billion columns is drawn on the device over the tiles of each batch; a frame
// built for one part of the page is not reused for another.
TEST(GPUCanvasTest, HugeGridsAreDrawnWhereverTheTilesAre) {
    Scene s;
    s.add(NodeKind::frame, {{0, 0}, {100000, 64}}, [](Node& n) {
        LayoutGrid g;
        g.pattern = LayoutGridPattern::columns;
        g.alignment = LayoutGridAlignment::min;
        g.color = orange;
        g.count = 10'000'000'000;
        g.sectionSize = 4;
        g.gutter = 4;
        n.layoutGrids = std::vector<LayoutGrid>{g};
    });
    Canvas c;
    for (const double x : {0.0, 50000.0, 64.0}) {
        const auto texture = c.texture(64, 64);
        ASSERT_TRUE(drawn(c.canvas.render(s.doc, s.page, {{x, 0}, {64, 64}}, 1, canvasColour, {}, texture)))
            << "at " << x;
        const Pixels p = c.pixels(texture);
        const auto near = [&](int px, const RGBA& colour) {
            const GPU::test::RGBA8 got = p.at(px, 30);
            const double want[] = {colour.r, colour.g, colour.b, colour.a};
            for (int k = 0; k < 4; ++k)
                if (std::abs(got[k] - want[k] * 255) > 1)
                    return false;
            return true;
        };
        // Bands of 4 every 8 from the frame's edge.
        EXPECT_TRUE(near(1, orange)) << "at " << x;
        EXPECT_TRUE(near(5, canvasColour)) << "at " << x;
        EXPECT_TRUE(near(57, orange)) << "at " << x;
    }
}

// A redraw of only the changed region over the previous content gives the pixels of a full redraw.
TEST(GPUCanvasTest, RegionRedrawEqualsFullRedraw) {
    struct Case {
        std::string name;
        double scale;
        Rect before, after;
    };
    const std::vector<Case> cases = {
        {"moved inside one tile", 1, {{4, 4}, {10, 10}}, {{8, 6}, {10, 10}}},
        {"moved across a tile edge", 1, {{26, 4}, {10, 10}}, {{30, 8}, {10, 10}}},
        {"grown over the corner, at scale 1.5", 1.5, {{28, 28}, {6, 6}}, {{26, 26}, {12, 12}}},
        {"fractional edges", 1, {{10.3, 40.6}, {7.2, 5.1}}, {{11.1, 41.4}, {7.2, 5.1}}},
    };
    for (const Case& c : cases) {
        Scene s;
        busyPage(s);
        const NodeID moving = s.add(NodeKind::ellipse, c.before, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(RGBA{0.9, 0.1, 0.4, 0.8})};
        });
        Canvas k;
        const std::vector<Tile> first = k.grid(2, 2, 32, c.scale);
        ASSERT_EQ(drawn(k.canvas.render(s.doc, s.page, first, c.scale, canvasColour, {})),
                  std::vector<bool>(4, true))
            << c.name;

        s.doc.mutate(moving, [&](Node& n) {
            n.transform = AffineTransform::translation(c.after.minX(), c.after.minY());
            n.size = c.after.size;
        });
        const Rect dirty = RectAlgebra::united(c.before, c.after);
        std::vector<Tile> redraw, full;
        for (const Tile& t : first) {
            redraw.push_back({t.rect, k.texture(t.texture->width(), t.texture->height()), dirty, t.texture});
            full.push_back(
                {t.rect, k.texture(t.texture->width(), t.texture->height()), std::nullopt, nullptr});
        }
        const std::optional<Rect> region = GPUCanvas::changedPixels(redraw, c.scale);
        ASSERT_TRUE(region.has_value()) << c.name;

        Canvas fresh; // its scratch texture is exactly the region
        std::vector<Tile> onFresh = redraw;
        for (Tile& t : onFresh) {
            t.texture = fresh.texture(t.texture->width(), t.texture->height());
            const auto previous = fresh.texture(t.texture->width(), t.texture->height());
            const Pixels old = k.pixels(t.previous);
            const auto cb = fresh.device->makeCommandBuffer();
            auto staging = fresh.device->makeBuffer(old.rgba.size());
            std::copy(old.rgba.begin(), old.rgba.end(),
                      reinterpret_cast<std::uint8_t*>(staging->contents().data()));
            cb->copyBufferToImage(staging, 0, std::size_t(old.width) * 4, previous, 0,
                                  {0, 0, old.width, old.height});
            cb->commit();
            cb->waitUntilCompleted();
            t.previous = previous;
        }
        ASSERT_EQ(drawn(fresh.canvas.render(s.doc, s.page, onFresh, c.scale, canvasColour, {})),
                  std::vector<bool>(4, true))
            << c.name;
        EXPECT_EQ(fresh.canvas.scratchSize(), std::pair(int(region->width()), int(region->height())))
            << c.name << ": drawn through the changed region";
        ASSERT_EQ(drawn(k.canvas.render(s.doc, s.page, full, c.scale, canvasColour, {})),
                  std::vector<bool>(4, true))
            << c.name;
        for (std::size_t i = 0; i < full.size(); ++i)
            EXPECT_LE(fresh.pixels(onFresh[i].texture).maxDifference(k.pixels(full[i].texture)), 1)
                << c.name << ", tile " << i;
    }
}

TEST(GPUCanvasTest, FailedRenderIsTriedAgainTileByTile) {
    struct Case {
        std::string name;
        int tiles;
        bool withRegion;
        std::vector<TileOutcome> expected;
    };
    constexpr TileOutcome drawnHere = TileOutcome::drawn;
    const std::vector<Case> cases = {
        {"a batch of four through the scratch texture",
         4,
         false,
         {drawnHere, drawnHere, drawnHere, drawnHere}},
        // The whole tiles of the second attempt show the layers away from the changed region too (the
        // line along the bottom).
        {"a batch of four through the changed region", 4, true, {drawnHere, drawnHere, drawnHere, drawnHere}},
        {"a single tile is not tried again", 1, false, {TileOutcome::deviceError}},
    };
    Scene s;
    busyPage(s);
    for (const Case& c : cases) {
        Canvas k;
        std::vector<Tile> tiles = k.grid(c.tiles == 1 ? 1 : 2, c.tiles == 1 ? 1 : 2, 32, 1);
        if (c.withRegion) {
            ASSERT_EQ(drawn(k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {})),
                      std::vector<bool>(4, true));
            for (Tile& t : tiles) {
                t.previous = t.texture;
                t.texture = k.texture(32, 32);
                t.dirty = Rect{{30, 30}, {4, 4}};
            }
        }
        k.device->failNextCommandBuffer("The device was lost.");
        EXPECT_EQ(k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {}), c.expected) << c.name;
        if (c.expected.front() != drawnHere)
            continue;
        Canvas alone;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const auto texture = alone.texture(32, 32);
            ASSERT_TRUE(
                drawn(alone.canvas.render(s.doc, s.page, tiles[i].rect, 1, canvasColour, {}, texture)));
            EXPECT_LE(k.pixels(tiles[i].texture).maxDifference(alone.pixels(texture)), 1)
                << c.name << ", tile " << i;
        }
    }
}

TEST(GPUCanvasTest, FramesAreRebuiltOnlyWhenTheirLayerChanges) {
    Scene s;
    const NodeID a = s.add(NodeKind::rectangle, {{2, 2}, {20, 20}},
                           [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
    const NodeID group = s.add(NodeKind::group, {{30, 30}, {20, 20}});
    const NodeID inner = s.add(group, NodeKind::ellipse, {{0, 0}, {20, 20}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
    s.add(NodeKind::star, {{40, 2}, {20, 20}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(plum)}; });
    (void)a;

    Canvas k;
    const std::vector<Tile> tiles = k.grid(2, 2, 32, 1);
    struct Step {
        std::string name;
        std::function<void()> change;
        RenderOptions options;
        double scale;
        std::int64_t built;
    };
    RenderOptions hideInner;
    hideInner.hidden = {inner};
    RenderOptions hideMissing;
    hideMissing.hidden = {NodeID(0xDEADBEEF)};
    RenderOptions noGrids;
    noGrids.showLayoutGrids = false;
    const std::vector<Step> steps = {
        {"first batch", [] {}, {}, 1, 3},
        {"nothing changed", [] {}, {}, 1, 0},
        {"a hidden id inside no layer", [] {}, hideMissing, 1, 0},
        {"a child of the group changes",
         [&] { s.doc.mutate(inner, [](Node& n) { n.opacity = 0.5; }); },
         {},
         1,
         1},
        {"a layer inside the group is hidden", [] {}, hideInner, 1, 1},
        {"the same hidden set again", [] {}, hideInner, 1, 0},
        {"shown again", [] {}, {}, 1, 1},
        {"layout grids off", [] {}, noGrids, 1, 3},
        {"layout grids on", [] {}, {}, 1, 3},
        {"another detail level", [] {}, {}, 0.3, 3},
        {"the same detail level at another scale", [] {}, {}, 0.26, 0},
        {"full detail is still cached", [] {}, {}, 2, 0},
    };
    for (const Step& step : steps) {
        step.change();
        k.canvas.render(s.doc, s.page, tiles, step.scale, canvasColour, step.options);
        EXPECT_EQ(k.canvas.lastBuilt(), step.built) << step.name;
    }
}

TEST(GPUCanvasTest, UseMiniaturesPurgesOnlyOnAChange) {
    Scene s;
    busyPage(s);
    Canvas k;
    const std::vector<Tile> tiles = k.grid(2, 2, 32, 1);
    EXPECT_TRUE(k.canvas.useMiniatures());
    k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    const std::int64_t layers = k.canvas.lastBuilt();
    ASSERT_GT(layers, 0);
    ASSERT_NE(k.canvas.scratchSize(), std::pair(0, 0));

    k.canvas.setUseMiniatures(true);
    EXPECT_NE(k.canvas.scratchSize(), std::pair(0, 0)) << "the same value keeps the caches";
    k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    EXPECT_EQ(k.canvas.lastBuilt(), 0) << "the same value keeps the caches";

    k.canvas.setUseMiniatures(false);
    EXPECT_FALSE(k.canvas.useMiniatures());
    EXPECT_EQ(k.canvas.scratchSize(), std::pair(0, 0)) << "a change purges";
    k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    EXPECT_EQ(k.canvas.lastBuilt(), layers) << "a change purges";

    k.canvas.purge();
    k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    EXPECT_EQ(k.canvas.lastBuilt(), layers) << "purge";
}

// A busy subtree far away is drawn once into the miniature atlas and shown from there; its frame,
// which samples the atlas, is reused while the atlas still holds the cell.
TEST(GPUCanvasTest, MiniaturesAreDrawnOnceAndSampled) {
    Scene s;
    const NodeID frame = s.add(NodeKind::frame, {{8, 8}, {200, 200}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
    });
    for (int i = 0; i < 6; ++i)
        s.add(frame, NodeKind::rectangle, {{10.0 + 30 * i, 20.0 + 25 * i}, {40, 30}},
              [&](Node& n) { n.fills = std::vector<Paint>{solidPaint(i % 2 ? orange : teal)}; });
    const double scale = 0.25;
    Canvas with;
    Canvas without;
    without.canvas.setUseMiniatures(false);
    const std::vector<Tile> tiles = with.grid(2, 2, 128, scale);
    const std::vector<Tile> reference = without.grid(2, 2, 128, scale);
    const std::vector<bool> all(4, true);

    ASSERT_EQ(drawn(with.canvas.render(s.doc, s.page, tiles, scale, canvasColour, {})), all);
    EXPECT_EQ(with.canvas.lastMiniatures().count, 1);
    ASSERT_EQ(drawn(without.canvas.render(s.doc, s.page, reference, scale, canvasColour, {})), all);
    EXPECT_EQ(without.canvas.lastMiniatures().count, 0);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_LE(with.pixels(tiles[i].texture).maxDifference(without.pixels(reference[i].texture)), 2)
            << "tile " << i << " shows the miniature where the subtree is";

    ASSERT_EQ(drawn(with.canvas.render(s.doc, s.page, tiles, scale, canvasColour, {})), all);
    EXPECT_EQ(with.canvas.lastMiniatures().count, 0) << "drawn once";
    EXPECT_EQ(with.canvas.lastBuilt(), 0) << "the frame is reused while its cell is valid";

    with.canvas.purge();
    ASSERT_EQ(drawn(with.canvas.render(s.doc, s.page, tiles, scale, canvasColour, {})), all);
    EXPECT_EQ(with.canvas.lastMiniatures().count, 1) << "drawn again after a purge";
    EXPECT_EQ(with.canvas.lastBuilt(), 1) << "built again after a purge";
}

TEST(GPUCanvasTest, MiniaturesOffWhenTheVariableIsPresent) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, true}, {"", false}, {"1", false}, {"0", false}};
    for (const auto& [value, expected] : cases) {
        const GPU::RendererTuning tuning = GPU::RendererTuning::fromEnvironment(
            [&variable = value](const std::string& name) -> std::optional<std::string> {
                return name == "PELTO_GPU_NOMINIATURES" ? variable : std::nullopt;
            });
        Canvas k(tuning);
        EXPECT_EQ(k.canvas.useMiniatures(), expected) << (value ? "\"" + *value + "\"" : "absent");
    }
}

TEST(GPUCanvasTest, ScratchTextureOnlyGrows) {
    Scene s;
    busyPage(s);
    Canvas k;
    const std::vector<std::pair<double, std::pair<int, int>>> steps = {
        {1, {64, 64}}, {0.5, {64, 64}}, {2, {128, 128}}, {1, {128, 128}}};
    for (const auto& [scale, size] : steps) {
        const std::vector<Tile> tiles = k.grid(2, 2, 32, scale);
        k.canvas.render(s.doc, s.page, tiles, scale, canvasColour, {});
        EXPECT_EQ(k.canvas.scratchSize(), size) << "scale " << scale;
    }
}

TEST(GPUCanvasTest, LogLineDescribesTheBatch) {
    GPU::RendererTuning tuning;
    tuning.log = true;
    Canvas k(tuning);
    Scene s;
    busyPage(s);
    const std::vector<Tile> tiles = k.grid(2, 2, 32, 1);
    ::testing::internal::CaptureStdout();
    k.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::regex line(
        "gpu: 4 tiles, 4 frames, scene [0-9]+\\.[0-9] ms, 0 miniatures 0\\.0 ms, geometry [0-9]+\\.[0-9], "
        "binning [0-9]+\\.[0-9], GPU [0-9]+\\.[0-9], total [0-9]+\\.[0-9] ms \u00b7 [0-9]+ cmds, [0-9]+ "
        "entries, 0 "
        "effects\n");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

} // namespace gpucanvastest
} // namespace pelto
