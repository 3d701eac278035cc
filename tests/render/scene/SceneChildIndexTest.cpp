// The index over long children lists, seen through the renderer: a region drawn through the index
// must be the picture of the whole walk, pixel for pixel, before and after every kind of edit, and
// one edited child must cost one measurement, not a new index.

#include "SceneFixtures.h"

#include "render/scene/ChildIndex.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace scenechildindextest {

using namespace scenetest;

// 30 columns × 20 rows of 14-unit squares on a 10-unit pitch: each overlaps its neighbours, and
// their colours are half transparent, so a child drawn out of order or left out changes pixels.
constexpr int columns = 30;
constexpr int rows = 20;
constexpr double pitch = 10;
constexpr double side = 14;

RGBA colourOf(int i) {
    const RGBA colours[] = {
        {0.9, 0.2, 0.1, 0.6}, {0.1, 0.7, 0.3, 0.6}, {0.2, 0.3, 0.9, 0.6}, {0.8, 0.8, 0.1, 0.6}};
    return colours[i % 4];
}

/// The page region `region` drawn at `scale` into a surface of its own, as a tile is drawn.
std::vector<std::uint8_t> picture(const Scene& scene, const Rect& region, double scale,
                                  const RenderOptions& options) {
    const int width = static_cast<int>(region.width() * scale);
    const int height = static_cast<int>(region.height() * scale);
    Surface s(width, height);
    cairo_t* cr = s.cr();
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -region.minX(), -region.minY());
    cairo_rectangle(cr, region.minX(), region.minY(), region.width(), region.height());
    cairo_clip(cr);
    SceneRenderer::shared().renderPage(scene.doc, scene.page, cr, region, scale, options);
    cairo_surface_flush(s.surface());
    const unsigned char* data = cairo_image_surface_get_data(s.surface());
    const int stride = cairo_image_surface_get_stride(s.surface());
    return {data, data + static_cast<std::ptrdiff_t>(stride) * height};
}

/// The same region drawn with the index off: every list walked whole.
std::vector<std::uint8_t> wholeWalk(const Scene& scene, const Rect& region, double scale,
                                    const RenderOptions& options) {
    ChildIndex::shared().setEnabled(false);
    std::vector<std::uint8_t> out = picture(scene, region, scale, options);
    ChildIndex::shared().setEnabled(true);
    return out;
}

struct Region {
    const char* name;
    Rect rect;
    double scale;
};

const Region regions[] = {
    {"a tile in the middle", {{96, 64}, {64, 64}}, 1},
    {"a tile on a corner of the grid", {{-20, -20}, {48, 48}}, 1},
    {"a tile at twice the scale", {{150, 100}, {32, 32}}, 2},
    {"a tile at a third of the scale", {{0, 0}, {300, 210}}, 1.0 / 3},
    {"a tile beside the grid, where only a shadow reaches", {{310, 40}, {40, 40}}, 1},
};

/// Every region, with the index and without, in normal and outline mode.
void expectSameAsWholeWalk(const Scene& scene, const std::string& when) {
    for (const bool outline : {false, true}) {
        RenderOptions options;
        options.outlineMode = outline;
        for (const Region& r : regions) {
            const auto indexed = picture(scene, r.rect, r.scale, options);
            const auto walked = wholeWalk(scene, r.rect, r.scale, options);
            EXPECT_TRUE(indexed == walked) << when << ": " << r.name << (outline ? " (outline mode)" : "");
        }
    }
}

/// A page of 600 overlapping squares with the traps of a long list among them: a mask far from
/// every tile (it clips every later sibling wherever it lies), a hidden square, a rotated one, and a
/// square beside the grid whose drop shadow reaches into a tile its box does not meet.
struct LongList {
    Scene scene;
    std::vector<NodeID> squares;
    NodeID mask;
    NodeID shadowed;

    LongList() {
        // First, so that the mask does not clip it.
        shadowed = scene.add(NodeKind::rectangle, {{360, 50}, {20, 20}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{Effect::dropShadow(RGBA::black(), {-30, 0}, 4, 0)};
        });
        for (int i = 0; i < columns * rows; ++i) {
            const Rect frame{{(i % columns) * pitch, (i / columns) * pitch}, {side, side}};
            squares.push_back(scene.add(NodeKind::rectangle, frame, [i](Node& n) {
                n.fills = std::vector<Paint>{solidPaint(colourOf(i))};
                if (i == 77)
                    n.visible = false;
                if (i == 250)
                    n.transform = AffineTransform::rotation(0.4).concatenating(n.transform);
            }));
            if (i == 400) {
                // Beside the grid, far from every tile, and clips every later square away.
                mask = scene.add(NodeKind::rectangle, {{-100, 150}, {80, 100}}, [](Node& n) {
                    n.fills = std::vector<Paint>{solidPaint(RGBA::black())};
                    n.isMask = true;
                });
            }
        }
    }
};

TEST(SceneChildIndex, ALongListIsDrawnAsTheWholeWalkDrawsIt) {
    ChildIndex::shared().clear();
    LongList list;
    const std::int64_t before = ChildIndex::shared().measuredChildren();
    expectSameAsWholeWalk(list.scene, "as made");
    const auto shadow = picture(list.scene, regions[4].rect, regions[4].scale, {});
    EXPECT_TRUE(std::any_of(shadow.begin(), shadow.end(), [](std::uint8_t b) { return b != 0; }))
        << "the shadow reaches the tile beside the grid";
    EXPECT_GT(ChildIndex::shared().measuredChildren(), before) << "the page's list was indexed";
}

TEST(SceneChildIndex, EditsBetweenRendersAreDrawnAsTheWholeWalkDrawsThem) {
    ChildIndex::shared().clear();
    LongList list;
    expectSameAsWholeWalk(list.scene, "as made");
    Document& doc = list.scene.doc;
    const auto moveTo = [&doc](NodeID id, Point to) {
        doc.mutate(id, [to](Node& n) {
            n.transform.tx = to.x;
            n.transform.ty = to.y;
        });
    };
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"a far square moved into the middle tile",
         [&] {
             moveTo(list.squares[590], {120, 90});
         }},
        {"a square moved out of the middle tile",
         [&] {
             moveTo(list.squares[6 * columns + 12], {900, 900});
         }},
        {"a square added in the middle of the list",
         [&] {
             list.squares.push_back(
                 doc.create(NodeKind::rectangle, std::nullopt, list.scene.page, 310, [](Node& n) {
                     n.transform = AffineTransform::translation(100, 70);
                     n.size = {40, 40};
                     n.fills = std::vector<Paint>{solidPaint({0, 0, 0, 0.5})};
                 }));
         }},
        {"a square deleted", [&] { doc.remove(list.squares[7 * columns + 11]); }},
        {"a square brought to the front", [&] { doc.reorder(list.squares[3], 10'000); }},
        {"a square sent to the back", [&] { doc.reorder(list.squares[599], 0); }},
        {"the hidden square shown", [&] { doc.mutate(list.squares[77], [](Node& n) { n.visible = true; }); }},
        {"the mask moved over the middle tile",
         [&] {
             moveTo(list.mask, {100, 50});
         }},
        {"a square in the middle tile made a mask",
         [&] { doc.mutate(list.squares[8 * columns + 13], [](Node& n) { n.isMask = true; }); }},
        {"the mask made a plain layer", [&] { doc.mutate(list.mask, [](Node& n) { n.isMask = false; }); }},
        {"the shadow thrown further",
         [&] {
             doc.mutate(list.shadowed, [](Node& n) {
                 n.effects = std::vector<Effect>{Effect::dropShadow(RGBA::black(), {-60, 10}, 8, 2)};
             });
         }},
        {"a hundred squares moved at once",
         [&] {
             for (int i = 100; i < 200; ++i)
                 moveTo(list.squares[i], {(i % 17) * 19.0, (i % 13) * 15.0});
         }},
        {"forty squares deleted at once",
         [&] {
             for (int i = 200; i < 240; ++i)
                 doc.remove(list.squares[i]);
         }},
    };
    for (const Edit& edit : edits) {
        edit.apply();
        expectSameAsWholeWalk(list.scene, edit.name);
    }
}

TEST(SceneChildIndex, OneEditedChildIsMeasuredAloneAndTheGridKept) {
    ChildIndex::shared().clear();
    LongList list;
    Document& doc = list.scene.doc;
    const Region& tile = regions[0];
    (void)picture(list.scene, tile.rect, tile.scale, {});
    struct Step {
        const char* name;
        std::function<void()> apply;
        std::int64_t measured;
    };
    const Step steps[] = {
        {"a square moved", [&] { doc.mutate(list.squares[5], [](Node& n) { n.transform.tx += 3; }); }, 1},
        {"a square added in the middle",
         [&] {
             (void)doc.create(NodeKind::rectangle, std::nullopt, list.scene.page, 123, [](Node& n) {
                 n.size = {10, 10};
             });
         },
         1},
        {"a square deleted", [&] { doc.remove(list.squares[321]); }, 0},
        {"a square recoloured",
         [&] {
             doc.mutate(list.squares[42], [](Node& n) { n.fills = std::vector<Paint>{solidPaint(blue)}; });
         },
         1},
    };
    for (const Step& step : steps) {
        const std::int64_t measured = ChildIndex::shared().measuredChildren();
        const std::int64_t grids = ChildIndex::shared().gridsBuilt();
        step.apply();
        const auto indexed = picture(list.scene, tile.rect, tile.scale, {});
        EXPECT_EQ(ChildIndex::shared().measuredChildren() - measured, step.measured) << step.name;
        EXPECT_EQ(ChildIndex::shared().gridsBuilt(), grids) << step.name << ": the grid was kept";
        EXPECT_TRUE(indexed == wholeWalk(list.scene, tile.rect, tile.scale, {})) << step.name;
    }
}

TEST(SceneChildIndex, TheBackdropOfALayerInALongListEndsAtTheLayer) {
    // A blurring layer over the middle tile with half-transparent squares after it: its backdrop holds
    // the page only up to the layer, wherever the later squares lie.
    ChildIndex::shared().clear();
    LongList list;
    (void)list.scene.doc.create(NodeKind::rectangle, std::nullopt, list.scene.page, 350, [](Node& n) {
        n.transform = AffineTransform::translation(90, 60);
        n.size = {80, 80};
        n.effects = std::vector<Effect>{Effect::backgroundBlur(6)};
    });
    expectSameAsWholeWalk(list.scene, "with a blurring layer");
}

} // namespace scenechildindextest
} // namespace pelto
