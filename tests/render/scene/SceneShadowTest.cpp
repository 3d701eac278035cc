#include "EffectFixtures.h"

#include "render/effects/EffectCaches.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <numbers>

namespace pelto {
namespace sceneshadowtest {

using namespace scenetest;

const Px black = opaque(0, 0, 0);
const Px R = opaque(1, 0, 0);

struct Probe {
    int x, y;
    Px expected;
};

TEST(SceneShadow, SharpShadowsAreTheSilhouetteMovedAndGrown) {
    // A red 20 × 20 square at (20, 20) with a black shadow of radius 0 offset by (10, 5).
    struct Case {
        const char* name;
        double spread;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"no spread: x 30...50, y 25...45",
         0,
         {{45, 42, black},
          {35, 35, R},
          {49, 44, black},
          {51, 42, clearPx},
          {45, 46, clearPx},
          {25, 42, clearPx}}},
        {"grown by 4: x 26...54, y 21...49",
         4,
         {{52, 42, black}, {45, 48, black}, {55, 42, clearPx}, {45, 50, clearPx}, {35, 35, R}}},
        {"shrunk by 4: x 34...46, y 29...41", -4, {{45, 40, black}, {47, 40, clearPx}, {45, 42, clearPx}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{20, 20}, {20, 20}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {10, 5}, 0, c.spread)};
        });
        Surface s(80, 80);
        scene.render(s);
        for (const Probe& p : c.probes)
            EXPECT_EQ(s.at(p.x, p.y), p.expected) << c.name << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST(SceneShadow, OffsetsArePageLengthsWhateverTheParentsTransform) {
    // The caster lands on the page at x 40...50, y 10...20 in every case; the shadow, offset (0, 4),
    // must cover y 14...24 there, however the parent turns or scales the layer.
    struct Case {
        const char* name;
        AffineTransform parent;
        Size child;
    };
    const Case cases[] = {
        {"parent turned by 90 degrees", {0, 1, -1, 0, 50, 10}, {10, 10}},
        {"parent scaled by 2", {2, 0, 0, 2, 40, 10}, {5, 5}},
        {"parent mirrored", {-1, 0, 0, 1, 50, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID parent =
            scene.add(NodeKind::frame, {{0, 0}, {10, 10}}, [&](Node& n) { n.transform = c.parent; });
        scene.add(parent, NodeKind::rectangle, {{0, 0}, c.child}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {0, 4}, 0)};
        });
        Surface s(80, 40);
        scene.render(s);
        EXPECT_EQ(s.at(45, 15), R) << c.name << ": the caster";
        EXPECT_EQ(s.at(45, 22), black) << c.name << ": below it";
        EXPECT_EQ(s.at(45, 25), clearPx) << c.name << ": past the shadow";
        EXPECT_EQ(s.at(38, 15), clearPx) << c.name << ": nothing to the side";
        EXPECT_EQ(s.at(52, 15), clearPx) << c.name << ": nothing to the side";
    }
}

TEST(SceneShadow, SoftnessIsAPageLengthToo) {
    // A 10 × 10 square under a parent scaled by 2 casts the shadow of a 20 × 20 square on the page.
    auto build = [](Scene& scene, bool scaled) {
        const NodeID parent = scene.add(NodeKind::frame, {{20, 20}, {10, 10}}, [&](Node& n) {
            n.transform = {scaled ? 2.0 : 1.0, 0, 0, scaled ? 2.0 : 1.0, 20, 20};
        });
        scene.add(parent, NodeKind::rectangle, {{0, 0}, scaled ? Size{10, 10} : Size{20, 20}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {6, 6}, 10)};
        });
    };
    Scene direct, scaled;
    build(direct, false);
    build(scaled, true);
    Surface a(80, 80), b(80, 80);
    direct.render(a);
    scaled.render(b);
    const Difference d = difference(a, b);
    EXPECT_LE(d.amount, 6) << d.where();
    EXPECT_GT(a.at(45, 45).a, 20) << "the blur reaches past the shadow's corner";
}

TEST(SceneShadow, LookAlikeLayersUnderDifferentScalesKeepTheirOwnBlur) {
    // Two equal cards share their silhouette, and may share a blurred mask. The second lies under a
    // parent scaled by 1.2, so in its own units its shadow is blurred 1.2 times less; at scale 0.75
    // the zoom step of its mask is the same as the first card's. It must look as it does when drawn
    // alone.
    auto card = [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.corners = CornerRadii::all(6);
        n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {0, 0}, 4)};
    };
    Scene scene;
    const NodeID first = scene.add(NodeKind::rectangle, {{10, 10}, {30, 30}}, card);
    const NodeID parent = scene.add(NodeKind::frame, {{60, 10}, {30, 30}},
                                    [](Node& n) { n.transform = {1.2, 0, 0, 1.2, 60, 10}; });
    scene.add(parent, NodeKind::rectangle, {{0, 0}, {30, 30}}, card);

    Surface both(90, 45), alone(90, 45);
    scene.render(both, 0.75);
    SceneRenderer::shared().purgeCaches();
    RenderOptions withoutFirst;
    withoutFirst.hidden.insert(first);
    scene.render(alone, 0.75, withoutFirst);
    const Difference d = difference(both, alone, Rect{{38, 0}, {52, 45}});
    EXPECT_LE(d.amount, 1) << d.where();
}

TEST(SceneShadow, OnlySoftShadowsOnReadableTargetsAreCachedAsMasks) {
    struct Case {
        const char* name;
        double radius;
        bool readable;
        bool cached;
    };
    const Case cases[] = {
        {"deviation 2 pixels", 4, true, true},
        {"deviation 0.25 pixels: left to the plain shadow", 0.5, true, false},
        {"sharp", 0, true, false},
        {"on a target that cannot be read back", 4, false, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::ellipse, {{10, 10}, {20, 20}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {2, 2}, c.radius)};
        });
        SceneRenderer::shared().purgeCaches();
        Surface s(40, 40);
        if (c.readable)
            scene.render(s);
        else
            renderUnreadable(scene, s);
        EXPECT_EQ(shadowMasks().curCost() > 0, c.cached) << c.name;
        EXPECT_EQ(s.at(31, 31).a > 0, c.radius > 1) << c.name << ": the blur reaches past the shadow";
        EXPECT_GT(s.at(27, 27).a, 128) << c.name << ": the shadow";
    }
}

TEST(SceneShadow, ARendererFillsOnlyTheCachesItIsHanded) {
    Scene scene;
    scene.add(NodeKind::ellipse, {{10, 10}, {20, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {2, 2}, 4)};
    });
    SceneRenderer::shared().purgeCaches();
    auto caches = std::make_unique<EffectCaches>();
    const SceneRenderer renderer(*caches);
    Surface own(40, 40), shared(40, 40);
    renderer.renderPage(scene.doc, scene.page, own.cr(), {{0, 0}, {40, 40}}, 1, {});
    EXPECT_GT(caches->shadowMasks.curCost(), 0);
    EXPECT_EQ(shadowMasks().curCost(), 0) << "the process's caches are left alone";

    scene.render(shared);
    EXPECT_EQ(difference(own, shared).amount, 0)
        << "the caches change where results are kept, not what is drawn";
    renderer.purgeCaches();
    EXPECT_EQ(caches->shadowMasks.curCost(), 0);
    EXPECT_GT(shadowMasks().curCost(), 0) << "a renderer purges only the effect caches it was handed";
    caches.reset(); // the owner drops them with all they hold
}

TEST(SceneShadow, CachedMasksLandWhereThePlainShadowWould) {
    // A shape whose only square corner is the top-left one. On a readable target the blurred shadow
    // comes from a cached mask made at a smaller zoom step; on an unreadable one (as on a PDF page) it
    // is the shadow of the outline itself. The two agree, so the mask is neither flipped nor moved.
    struct Case {
        const char* name;
        double scale;
        double radius;
    };
    const Case cases[] = {{"radius 8", 1, 8}, {"radius 3 at scale 2", 2, 3}, {"radius 20", 1, 20}};
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{25, 20}, {40, 30}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red, 0.5)};
            n.corners = {0, 14, 14, 14};
            n.effects = std::vector<Effect>{dropShadow(RGBA{0, 0, 1, 1}, {4, 8}, c.radius)};
        });
        const int side = static_cast<int>(100 * c.scale);
        Surface masked(side, side), plain(side, side);
        scene.render(masked, c.scale);
        renderUnreadable(scene, plain, c.scale);
        const Difference d = difference(masked, plain);
        EXPECT_LE(d.amount, 16) << c.name << ": " << d.where();
        EXPECT_GT(masked.at(static_cast<int>(35 * c.scale), static_cast<int>(52 * c.scale)).b, 60)
            << c.name << ": the shadow's bottom-left";
    }
}

// The targets a shadow is drawn on: an image, a recording of a fixed size (which cannot be read
// back, as a PDF page cannot), and a recording without bounds, whose clip reaches to infinity.
enum class Target { image, recording, unboundedRecording };
constexpr Target allTargets[] = {Target::image, Target::recording, Target::unboundedRecording};
const char* nameOf(Target t) {
    return t == Target::image ? "image" : t == Target::recording ? "recording" : "unbounded recording";
}
void renderOn(Target t, const Scene& scene, Surface& s) {
    if (t == Target::image)
        scene.render(s);
    else
        renderUnreadable(scene, s, 1, {}, t == Target::recording);
}

TEST(SceneShadow, TranslucentFillsHideTheirShadowUnlessAskedToShowIt) {
    struct Case {
        const char* name;
        bool showBehind;
        double radius;
        Px inside;
    };
    // Half red over nothing, or over the black shadow that lies right under it.
    const Case cases[] = {{"hidden behind the layer", false, 0, premultiplied({1, 0, 0, 0.5})},
                          {"shown through the layer", true, 0, opaque(0.5, 0, 0)},
                          {"blurred, hidden behind the layer", false, 0.4, premultiplied({1, 0, 0, 0.5})}};
    for (Target target : allTargets)
        for (const Case& c : cases) {
            Scene scene;
            scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, [&](Node& n) {
                n.fills = std::vector<Paint>{solidPaint(red, 0.5)};
                Effect e = dropShadow(RGBA::black(), {4, 0}, c.radius);
                e.showBehindNode = c.showBehind;
                n.effects = std::vector<Effect>{e};
            });
            Surface s(40, 40);
            renderOn(target, scene, s);
            EXPECT_TRUE(near(s.at(20, 20), c.inside))
                << nameOf(target) << ", " << c.name << ": " << s.at(20, 20);
            EXPECT_EQ(s.at(32, 20), black) << nameOf(target) << ", " << c.name << ": beside the layer";
        }
}

TEST(SceneShadow, GroupsCastTheShadowOfWhatTheyDraw) {
    // An opaque child on the left and a half-transparent, lower one on the right; a gap between them.
    // The shadow follows their alpha and ignores the spread.
    for (Target target : allTargets) {
        Scene scene;
        const NodeID group = scene.add(NodeKind::group, {{10, 10}, {30, 10}}, [](Node& n) {
            n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {0, 15}, 0, 5)};
        });
        scene.add(group, NodeKind::rectangle, {{0, 0}, {10, 10}}, filled(red));
        scene.add(group, NodeKind::rectangle, {{20, 4}, {10, 6}}, filled(red, 0.5));
        Surface s(60, 60);
        renderOn(target, scene, s);
        const char* name = nameOf(target);
        EXPECT_EQ(s.at(15, 30), black) << name << ": under the opaque child";
        EXPECT_NEAR(s.at(35, 32).a, 128, 2) << name << ": under the translucent child";
        EXPECT_EQ(s.at(35, 27), clearPx) << name << ": above the lower child's shadow";
        EXPECT_EQ(s.at(25, 30), clearPx) << name << ": the gap, which a spread would fill";
        EXPECT_EQ(s.at(15, 15), R) << name << ": the child itself";
    }
}

TEST(SceneShadow, GroupShadowsFromContentOutsideTheTileStillFallIntoIt) {
    // A group drawn at a quarter of its size casts its shadow 40 page units down (160 of its own
    // units). Rendered in two tiles, the lower tile holds the shadow of the group's top square but not
    // the square itself; it must show the same shadow as one render of the whole page. (A small
    // square far down keeps the group's bounds in the lower tile.)
    Scene scene;
    const NodeID parent = scene.add(NodeKind::frame, {{0, 0}, {100, 100}},
                                    [](Node& n) { n.transform = {0.25, 0, 0, 0.25, 10, 0}; });
    const NodeID group = scene.add(parent, NodeKind::group, {{0, 0}, {204, 400}}, [](Node& n) {
        n.effects = std::vector<Effect>{dropShadow(RGBA::black(), {0, 40}, 2)};
    });
    scene.add(group, NodeKind::rectangle, {{0, 0}, {80, 80}}, filled(red));
    scene.add(group, NodeKind::rectangle, {{200, 380}, {4, 20}}, filled(red));

    Surface whole(80, 80), tiled(80, 80);
    scene.render(whole);
    for (int tile = 0; tile < 2; ++tile) {
        cairo_save(tiled.cr());
        cairo_rectangle(tiled.cr(), 0, tile * 40, 80, 40);
        cairo_clip(tiled.cr());
        SceneRenderer::shared().renderPage(scene.doc, scene.page, tiled.cr(), {{0, tile * 40.0}, {80, 40}}, 1,
                                           {});
        cairo_restore(tiled.cr());
    }
    EXPECT_GT(whole.at(20, 50).a, 200) << "the shadow in the whole render";
    const Difference d = difference(whole, tiled);
    EXPECT_LE(d.amount, 2) << d.where();
}

TEST(SceneShadow, ColourAndBlendMode) {
    // The shadow falls on a light cyan square drawn before the layer.
    struct Case {
        const char* name;
        RGBA color;
        BlendMode mode;
        Px expected;
    };
    const Case cases[] = {
        {"normal", red, BlendMode::normal, R},
        {"multiply", red, BlendMode::multiply, opaque(0.5, 0, 0)},
        {"screen", red, BlendMode::screen, opaque(1, 1, 1)},
        {"transparent colour", {0, 0, 0, 0}, BlendMode::normal, opaque(0.5, 1, 1)},
        {"half transparent", {0, 0, 0, 0.5}, BlendMode::normal, opaque(0.25, 0.5, 0.5)},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{0, 0}, {60, 60}}, filled({0.5, 1, 1, 1}));
        scene.add(NodeKind::rectangle, {{5, 5}, {20, 20}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(blue)};
            Effect e = dropShadow(c.color, {25, 25}, 0);
            e.blendMode = c.mode;
            n.effects = std::vector<Effect>{e};
        });
        Surface s(60, 60);
        scene.render(s);
        EXPECT_TRUE(near(s.at(40, 40), c.expected)) << c.name << ": " << s.at(40, 40);
    }
}

TEST(SceneShadow, ATransparentShadowDrawsNothingWhateverItsBlur) {
    Scene plain, shadowed;
    for (Scene* scene : {&plain, &shadowed})
        scene->add(NodeKind::rectangle, {{20, 20}, {20, 20}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            if (scene == &shadowed)
                n.effects = std::vector<Effect>{dropShadow({0, 0, 0, 0}, {3, 3}, 50, 10)};
        });
    Surface a(60, 60), b(60, 60);
    plain.render(a);
    shadowed.render(b);
    EXPECT_EQ(difference(a, b).amount, 0);
}

TEST(SceneShadow, LayerBlurTakesTheLargerRadius) {
    auto render = [](std::vector<Effect> effects) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{20, 20}, {30, 30}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.effects = effects;
        });
        auto s = std::make_unique<Surface>(70, 70);
        scene.render(*s);
        return s;
    };
    Effect both = Effect::layerBlur(10);
    both.startRadius = 30;
    const auto reference = render({Effect::layerBlur(30)});
    struct Case {
        const char* name;
        std::vector<Effect> effects;
        bool same;
    };
    Effect hidden = Effect::layerBlur(2);
    hidden.visible = false;
    const Case cases[] = {
        {"radius 10 and start radius 30", {both}, true},
        {"the last of two blurs", {Effect::layerBlur(2), Effect::layerBlur(30)}, true},
        {"a hidden blur after it", {Effect::layerBlur(30), hidden}, true},
        {"radius 10 alone", {Effect::layerBlur(10)}, false},
        {"the first of two blurs", {Effect::layerBlur(30), Effect::layerBlur(10)}, false},
    };
    for (const Case& c : cases) {
        const Difference d = difference(*reference, *render(c.effects));
        if (c.same)
            EXPECT_EQ(d.amount, 0) << c.name << ": " << d.where();
        else
            EXPECT_GT(d.amount, 10) << c.name;
    }
}

TEST(SceneShadow, LayerBlurKeepsTheLayerUprightAndAppliesItsOpacity) {
    // A frame holding one red square in its top-left quarter, blurred a little.
    struct Case {
        const char* name;
        double opacity;
        BlendMode mode;
        Px centre;
    };
    const Case cases[] = {{"opaque", 1, BlendMode::normal, R},
                          {"half opacity", 0.5, BlendMode::normal, premultiplied({1, 0, 0, 0.5})},
                          {"pass-through draws as normal", 1, BlendMode::passThrough, R}};
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {40, 40}}, [&](Node& n) {
            n.effects = std::vector<Effect>{Effect::layerBlur(2)};
            n.opacity = c.opacity;
            n.blendMode = c.mode;
        });
        scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, filled(red));
        Surface s(60, 60);
        scene.render(s);
        EXPECT_TRUE(near(s.at(20, 20), c.centre, 3)) << c.name << ": " << s.at(20, 20);
        EXPECT_EQ(s.at(20, 40), clearPx) << c.name << ": below the square";
        EXPECT_EQ(s.at(40, 20), clearPx) << c.name << ": right of the square";
        EXPECT_GT(s.at(30, 20).a, 0) << c.name << ": softened across the edge";
    }
}

TEST(SceneShadow, ProgressiveBlurGrowsAlongItsLine) {
    // A tall red bar, sharp (start radius 0) before the line's start a fifth of the way along it and
    // blurred towards radius 20 at its end: the bar's left edge is crisp at one end and spreads out
    // at the other.
    for (bool upward : {false, true}) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{30, 10}, {20, 100}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            Effect e = Effect::layerBlur(20);
            e.blurKind = BlurKind::progressive;
            e.startRadius = 0;
            e.startPoint = upward ? Point{0.5, 0.8} : Point{0.5, 0.2};
            e.endPoint = upward ? Point{0.5, 0} : Point{0.5, 1};
            n.effects = std::vector<Effect>{e};
        });
        Surface s(80, 120);
        scene.render(s);
        const int sharpY = upward ? 100 : 20, softY = upward ? 25 : 95;
        const char* name = upward ? "sharp at the bottom" : "sharp at the top";
        EXPECT_EQ(s.at(28, sharpY).a, 0) << name << ": outside the sharp end";
        EXPECT_EQ(s.at(31, sharpY).a, 255) << name << ": inside the sharp end";
        EXPECT_GT(s.at(28, softY).a, 40) << name << ": the soft end spreads out";
        EXPECT_GT(s.at(23, softY).a, 5) << name << ": far out";
        EXPECT_EQ(s.at(23, sharpY).a, 0) << name << ": where the sharp end does not reach";
    }
}

TEST(SceneShadow, LayersTooLargeToBlurAreLeftOut) {
    // 9000 × 9000 device pixels are more than a blur offscreen may hold.
    Scene scene;
    scene.add(NodeKind::rectangle, {{0, 0}, {9000, 9000}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.effects = std::vector<Effect>{Effect::layerBlur(4)};
    });
    Surface s(20, 20);
    SceneRenderer::shared().renderPage(scene.doc, scene.page, s.cr(), {{0, 0}, {9000, 9000}}, 1, {});
    EXPECT_EQ(s.at(10, 10), clearPx);
    Surface tile(20, 20);
    scene.render(tile);
    EXPECT_EQ(tile.at(10, 10), R) << "a tile's share of it fits";
}

} // namespace sceneshadowtest
} // namespace pelto
