// What the renderer draws through the shared services: laid-out text, variable-width and per-side
// strokes, inner shadows and shader fills, and the order in which a layer's parts are drawn.

#include "SceneFixtures.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace pelto {
namespace sceneservicestest {

using namespace scenetest;

int paintedIn(const Surface& s, const Rect& r) {
    int count = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x)
            count += s.at(x, y).a != 0 ? 1 : 0;
    return count;
}

Node& withText(Node& n, double fontSize, std::u16string characters = u"HH") {
    TextStyle style;
    style.fontSize = fontSize;
    TextData text(std::move(characters), style);
    text.autoResize = TextAutoResize::none;
    n.text = text;
    return n;
}

TEST(SceneServices, TextIsLaidOutAndPaintedWithItsFills) {
    struct Case {
        const char* name;
        Paint fill;
        double opacity;
    };
    const Case cases[] = {
        {"a solid fill", solidPaint(red), 1},
        {"a gradient fill, painted through the glyphs",
         Paint::gradient(PaintKind::linearGradient, {GradientStop(0, red), GradientStop(1, red)}), 1},
        {"at half opacity, through a layer of its own", solidPaint(red), 0.5},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::text, {{0, 0}, {80, 40}}, [&](Node& n) {
            withText(n, 30);
            n.fills = std::vector<Paint>{c.fill};
            n.opacity = c.opacity;
        });
        Surface s(80, 40);
        scene.render(s);
        const int glyphs = paintedIn(s, {{0, 0}, {80, 40}});
        EXPECT_GT(glyphs, 100) << c.name;
        EXPECT_LT(glyphs, 80 * 40 / 2) << c.name << ": glyphs, not a block";
        int strongest = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                strongest = std::max(strongest, s.at(x, y).a);
        EXPECT_NEAR(strongest, 255 * c.opacity, 2) << c.name;
    }
}

TEST(SceneServices, VariableWidthStrokesFollowTheirProfile) {
    // A line from (10, 20) to (70, 20), 12 wide at its start and 2 at its end.
    Scene scene;
    scene.add(NodeKind::line, {{10, 20}, {60, 0}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(red)};
        n.stroke.weight = 1;
        n.stroke.align = StrokeAlign::center;
        n.stroke.endCap = StrokeCap::triangleArrow;
        n.stroke.widthProfile = std::vector<WidthStop>{{0, 12}, {1, 2}};
    });
    Surface s(80, 40);
    scene.render(s);
    EXPECT_EQ(s.at(12, 15).a, 255) << "the start is 12 wide";
    EXPECT_EQ(s.at(68, 15).a, 0) << "the end is thin";
    EXPECT_EQ(s.at(68, 20).a, 255);
    EXPECT_EQ(s.at(72, 20).a, 0) << "no arrowhead on a variable-width stroke";
}

TEST(SceneServices, PerSideStrokesDrawEachSideAtItsWidth) {
    Scene scene;
    scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(red)};
        n.stroke.weight = 1;
        n.stroke.align = StrokeAlign::inside;
        n.stroke.sides = EdgeInsets4{6, 0, 2, 0};
    });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_EQ(s.at(20, 15), opaque(1, 0, 0)) << "top, 6 wide";
    EXPECT_EQ(s.at(20, 17), clearPx) << "below the top side";
    EXPECT_EQ(s.at(20, 28), opaque(1, 0, 0)) << "bottom, 2 wide";
    EXPECT_EQ(s.at(11, 22), clearPx) << "no left side";
}

TEST(SceneServices, ALayersPartsAreDrawnInOrder) {
    // A frame with a red fill, a black inner shadow along its left edge, a blue child over the
    // top half and a green stroke: the child covers the shadow, the stroke covers the child.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {40, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red)};
        n.effects = std::vector<Effect>{Effect::innerShadow(RGBA::black(), {6, 0}, 0, 0)};
        n.strokes = std::vector<Paint>{solidPaint(green)};
        n.stroke.weight = 2;
        n.stroke.align = StrokeAlign::inside;
    });
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {40, 20}},
              [](Node& n) { n.fills = std::vector<Paint>{solidPaint(blue)}; });
    Surface s(60, 60);
    scene.render(s);
    EXPECT_EQ(s.at(14, 40), opaque(0, 0, 0)) << "the inner shadow over the fill";
    EXPECT_EQ(s.at(30, 40), opaque(1, 0, 0)) << "the fill";
    EXPECT_EQ(s.at(14, 20), opaque(0, 0, 1)) << "the child over the inner shadow";
    EXPECT_EQ(s.at(10, 20), opaque(0, 1, 0)) << "the stroke over the child";
}

TEST(SceneServices, ShaderEffectsFillTheShape) {
    Scene scene;
    scene.add(NodeKind::ellipse, {{0, 0}, {40, 40}},
              [](Node& n) { n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::meshGradient)}; });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_GT(s.at(20, 20).a, 0) << "inside the ellipse";
    EXPECT_EQ(s.at(1, 1), clearPx) << "outside the ellipse";
}

TEST(SceneServices, OutlineModeOutlinesLargeTextByItsGlyphs) {
    Scene scene;
    scene.add(NodeKind::text, {{0, 0}, {80, 40}}, [](Node& n) {
        withText(n, 30, u"I");
        n.fills = std::vector<Paint>{solidPaint(red)};
    });
    RenderOptions options;
    options.outlineMode = true;
    Surface s(80, 40);
    scene.render(s, options);
    EXPECT_GT(paintedIn(s, {{0, 0}, {80, 40}}), 20) << "the glyph's outline";
    EXPECT_EQ(paintedIn(s, {{40, 0}, {40, 40}}), 0) << "no box around the text";
}

} // namespace sceneservicestest
} // namespace pelto
