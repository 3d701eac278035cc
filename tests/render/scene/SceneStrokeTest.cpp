#include "SceneFixtures.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace pelto {
namespace scenestroketest {

using namespace scenetest;

struct Probe {
    int x, y;
    bool painted;
};

// Painted means mostly covered by the stroke colour; unpainted means fully clear.
void expectCoverage(const Surface& s, const std::vector<Probe>& probes, const std::string& name) {
    for (const Probe& p : probes) {
        const Px px = s.at(p.x, p.y);
        if (p.painted)
            EXPECT_GE(px.a, 200) << name << " at (" << p.x << ", " << p.y << ") should be painted: " << px;
        else
            EXPECT_EQ(px.a, 0) << name << " at (" << p.x << ", " << p.y << ") should be clear: " << px;
    }
}

StrokeProps strokeOf(double weight, StrokeAlign align) {
    StrokeProps s;
    s.weight = weight;
    s.align = align;
    return s;
}

TEST(SceneStroke, AlignmentOfClosedAndOpenPaths) {
    struct Case {
        const char* name;
        NodeKind kind;
        StrokeAlign align;
        std::vector<Probe> probes;
    };
    // A 20 × 20 box at (10, 10) and a line from (10, 20) to (30, 20), each stroked 4 wide.
    const std::vector<Case> cases = {
        {"centre straddles the edge",
         NodeKind::rectangle,
         StrokeAlign::center,
         {{7, 20, false}, {8, 20, true}, {11, 20, true}, {12, 20, false}}},
        {"inside lies within the edge",
         NodeKind::rectangle,
         StrokeAlign::inside,
         {{9, 20, false}, {10, 20, true}, {13, 20, true}, {14, 20, false}}},
        {"outside lies beyond the edge",
         NodeKind::rectangle,
         StrokeAlign::outside,
         {{5, 20, false}, {6, 20, true}, {9, 20, true}, {10, 20, false}}},
        {"inside on an open path is centred",
         NodeKind::line,
         StrokeAlign::inside,
         {{20, 17, false}, {20, 18, true}, {20, 21, true}, {20, 22, false}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const Rect frame = c.kind == NodeKind::line ? Rect{{10, 20}, {20, 0}} : Rect{{10, 10}, {20, 20}};
        scene.add(c.kind, frame, [&](Node& n) {
            n.strokes = std::vector<Paint>{solidPaint(red)};
            n.stroke = strokeOf(4, c.align);
        });
        Surface s(40, 40);
        scene.render(s);
        expectCoverage(s, c.probes, c.name);
    }
}

TEST(SceneStroke, DashesEndingOnACornerTakeNoJoin) {
    // The box (10, 10, 20, 20) stroked 4 wide with dashes of 6 and 3: dashes run from the top-left
    // corner clockwise, and the seventh ends exactly on the bottom-left corner (length 60), so the
    // corner's outer square stays empty; the third goes round the top-right corner with its join.
    Scene scene;
    scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(red)};
        n.stroke = strokeOf(4, StrokeAlign::center);
        n.stroke.dashes = {6, 3};
    });
    Surface s(40, 40);
    scene.render(s);
    expectCoverage(s, {{12, 30, true}, {9, 31, false}, {31, 9, true}, {20, 10, true}, {25, 10, false}},
                   "dashes of 6 and 3");
}

TEST(SceneStroke, DashesCapsAndTheirSanitising) {
    struct Case {
        const char* name;
        std::function<void(StrokeProps&)> change;
        std::vector<Probe> probes;
    };
    // A line from (10, 20) to (30, 20), 4 wide, butt ends unless changed.
    const std::vector<Case> cases = {
        {"plain", [](StrokeProps&) {}, {{9, 20, false}, {10, 20, true}, {29, 20, true}, {30, 20, false}}},
        {"dashes of 5 and 5",
         [](StrokeProps& s) {
             s.dashes = {5, 5};
         },
         {{12, 20, true}, {17, 20, false}, {22, 20, true}, {27, 20, false}}},
        {"only zero dashes draw solid",
         [](StrokeProps& s) {
             s.dashes = {0, 0};
         },
         {{17, 20, true}, {27, 20, true}}},
        {"a negative dash draws solid",
         [](StrokeProps& s) {
             s.dashes = {5, -5};
         },
         {{17, 20, true}, {27, 20, true}}},
        {"a dash that is not a number draws solid",
         [](StrokeProps& s) {
             s.dashes = {5, std::nan("")};
         },
         {{17, 20, true}}},
        {"a round start cap rounds both ends",
         [](StrokeProps& s) { s.startCap = StrokeCap::round; },
         {{8, 20, true}, {31, 20, true}, {7, 17, false}}},
        {"a square end cap squares both ends",
         [](StrokeProps& s) { s.endCap = StrokeCap::square; },
         {{8, 18, true}, {31, 21, true}, {7, 20, false}}},
        {"an arrowhead keeps butt line ends at the other end",
         [](StrokeProps& s) { s.endCap = StrokeCap::triangleArrow; },
         {{9, 20, false}, {25, 17, true}, {31, 20, true}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::line, {{10, 20}, {20, 0}}, [&](Node& n) {
            n.strokes = std::vector<Paint>{solidPaint(red)};
            n.stroke = strokeOf(4, StrokeAlign::center);
            c.change(n.stroke);
        });
        // A later layer must still draw whatever the stroke settings did to the context.
        scene.add(NodeKind::rectangle, {{0, 36}, {4, 4}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(blue)}; });
        Surface s(40, 40);
        scene.render(s);
        expectCoverage(s, c.probes, c.name);
        EXPECT_EQ(s.at(2, 38), opaque(0, 0, 1)) << c.name;
        EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS) << c.name;
    }
}

TEST(SceneStroke, ArrowheadsSitAtTheOpenEndsWithTheirCaps) {
    // A vector path (10, 20) → (20, 20) → (30, 20), 2 wide. Triangle arrowheads are 10 long: the one
    // at the start covers (15, 17), the one at the end (25, 17); the path itself stays within y 19…21.
    struct Case {
        const char* name;
        StrokeCap start, end;
        std::optional<StrokeCap> lastVertexCap;
        bool atStart, atEnd;
    };
    const Case cases[] = {
        {"start cap at the first open end", StrokeCap::triangleArrow, StrokeCap::none, std::nullopt, true,
         false},
        {"end cap at the last open end", StrokeCap::none, StrokeCap::triangleArrow, std::nullopt, false,
         true},
        {"a vertex's own cap wins", StrokeCap::lineArrow, StrokeCap::none, StrokeCap::triangleArrow, false,
         true},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::vector, {{0, 0}, {40, 40}}, [&](Node& n) {
            VectorNetwork network;
            network.vertices.resize(3);
            network.vertices[0].position = {10, 20};
            network.vertices[1].position = {20, 20};
            network.vertices[2].position = {30, 20};
            network.vertices[2].cap = c.lastVertexCap;
            network.vertices[0].cap = c.lastVertexCap ? std::optional(StrokeCap::none) : std::nullopt;
            network.segments = {VectorSegment(0, 1), VectorSegment(1, 2)};
            n.vector = network;
            n.strokes = std::vector<Paint>{solidPaint(red)};
            n.stroke = strokeOf(2, StrokeAlign::center);
            n.stroke.startCap = c.start;
            n.stroke.endCap = c.end;
        });
        Surface s(40, 40);
        scene.render(s);
        expectCoverage(s, {{15, 17, c.atStart}, {25, 17, c.atEnd}}, c.name);
    }
}

TEST(SceneStroke, ArrowheadsOfThinLinesAreSizedForHalfAUnit) {
    // At 10 pixels a unit: a line of weight 0.2 ending at x = 30 has a triangle from 28 to 30.5
    // (sized for 0.5), not from 29.2 to 30.2.
    Scene scene;
    scene.add(NodeKind::line, {{10, 20}, {20, 0}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(red)};
        n.stroke = strokeOf(0.2, StrokeAlign::center);
        n.stroke.endCap = StrokeCap::triangleArrow;
    });
    Surface s(400, 400);
    scene.render(s, 10);
    EXPECT_GE(s.at(285, 194).a, 200) << s.at(285, 194);
    EXPECT_EQ(s.at(275, 194).a, 0);
}

TEST(SceneStroke, ArrowheadsOnlyForSolidPaints) {
    Scene scene;
    scene.add(NodeKind::line, {{10, 20}, {20, 0}}, [](Node& n) {
        n.strokes = std::vector<Paint>{
            Paint::gradient(PaintKind::linearGradient, {GradientStop(0, red), GradientStop(1, red)})};
        n.stroke = strokeOf(2, StrokeAlign::center);
        n.stroke.endCap = StrokeCap::triangleArrow;
    });
    Surface s(40, 40);
    scene.render(s);
    expectCoverage(s, {{25, 17, false}}, "gradient stroke");
}

TEST(SceneStroke, NonSolidStrokePaintsFillOnlyTheStroke) {
    Scene scene;
    scene.add(NodeKind::rectangle, {{10, 10}, {20, 20}}, [](Node& n) {
        Paint g = Paint::gradient(PaintKind::linearGradient, {GradientStop(0, red), GradientStop(1, blue)});
        g.gradientHandles = {{0, 0.5}, {1, 0.5}};
        n.strokes = std::vector<Paint>{g};
        n.stroke = strokeOf(4, StrokeAlign::inside);
    });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_TRUE(near(s.at(11, 20), opaque(0.95, 0, 0.05), 12)) << s.at(11, 20) << " left edge near the start";
    EXPECT_TRUE(near(s.at(28, 20), opaque(0.05, 0, 0.95), 12)) << s.at(28, 20) << " right edge near the end";
    EXPECT_EQ(s.at(20, 20), clearPx) << "inside the stroke";
    EXPECT_EQ(s.at(8, 20), clearPx) << "outside the stroke";
}

} // namespace scenestroketest
} // namespace pelto
