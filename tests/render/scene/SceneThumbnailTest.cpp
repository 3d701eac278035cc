#include "EffectFixtures.h"

#include "core/model/MoodboardLook.h"
#include "render/cache/LadderScale.h"
#include "render/effects/EffectCaches.h"
#include "render/scene/Pass.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace pelto {
namespace scenethumbnailtest {

using namespace scenetest;

const Px R = opaque(1, 0, 0);

// With a layer in `hidden`, even one that does not exist, the walk draws everything directly.
RenderOptions direct(RenderOptions options = {}) {
    options.hidden.insert(NodeID(0xDEAD, 0xBEEF));
    return options;
}

// A 300 × 200 frame at the page origin whose six children sit off-centre (red top-left, blue
// bottom-left), one of them with a shadow and one blurred, and one inside a group.
struct Board : Scene {
    NodeID frame, deep, first, last;

    explicit Board(const std::function<void(Node&)>& configure = {}) {
        frame = add(NodeKind::frame, {{0, 0}, {300, 200}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint({0.9, 0.9, 0.9, 1})};
            if (configure)
                configure(n);
        });
        first = add(frame, NodeKind::rectangle, {{0, 0}, {100, 80}}, filled(red));
        add(frame, NodeKind::rectangle, {{200, 0}, {100, 40}}, filled(green));
        add(frame, NodeKind::rectangle, {{0, 150}, {50, 50}}, filled(blue));
        add(frame, NodeKind::rectangle, {{150, 100}, {40, 40}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(RGBA::black())};
            n.effects = std::vector<Effect>{dropShadow(red, {10, 10}, 0)};
        });
        add(frame, NodeKind::rectangle, {{100, 160}, {40, 30}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(green)};
            n.effects = std::vector<Effect>{Effect::layerBlur(4)};
        });
        const NodeID group = add(frame, NodeKind::group, {{220, 120}, {60, 60}});
        deep = add(group, NodeKind::rectangle, {{0, 0}, {60, 60}}, filled(blue, 0.5));
        last = deep;
    }

    [[nodiscard]] std::optional<Thumbnail> cached(std::int64_t level, std::int64_t flags = 1) const {
        return thumbnails().get(ThumbKey{doc.subtreeStamp(frame), level, flags});
    }
};

TEST(SceneThumbnail, APictureOfTheSubtreeLooksLikeTheSubtreeDrawnDirectly) {
    struct Case {
        const char* name;
        double scale;
        std::function<void(Node&)> configure;
    };
    const Case cases[] = {
        {"at scale 0.5", 0.5, {}},
        {"at scale 0.25", 0.25, {}},
        {"with opacity 0.5", 0.5, [](Node& n) { n.opacity = 0.5; }},
        {"multiplied", 0.5, [](Node& n) { n.blendMode = BlendMode::multiply; }},
        {"with a layer blur", 0.5, [](Node& n) { n.effects = std::vector<Effect>{Effect::layerBlur(6)}; }},
        {"with two layer blurs, the last counting", 0.5,
         [](Node& n) {
             n.effects = std::vector<Effect>{Effect::layerBlur(6), Effect::layerBlur(1)};
         }},
    };
    for (const Case& c : cases) {
        Board board(c.configure);
        board.add(NodeKind::rectangle, {{0, 0}, {400, 400}}, filled({0.2, 0.6, 1, 0.5}));
        // The board over a backdrop, so that opacity and blending have something to act on.
        board.doc.reorder(board.doc.find(board.page)->children->back(), 0);
        Surface fromPicture(200, 120), drawn(200, 120);
        board.render(fromPicture, c.scale);
        ASSERT_TRUE(board.cached(c.scale == 0.5 ? -2 : -4)) << c.name << ": the picture was made";
        board.render(drawn, c.scale, direct());
        const Difference d = difference(fromPicture, drawn);
        EXPECT_LE(d.amount, 2) << c.name << ": " << d.where();
    }
}

TEST(SceneThumbnail, OnePictureServesEveryScaleOfAZoomStep) {
    Board board;
    Surface s(200, 200);
    board.render(s, 0.5);
    const std::optional<Thumbnail> half = board.cached(-2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->image->width(), 152) << "150 pixels and a margin of one on each side";
    EXPECT_EQ(half->image->height(), 102);

    board.render(s, 0.45);
    EXPECT_EQ(board.cached(-2)->image, half->image) << "0.45 lies on the same step";
    EXPECT_FALSE(board.cached(-1)) << "no picture for the next step yet";

    board.render(s, 0.53);
    const std::optional<Thumbnail> next = board.cached(-1);
    ASSERT_TRUE(next) << "0.53 lies on the next step, √0.5";
    EXPECT_EQ(next->image->width(), 215);
    EXPECT_NE(next->image, half->image);
}

TEST(SceneThumbnail, AnyChangeInTheSubtreeMakesANewPicture) {
    Board board;
    Surface before(160, 120), after(160, 120);
    board.render(before, 0.5);
    const std::optional<Thumbnail> old = board.cached(-2);
    ASSERT_TRUE(old);
    EXPECT_TRUE(near(before.at(125, 75), premultipliedOver({0, 0, 1, 0.5}, {0.9, 0.9, 0.9, 1})));

    board.doc.mutate(board.deep, [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
    board.render(after, 0.5);
    const std::optional<Thumbnail> fresh = board.cached(-2);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->image, old->image);
    EXPECT_EQ(after.at(125, 75), R) << "the edited layer, two levels down";
    EXPECT_EQ(after.at(20, 20), R) << "the rest as before";
}

TEST(SceneThumbnail, WhenNoPictureIsUsed) {
    struct Case {
        const char* name;
        std::function<void(Board&)> change;
        double scale;
        RenderOptions options;
        bool readable;
        bool used;
    };
    const Case cases[] = {
        {"drawn 150 pixels wide", {}, 0.5, {}, true, true},
        {"drawn 161 pixels wide", {}, 161.0 / 300, {}, true, false},
        {"a layer hidden somewhere else", {}, 0.5, direct(), true, false},
        {"on a target that cannot be read back", {}, 0.5, {}, false, false},
        {"a background blur on the frame",
         [](Board& b) {
             b.doc.mutate(b.frame,
                          [](Node& n) { n.effects = std::vector<Effect>{Effect::backgroundBlur(4)}; });
         },
         0.5,
         {},
         true,
         false},
        {"glass on the frame",
         [](Board& b) {
             b.doc.mutate(b.frame,
                          [](Node& n) { n.effects = std::vector<Effect>{Effect::glass(GlassStyle::clear)}; });
         },
         0.5,
         {},
         true,
         false},
        {"a hidden background blur on the frame",
         [](Board& b) {
             Effect e = Effect::backgroundBlur(4);
             e.visible = false;
             b.doc.mutate(b.frame, [&](Node& n) { n.effects = std::vector<Effect>{e}; });
         },
         0.5,
         {},
         true,
         true},
        {"a background blur on a child",
         [](Board& b) {
             b.doc.mutate(b.first,
                          [](Node& n) { n.effects = std::vector<Effect>{Effect::backgroundBlur(4)}; });
         },
         0.5,
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        Board board;
        if (c.change)
            c.change(board);
        Surface s(200, 200);
        if (c.readable)
            board.render(s, c.scale, c.options);
        else
            renderUnreadable(board, s, c.scale, c.options);
        EXPECT_EQ(board.cached(ladderScale(c.scale).index).has_value(), c.used) << c.name;
    }
}

TEST(SceneThumbnail, LayoutGridsAndAppearanceColoursTakePicturesOfTheirOwn) {
    // A moodboard frame whose fill follows the appearance, with a layout grid.
    Board board([](Node& n) {
        n.fills = std::vector<Paint>{Paint::solid(MoodboardLook::background, 1)};
        n.moodboard = MoodboardSource();
        LayoutGrid grid;
        grid.pattern = LayoutGridPattern::columns;
        grid.color = red;
        grid.count = 1;
        grid.sectionSize = 20;
        grid.alignment = LayoutGridAlignment::min;
        grid.offset = 120;
        n.layoutGrids = std::vector<LayoutGrid>{grid};
    });
    struct Case {
        const char* name;
        bool grids;
        std::optional<RGBA> moodboard;
    };
    const Case cases[] = {
        {"grids", true, std::nullopt},
        {"no grids", false, std::nullopt},
        {"dark moodboard", true, RGBA{0.1, 0.1, 0.1, 1}},
        {"light moodboard", true, RGBA{0.95, 0.95, 0.8, 1}},
    };
    for (const Case& c : cases) {
        RenderOptions options;
        options.showLayoutGrids = c.grids;
        options.moodboardBackground = c.moodboard;
        Surface fromPicture(160, 120), drawn(160, 120);
        board.render(fromPicture, 0.5, options);
        board.render(drawn, 0.5, direct(options));
        const Difference d = difference(fromPicture, drawn);
        EXPECT_LE(d.amount, 2) << c.name << ": " << d.where();
    }
    Surface withGrid(160, 120), withoutGrid(160, 120);
    RenderOptions on, off;
    off.showLayoutGrids = false;
    board.render(withGrid, 0.5, on);
    board.render(withoutGrid, 0.5, off);
    EXPECT_EQ(withGrid.at(65, 70), R) << "the grid's column";
    EXPECT_NE(withoutGrid.at(65, 70), withGrid.at(65, 70));
}

TEST(SceneThumbnail, APictureCutShortByABackdropStopIsNotKept) {
    // A backdrop render stops where it reaches its layer. Met inside a picture of a subtree, the stop
    // leaves the picture unfinished: it may serve that render, which ends there, but never another.
    Board board;
    board.add(NodeKind::rectangle, {{320, 0}, {40, 40}}, filled(red));
    Surface stopped(200, 120);
    cairo_scale(stopped.cr(), 0.5, 0.5);
    {
        Pass pass = Pass::start(board.doc, EffectCaches::processDefault(), {}, stopped.cr());
        pass.stopAt = board.deep;
        pass.drawChildren(*board.doc.find(board.page)->children, {{0, 0}, {400, 240}}, 0.5);
        EXPECT_TRUE(pass.stopped->value) << "the stop ends the outer walk too";
    }
    EXPECT_FALSE(board.cached(-2)) << "the unfinished picture is not kept";
    EXPECT_EQ(stopped.at(170, 10), clearPx) << "nothing after the stop";
    EXPECT_EQ(stopped.at(10, 10), R) << "what comes before it";

    Surface full(200, 120);
    board.render(full, 0.5);
    EXPECT_TRUE(board.cached(-2));
    EXPECT_NE(full.at(125, 75), opaque(0.9, 0.9, 0.9)) << "the layer the other render stopped at";
    EXPECT_EQ(full.at(170, 10), R) << "and the layer after the board";
}

TEST(SceneThumbnail, PurgingKeepsOnlyTheBackdrops) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {300, 200}}, filled(green));
    for (int i = 0; i < 6; ++i)
        scene.add(frame, NodeKind::rectangle, {{i * 40.0, 0}, {30, 30}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {2, 2}, 8)};
        });
    scene.add(NodeKind::rectangle, {{0, 250}, {100, 100}}, [](Node& n) {
        n.effects = std::vector<Effect>{Effect::backgroundBlur(6), Effect::glass(GlassStyle::regular)};
    });
    Surface s(200, 200);
    scene.render(s, 0.5);
    scene.render(s, 2);
    ASSERT_GT(thumbnails().curCost(), 0);
    ASSERT_GT(shadowMasks().curCost(), 0);
    const std::int64_t backdropCost = backdrops().curCost(), glassCost = glasses().curCost();
    ASSERT_GT(backdropCost, 0);
    ASSERT_GT(glassCost, 0);

    SceneRenderer::shared().purgeCaches();
    EXPECT_EQ(thumbnails().curCost(), 0);
    EXPECT_EQ(shadowMasks().curCost(), 0);
    EXPECT_EQ(backdrops().curCost(), backdropCost);
    EXPECT_EQ(glasses().curCost(), glassCost);
}

} // namespace scenethumbnailtest
} // namespace pelto
