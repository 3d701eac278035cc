#include "core/model/Geometry.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <unordered_set>

namespace pelto {
namespace geometrytest {

using testing::decodeFailure;

constexpr double pi = std::numbers::pi;

void expectNear(Point got, Point expected, const std::string& name) {
    EXPECT_NEAR(got.x, expected.x, 1e-9) << name;
    EXPECT_NEAR(got.y, expected.y, 1e-9) << name;
}

void expectNear(const Rect& got, const Rect& expected, const std::string& name) {
    expectNear(got.origin, expected.origin, name + " (origin)");
    EXPECT_NEAR(got.size.width, expected.size.width, 1e-9) << name;
    EXPECT_NEAR(got.size.height, expected.size.height, 1e-9) << name;
}

TEST(Geometry, PointArithmetic) {
    const Point p{3, 4};
    EXPECT_EQ(p.length(), 5);
    EXPECT_EQ((Point{1, 1}.distance({4, 5})), 5);
    EXPECT_EQ((p + Point{1, 2}), (Point{4, 6}));
    EXPECT_EQ((p - Point{1, 2}), (Point{2, 2}));
    EXPECT_EQ(p * -2, (Point{-6, -8}));
}

TEST(Geometry, RectCenterAndCorners) {
    const Rect r{{10, 20}, {30, 40}};
    EXPECT_EQ(r.center(), (Point{25, 40}));
    EXPECT_EQ(r.corners(),
              (std::array<Point, 4>{Point{10, 20}, Point{40, 20}, Point{40, 60}, Point{10, 60}}));
    const Rect flipped{{40, 60}, {-30, -40}};
    EXPECT_EQ(flipped.center(), (Point{25, 40}));
    EXPECT_EQ(flipped.corners(), r.corners()) << "corners run from the standardised minimum";
}

TEST(Geometry, BoundingBoxOfATransformedRect) {
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        Rect rect;
        AffineTransform transform;
        Rect expected;
    };
    const Case cases[] = {
        {"identity keeps the rectangle as it is", {{5, 5}, {-2, 3}}, {}, {{5, 5}, {-2, 3}}},
        {"mirror keeps the size positive",
         {{0, 0}, {10, 20}},
         AffineTransform::scale(-1, 1),
         {{-10, 0}, {10, 20}}},
        {"scale and move", {{1, 2}, {3, 4}}, {2, 0, 0, 3, 10, 20}, {{12, 26}, {6, 12}}},
        {"standardised before scaling", {{4, 6}, {-3, -4}}, AffineTransform::scale(2, 1), {{2, 2}, {6, 4}}},
        {"quarter turn", {{0, 0}, {10, 20}}, AffineTransform::rotation(pi / 2), {{-20, 0}, {20, 10}}},
        {"eighth turn of a unit square",
         {{0, 0}, {1, 1}},
         AffineTransform::rotation(pi / 4),
         {{-r2 / 2, 0}, {r2, r2}}},
        {"shear", {{0, 0}, {1, 1}}, {1, 0, 1, 1, 0, 0}, {{0, 0}, {2, 1}}},
    };
    for (const Case& c : cases)
        expectNear(c.rect.boundingBox(c.transform), c.expected, c.name);
}

TEST(Geometry, TransformsAboutAPoint) {
    expectNear(AffineTransform::rotation(pi / 2, {10, 10}).apply(Point{20, 10}), {10, 20}, "rotation");
    expectNear(AffineTransform::rotation(pi / 3, {10, 10}).apply(Point{10, 10}), {10, 10},
               "pivot of a rotation");
    const AffineTransform scale = AffineTransform::scale(2, 2, {10, 10});
    EXPECT_EQ(scale.apply(Point{10, 10}), (Point{10, 10}));
    EXPECT_EQ(scale.apply(Point{11, 10}), (Point{12, 10}));
}

TEST(Geometry, Decomposition) {
    struct Case {
        const char* name;
        AffineTransform t;
        double angle;
        double scaleX;
        double scaleY;
        bool flipped;
    };
    const Case cases[] = {
        {"identity", {}, 0, 1, 1, false},
        {"mirror in x", {-1, 0, 0, 1, 0, 0}, pi, 1, -1, true},
        {"mirror in y", {1, 0, 0, -1, 0, 0}, 0, 1, -1, true},
        {"all zero", {0, 0, 0, 0, 0, 0}, 0, 0, 0, false},
        {"scaled quarter turn", AffineTransform::scale(2, 3).concatenating(AffineTransform::rotation(pi / 2)),
         pi / 2, 2, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.t.rotationAngle(), c.angle, 1e-12) << c.name;
        EXPECT_NEAR(c.t.scaleX(), c.scaleX, 1e-12) << c.name;
        EXPECT_NEAR(c.t.scaleY(), c.scaleY, 1e-12) << c.name;
        EXPECT_EQ(c.t.isFlipped(), c.flipped) << c.name;
    }
    EXPECT_EQ((AffineTransform{1, 2, 3, 4, 5, 6}).translation(), (Point{5, 6}));
}

TEST(Geometry, TransformArithmetic) {
    using T = AffineTransform;
    EXPECT_EQ(T::scale(2, 3).concatenating(T::translation(5, 0)).apply(Point{1, 1}), (Point{7, 3}));
    EXPECT_EQ(T::translation(5, 0).concatenating(T::scale(2, 3)).apply(Point{1, 1}), (Point{12, 3}));
    EXPECT_EQ((T{2, 0, 0, 4, 6, 8}).inverted(), (T{0.5, 0, 0, 0.25, -3, -2}));
    EXPECT_EQ((T{1, 2, 2, 4, 0, 0}).inverted(), (T{1, 2, 2, 4, 0, 0})) << "singular: unchanged";

    const T t{1, 2, -1, 3, 4, 5};
    const T inverse = t.inverted();
    for (const T& product : {t.concatenating(inverse), inverse.concatenating(t)}) {
        const Point p = product.apply(Point{7, -2});
        expectNear(p, {7, -2}, "a transform and its inverse cancel");
    }
    // The "...By" forms apply the new step first, so they equal the step concatenated with t.
    struct Case {
        const char* name;
        T got;
        T expected;
    };
    const Case cases[] = {
        {"translatedBy", t.translatedBy(2, -3), T::translation(2, -3).concatenating(t)},
        {"scaledBy", t.scaledBy(2, 0.5), T::scale(2, 0.5).concatenating(t)},
        {"rotated", t.rotated(0.7), T::rotation(0.7).concatenating(t)},
    };
    for (const Case& c : cases) {
        const Point p{1.5, -2.5};
        expectNear(c.got.apply(p), c.expected.apply(p), c.name);
    }
    EXPECT_EQ(T::rotation(0), T::identity());
    EXPECT_TRUE(T::translation(0, 0).isIdentity());
    EXPECT_FALSE(T::translation(0, 1).isIdentity());
}

TEST(Geometry, ApplyingToSizesAndRects) {
    const AffineTransform t{2, 1, 0, 3, 100, 100};
    EXPECT_EQ(t.apply(Size{1, 2}), (Size{2, 7})) << "sizes are not translated";
    expectNear(t.apply(Rect{{0, 0}, {1, 1}}), Rect{{100, 100}, {2, 4}}, "rect");
    EXPECT_EQ(t.apply(Rect::null()), Rect::null());
    EXPECT_EQ(t.apply(Rect::infinite()), Rect::infinite());
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_FALSE(Rect{}.isNull());
}

TEST(Geometry, TransformHashAgreesWithEquality) {
    const std::unordered_set<AffineTransform> set{AffineTransform{}, AffineTransform{1, -0.0, 0, 1, -0.0, 0},
                                                  AffineTransform::scale(2, 2)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Geometry, TransformJson) {
    EXPECT_EQ(encodeJson(PortableAffineTransform::identity()), parseJson("[1, 0, 0, 1, 0, 0]"));
    EXPECT_EQ(decodeJson<AffineTransform>(parseJson("[1,2,3,4,5,6,7]")), (AffineTransform{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(decodeFailure<AffineTransform>("[1,0,0,1,0]"), "Unkeyed container is at end");
    EXPECT_EQ(decodeFailure<AffineTransform>("[1,0,0,1,0]", DecodeMode::tolerant),
              "Unkeyed container is at end");
    EXPECT_EQ(decodeFailure<AffineTransform>(R"({"a":1})"), "Expected Array<Any>, found Dictionary");
}

} // namespace geometrytest
} // namespace pelto
