#include "SceneFixtures.h"

#include "render/scene/Pass.h"
#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pelto {
namespace scenewalktest {

using namespace scenetest;

Paint fill(const RGBA& c, double opacity = 1) {
    return solidPaint(c, opacity);
}

std::function<void(Node&)> filledWith(const RGBA& c) {
    return [c](Node& n) { n.fills = std::vector<Paint>{fill(c)}; };
}

TEST(SceneWalk, LayersTouchingTheCullRectangleAreDrawn) {
    // The page region (20, 20, 60, 60) is rendered into a 100 × 100 surface that shows more, so a
    // layer drawn outside the region shows whether the walk culled it.
    struct Case {
        const char* name;
        Rect frame;
        int x, y;
        bool drawn;
    };
    const double hair = 0.01;
    const Case cases[] = {
        {"right edge on the left edge", {{10, 30}, {10, 10}}, 15, 35, true},
        {"a hair further left", {{10 - hair, 30}, {10, 10}}, 15, 35, false},
        {"bottom edge on the top edge", {{30, 10}, {10, 10}}, 35, 15, true},
        {"a hair further up", {{30, 10 - hair}, {10, 10}}, 35, 15, false},
        {"left edge on the right edge", {{80, 30}, {10, 10}}, 85, 35, true},
        {"a hair further right", {{80 + hair, 30}, {10, 10}}, 85, 35, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, c.frame, filledWith(red));
        Surface s(100, 100);
        SceneRenderer::shared().renderPage(scene.doc, scene.page, s.cr(), {{20, 20}, {60, 60}}, 1, {});
        EXPECT_EQ(s.at(c.x, c.y).a != 0, c.drawn) << c.name;
    }
}

TEST(SceneWalk, LayersBelowTheMinimumFeatureSizeAreSkippedWithTheirChildren) {
    // Drawn 100 pixels to the unit, but culled at scale 1: the walk sees 0.24 and 0.25 device pixels.
    struct Case {
        const char* name;
        double side;
        bool group;
        bool drawn;
    };
    const Case cases[] = {
        {"a rectangle of 0.24", 0.24, false, false},
        {"a rectangle of 0.25", 0.25, false, true},
        {"a group of 0.24 and its child", 0.24, true, false},
        {"a group of 0.25 and its child", 0.25, true, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        const Rect frame{{0.5, 0.5}, {c.side, c.side}};
        if (c.group) {
            const NodeID group = scene.add(NodeKind::group, frame);
            scene.add(group, NodeKind::rectangle, {{0, 0}, {c.side, c.side}}, filledWith(red));
        } else {
            scene.add(NodeKind::rectangle, frame, filledWith(red));
        }
        Surface s(100, 100);
        cairo_scale(s.cr(), 100, 100);
        SceneRenderer::shared().renderPage(scene.doc, scene.page, s.cr(), {{0, 0}, {1, 1}}, 1, {});
        EXPECT_EQ(s.at(60, 60).a != 0, c.drawn) << c.name;
    }
}

TEST(SceneWalk, HiddenLayersDisappearWithTheirSubtree) {
    struct Case {
        const char* name;
        bool hideFrame, hideChild;
        Px frameOnly, child;
    };
    const Px R = opaque(1, 0, 0), B = opaque(0, 0, 1);
    const Case cases[] = {
        {"nothing hidden", false, false, R, B},
        {"the frame hides its child", true, false, clearPx, clearPx},
        {"only the child", false, true, R, R},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {40, 40}}, filledWith(red));
        const NodeID child = scene.add(frame, NodeKind::rectangle, {{20, 20}, {20, 20}}, filledWith(blue));
        RenderOptions options;
        if (c.hideFrame)
            options.hidden.insert(frame);
        if (c.hideChild)
            options.hidden.insert(child);
        Surface s(40, 40);
        scene.render(s, options);
        EXPECT_EQ(s.at(5, 5), c.frameOnly) << c.name;
        EXPECT_EQ(s.at(30, 30), c.child) << c.name;
    }
}

TEST(SceneWalk, ABrokenLayerNeverStopsItsLaterSiblings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(Node&)> breakIt;
    };
    const Case cases[] = {
        {"zero width by its transform", [](Node& n) { n.transform = {0, 0, 0, 1, 0, 0}; }},
        {"a transform that is not a number", [nan](Node& n) { n.transform.tx = nan; }},
        {"an infinite transform", [inf](Node& n) { n.transform.a = inf; }},
        {"a size that is not a number",
         [nan](Node& n) {
             n.size = {nan, 10};
         }},
        {"an infinite size",
         [inf](Node& n) {
             n.size = {inf, inf};
         }},
        {"a stroke weight that is not a number",
         [nan](Node& n) {
             n.strokes = std::vector<Paint>{fill(red)};
             n.stroke.weight = nan;
         }},
        {"an infinite stroke weight",
         [inf](Node& n) {
             n.strokes = std::vector<Paint>{fill(red)};
             n.stroke.weight = inf;
         }},
        {"gradient handles that are not numbers",
         [nan](Node& n) {
             Paint p =
                 Paint::gradient(PaintKind::radialGradient, {GradientStop(0, red), GradientStop(1, red)});
             p.gradientHandles = {{nan, 0}, {1, nan}, {0, 1}};
             n.fills = std::vector<Paint>{p};
         }},
        {"a vector vertex that is not a number",
         [nan](Node& n) {
             n.kind = NodeKind::vector;
             VectorNetwork network;
             network.vertices.resize(3);
             network.vertices[1].position = {nan, 5};
             network.vertices[2].position = {5, 5};
             network.segments = {VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 0)};
             n.vector = network;
             n.strokes = std::vector<Paint>{fill(red)};
         }},
        {"a layer opacity that is not a number", [nan](Node& n) { n.opacity = nan; }},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {40, 40}});
        scene.add(frame, NodeKind::rectangle, {{0, 0}, {10, 10}}, [&](Node& n) {
            n.fills = std::vector<Paint>{fill(red)};
            c.breakIt(n);
        });
        scene.add(frame, NodeKind::rectangle, {{20, 20}, {20, 20}}, filledWith(blue));
        Surface s(40, 40);
        scene.render(s);
        EXPECT_EQ(s.at(30, 30), opaque(0, 0, 1)) << c.name;
        EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS) << c.name;
    }
}

TEST(SceneWalk, OpacityGoesIntoTheOnePaintOrIntoALayer) {
    struct Case {
        const char* name;
        std::function<void(Node&)> configure;
        int x, y;
        Px expected;
    };
    const Case cases[] = {
        {"one fill at half opacity", [](Node& n) { n.fills = std::vector<Paint>{fill(red)}; }, 20, 20,
         premultiplied({1, 0, 0, 0.5})},
        {"paint opacity, colour alpha and layer opacity multiply",
         [](Node& n) {
             n.fills = std::vector<Paint>{fill({1, 0, 0, 0.5}, 0.5)};
         },
         20, 20, premultiplied({1, 0, 0, 0.125})},
        {"a stroke over a fill does not let the fill through",
         [](Node& n) {
             n.fills = std::vector<Paint>{fill(red)};
             n.strokes = std::vector<Paint>{fill(blue)};
             n.stroke.weight = 4;
             n.stroke.align = StrokeAlign::inside;
         },
         11, 20, premultiplied({0, 0, 1, 0.5})},
        {"two fills are composited together first",
         [](Node& n) {
             n.fills = std::vector<Paint>{fill(red), fill(blue)};
         },
         20, 20, premultiplied({0, 0, 1, 0.5})},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, [&](Node& n) {
            c.configure(n);
            n.opacity = 0.5;
        });
        Surface s(40, 40);
        scene.render(s);
        EXPECT_TRUE(near(s.at(c.x, c.y), c.expected)) << c.name << ": " << s.at(c.x, c.y);
    }
}

TEST(SceneWalk, FramesClipTheirChildrenOnlyWhenAskedTo) {
    struct Case {
        const char* name;
        bool clips;
        double radius;
        Px outside, corner;
    };
    const Px B = opaque(0, 0, 1);
    const Case cases[] = {
        {"a frame that clips", true, 0, clearPx, B},
        {"a frame that does not clip", false, 0, B, B},
        {"a rounded frame clips its corners away", true, 10, clearPx, clearPx},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {20, 20}}, [&](Node& n) {
            n.clipsContent = c.clips;
            n.corners = CornerRadii::all(c.radius);
        });
        scene.add(frame, NodeKind::rectangle, {{-10, -10}, {40, 40}}, filledWith(blue));
        Surface s(40, 40);
        scene.render(s);
        EXPECT_EQ(s.at(5, 5), c.outside) << c.name;
        EXPECT_EQ(s.at(10, 10), c.corner) << c.name;
        EXPECT_EQ(s.at(20, 20), B) << c.name;
    }
}

TEST(SceneWalk, StrokesAreDrawnOverTheChildren) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {20, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{fill(red)};
        n.strokes = std::vector<Paint>{fill(green)};
        n.stroke.weight = 4;
        n.stroke.align = StrokeAlign::inside;
    });
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, filledWith(blue));
    Surface s(40, 40);
    scene.render(s);
    EXPECT_EQ(s.at(11, 20), opaque(0, 1, 0)) << "the stroke over the child";
    EXPECT_EQ(s.at(20, 20), opaque(0, 0, 1)) << "the child over the fill";
}

TEST(SceneWalk, BooleanOperationsNeverDrawTheirChildren) {
    Scene scene;
    const NodeID boolean = scene.add(NodeKind::booleanOperation, {{0, 0}, {40, 40}});
    scene.add(boolean, NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(blue));
    Surface s(40, 40);
    scene.render(s);
    EXPECT_NE(s.at(20, 20), opaque(0, 0, 1));
}

TEST(SceneWalk, TheEntryPointsPlaceLayers) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {20, 20}});
    // A strip along the frame's top left, so that a turn shows.
    const NodeID child = scene.add(frame, NodeKind::rectangle, {{0, 0}, {10, 5}},
                                   [](Node& n) { n.fills = std::vector<Paint>{fill(red, 0.5)}; });
    scene.doc.mutate(frame, [](Node& n) {
        // Turned a quarter clockwise about its centre: the strip lands at x 25…30, y 10…20 on the page.
        n.transform = AffineTransform::rotation(std::numbers::pi / 2, {10, 10})
                          .concatenating(AffineTransform::translation(10, 10));
    });
    const Px half = premultiplied({1, 0, 0, 0.5});

    {
        Surface s(40, 40);
        SceneRenderer::shared().renderLayer(scene.doc, frame, s.cr(), 1, {});
        EXPECT_TRUE(near(s.at(5, 2), half)) << "a layer at its own origin, unturned: " << s.at(5, 2);
        EXPECT_EQ(s.at(27, 15), clearPx);
    }
    {
        Surface s(40, 40);
        const std::vector<NodeID> twice{child, child};
        SceneRenderer::shared().renderLayers(scene.doc, twice, s.cr(), 1, {});
        EXPECT_TRUE(near(s.at(27, 15), premultiplied({1, 0, 0, 0.75})))
            << "listed twice, drawn twice at its place";
        EXPECT_EQ(s.at(12, 12), clearPx);
    }
    {
        Surface s(40, 40);
        cairo_translate(s.cr(), 3, 4);
        SceneRenderer::shared().renderPage(scene.doc, NodeID(0xDEAD), s.cr(), {{0, 0}, {40, 40}}, 1, {});
        SceneRenderer::shared().renderLayer(scene.doc, NodeID(0xDEAD), s.cr(), 1, {});
        EXPECT_EQ(cairoMatrix(s.cr()), AffineTransform::translation(3, 4))
            << "missing layers leave the context alone";
        EXPECT_EQ(s.at(5, 5), clearPx);
    }
}

TEST(SceneWalk, ThePageBackgroundIsDrawnOnRequest) {
    Scene scene;
    scene.doc.mutate(scene.page, [](Node& n) { n.background = {0.2, 0.4, 0.6, 1}; });
    for (bool draws : {false, true}) {
        RenderOptions options;
        options.drawsBackground = draws;
        Surface s(10, 10);
        scene.render(s, options);
        EXPECT_EQ(s.at(5, 5), draws ? opaque(0.2, 0.4, 0.6) : clearPx);
    }
}

TEST(SceneWalk, StoppingEndsEveryLoopAndSkipsTheOpenContainersStrokes) {
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{0, 0}, {40, 40}}, [](Node& n) {
        n.strokes = std::vector<Paint>{fill(green)};
        n.stroke.weight = 2;
    });
    scene.add(frame, NodeKind::rectangle, {{0, 10}, {10, 10}}, filledWith(red));
    const NodeID stop = scene.add(frame, NodeKind::rectangle, {{10, 10}, {10, 10}}, filledWith(blue));
    scene.add(frame, NodeKind::rectangle, {{20, 10}, {10, 10}}, filledWith(blue));
    scene.add(NodeKind::rectangle, {{30, 30}, {10, 10}}, filledWith(blue));

    Surface s(40, 40);
    Pass pass = Pass::start(scene.doc, EffectCaches::processDefault(), {}, s.cr());
    pass.stopAt = stop;
    pass.drawChildren(*scene.doc.find(scene.page)->children, {{0, 0}, {40, 40}}, 1);
    EXPECT_TRUE(pass.stopped->value);
    EXPECT_EQ(s.at(5, 15), opaque(1, 0, 0)) << "drawn before the stop";
    EXPECT_EQ(s.at(15, 15), clearPx) << "the stop layer";
    EXPECT_EQ(s.at(25, 15), clearPx) << "after it in the same list";
    EXPECT_EQ(s.at(35, 35), clearPx) << "after it in an outer list";
    EXPECT_EQ(s.at(0, 35), clearPx) << "the frame's stroke";
    EXPECT_EQ(pass.canvas->depth(), 0u);
}

} // namespace scenewalktest
} // namespace pelto
