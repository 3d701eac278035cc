#include "render/effects/Silhouette.h"

#include "render/effects/EffectCacheKeys.h"
#include "render/effects/EffectCaches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace pelto {
namespace silhouettetest {

Node card() {
    Node n = Node::make(NodeKind::rectangle, NodeID(7, 1));
    n.size = {120, 80};
    n.corners = CornerRadii::all(8);
    n.cornerSmoothing = 0.6;
    return n;
}

void addStroke(Node& n, double weight, StrokeAlign align) {
    n.strokes = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
    n.stroke.weight = weight;
    n.stroke.align = align;
}

TEST(SilhouetteIdentity, LookAlikeBoxesShareItAndOtherChangesDoNot) {
    struct Case {
        const char* name;
        std::function<void(Node&)> change;
        bool shared;
    };
    const Case cases[] = {
        {"another layer",
         [](Node& n) {
             n.id = NodeID(9, 9);
             n.name = "Other";
         },
         true},
        {"fill colour",
         [](Node& n) {
             n.fills = std::vector<Paint>{Paint::solid({1, 0, 0, 1}, 1)};
         },
         true},
        {"position and opacity",
         [](Node& n) {
             n.transform.tx = 50;
             n.opacity = 0.3;
         },
         true},
        {"a frame", [](Node& n) { n.kind = NodeKind::frame; }, true},
        {"a section", [](Node& n) { n.kind = NodeKind::section; }, true},
        {"an instance", [](Node& n) { n.kind = NodeKind::instance; }, true},
        {"weight of an invisible stroke", [](Node& n) { n.stroke.weight = 6; }, true},
        {"width", [](Node& n) { n.size.width = 121; }, false},
        {"height", [](Node& n) { n.size.height = 79; }, false},
        {"one corner", [](Node& n) { n.corners.bottomLeft = 0; }, false},
        {"corners turned",
         [](Node& n) {
             n.corners = {8, 8, 0, 0};
         },
         false},
        {"smoothing", [](Node& n) { n.cornerSmoothing = 0; }, false},
        {"visible stroke", [](Node& n) { addStroke(n, 1, StrokeAlign::inside); }, false},
    };
    const Node base = card();
    const auto baseBox = NodeBox::make(base);
    const std::uint64_t identity = Effects::silhouetteIdentity(*baseBox, base);
    EXPECT_NE(identity & Effects::lookAlikeBit, 0u);
    for (const Case& c : cases) {
        Node other = base;
        c.change(other);
        const auto box = NodeBox::make(other);
        EXPECT_EQ(Effects::silhouetteIdentity(*box, other) == identity, c.shared) << c.name;
    }
}

TEST(SilhouetteIdentity, VisibleStrokeEntersByWeightAndAlignment) {
    Node a = card();
    addStroke(a, 2, StrokeAlign::outside);
    Node sameLook = a;
    sameLook.strokes = std::vector<Paint>{Paint::solid({0, 0, 1, 1}, 0.5)};
    Node heavier = a;
    heavier.stroke.weight = 3;
    Node centred = a;
    centred.stroke.align = StrokeAlign::center;
    Node dashed = a;
    dashed.stroke.dashes = {4, 2};
    auto id = [](const Node& n) { return Effects::silhouetteIdentity(*NodeBox::make(n), n); };
    EXPECT_EQ(id(a), id(sameLook));
    EXPECT_EQ(id(a), id(dashed));
    EXPECT_NE(id(a), id(heavier));
    EXPECT_NE(id(a), id(centred));
}

TEST(SilhouetteIdentity, OtherLayersUseTheirSerial) {
    struct Case {
        const char* name;
        std::function<void(Node&)> change;
    };
    const Case cases[] = {
        {"per-side stroke",
         [](Node& n) {
             n.stroke.sides = EdgeInsets4{1, 2, 3, 4};
         }},
        {"ellipse", [](Node& n) { n.kind = NodeKind::ellipse; }},
        {"vector", [](Node& n) { n.kind = NodeKind::vector; }},
        {"text", [](Node& n) { n.kind = NodeKind::text; }},
        {"group", [](Node& n) { n.kind = NodeKind::group; }},
    };
    for (const Case& c : cases) {
        Node n = card();
        c.change(n);
        const auto first = NodeBox::make(n);
        const auto second = NodeBox::make(n); // the same value stored again: a new box
        EXPECT_EQ(Effects::silhouetteIdentity(*first, n), first->serial) << c.name;
        EXPECT_NE(Effects::silhouetteIdentity(*second, n), Effects::silhouetteIdentity(*first, n)) << c.name;
    }
}

TEST(Silhouette, BoxesGrowByTheSpreadAndTheStrokeOutsideThem) {
    const Rect box{{0, 0}, {120, 80}};
    auto grown = [&](double g) { return Rect{{-g, -g}, {box.size.width + 2 * g, box.size.height + 2 * g}}; };
    struct Case {
        const char* name;
        CornerRadii corners;
        std::function<void(Node&)> stroke;
        double spread;
        Path expected;
    };
    const auto none = [](Node&) {};
    const Case cases[] = {
        {"square corners", {}, none, 0, Path::rect(box)},
        {"square corners shrunk", {}, none, -2, Path::rect(grown(-2))},
        {"square corners grown round",
         {},
         none,
         3,
         Geometry::roundedRect(grown(3), CornerRadii::all(3), 0.6)},
        {"round corners grown", CornerRadii::all(8), none, 3,
         Geometry::roundedRect(grown(3), CornerRadii::all(11), 0.6)},
        {"round corners shrunk", {8, 2, 0, 8}, none, -3, Geometry::roundedRect(grown(-3), {5, 0, 0, 5}, 0.6)},
        {"outside stroke",
         {},
         [](Node& n) { addStroke(n, 4, StrokeAlign::outside); },
         0,
         Geometry::roundedRect(grown(4), CornerRadii::all(4), 0.6)},
        {"centre stroke",
         {},
         [](Node& n) { addStroke(n, 4, StrokeAlign::center); },
         1,
         Geometry::roundedRect(grown(3), CornerRadii::all(3), 0.6)},
        {"inside stroke", {}, [](Node& n) { addStroke(n, 4, StrokeAlign::inside); }, 0, Path::rect(box)},
        {"stroke without paint",
         {},
         [](Node& n) {
             n.stroke.weight = 10;
             n.stroke.align = StrokeAlign::outside;
         },
         0,
         Path::rect(box)},
        {"shrunk past half the height", CornerRadii::all(8), none, -40, Path()},
        {"shrunk past half the width", {}, none, -61, Path()},
    };
    for (const Case& c : cases) {
        Node n = card();
        n.corners = c.corners;
        c.stroke(n);
        const auto nodeBox = NodeBox::make(n);
        const auto path = Effects::silhouette(*nodeBox, n, ShapePath{}, c.spread);
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(*path, c.expected) << c.name;
    }
}

TEST(Silhouette, EmptyBoxCastsNothing) {
    for (Size size : {Size{0, 50}, Size{50, 0}, Size{-5, 50}}) {
        Node n = card();
        n.size = size;
        EXPECT_TRUE(Effects::silhouette(*NodeBox::make(n), n, ShapePath{}, 0)->isEmpty())
            << size.width << " × " << size.height;
    }
}

TEST(Silhouette, LookAlikeBoxesShareOneCachedPathPerSixtyFourthOfAPoint) {
    silhouetteCache().removeAll();
    Node a = card();
    Node b = card();
    b.id = NodeID(7, 2);
    b.fills = std::vector<Paint>{Paint::solid({0, 1, 0, 1}, 1)};
    const auto boxA = NodeBox::make(a), boxB = NodeBox::make(b);

    const auto first = Effects::silhouette(*boxA, a, ShapePath{}, 0.01);
    EXPECT_EQ(Effects::silhouette(*boxB, b, ShapePath{}, 0.01), first) << "the other box";
    EXPECT_EQ(Effects::silhouette(*boxB, b, ShapePath{}, 0.02), first)
        << "1.28/64 rounds to 1/64 as 0.64/64 does";
    const auto third = Effects::silhouette(*boxA, a, ShapePath{}, 0.03);
    EXPECT_NE(third, first) << "1.92/64 rounds to 2/64";
    EXPECT_NE(*third, *first);
}

TEST(SilhouetteKey, QuantisesTheSpreadHalfAwayFromZero) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double spread;
        std::int64_t expected;
    };
    const Case cases[] = {{0, 0},
                          {0.01, 1},
                          {0.02, 1},
                          {0.03, 2},
                          {1.0 / 128, 1},
                          {-1.0 / 128, -1},
                          {-0.02, -1},
                          {-0.0, 0},
                          {4, 256},
                          {inf, 9'000'000'000'000'000'000},
                          {-inf, -9'000'000'000'000'000'000},
                          {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SilhouetteKey::make(5, c.spread).spread, c.expected) << c.spread;
}

// Keyed as identity × 31 + round(spread × 64), consecutive serials (and serials 64 apart) met one
// another: layer n at spread 0 took the key of layer n - 1 at spread 31/64.
TEST(SilhouetteKey, KeysThatOnceCollidedAreDistinct) {
    struct Case {
        std::uint64_t identityA;
        double spreadA;
        std::uint64_t identityB;
        double spreadB;
    };
    const Case cases[] = {
        {1000, 0, 999, 31.0 / 64},
        {1064, 0, 1000, 31},
        {0x8000000000000001ull, 1, 0x8000000000000000ull, 1 + 31.0 / 64},
    };
    for (const Case& c : cases) {
        auto oldKey = [](std::uint64_t id, double s) {
            return id * 31 + std::uint64_t(std::llround(s * 64));
        };
        ASSERT_EQ(oldKey(c.identityA, c.spreadA), oldKey(c.identityB, c.spreadB)) << c.identityA;
        const SilhouetteKey a = SilhouetteKey::make(c.identityA, c.spreadA);
        const SilhouetteKey b = SilhouetteKey::make(c.identityB, c.spreadB);
        EXPECT_NE(a, b) << c.identityA;

        ShardedCache<SilhouetteKey, int> cache(100, 16);
        cache.set(a, 1, 1);
        EXPECT_EQ(cache.get(b), std::nullopt) << c.identityA;
    }
}

TEST(NeedsBitmapMask, OnlyWhatAClipCannotShow) {
    struct Case {
        const char* name;
        MaskType type;
        double opacity;
        std::vector<Paint> fills;
        bool expected;
    };
    Paint gradient = Paint::gradient(PaintKind::linearGradient, {{0, RGBA::black()}, {1, RGBA::white()}});
    Paint hiddenGradient = gradient;
    hiddenGradient.visible = false;
    const Paint opaque = Paint::solid(RGBA::black(), 1);
    const Case cases[] = {
        {"opaque solid alpha mask", MaskType::alpha, 1, {opaque}, false},
        {"alpha mask without fills", MaskType::alpha, 1, {}, false},
        {"translucent alpha mask layer", MaskType::alpha, 0.99, {opaque}, true},
        {"gradient fill", MaskType::alpha, 1, {opaque, gradient}, true},
        {"hidden gradient fill", MaskType::alpha, 1, {opaque, hiddenGradient}, false},
        {"image fill", MaskType::alpha, 1, {Paint::image("abc", ImageScaleMode::fill)}, true},
        {"translucent paint", MaskType::alpha, 1, {Paint::solid(RGBA::black(), 0.5)}, true},
        {"translucent colour", MaskType::alpha, 1, {Paint::solid({0, 0, 0, 0.5}, 1)}, true},
        {"vector mask with a translucent fill",
         MaskType::vector,
         0.5,
         {Paint::solid({0, 0, 0, 0.5}, 0.5)},
         false},
        {"vector mask with a gradient", MaskType::vector, 1, {gradient}, false},
        {"opaque luminance mask", MaskType::luminance, 1, {opaque}, true},
    };
    for (const Case& c : cases) {
        Node n = card();
        n.isMask = true;
        n.maskType = c.type;
        n.opacity = c.opacity;
        n.fills = c.fills;
        EXPECT_EQ(Effects::needsBitmapMask(n), c.expected) << c.name;
    }
}

} // namespace silhouettetest
} // namespace pelto
