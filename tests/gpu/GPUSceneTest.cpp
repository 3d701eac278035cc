#include "gpu/GPUScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto::GPU {
namespace gpuscenetest {

const Color red{1, 0, 0, 1};

TEST(GPUSceneTest, RawValuesConvertOnlyForExistingCases) {
    EXPECT_FALSE(gradientKind(0));
    EXPECT_FALSE(gradientKind(5));
    EXPECT_EQ(gradientKind(4), GradientKind::diamond);
    EXPECT_EQ(gradientKind(1), GradientKind::linear);
    EXPECT_EQ(blendMode(17), BlendMode::linearDodge);
    EXPECT_EQ(blendMode(3), BlendMode::overlay);
    EXPECT_FALSE(blendMode(18));
    EXPECT_EQ(maskKind(1), MaskKind::luminance);
    EXPECT_FALSE(maskKind(2));
    EXPECT_EQ(lineCap(2), LineCap::square);
    EXPECT_FALSE(lineCap(3));
    EXPECT_EQ(lineJoin(1), LineJoin::round);
    EXPECT_FALSE(lineJoin(3));

    const std::span<const BlendMode> all = allBlendModes();
    ASSERT_EQ(all.size(), 18u);
    for (std::uint32_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(all[i]), i);
}

TEST(GPUSceneTest, StrokeReachCountsAlignmentJoinAndCap) {
    struct Case {
        std::string name;
        StrokeStyle style;
        double reach;
    };
    const std::vector<Case> cases = {
        {"centred butt bevel", {10, LineJoin::bevel, 4, LineCap::butt}, 6},
        {"centred miter takes the limit", {10, LineJoin::miter, 4, LineCap::butt}, 21},
        {"square cap at least 1.5", {10, LineJoin::round, 4, LineCap::square}, 8.5},
        {"square cap under a larger miter limit", {10, LineJoin::miter, 2, LineCap::square}, 11},
        {"inside counts the full width",
         {10, LineJoin::bevel, 4, LineCap::butt, {}, 0, StrokeAlign::inside},
         11},
        {"outside counts the full width",
         {4, LineJoin::round, 4, LineCap::round, {}, 0, StrokeAlign::outside},
         5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.style.reach(), c.reach) << c.name;
}

TEST(GPUSceneTest, PageBoundsPerItemKind) {
    Path line;
    line.move({0, 0});
    line.line({100, 0});
    const Path square = Path::rect({{0, 0}, {10, 10}});
    const AffineTransform shifted = AffineTransform::translation(5, 7);
    struct Case {
        std::string name;
        Item item;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {"fill maps the path bounds", Item::fill(square, Paint::solid(red), shifted), {{5, 7}, {10, 10}}},
        {"stroke grows before mapping",
         Item::stroke(line, {10, LineJoin::bevel, 4, LineCap::butt}, Paint::solid(red),
                      AffineTransform::identity()),
         {{-6, -6}, {112, 12}}},
        {"stroke under a scale",
         Item::stroke(line, {2, LineJoin::bevel, 4, LineCap::butt}, Paint::solid(red),
                      AffineTransform::scale(2, 2)),
         {{-4, -4}, {208, 8}}},
        {"shadow grows by three sigmas", Item::shadow({{0, 0}, {10, 10}}, 2, 2, red), {{-6, -6}, {22, 22}}},
        {"clip maps the path", Item::pushClip(square, shifted, false), {{5, 7}, {10, 10}}},
        {"inverted clip is unbounded", Item::pushClip(square, shifted, true), Rect::infinite()},
        {"layer", Item::pushLayer(0.5f, BlendMode::multiply, {{1, 2}, {3, 4}}), {{1, 2}, {3, 4}}},
        {"mask", Item::pushMask(MaskKind::alpha, {{1, 2}, {3, 4}}), {{1, 2}, {3, 4}}},
        {"effect grows by its reach",
         Item::effect(Effect::dropShadow(red, {4, -9}, 2), {}, {{0, 0}, {10, 10}}),
         {{-15, -15}, {40, 40}}},
        {"pop clip", Item::popClip(), Rect::null()},
        {"pop layer", Item::popLayer(), Rect::null()},
        {"end mask", Item::endMask(), Rect::null()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.item.pageBounds(), c.bounds) << c.name;
}

TEST(GPUSceneTest, EffectReachAndBackdrop) {
    Glass glass;
    glass.frost = 5;
    struct Case {
        std::string name;
        Effect effect;
        double reach;
        bool backdrop;
    };
    const std::vector<Case> cases = {
        {"drop shadow", Effect::dropShadow(red, {4, -9}, 2), 15, false},
        {"inner shadow", Effect::innerShadow(red, {-3, 1}, 1), 6, false},
        {"layer blur", Effect::layerBlur(4), 12, false},
        {"background blur", Effect::backgroundBlur(4), 12, true},
        {"glass", Effect::glass(glass), 15, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.effect.reach(), c.reach) << c.name;
        EXPECT_EQ(c.effect.readsBackdrop(), c.backdrop) << c.name;
    }
}

TEST(GPUSceneTest, GeneralFormOfPaints) {
    const Color blue{0, 0, 1, 1};
    const auto linear = Paint::linear({10, 20}, {13, 24}, red, blue).general();
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->kind, GradientKind::linear);
    EXPECT_EQ(linear->transform, (AffineTransform{3, 4, -4, 3, 10, 20}));
    EXPECT_EQ(linear->transform.apply(Point{1, 0}), (Point{13, 24}));
    const std::vector<GradientStop> stops = {{0, red}, {1, blue}};
    EXPECT_EQ(linear->stops, stops);

    const AffineTransform t{2, 0, 0, 2, 1, 1};
    const auto radial = Paint::gradient(GradientKind::radial, t, {{0.25f, blue}}).general();
    ASSERT_TRUE(radial);
    EXPECT_EQ(*radial, (GeneralGradient{GradientKind::radial, t, {{0.25f, blue}}}));

    EXPECT_FALSE(Paint::solid(red).general());
    EXPECT_FALSE(Paint::image(3, t, false, 1).general());
}

TEST(GPUSceneTest, StrokeItemsClipAlignedStrokes) {
    const Path p = Path::rect({{0, 0}, {10, 10}});
    const Paint paint = Paint::solid(red);
    StrokeStyle style{4};

    const std::vector<Item> centred = strokeItems(p, style, paint, AffineTransform::identity());
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0], Item::stroke(p, style, paint, AffineTransform::identity()));

    for (const StrokeAlign align : {StrokeAlign::inside, StrokeAlign::outside}) {
        style.align = align;
        const std::vector<Item> items = strokeItems(p, style, paint, AffineTransform::identity());
        ASSERT_EQ(items.size(), 3u);
        const auto* clip = items[0].as<Item::PushClip>();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->invert, align == StrokeAlign::outside);
        const auto* stroke = items[1].as<Item::Stroke>();
        ASSERT_TRUE(stroke);
        EXPECT_EQ(stroke->style.width, 8);
        EXPECT_EQ(stroke->style.align, StrokeAlign::center);
        EXPECT_EQ(items[2].kind(), ItemKind::popClip);
    }
}

TEST(GPUSceneTest, ScaledItemsMapGeometryAndLeaveSpecialRectanglesAlone) {
    const Path p = Path::rect({{0, 0}, {10, 10}});
    Glass glass;
    glass.rect = {{1, 1}, {2, 2}};
    glass.radius = 1;
    glass.frost = 2;
    glass.depth = 3;
    glass.refraction = 0.5f;
    const std::vector<Item> items = {
        Item::fill(p, Paint::solid(red), AffineTransform::translation(1, 0)),
        Item::shadow({{0, 0}, {10, 10}}, 2, 3, red),
        Item::pushLayer(0.5f, BlendMode::screen, Rect::null()),
        Item::pushLayer(1, BlendMode::normal, Rect::infinite()),
        Item::pushMask(MaskKind::alpha, {{1, 1}, {1, 1}}),
        Item::effect(
            Effect::dropShadow(red, {1, 2}, 3),
            {Item::effect(Effect::glass(glass), {Item::fill(p, Paint::solid(red), {})}, {{0, 0}, {4, 4}})},
            {{0, 0}, {5, 5}}),
        Item::popLayer(),
    };
    const std::vector<Item> scaled = scaledItems(items, 2, 10, 20);
    ASSERT_EQ(scaled.size(), items.size());
    EXPECT_EQ(scaled[0].as<Item::Fill>()->transform, (AffineTransform{2, 0, 0, 2, 12, 20}));
    const auto* shadow = scaled[1].as<Item::Shadow>();
    EXPECT_EQ(shadow->rect, (Rect{{10, 20}, {20, 20}}));
    EXPECT_EQ(shadow->radius, 4);
    EXPECT_EQ(shadow->sigma, 6);
    EXPECT_TRUE(scaled[2].as<Item::PushLayer>()->bounds.isNull());
    EXPECT_TRUE(scaled[3].as<Item::PushLayer>()->bounds.isInfinite());
    EXPECT_EQ(scaled[4].as<Item::PushMask>()->bounds, (Rect{{12, 22}, {2, 2}}));

    const auto* outer = scaled[5].as<Item::EffectScope>();
    EXPECT_EQ(outer->bounds, (Rect{{10, 20}, {10, 10}}));
    const auto& drop = std::get<Effect::DropShadow>(outer->effect.value);
    EXPECT_EQ(drop.offset, (Point{2, 4}));
    EXPECT_EQ(drop.sigma, 6);
    const auto* inner = (*outer->items)[0].as<Item::EffectScope>();
    const Glass& g = std::get<Glass>(inner->effect.value);
    EXPECT_EQ(g.rect, (Rect{{12, 22}, {4, 4}}));
    EXPECT_EQ(g.radius, 2);
    EXPECT_EQ(g.frost, 4);
    EXPECT_EQ(g.depth, 6);
    EXPECT_EQ(g.refraction, 0.5f);
    EXPECT_EQ((*inner->items)[0].as<Item::Fill>()->transform, (AffineTransform{2, 0, 0, 2, 10, 20}));
    EXPECT_EQ(scaled[6], Item::popLayer());

    EXPECT_TRUE(scaledItems({}, 3, 1, 1).empty());
}

TEST(GPUSceneTest, ImageIndicesLookIntoEffectsAndStrokes) {
    const Path p = Path::rect({{0, 0}, {1, 1}});
    const std::vector<Item> items = {
        Item::fill(p, Paint::image(3, {}, false, 1), {}),
        Item::stroke(p, {1}, Paint::image(7, {}, true, 1), {}),
        Item::fill(p, Paint::solid(red), {}),
        Item::effect(Effect::layerBlur(1), {Item::fill(p, Paint::image(11, {}, false, 1), {})}, {}),
    };
    std::set<std::int64_t> found = {1};
    imageIndices(items, found);
    EXPECT_EQ(found, (std::set<std::int64_t>{1, 3, 7, 11}));
}

TEST(GPUSceneTest, ScopeDepthCountsWhatTheKernelHolds) {
    const Path p = Path::rect({{0, 0}, {10, 10}});
    const auto clip = [&] { return Item::pushClip(p, {}, false); };
    const auto layer = [] { return Item::pushLayer(0.5f, BlendMode::normal, {{0, 0}, {10, 10}}); };
    const auto mask = [] { return Item::pushMask(MaskKind::alpha, {{0, 0}, {10, 10}}); };
    const auto fill = [&] { return Item::fill(p, Paint::solid(red), {}); };
    const auto effect = [&](std::vector<Item> inner) {
        return Item::effect(Effect::layerBlur(1), std::move(inner), {{0, 0}, {10, 10}});
    };
    struct Case {
        std::string name;
        std::vector<Item> items;
        ScopeDepth depth;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"flat", {fill(), fill()}, {0, 0, 0}, true},
        {"three clips",
         {clip(), clip(), clip(), fill(), Item::popClip(), Item::popClip(), Item::popClip()},
         {3, 0, 0},
         true},
        {"four clips",
         {clip(), clip(), clip(), clip(), fill(), Item::popClip(), fill(), Item::popClip(), Item::popClip(),
          Item::popClip()},
         {4, 0, 0},
         false},
        {"sibling clips do not add up",
         {clip(), Item::popClip(), clip(), Item::popClip(), clip(), Item::popClip(), clip(), Item::popClip()},
         {1, 0, 0},
         true},
        {"four groups",
         {layer(), layer(), layer(), layer(), fill(), Item::popLayer(), Item::popLayer(), Item::popLayer(),
          Item::popLayer()},
         {0, 4, 0},
         false},
        {"a mask is a group while drawn and a clip afterwards",
         {clip(), clip(), mask(), fill(), Item::endMask(), fill(), Item::popClip(), Item::popClip(),
          Item::popClip()},
         {3, 1, 0},
         true},
        {"a mask inside three clips overflows the clips",
         {clip(), clip(), clip(), mask(), fill(), Item::endMask(), fill(), Item::popClip(), Item::popClip(),
          Item::popClip(), Item::popClip()},
         {4, 1, 0},
         false},
        {"a mask inside three groups overflows the groups",
         {layer(), layer(), layer(), mask(), fill(), Item::endMask(), fill(), Item::popClip(),
          Item::popLayer(), Item::popLayer(), Item::popLayer()},
         {1, 4, 0},
         false},
        {"effect lists start afresh",
         {clip(), clip(), clip(),
          effect({clip(), clip(), clip(), fill(), Item::popClip(), Item::popClip(), Item::popClip()}),
          Item::popClip(), Item::popClip(), Item::popClip()},
         {3, 0, 1},
         true},
        {"effects three deep", {effect({effect({effect({fill()})})})}, {0, 0, 3}, true},
        {"effects four deep", {effect({effect({effect({effect({fill()})})})})}, {0, 0, 4}, false},
        {"a deep clip inside an effect",
         {effect({clip(), clip(), clip(), clip(), fill()})},
         {4, 0, 1},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scopeDepth(c.items), c.depth) << c.name;
        EXPECT_EQ(fitsKernel(c.items), c.fits) << c.name;
    }
}

} // namespace gpuscenetest
} // namespace pelto::GPU
