#include "SVGImportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto::SVGImport::test {
namespace {

TEST(SVGPaint, SolidFillsAndStrokes) {
    const Node none = only("<svg><rect width=\"10\" height=\"10\" fill=\"none\" stroke=\"none\"/></svg>");
    EXPECT_TRUE(none.fills->empty());
    EXPECT_TRUE(none.strokes->empty());
    EXPECT_EQ(none.stroke, Node::make(NodeKind::rectangle, NodeID{}).stroke);

    const Node half =
        only("<svg><rect width=\"10\" height=\"10\" fill=\"rgba(255,0,0,0.5)\" fill-opacity=\"0.5\"/></svg>");
    ASSERT_EQ(half.fills->size(), 1u);
    EXPECT_EQ(half.fills->front(), Paint::solid({1, 0, 0, 1}, 0.25));

    // The initial fill is black; an element's opacity becomes the layer's.
    const Node plain = only("<svg><rect width=\"10\" height=\"10\" opacity=\"0.3\"/></svg>");
    EXPECT_EQ(*plain.fills, std::vector<Paint>{Paint::solid({0, 0, 0, 1}, 1)});
    EXPECT_EQ(plain.opacity, 0.3);
}

TEST(SVGPaint, StrokeSettingsFollowTheTransform) {
    struct Case {
        std::string attributes;
        double weight;
        std::vector<double> dashes;
    };
    const std::vector<Case> cases{
        {"transform=\"scale(3)\" stroke-width=\"2\" stroke-dasharray=\"4 2\"", 6, {12, 6}},
        {"transform=\"scale(4, 1)\" stroke-width=\"2\"", 4, {}},
        {"stroke-width=\"0\"", 0, {}},
        {"stroke-width=\"-2\"", 0, {}},
        {"stroke-width=\"2.5px\" stroke-dasharray=\"none\"", 2.5, {}},
    };
    for (const Case& c : cases) {
        const Node n = only("<svg><rect width=\"10\" height=\"10\" stroke=\"#00f\" stroke-linecap=\"square\" "
                            "stroke-linejoin=\"round\" " +
                            c.attributes + "/></svg>");
        ASSERT_EQ(n.strokes->size(), 1u) << c.attributes;
        EXPECT_EQ(n.strokes->front(), Paint::solid({0, 0, 1, 1}, 1)) << c.attributes;
        EXPECT_EQ(n.stroke.weight, c.weight) << c.attributes;
        EXPECT_EQ(n.stroke.dashes, c.dashes) << c.attributes;
        EXPECT_EQ(n.stroke.align, StrokeAlign::center) << c.attributes;
        EXPECT_EQ(n.stroke.startCap, StrokeCap::square) << c.attributes;
        EXPECT_EQ(n.stroke.endCap, StrokeCap::square) << c.attributes;
        EXPECT_EQ(n.stroke.join, StrokeJoin::round) << c.attributes;
    }
}

TEST(SVGPaint, References) {
    const std::string gradient =
        "<linearGradient id=\"a\"><stop stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>"
        "</linearGradient>";
    struct Case {
        std::string fill;
        bool painted;
    };
    const std::vector<Case> cases{
        {"url(#a)", true},      {"url('#a')", true}, {"url( #a )", true}, {"url(&quot;#a&quot;) red", true},
        {"url(#b) red", false}, {"url(#a", true},    {"url()", false},
    };
    for (const Case& c : cases) {
        const ImportedSVG svg =
            imported("<svg><defs>" + gradient + "</defs><rect width=\"10\" height=\"10\" fill=\"" + c.fill +
                     "\"/></svg>");
        const std::vector<Node> made = layers(svg);
        ASSERT_EQ(made.size(), 1u) << c.fill;
        EXPECT_EQ(made[0].fills->size(), c.painted ? 1u : 0u) << c.fill;
        if (c.painted) {
            EXPECT_EQ(made[0].fills->front().kind, PaintKind::linearGradient) << c.fill;
        }
    }
}

// The fill of a rectangle at (x, y) of size w × h painted by a gradient element.
Paint gradientFill(const std::string& gradient, const std::string& rect = "width=\"100\" height=\"50\"",
                   const std::string& shape = "rect") {
    const ImportedSVG svg = imported("<svg><defs>" + gradient + "</defs><" + shape + " " + rect +
                                     " fill=\"url(#g)\" stroke=\"url(#g)\"/></svg>");
    const std::vector<Node> made = layers(svg);
    if (made.size() != 1 || made[0].fills->size() != 1) {
        ADD_FAILURE() << "no gradient fill from " << gradient;
        return {};
    }
    return made[0].fills->front();
}

const std::string twoStops = "<stop stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";

TEST(SVGPaint, GradientHandles) {
    struct Case {
        std::string label;
        std::string gradient;
        std::string rect;
        PaintKind kind;
        std::vector<Point> handles;
    };
    const std::string box100x50 = "width=\"100\" height=\"50\"";
    const std::vector<Case> cases{
        {"linear defaults",
         "<linearGradient id=\"g\">" + twoStops + "</linearGradient>",
         box100x50,
         PaintKind::linearGradient,
         {{0, 0}, {1, 0}, {0, 0.5}}},
        {"linear in user space",
         "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"100\">" + twoStops +
             "</linearGradient>",
         "width=\"200\" height=\"100\"",
         PaintKind::linearGradient,
         {{0, 0}, {0.5, 0}, {0, 0.25}}},
        {"user space defaults put both ends at the origin",
         "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\">" + twoStops + "</linearGradient>",
         "x=\"50\" y=\"25\" width=\"100\" height=\"50\"",
         PaintKind::linearGradient,
         {{-0.5, -0.5}, {-0.5, -0.5}, {-0.5, -0.5}}},
        {"percentages",
         "<linearGradient id=\"g\" x1=\"10%\" y1=\"bad%\" x2=\"90%\" y2=\"x\">" + twoStops +
             "</linearGradient>",
         box100x50,
         PaintKind::linearGradient,
         {{0.1, 0}, {0.9, 0}, {0.1, 0.4}}},
        {"gradient transform",
         "<linearGradient id=\"g\" gradientTransform=\"rotate(90)\">" + twoStops + "</linearGradient>",
         box100x50,
         PaintKind::linearGradient,
         {{0, 0}, {0, 1}, {-0.5, 0}}},
        {"radial defaults",
         "<radialGradient id=\"g\">" + twoStops + "</radialGradient>",
         box100x50,
         PaintKind::radialGradient,
         {{0.5, 0.5}, {0.5, 1}, {1, 0.5}}},
        {"radial in user space under the element's transform",
         "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"50\" cy=\"25\" r=\"25\">" +
             twoStops + "</radialGradient>",
         box100x50 + " transform=\"translate(10 10) scale(2)\"",
         PaintKind::radialGradient,
         {{0.5, 0.5}, {0.5, 1}, {0.75, 0.5}}},
    };
    for (const Case& c : cases) {
        const Paint p = gradientFill(c.gradient, c.rect);
        EXPECT_EQ(p.kind, c.kind) << c.label;
        ASSERT_EQ(p.gradientHandles.size(), 3u) << c.label;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(near(p.gradientHandles[i], c.handles[i], 1e-12))
                << c.label << " handle " << i << ": " << p.gradientHandles[i].x << ", "
                << p.gradientHandles[i].y;
        EXPECT_EQ(p.color, (RGBA{1, 0, 0, 1})) << c.label;
    }

    // A layer box of height 0 (a horizontal line) puts every handle at the origin.
    const ImportedSVG line = imported("<svg><defs><linearGradient id=\"g\">" + twoStops +
                                      "</linearGradient></defs><line x2=\"10\" stroke=\"url(#g)\"/></svg>");
    const Paint stroke = layers(line).at(0).strokes->at(0);
    EXPECT_EQ(stroke.gradientHandles, (std::vector<Point>{{0, 0}, {0, 0}, {0, 0}}));
}

TEST(SVGPaint, GradientStops) {
    struct Case {
        std::string label;
        std::string stops;
        std::vector<GradientStop> expected;
    };
    const std::vector<Case> cases{
        {"percent and fraction offsets agree",
         "<stop offset=\"50%\" stop-color=\"red\"/><stop offset=\"0.5\" stop-color=\"#00f\"/>",
         {{0.5, {1, 0, 0, 1}}, {0.5, {0, 0, 1, 1}}}},
        {"offsets are clamped, order is kept",
         "<stop offset=\"1.2\" stop-color=\"red\"/><stop offset=\"-1\" stop-color=\"blue\"/>",
         {{1, {1, 0, 0, 1}}, {0, {0, 0, 1, 1}}}},
        {"no colour is black; opacity multiplies alpha",
         "<stop stop-opacity=\"0.5\"/><stop offset=\"1\" stop-color=\"#ff000080\" stop-opacity=\"0.5\"/>",
         {{0, {0, 0, 0, 0.5}}, {1, {1, 0, 0, 64.0 / 255}}}},
        {"the style attribute wins; unreadable values fall back",
         "<stop offset=\"0.2\" stop-color=\"red\" style=\"stop-color: lime; offset: 30%\"/>"
         "<stop offset=\"nan\" stop-color=\"hsl(1,1,1)\" stop-opacity=\"inf\"/>",
         {{0.3, {0, 1, 0, 1}}, {0, {0, 0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        const Paint p = gradientFill("<linearGradient id=\"g\">" + c.stops + "</linearGradient>");
        EXPECT_EQ(p.stops, c.expected) << c.label;
    }

    const Paint one = gradientFill("<linearGradient id=\"g\"><stop stop-color=\"red\" stop-opacity=\"0.5\"/>"
                                   "</linearGradient>");
    EXPECT_EQ(one, Paint::solid({1, 0, 0, 1}, 0.5));

    // Without stops there is no paint.
    const ImportedSVG empty = imported("<svg><linearGradient id=\"g\"/><rect width=\"1\" height=\"1\" "
                                       "fill=\"url(#g)\"/></svg>");
    EXPECT_TRUE(layers(empty).at(0).fills->empty());
}

TEST(SVGPaint, GradientReferencesLendOnlyTheirStops) {
    const std::string base = "<linearGradient id=\"base\" x2=\"0\" y2=\"1\"><stop stop-color=\"lime\"/>"
                             "<stop offset=\"1\" stop-color=\"navy\"/></linearGradient>";
    const Paint borrowed = gradientFill(base + "<linearGradient id=\"g\" href=\"#base\" x1=\"0.5\"/>");
    EXPECT_EQ(borrowed.stops, (std::vector<GradientStop>{{0, {0, 1, 0, 1}}, {1, {0, 0, 0.5, 1}}}));
    EXPECT_TRUE(near(borrowed.gradientHandles[0], {0.5, 0}));
    EXPECT_TRUE(near(borrowed.gradientHandles[1], {1, 0}));

    const Paint own = gradientFill(base + "<radialGradient id=\"g\" xlink:href=\"#base\">" + twoStops +
                                   "</radialGradient>");
    EXPECT_EQ(own.kind, PaintKind::radialGradient);
    EXPECT_EQ(own.stops.front().color, (RGBA{1, 0, 0, 1}));

    // A reference that finds nothing leaves the gradient with its own (no) stops: no paint.
    const ImportedSVG missing = imported("<svg><linearGradient id=\"g\" href=\"#nothing\"/><rect width=\"1\" "
                                         "height=\"1\" fill=\"url(#g)\"/></svg>");
    EXPECT_TRUE(layers(missing).at(0).fills->empty());
}

} // namespace
} // namespace pelto::SVGImport::test
