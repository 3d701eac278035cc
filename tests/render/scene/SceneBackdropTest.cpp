#include "EffectFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <limits>
#include <thread>

namespace pelto {
namespace scenebackdroptest {

using namespace scenetest;

const Px R = opaque(1, 0, 0);
const Px W = opaque(1, 1, 1);

struct Probe {
    const char* what;
    int x, y;
    Px expected;
    int tolerance = 2;
};

RenderOptions onWhite() {
    RenderOptions options;
    options.canvasBackground = RGBA::white();
    return options;
}

Effect progressiveBlur(double startRadius, double radius, Point from, Point to) {
    Effect e = Effect::backgroundBlur(radius);
    e.blurKind = BlurKind::progressive;
    e.startRadius = startRadius;
    e.startPoint = from;
    e.endPoint = to;
    return e;
}

// Glass that shows the backdrop as it is apart from the style's colour mapping: no frost, light,
// bending or tint.
Effect quietGlass(RGBA tint = {0, 0, 0, 0}) {
    Effect e = Effect::glass(GlassStyle::regular);
    e.radius = 0;
    e.density = 0;
    e.lightIntensity = 0;
    e.color = tint;
    return e;
}

TEST(SceneBackdrop, BackgroundBlurShowsTheContentBehindTheLayerBlurred) {
    // A red square in the top-left corner of a 60 × 60 layer that blurs what lies behind it; the
    // empty page behind is white. Outside the layer nothing is added.
    struct Case {
        const char* name;
        Effect effect;
        bool readable;
        std::vector<Probe> probes;
    };
    const Px none = clearPx;
    const Case cases[] = {
        {"radius 4",
         Effect::backgroundBlur(4),
         true,
         {{"inside the square", 20, 20, R, 3},
          {"the empty page behind the layer", 60, 60, W},
          {"bottom-left, away from the square", 20, 60, W},
          {"top-right, away from the square", 60, 20, W},
          {"outside the layer", 5, 5, none},
          {"outside the layer, far corner", 75, 75, none}}},
        {"a radius too small to blur still draws the backdrop",
         Effect::backgroundBlur(0.5),
         true,
         {{"just past the square", 30, 20, W}, {"just inside it", 29, 20, R}, {"empty page", 60, 60, W}}},
        {"radius 0 draws nothing", Effect::backgroundBlur(0), true, {{"empty page", 60, 60, none}}},
        {"progressive, radius 0 and start radius 8, draws",
         progressiveBlur(8, 0, {0.5, 0}, {0.5, 1}),
         true,
         {{"empty page", 60, 60, W}, {"bottom-left", 20, 60, W}}},
        {"on a target that cannot be read back",
         Effect::backgroundBlur(4),
         false,
         {{"inside the square", 20, 20, R, 3}, {"empty page", 60, 60, W}, {"outside the layer", 5, 5, none}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, filled(red));
        scene.add(NodeKind::rectangle, {{10, 10}, {60, 60}},
                  [&](Node& n) { n.effects = std::vector<Effect>{c.effect}; });
        Surface s(80, 80);
        if (c.readable)
            scene.render(s, onWhite());
        else
            renderUnreadable(scene, s, 1, onWhite());
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(s.at(p.x, p.y), p.expected, p.tolerance))
                << c.name << ", " << p.what << ": " << s.at(p.x, p.y);
        if (std::string(c.name) == "radius 4") {
            const Px edge = s.at(30, 20);
            EXPECT_TRUE(edge.r == 255 && edge.g > 60 && edge.g < 200) << "softened across the edge: " << edge;
        }
    }
}

TEST(SceneBackdrop, ProgressiveBackgroundBlurGrowsAlongItsLine) {
    // A red bar runs down behind the layer, whose blur starts sharp a fifth of the way down and grows
    // to radius 16 at the bottom (or the other way round).
    for (bool upward : {false, true}) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{30, 0}, {10, 100}}, filled(red));
        scene.add(NodeKind::rectangle, {{0, 0}, {100, 100}}, [&](Node& n) {
            n.effects = std::vector<Effect>{upward ? progressiveBlur(0, 16, {0.5, 0.8}, {0.5, 0})
                                                   : progressiveBlur(0, 16, {0.5, 0.2}, {0.5, 1})};
        });
        Surface s(100, 100);
        scene.render(s, onWhite());
        const int sharpY = upward ? 90 : 10, softY = upward ? 5 : 95;
        const char* name = upward ? "sharp at the bottom" : "sharp at the top";
        EXPECT_EQ(s.at(28, sharpY), W) << name;
        EXPECT_EQ(s.at(31, sharpY), R) << name;
        EXPECT_LT(s.at(27, softY).g, 225) << name << ": red spreads out at the soft end";
        EXPECT_GT(s.at(31, softY).g, 30) << name << ": and white into the bar";
    }
}

TEST(SceneBackdrop, TheLayersOwnFillLiesOverTheBlur) {
    Scene scene;
    scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, filled(red));
    scene.add(NodeKind::rectangle, {{10, 10}, {60, 60}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(blue, 0.5)};
        n.effects = std::vector<Effect>{Effect::backgroundBlur(4)};
    });
    Surface s(80, 80);
    scene.render(s, onWhite());
    EXPECT_TRUE(near(s.at(60, 60), premultipliedOver({0, 0, 1, 0.5}, RGBA::white()))) << s.at(60, 60);
    EXPECT_TRUE(near(s.at(20, 20), premultipliedOver({0, 0, 1, 0.5}, red), 3)) << s.at(20, 20);
}

TEST(SceneBackdrop, TheBackdropHoldsOnlyWhatIsPaintedBeforeTheLayer) {
    // A white frame with a thick black stroke; inside it a red square, then the blurring layer, then
    // a half-transparent yellow square over the layer. The page behind the frame is blue.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {100, 100}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
        n.strokes = std::vector<Paint>{solidPaint(RGBA::black())};
        n.stroke.weight = 10;
        n.stroke.align = StrokeAlign::center;
    });
    scene.add(frame, NodeKind::rectangle, {{15, 15}, {20, 20}}, filled(red));
    scene.add(frame, NodeKind::rectangle, {{10, 10}, {80, 80}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::backgroundBlur(8)}; });
    scene.add(frame, NodeKind::rectangle, {{60, 60}, {20, 20}}, filled({1, 1, 0, 0.5}));
    RenderOptions options;
    options.canvasBackground = blue;
    Surface s(100, 100);
    scene.render(s, options);

    EXPECT_TRUE(near(s.at(50, 50), W)) << "the parent's fill, not the page's colour: " << s.at(50, 50);
    const Px square = s.at(25, 25);
    EXPECT_TRUE(square.r > 220 && square.g < 40) << "the earlier sibling: " << square;
    EXPECT_TRUE(near(s.at(70, 70), premultipliedOver({1, 1, 0, 0.5}, RGBA::white())))
        << "the later sibling only once, over the blur: " << s.at(70, 70);
    const Px edge = s.at(11, 70);
    EXPECT_GE(std::min({edge.r, edge.g, edge.b}), 250) << "no trace of the parent's stroke: " << edge;
    EXPECT_EQ(s.at(2, 50), opaque(0, 0, 0)) << "the stroke itself, over everything";
}

TEST(SceneBackdrop, UnderABlurredParentTheBackdropStillEndsAtTheLayer) {
    // The blurring layer lies in a frame with a slight layer blur, which is drawn through a picture of
    // its own; a half-transparent yellow square after the frame lies over the layer. The backdrop's
    // walk ends at the layer inside that picture, and so must leave out the square: it shows once.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {100, 100}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
        n.effects = std::vector<Effect>{Effect::layerBlur(1)};
    });
    scene.add(frame, NodeKind::rectangle, {{10, 10}, {80, 80}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::backgroundBlur(2)}; });
    scene.add(NodeKind::rectangle, {{40, 40}, {20, 20}}, filled({1, 1, 0, 0.5}));
    Surface s(100, 100);
    scene.render(s, onWhite());
    EXPECT_TRUE(near(s.at(50, 50), premultipliedOver({1, 1, 0, 0.5}, RGBA::white()))) << s.at(50, 50);
    EXPECT_EQ(s.at(20, 20), W);
}

TEST(SceneBackdrop, EmptyPageBehindTakesTheCanvasColourWhenGiven) {
    struct Case {
        const char* name;
        Effect effect;
        std::optional<RGBA> canvas;
        Px expected;
    };
    // Glass without light, bending or tint maps each channel of regular glass: the saturation is
    // raised about the luma, then v + 0.05·(1 - v): (0.2, 0.4, 0.6) becomes (51, 112, 172).
    const Case cases[] = {
        {"blur, canvas colour", Effect::backgroundBlur(4), RGBA{0.2, 0.4, 0.6, 1}, opaque(0.2, 0.4, 0.6)},
        {"blur, the page's own background", Effect::backgroundBlur(4), std::nullopt,
         opaque(0.96, 0.96, 0.96)},
        {"glass, canvas colour", quietGlass(), RGBA{0.2, 0.4, 0.6, 1}, {51, 112, 172, 255}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{10, 10}, {60, 60}},
                  [&](Node& n) { n.effects = std::vector<Effect>{c.effect}; });
        RenderOptions options;
        options.canvasBackground = c.canvas;
        Surface s(80, 80);
        scene.render(s, options);
        EXPECT_TRUE(near(s.at(40, 40), c.expected)) << c.name << ": " << s.at(40, 40);
        EXPECT_EQ(s.at(5, 5), clearPx) << c.name << ": outside";
    }
}

TEST(SceneBackdrop, GlassShowsTheContentBehindItUpright) {
    // The red square sits in the glass's top-left corner. Regular glass turns red into
    // (1, 0.05, 0.05) and leaves white white.
    Scene scene;
    scene.add(NodeKind::rectangle, {{20, 20}, {20, 20}}, filled(red));
    scene.add(NodeKind::ellipse, {{20, 20}, {60, 60}},
              [](Node& n) { n.effects = std::vector<Effect>{quietGlass()}; });
    Surface s(100, 100);
    scene.render(s, onWhite());
    const Probe probes[] = {
        {"the square behind the glass", 32, 32, {255, 13, 13, 255}},
        {"bottom-left, away from the square", 35, 65, W},
        {"the centre", 50, 50, W},
        {"outside the ellipse, in its corner", 22, 77, clearPx},
        {"the square outside the ellipse", 21, 21, R},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(s.at(p.x, p.y), p.expected)) << p.what << ": " << s.at(p.x, p.y);
}

TEST(SceneBackdrop, GlassEffectsAreAllDrawnAfterTheBackgroundBlurs) {
    // Opaque tints make each glass picture one flat colour, so the one drawn last shows.
    const Effect redGlass = quietGlass(red), blueGlass = quietGlass(blue), blur = Effect::backgroundBlur(4);
    struct Case {
        const char* name;
        std::vector<Effect> effects;
        Px expected;
    };
    const Case cases[] = {
        {"glass listed before the blur", {redGlass, blur}, R},
        {"glass listed after the blur", {blur, redGlass}, R},
        {"red then blue glass", {redGlass, blueGlass}, opaque(0, 0, 1)},
        {"blue then red glass", {blueGlass, redGlass}, R},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{10, 10}, {40, 40}}, [&](Node& n) { n.effects = c.effects; });
        Surface s(60, 60);
        scene.render(s, onWhite());
        EXPECT_EQ(s.at(30, 30), c.expected) << c.name;
    }
}

TEST(SceneBackdrop, GlassUnderThreeByThreePixelsIsLeftOut) {
    // The glass's region is its 1 × 1 box grown by 2 units on every side: 5 units across, made at
    // the zoom step at or above the scale.
    struct Case {
        const char* name;
        double scale;
        int probe;
        bool drawn;
    };
    const Case cases[] = {{"5 pixels across", 1, 2, true},
                          {"3 pixels across", 0.5, 1, true},
                          {"2 pixels across (step scale 0.35)", 0.3, 0, false}};
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{2, 2}, {1, 1}},
                  [](Node& n) { n.effects = std::vector<Effect>{quietGlass(red)}; });
        RenderOptions options = onWhite();
        options.minFeatureSize = 0;
        Surface s(8, 8);
        scene.render(s, c.scale, options);
        EXPECT_EQ(s.at(c.probe, c.probe).a > 0, c.drawn) << c.name << ": " << s.at(c.probe, c.probe);
    }
}

TEST(SceneBackdrop, AnyEditOnThePageRendersTheBackdropAgain) {
    for (const Effect& effect : {Effect::backgroundBlur(2), quietGlass()}) {
        Scene scene;
        const NodeID square = scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, filled(red));
        scene.add(NodeKind::rectangle, {{10, 10}, {60, 60}},
                  [&](Node& n) { n.effects = std::vector<Effect>{effect}; });
        const char* name = effect.kind == EffectKind::glass ? "glass" : "background blur";
        Surface before(80, 80), after(80, 80);
        scene.render(before, onWhite());
        EXPECT_GT(before.at(20, 20).r, 240) << name;
        EXPECT_LT(before.at(20, 20).g, 30) << name;
        // The square moves out from behind the layer; the layer itself does not change.
        scene.doc.mutate(square, [](Node& n) { n.transform = AffineTransform::translation(200, 200); });
        scene.render(after, onWhite());
        EXPECT_EQ(after.at(20, 20), W) << name << ": the square no longer behind it";
    }
}

TEST(SceneBackdrop, ABackdropRenderThatMeetsItsLayerAgainEnds) {
    // The blurring layer lies inside a luminance mask. Drawing the mask's pixels draws the layer,
    // whose backdrop draws the page, which holds the mask again: that inner backdrop draws nothing
    // and the render ends. The blue square after the mask shows where the mask is white.
    for (const Effect& effect : {Effect::backgroundBlur(4), quietGlass()}) {
        Scene scene;
        const NodeID mask = scene.add(NodeKind::frame, {{0, 0}, {40, 40}}, [](Node& n) {
            n.isMask = true;
            n.maskType = MaskType::luminance;
            n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
        });
        scene.add(mask, NodeKind::rectangle, {{10, 10}, {20, 20}},
                  [&](Node& n) { n.effects = std::vector<Effect>{effect}; });
        scene.add(NodeKind::rectangle, {{0, 0}, {60, 60}}, filled(blue));
        Surface s(60, 60);
        scene.render(s, onWhite());
        EXPECT_EQ(s.at(5, 5), opaque(0, 0, 1)) << toString(effect.kind) << ": inside the mask";
        EXPECT_EQ(s.at(50, 50), clearPx) << toString(effect.kind) << ": outside the mask";
    }
}

TEST(SceneBackdrop, ALayerRenderedOnItsOwnFindsItsBackdropOnThePage) {
    // The layer sits inside a frame placed at (100, 50); rendered on its own at the origin, its
    // backdrop is still the page behind it, with the red square in its top-left corner.
    for (const Effect& effect : {Effect::backgroundBlur(1), quietGlass()}) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{100, 50}, {20, 20}}, filled(red));
        const NodeID frame = scene.add(NodeKind::frame, {{100, 50}, {100, 100}});
        const NodeID layer = scene.add(frame, NodeKind::rectangle, {{0, 0}, {60, 60}},
                                       [&](Node& n) { n.effects = std::vector<Effect>{effect}; });
        Surface s(60, 60);
        SceneRenderer::shared().renderLayer(scene.doc, layer, s.cr(), 1, onWhite());
        const char* name = effect.kind == EffectKind::glass ? "glass" : "background blur";
        EXPECT_GT(s.at(8, 8).r, 240) << name;
        EXPECT_LT(s.at(8, 8).g, 30) << name;
        EXPECT_EQ(s.at(40, 40), W) << name;
    }
}

TEST(SceneBackdrop, EffectValuesThatAreNotNumbersNeverSpoilTheTile) {
    // Each layer carries one broken effect; the green square drawn after it must still show, and the
    // context must be left without an error (Cairo's errors would blank the rest of the tile).
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    auto with = [](EffectKind kind, const std::function<void(Effect&)>& change) {
        Effect e;
        e.setKind(kind);
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        NodeKind kind;
        Effect effect;
    };
    const Case cases[] = {
        {"shadow offset not a number", NodeKind::rectangle,
         with(EffectKind::dropShadow,
              [&](Effect& e) {
                  e.offset = {nan, 2};
              })},
        {"shadow radius infinite", NodeKind::rectangle,
         with(EffectKind::dropShadow, [&](Effect& e) { e.radius = inf; })},
        {"shadow spread not a number", NodeKind::rectangle,
         with(EffectKind::dropShadow, [&](Effect& e) { e.spread = nan; })},
        {"shadow colour not a number", NodeKind::rectangle,
         with(EffectKind::dropShadow,
              [&](Effect& e) {
                  e.color = {nan, nan, 1, 1};
              })},
        {"group shadow offset huge", NodeKind::group,
         with(EffectKind::dropShadow,
              [&](Effect& e) {
                  e.offset = {1e300, -1e300};
              })},
        {"layer blur radius infinite", NodeKind::rectangle,
         with(EffectKind::layerBlur, [&](Effect& e) { e.radius = inf; })},
        {"progressive layer blur along points not numbers", NodeKind::rectangle,
         with(EffectKind::layerBlur,
              [&](Effect& e) {
                  e.blurKind = BlurKind::progressive;
                  e.startPoint = {nan, nan};
                  e.startRadius = nan;
              })},
        {"background blur radius huge", NodeKind::rectangle,
         with(EffectKind::backgroundBlur, [&](Effect& e) { e.radius = 1e300; })},
        {"progressive background blur start radius not a number", NodeKind::rectangle,
         with(EffectKind::backgroundBlur,
              [&](Effect& e) {
                  e.blurKind = BlurKind::progressive;
                  e.startRadius = nan;
                  e.endPoint = {inf, 0};
              })},
        {"glass settings not numbers", NodeKind::rectangle,
         with(EffectKind::glass,
              [&](Effect& e) {
                  e.radius = nan;
                  e.spread = inf;
                  e.density = nan;
                  e.lightAngle = inf;
                  e.color = {nan, 0, 0, nan};
              })},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID layer = scene.add(c.kind, {{10, 10}, {30, 30}}, [&](Node& n) {
            if (c.kind != NodeKind::group)
                n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{c.effect};
        });
        if (c.kind == NodeKind::group)
            scene.add(layer, NodeKind::rectangle, {{0, 0}, {30, 30}}, filled(red));
        scene.add(NodeKind::rectangle, {{30, 30}, {20, 20}}, filled(green));
        Surface s(60, 60);
        scene.render(s, onWhite());
        EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(s.at(45, 45), opaque(0, 1, 0)) << c.name << ": the later layer";
    }
}

TEST(SceneBackdrop, RendersOnSeveralThreadsAtOnceAgree) {
    // Tiles render on several threads that share every cache; all of them miss at first.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {300, 200}}, filled(RGBA::white()));
    for (int i = 0; i < 6; ++i)
        scene.add(frame, NodeKind::rectangle, {{i * 45.0, 20}, {30, 30}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint({i / 6.0, 0.3, 1 - i / 6.0, 1})};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {3, 3}, 6)};
        });
    scene.add(NodeKind::rectangle, {{20, 220}, {120, 60}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::backgroundBlur(6)}; });
    scene.add(NodeKind::ellipse, {{160, 220}, {120, 60}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::glass(GlassStyle::regular)}; });
    constexpr int threads = 4;
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (int i = 0; i <= threads; ++i)
        surfaces.push_back(std::make_unique<Surface>(150, 150));
    SceneRenderer::shared().purgeCaches();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] { scene.render(*surfaces[i], 0.5, onWhite()); });
    for (std::thread& w : workers)
        w.join();
    scene.render(*surfaces[threads], 0.5, onWhite());
    for (int i = 0; i < threads; ++i) {
        const Difference d = difference(*surfaces[i], *surfaces[threads]);
        EXPECT_EQ(d.amount, 0) << "thread " << i << ": " << d.where();
    }
}

} // namespace scenebackdroptest
} // namespace pelto
