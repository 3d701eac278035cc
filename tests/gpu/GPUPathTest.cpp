#include "gpu/GPUPath.h"

#include "render/path/Path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace gpupathtest {

using El = Path::El;

TEST(GPUPathTest, EmptyPathHasNothingAndStaysEmptyWhenAnEmptyPathIsAppended) {
    Path p;
    EXPECT_TRUE(p.els().empty());
    EXPECT_TRUE(p.bounds.isNull());
    EXPECT_FALSE(p.interior.has_value());
    EXPECT_EQ(p.key, 0u);
    EXPECT_FALSE(p.evenOdd);
    p.append(Path());
    EXPECT_TRUE(p.bounds.isNull());
    EXPECT_TRUE(p.els().empty());
}

TEST(GPUPathTest, AppendersGrowLooseBoundsAndKeepTheOtherFields) {
    struct Case {
        std::string name;
        std::function<void(Path&)> build;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {"a move from nothing is the point itself",
         [](Path& p) {
             p.move({3, 4});
         },
         {{3, 4}, {0, 0}}},
        {"lines extend it",
         [](Path& p) {
             p.move({3, 4});
             p.line({-1, 10});
         },
         {{-1, 4}, {4, 6}}},
        {"control points count",
         [](Path& p) {
             p.move({0, 0});
             p.cubic({5, -20}, {8, 30}, {10, 0});
         },
         {{0, -20}, {10, 50}}},
        {"close adds nothing",
         [](Path& p) {
             p.move({1, 1});
             p.line({2, 2});
             p.close();
         },
         {{1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        Path p;
        p.evenOdd = true;
        p.key = 77;
        p.interior = Rect{{0, 0}, {1, 1}};
        c.build(p);
        EXPECT_EQ(p.bounds, c.bounds) << c.name;
        EXPECT_TRUE(p.evenOdd) << c.name;
        EXPECT_EQ(p.key, 77u) << c.name;
        EXPECT_EQ(p.interior, (Rect{{0, 0}, {1, 1}})) << c.name;
    }
}

TEST(GPUPathTest, AppendUnitesBoundsForgetsTheInteriorAndKeepsRuleAndKey) {
    Path a = Path::rect({{0, 0}, {10, 10}});
    a.key = 5;
    Path b = Path::rect({{20, -5}, {5, 5}});
    b.evenOdd = true;
    b.key = 9;
    a.append(b);
    EXPECT_EQ(a.els().size(), 10u);
    EXPECT_EQ(a.bounds, (Rect{{0, -5}, {25, 15}}));
    EXPECT_FALSE(a.interior.has_value());
    EXPECT_FALSE(a.evenOdd);
    EXPECT_EQ(a.key, 5u);

    // Appending a path to itself doubles it.
    Path c = Path::rect({{0, 0}, {1, 1}});
    c.append(c);
    EXPECT_EQ(c.els().size(), 10u);
}

TEST(GPUPathTest, CopiesShareElementsUntilOneIsChanged) {
    Path original = Path::rect({{0, 0}, {10, 10}});
    Path copy = original;
    copy.line({50, 50});
    EXPECT_EQ(original.els().size(), 5u);
    EXPECT_EQ(copy.els().size(), 6u);
    EXPECT_EQ(original.bounds, (Rect{{0, 0}, {10, 10}}));
    Path third = original;
    third.append(copy);
    EXPECT_EQ(original.els().size(), 5u);
    EXPECT_EQ(third.els().size(), 11u);
}

TEST(GPUPathTest, RectKeepsItsGivenRectangleAsInterior) {
    const Rect r{{10, 0}, {-4, 3}}; // negative width: spans 6…10
    const Path p = Path::rect(r);
    const std::vector<El> expected = {El::move({6, 0}), El::line({10, 0}), El::line({10, 3}),
                                      El::line({6, 3}), El::close()};
    EXPECT_EQ(p.els(), expected);
    EXPECT_EQ(p.bounds, (Rect{{6, 0}, {4, 3}}));
    EXPECT_EQ(p.interior, r);
    EXPECT_EQ(p.key, 0u);
}

TEST(GPUPathTest, RoundedRectFollowsTheCornersAndInsetsItsInterior) {
    const Path zero = Path::roundedRect({{0, 0}, {10, 6}}, 0);
    ASSERT_EQ(zero.els().size(), 10u);
    const std::vector<Point> corners = {{10, 0}, {10, 6}, {0, 6}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        const El& cubic = zero.els()[std::size_t(2 + 2 * i)];
        ASSERT_EQ(cubic.kind, El::Kind::cubic);
        EXPECT_EQ(cubic.p0, corners[std::size_t(i)]) << "corner " << i;
        EXPECT_EQ(cubic.p1, corners[std::size_t(i)]) << "corner " << i;
        EXPECT_EQ(cubic.p2, corners[std::size_t(i)]) << "corner " << i;
        EXPECT_EQ(zero.els()[std::size_t(1 + 2 * i)].kind, El::Kind::line);
    }
    EXPECT_EQ(zero.interior, (Rect{{0, 0}, {10, 6}}));

    const Path round = Path::roundedRect({{0, 0}, {100, 50}}, 10);
    EXPECT_EQ(round.els()[0], El::move({10, 0}));
    EXPECT_EQ(round.els()[1], El::line({90, 0}));
    EXPECT_NEAR(round.els()[2].p0.x, 90 + 5.522847498, 1e-9);
    EXPECT_EQ(round.els()[2].p2, (Point{100, 10}));
    EXPECT_EQ(round.interior, (Rect{{3, 3}, {94, 44}}));
    EXPECT_EQ(round.bounds, (Rect{{0, 0}, {100, 50}}));
}

TEST(GPUPathTest, EllipseStartsOnTheRightAndTurnsDownwardsFirst) {
    const Path p = Path::ellipse({{0, 0}, {10, 20}});
    ASSERT_EQ(p.els().size(), 6u);
    EXPECT_EQ(p.els()[0], El::move({10, 10}));
    EXPECT_EQ(p.els()[1].kind, El::Kind::cubic);
    EXPECT_EQ(p.els()[1].p2, (Point{5, 20}));
    EXPECT_EQ(p.els()[4].p2, (Point{10, 10}));
    EXPECT_EQ(p.els()[5].kind, El::Kind::close);
    EXPECT_FALSE(p.interior.has_value());
}

TEST(GPUPathTest, LastPointSkipsClosesAndDefaultsToTheOrigin) {
    struct Case {
        std::string name;
        std::vector<El> els;
        Point expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {0, 0}},
        {"only closes", {El::close(), El::close()}, {0, 0}},
        {"line then close", {El::move({1, 1}), El::line({4, 5}), El::close()}, {4, 5}},
        {"cubic end", {El::move({0, 0}), El::cubic({1, 1}, {2, 2}, {7, 8})}, {7, 8}},
        {"lone move", {El::move({2, 3})}, {2, 3}},
    };
    for (const Case& c : cases) {
        Path p;
        p.setEls(c.els);
        EXPECT_EQ(p.lastPoint(), c.expected) << c.name;
    }
}

TEST(GPUPathTest, ConversionTurnsQuadraticsIntoCubicsAndMapsEveryPoint) {
    pelto::Path quad;
    quad.moveTo({0, 0});
    quad.quadTo({3, 3}, {6, 0});
    const Path p(quad, AffineTransform::identity());
    const std::vector<El> expected = {El::move({0, 0}), El::cubic({2, 2}, {4, 2}, {6, 0})};
    EXPECT_EQ(p.els(), expected);
    EXPECT_EQ(p.bounds, (Rect{{0, 0}, {6, 2}}));
    EXPECT_FALSE(p.evenOdd);
    EXPECT_FALSE(p.interior.has_value());
    EXPECT_EQ(p.key, 0u);

    // The quadratic's control point is taken after mapping, from the mapped current point.
    const Path scaled(quad, AffineTransform{2, 0, 0, 3, 10, 0});
    const std::vector<El> mapped = {El::move({10, 0}), El::cubic({14, 6}, {18, 6}, {22, 0})};
    EXPECT_EQ(scaled.els(), mapped);
    EXPECT_EQ(scaled.bounds, (Rect{{10, 0}, {12, 6}}));

    pelto::Path closed;
    closed.moveTo({1, 1});
    closed.curveTo({2, 0}, {3, 0}, {4, 1});
    closed.close();
    const Path c(closed, AffineTransform::identity());
    ASSERT_EQ(c.els().size(), 3u);
    EXPECT_EQ(c.els()[2].kind, El::Kind::close);
    EXPECT_EQ(c.bounds, (Rect{{1, 0}, {3, 1}}));

    EXPECT_TRUE(Path(pelto::Path(), AffineTransform::identity()).bounds.isNull());
}

} // namespace gpupathtest
} // namespace pelto::GPU
