#include "render/geometry/StrokeOutline.h"

#include "PathChecks.h"
#include "PathText.h"
#include "core/model/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pelto {
namespace strokeoutlinetest {

using test::build;
using test::expectProbes;
using test::pathText;
using test::Probe;

std::size_t subpathCount(const Path& path) {
    std::size_t n = 0;
    for (const PathElement& e : path)
        n += e.verb == PathVerb::move ? 1 : 0;
    return n;
}

ShapePath openLine() {
    ShapePath shape;
    shape.stroke = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
    });
    return shape;
}

ShapePath square() {
    ShapePath shape;
    shape.fill = Path::rect({{0, 0}, {10, 10}});
    shape.stroke = shape.fill;
    shape.closed = true;
    shape.isRect = true;
    return shape;
}

StrokeProps strokeWith(const std::function<void(StrokeProps&)>& change) {
    StrokeProps s;
    s.weight = 2;
    s.align = StrokeAlign::center;
    change(s);
    return s;
}

TEST(StrokedPath, AlignmentCapsJoinsAndDashes) {
    struct Case {
        std::string name;
        ShapePath shape;
        StrokeProps stroke;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"centre on a square",
         square(),
         strokeWith([](StrokeProps&) {}),
         {{{-0.9, 5}, true}, {{0.9, 5}, true}, {{1.1, 5}, false}, {{-1.1, 5}, false}, {{-0.9, -0.9}, true}}},
        {"inside is doubled and kept inside",
         square(),
         strokeWith([](StrokeProps& s) { s.align = StrokeAlign::inside; }),
         {{{-0.5, 5}, false}, {{0.5, 5}, true}, {{1.9, 5}, true}, {{2.1, 5}, false}}},
        {"outside is doubled and kept outside",
         square(),
         strokeWith([](StrokeProps& s) { s.align = StrokeAlign::outside; }),
         {{{0.5, 5}, false}, {{-0.5, 5}, true}, {{-1.9, 5}, true}, {{-2.1, 5}, false}, {{-1.9, -1.9}, true}}},
        {"inside on an open path is centred at the weight",
         openLine(),
         strokeWith([](StrokeProps& s) { s.align = StrokeAlign::inside; }),
         {{{5, 0.9}, true}, {{5, -0.9}, true}, {{5, 1.1}, false}, {{5, -1.1}, false}}},
        {"start cap alone does not count",
         openLine(),
         strokeWith([](StrokeProps& s) { s.startCap = StrokeCap::round; }),
         {{{-0.5, 0}, false}, {{10.5, 0}, false}, {{5, 0}, true}}},
        {"round end cap rounds both ends",
         openLine(),
         strokeWith([](StrokeProps& s) { s.endCap = StrokeCap::round; }),
         {{{-0.5, 0}, true}, {{10.5, 0}, true}, {{-0.8, 0.8}, false}}},
        {"square end cap",
         openLine(),
         strokeWith([](StrokeProps& s) { s.endCap = StrokeCap::square; }),
         {{{-0.9, 0.9}, true}, {{10.9, -0.9}, true}, {{11.1, 0}, false}}},
        {"arrow caps are butt",
         openLine(),
         strokeWith([](StrokeProps& s) { s.endCap = StrokeCap::triangleArrow; }),
         {{{-0.5, 0}, false}, {{10.5, 0}, false}}},
        {"bevel join",
         square(),
         strokeWith([](StrokeProps& s) { s.join = StrokeJoin::bevel; }),
         {{{-0.9, -0.9}, false}, {{-0.4, -0.4}, true}}},
        {"round join",
         square(),
         strokeWith([](StrokeProps& s) { s.join = StrokeJoin::round; }),
         {{{-0.9, -0.9}, false}, {{-0.6, -0.6}, true}}},
        {"miter limit under the square's ratio bevels",
         square(),
         strokeWith([](StrokeProps& s) { s.miterLimit = 1.4; }),
         {{{-0.9, -0.9}, false}}},
        {"dashes start at phase 0",
         openLine(),
         strokeWith([](StrokeProps& s) {
             s.dashes = {3, 2};
         }),
         {{{1, 0}, true}, {{4, 0}, false}, {{6, 0}, true}, {{9, 0}, false}}},
    };
    for (const Case& c : cases) {
        const std::optional<Path> outline = Geometry::strokedPath(c.shape, c.stroke);
        ASSERT_TRUE(outline) << c.name;
        expectProbes(*outline, FillRule::nonZero, c.probes, c.name);
    }
}

TEST(StrokedPath, NothingWithoutWidth) {
    struct Case {
        std::string name;
        StrokeProps stroke;
        bool hasOutline;
    };
    const std::vector<Case> cases = {
        {"weight 0", strokeWith([](StrokeProps& s) { s.weight = 0; }), false},
        {"negative weight", strokeWith([](StrokeProps& s) { s.weight = -3; }), false},
        {"weight not a number",
         strokeWith([](StrokeProps& s) { s.weight = std::numeric_limits<double>::quiet_NaN(); }), false},
        {"weight 0 with a width profile", strokeWith([](StrokeProps& s) {
             s.weight = 0;
             s.widthProfile = std::vector<WidthStop>{{0.5, 4}};
         }),
         true},
        {"an empty profile is constant width", strokeWith([](StrokeProps& s) {
             s.weight = 0;
             s.widthProfile = std::vector<WidthStop>{};
         }),
         false},
    };
    // A middle point, so that a profile can widen the band there.
    ShapePath line;
    line.stroke = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({5, 0});
        p.lineTo({10, 0});
    });
    for (const Case& c : cases) {
        const std::optional<Path> outline = Geometry::strokedPath(line, c.stroke);
        EXPECT_EQ(outline.has_value(), c.hasOutline) << c.name;
        if (outline) {
            EXPECT_TRUE(outline->contains({5, 0}, FillRule::nonZero)) << c.name;
        }
    }
}

TEST(VariableWidthOutline, BandFollowsTheProfile) {
    const StrokeProps bulge = strokeWith([](StrokeProps& s) {
        s.widthProfile = std::vector<WidthStop>{{0.5, 10}};
    });
    const StrokeProps constant = strokeWith([](StrokeProps& s) {
        s.widthProfile = std::vector<WidthStop>{{0.5, 2}};
    });
    struct Case {
        std::string name;
        Path path;
        StrokeProps stroke;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"2 wide at the ends, 10 in the middle", build([](Path& p) {
             p.moveTo({0, 0});
             p.lineTo({50, 0});
             p.lineTo({100, 0});
         }),
         bulge, "M0 1 L50 5 L100 1 L100 -1 L50 -5 L0 -1 Z"},
        {"a straight line is one piece", build([](Path& p) {
             p.moveTo({0, 0});
             p.lineTo({10, 0});
         }),
         constant, "M0 1 L10 1 L10 -1 L0 -1 Z"},
        {"a lone point draws nothing", build([](Path& p) {
             p.moveTo({3, 3});
         }),
         constant, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathText(Geometry::variableWidthOutline(c.path, c.stroke)), c.expected) << c.name;
}

TEST(VariableWidthOutline, ClosedPolylinesKeepTheirHoleOpenOnesAreOnePolygon) {
    const StrokeProps stroke = strokeWith([](StrokeProps& s) {
        s.widthProfile = std::vector<WidthStop>{{0.5, 2}};
    });
    struct Case {
        std::string name;
        Path path;
        std::size_t subpaths;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"closed square",
         Path::rect({{0, 0}, {10, 10}}),
         2,
         {{{5, 5}, false}, {{0.5, 5}, true}, {{-0.5, 5}, true}}},
        {"circle",
         Path::ellipse({{0, 0}, {20, 20}}),
         2,
         {{{10, 10}, false}, {{10, 0.5}, true}, {{10, -0.5}, true}}},
        {"open square",
         build([](Path& p) {
             p.moveTo({0, 0});
             p.lineTo({10, 0});
             p.lineTo({10, 10});
             p.lineTo({0, 10});
         }),
         1,
         {{{5, 0.5}, true}, {{9.5, 5}, true}}},
    };
    for (const Case& c : cases) {
        const Path band = Geometry::variableWidthOutline(c.path, stroke);
        EXPECT_EQ(subpathCount(band), c.subpaths) << c.name;
        expectProbes(band, FillRule::nonZero, c.probes, c.name);
    }
}

TEST(VariableWidthOutline, CurvesAreSampledByTheirControlPolygon) {
    const StrokeProps stroke = strokeWith([](StrokeProps& s) {
        s.widthProfile = std::vector<WidthStop>{{0.5, 2}};
    });
    struct Case {
        std::string name;
        Path path;
        std::size_t points;
    };
    const std::vector<Case> cases = {
        // Estimated length 2: still six pieces, seven points on each side.
        {"short cubic", build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({0.5, 0}, {1, 0.5}, {2, 0});
         }),
         14},
        {"short quadratic", build([](Path& p) {
             p.moveTo({0, 0});
             p.quadTo({1, 1}, {2, 0});
         }),
         10},
        // Control polygon 3 + 3 + 24 = 30 long: ten pieces.
        {"longer cubic", build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({3, 0}, {3, 3}, {3, 27});
         }),
         22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::variableWidthOutline(c.path, stroke).points().size(), c.points) << c.name;
}

TEST(VariableWidthOutline, HugeAndBrokenCoordinatesStayBounded) {
    const StrokeProps stroke = strokeWith([](StrokeProps& s) {
        s.widthProfile = std::vector<WidthStop>{{0.5, 4}};
    });
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        Point control;
    };
    const std::vector<Case> cases = {
        {"huge", {1e300, -1e300}},
        {"infinite", {inf, 0}},
        {"not a number", {nan, 0}},
    };
    for (const Case& c : cases) {
        const Path path = build([&](Path& p) {
            p.moveTo({0, 0});
            p.curveTo(c.control, {5, 5}, {10, 0});
            p.quadTo(c.control, {20, 0});
        });
        const Path band = Geometry::variableWidthOutline(path, stroke);
        // Two curves at most capped pieces each, both sides.
        EXPECT_LE(band.points().size(), 4u * Path::maxFlattenSegments + 4) << c.name;
    }
}

Node boxNode(Size size, CornerRadii corners, StrokeAlign align) {
    Node node(NodeID(1), NodeKind::rectangle, "box");
    node.size = size;
    node.corners = corners;
    node.stroke.align = align;
    return node;
}

TEST(SideStroke, StraightCornersGiveOneRectanglePerSide) {
    struct Case {
        std::string name;
        StrokeAlign align;
        EdgeInsets4 sides;
        std::string band;
    };
    const std::vector<Case> cases = {
        {"top only, inside", StrokeAlign::inside, {2, 0, 0, 0}, "M0 0 L10 0 L10 2 L0 2 Z"},
        {"top only, centre", StrokeAlign::center, {2, 0, 0, 0}, "M0 -1 L10 -1 L10 1 L0 1 Z"},
        {"top only, outside", StrokeAlign::outside, {2, 0, 0, 0}, "M0 -2 L10 -2 L10 0 L0 0 Z"},
        {"all sides in the order top, bottom, left, right",
         StrokeAlign::inside,
         {1, 2, 3, 4},
         "M0 0 L10 0 L10 1 L0 1 Z M0 7 L10 7 L10 10 L0 10 Z M0 0 L4 0 L4 10 L0 10 Z M8 0 L10 0 L10 10 L8 10 "
         "Z"},
        {"outside grows the box by the sides",
         StrokeAlign::outside,
         {1, 0, 0, 2},
         "M-2 -1 L10 -1 L10 0 L-2 0 Z M-2 -1 L0 -1 L0 10 L-2 10 Z"},
        {"no sides", StrokeAlign::center, {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        const SideStroke s = Geometry::sideStroke(boxNode({10, 10}, CornerRadii::zero(), c.align), c.sides);
        EXPECT_EQ(pathText(s.band), c.band) << c.name;
        EXPECT_FALSE(s.evenOdd) << c.name;
        EXPECT_FALSE(s.clip) << c.name;
    }
}

TEST(SideStroke, RoundedCornersGiveABandBetweenTwoRoundedRectangles) {
    struct Case {
        std::string name;
        Node node;
        EdgeInsets4 sides;
        Path band;
        std::optional<std::string> clip;
    };
    const CornerRadii r8 = CornerRadii::all(8);
    const std::vector<Case> cases = {
        {"top only, radius 8",
         boxNode({10, 10}, r8, StrokeAlign::inside),
         {2, 0, 0, 0},
         build([&](Path& p) {
             p.addPath(Geometry::roundedRect({{0, 0}, {10, 10}}, r8, 0));
             p.addPath(Geometry::roundedRect({{0, 2}, {10, 8}}, CornerRadii::all(6), 0));
         }),
         "M5 5 L-3 -3 L13 -3 Z"},
        {"left and bottom, centred",
         boxNode({20, 10}, CornerRadii{4, 0, 0, 0}, StrokeAlign::center),
         {0, 0, 2, 4},
         build([&](Path& p) {
             p.addPath(Geometry::roundedRect({{-2, 0}, {22, 11}}, CornerRadii{6, 2, 2, 2}, 0));
             p.addPath(Geometry::roundedRect({{2, 0}, {18, 9}}, CornerRadii{2, 0, 0, 0}, 0));
         }),
         "M10 5 L25 16 L-7 16 Z M10 5 L-7 16 L-7 -5 Z"},
        {"outside on every side: no clip",
         boxNode({10, 10}, CornerRadii::all(4), StrokeAlign::outside),
         {2, 2, 2, 2},
         build([&](Path& p) {
             p.addPath(Geometry::roundedRect({{-2, -2}, {14, 14}}, CornerRadii::all(6), 0));
             p.addPath(Geometry::roundedRect({{0, 0}, {10, 10}}, CornerRadii::all(4), 0));
         }),
         std::nullopt},
        {"inside sides past half the size leave no hole",
         boxNode({10, 10}, CornerRadii::all(2), StrokeAlign::inside),
         {6, 6, 6, 6},
         Geometry::roundedRect({{0, 0}, {10, 10}}, CornerRadii::all(2), 0),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const SideStroke s = Geometry::sideStroke(c.node, c.sides);
        EXPECT_EQ(pathText(s.band), pathText(c.band)) << c.name;
        EXPECT_TRUE(s.evenOdd) << c.name;
        EXPECT_EQ(s.clip ? std::optional(pathText(*s.clip)) : std::nullopt, c.clip) << c.name;
    }
}

TEST(SideStroke, TopWedgeKeepsOnlyTheTopOfTheRoundedBand) {
    const SideStroke s =
        Geometry::sideStroke(boxNode({10, 10}, CornerRadii::all(8), StrokeAlign::inside), {2, 0, 0, 0});
    ASSERT_TRUE(s.clip);
    auto drawn = [&](Point p) {
        return s.band.contains(p, FillRule::evenOdd) && s.clip->contains(p, FillRule::nonZero);
    };
    EXPECT_TRUE(drawn({5, 1}));
    EXPECT_FALSE(drawn({5, 5}));
    // The band runs down the sides along the rounded corners, but the wedge cuts it off there.
    EXPECT_TRUE(s.band.contains({1, 3}, FillRule::evenOdd));
    EXPECT_FALSE(drawn({1, 3}));
}

} // namespace strokeoutlinetest
} // namespace pelto
