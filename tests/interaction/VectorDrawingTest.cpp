// The pencil (sampling, thinning, the smooth path it makes) and the pen (first point, adding,
// closing, picking, handles with mirroring, pixel snapping and hit tolerance).

#include "InteractionFixture.h"

#include <cmath>
#include <numbers>

namespace vectordrawingtest {
using namespace pelto;
using namespace pelto::test;

struct Drawing : Canvas {
    explicit Drawing(Tool tool) {
        open();
        editor->setSnapToObjects(false);
        editor->setSnapToPixelGrid(false);
        editor->setTool(tool);
    }
    [[nodiscard]] NodeID made() const { return editor->selection().at(0); }
    [[nodiscard]] const VectorNetwork& network(NodeID id) const { return **node(id).vector; }
    /// The vertices of a layer in page coordinates.
    [[nodiscard]] std::vector<Point> pagePoints(NodeID id) const {
        const AffineTransform t = editor->document().absoluteTransform(id);
        std::vector<Point> out;
        for (const VectorVertex& v : network(id).vertices)
            out.push_back(t.apply(v.position));
        return out;
    }
    void key(bool enter) { enter ? interaction->enter() : interaction->escape(); }
};

void expectNear(Point a, Point b, double tolerance, const std::string& label) {
    EXPECT_NEAR(a.x, b.x, tolerance) << label;
    EXPECT_NEAR(a.y, b.y, tolerance) << label;
}

TEST(VectorDrawingTest, PencilThinningKeepsPointsFartherThanTheTolerance) {
    struct Case {
        const char* label;
        std::vector<Point> points;
        std::size_t kept;
    };
    const std::vector<Case> cases{
        {"collinear", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {45, 0}}, 2},
        {"1 off the chord", {{0, 0}, {10, 1}, {20, 0}}, 2},
        {"2 off the chord", {{0, 0}, {10, 2}, {20, 0}}, 3},
        {"two points", {{0, 0}, {10, 2}}, 2},
        {"zigzag", {{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}}, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Interaction::simplify(c.points, 1.5).size(), c.kept) << c.label;
    EXPECT_EQ(Interaction::simplify({{0, 0}, {10, 2}, {20, 0}}, 1.5)[1], (Point{10, 2}));
}

TEST(VectorDrawingTest, APencilStrokeBecomesARoundCappedSmoothVector) {
    Drawing c(Tool::pencil);
    std::vector<Event> stroke{press({10, 10})};
    for (int x = 12; x <= 100; x += 2)
        stroke.push_back(dragTo({double(x), 10}));
    stroke.push_back(release({100, 10}));
    c.run(stroke);
    const NodeID id = c.made();
    const Node& layer = c.node(id);
    EXPECT_EQ(layer.kind, NodeKind::vector);
    EXPECT_EQ(layer.name, "Vector 1");
    EXPECT_EQ(layer.stroke.startCap, StrokeCap::round);
    EXPECT_EQ(layer.stroke.endCap, StrokeCap::round);
    EXPECT_EQ(layer.stroke.join, StrokeJoin::round);
    const VectorNetwork& n = c.network(id);
    ASSERT_EQ(n.vertices.size(), 2u);
    ASSERT_EQ(n.segments.size(), 1u);
    EXPECT_TRUE(n.regions.empty());
    const Point p0 = n.vertices[0].position, p1 = n.vertices[1].position;
    EXPECT_EQ(n.segments[0].tangentStart, (p1 - p0) * (1.0 / 6));
    EXPECT_EQ(n.segments[0].tangentEnd, (p0 - p1) * (1.0 / 6));
    EXPECT_EQ(c.pagePoints(id), (std::vector<Point>{{10, 10}, {100, 10}}));
    EXPECT_EQ(c.undoName(), "Draw");
    EXPECT_EQ(c.editor->tool(), Tool::pencil) << "the pencil stays";
    c.editor->undo();
    EXPECT_FALSE(c.editor->document().contains(id));

    Drawing dot(Tool::pencil);
    dot.run({press({10, 10}), dragTo({11, 10}), release({11, 10})});
    EXPECT_TRUE(dot.editor->selection().empty()) << "a stroke that never got 1.5 view points away";
    EXPECT_FALSE(dot.editor->canUndo());
}

TEST(VectorDrawingTest, PencilSamplingFollowsTheZoomAndTheStartingFrame) {
    Drawing c(Tool::pencil);
    c.editor->setViewport({2, {0, 0}});
    c.run({press({0, 0}), dragTo({1.4, 0}), dragTo({1.5, 0}), dragTo({3.0, 0})});
    EXPECT_EQ(c.interaction->pencilPoints(), (std::vector<Point>{{0, 0}, {0.75, 0}, {1.5, 0}}));
    c.run({release({3, 0})});

    Canvas framed;
    const NodeID frame = framed.add(NodeKind::frame, {{0, 0}, {50, 50}});
    framed.open();
    framed.editor->setTool(Tool::pencil);
    framed.run({press({20, 20}), dragTo({60, 30}), dragTo({120, 80}), release({120, 80})});
    const NodeID id = framed.editor->selection().at(0);
    EXPECT_EQ(framed.editor->document().parent(id), frame) << "the frame under the first point";
}

TEST(VectorDrawingTest, PenDrawsAndClosesATriangle) {
    Drawing c(Tool::pen);
    c.run({press({10, 10}), release({10, 10})});
    const NodeID id = c.made();
    EXPECT_EQ(c.undoName(), "Create vector");
    ASSERT_TRUE(c.interaction->vectorEdit());
    EXPECT_TRUE(c.interaction->vectorEdit()->isPen);
    EXPECT_EQ(c.editor->vectorEditNode(), id);

    c.run({press({110, 10}), release({110, 10})});
    EXPECT_EQ(c.undoName(), "Add point");
    c.run({hover({60, 90})});
    ASSERT_TRUE(c.interaction->penPreview());
    EXPECT_EQ(*c.interaction->penPreview(), (PenPreview{{110, 10}, {60, 90}}));
    c.run({press({60, 90}), release({60, 90})});
    c.run({press({60, 90}), release({60, 90})}); // the point just placed: nothing added, still drawing
    EXPECT_EQ(c.network(id).vertices.size(), 3u);
    EXPECT_EQ(c.network(id).segments.size(), 2u);
    EXPECT_TRUE(c.interaction->vectorEdit());

    c.run({press({10, 10}), release({10, 10})}); // close on the first
    EXPECT_EQ(c.undoName(), "Close path");
    EXPECT_EQ(c.network(id).vertices.size(), 3u);
    EXPECT_EQ(c.network(id).segments.size(), 3u);
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_EQ(c.editor->vectorEditNode(), std::nullopt);
    EXPECT_EQ(c.editor->selection(), std::vector<NodeID>{id});
    EXPECT_EQ(c.editor->tool(), Tool::move);
    EXPECT_EQ(c.pagePoints(id), (std::vector<Point>{{10, 10}, {110, 10}, {60, 90}}));
}

TEST(VectorDrawingTest, APenPathOfOnePointIsDeletedWhenItEnds) {
    for (const bool enter : {true, false}) {
        Drawing c(Tool::pen);
        c.run({press({10, 10}), release({10, 10})});
        const NodeID id = c.made();
        c.key(enter);
        EXPECT_FALSE(c.editor->document().contains(id));
        EXPECT_EQ(c.undoName(), "Delete");
        EXPECT_EQ(c.editor->tool(), Tool::move);
        EXPECT_TRUE(c.editor->selection().empty());
        EXPECT_FALSE(c.interaction->vectorEdit());
    }
}

TEST(VectorDrawingTest, DraggingOutOfAPenPointMakesMirroredHandles) {
    Drawing c(Tool::pen);
    c.run(dragSession({0, 0}, {30, 0}));
    EXPECT_EQ(c.undoName(), "Adjust handle");
    c.run(dragSession({100, 0}, {100, 20}));
    c.run({press({200, 0}), release({200, 0})});
    const VectorNetwork& n = c.network(c.made());
    ASSERT_EQ(n.segments.size(), 2u);
    EXPECT_EQ(n.segments[0].tangentStart, (Point{30, 0}));
    EXPECT_EQ(n.segments[0].tangentEnd, (Point{0, -20}));
    EXPECT_EQ(n.segments[1].tangentStart, (Point{0, 20}));
    EXPECT_EQ(n.vertices[1].mirroring, HandleMirroring::angleAndLength);

    Drawing shifted(Tool::pen);
    const double r = 50, a = 10 * std::numbers::pi / 180;
    shifted.run(dragSession({0, 0}, {r * std::cos(a), r * std::sin(a)}, Modifiers::shift));
    shifted.run({press({100, 100}), release({100, 100})});
    expectNear(shifted.network(shifted.made()).segments[0].tangentStart, {r, 0}, 1e-9,
               "10 degrees snap to 0");
}

TEST(VectorDrawingTest, PenPointsSnapToPixelsAndHitWithinSevenViewPoints) {
    Drawing c(Tool::pen);
    c.editor->setSnapToPixelGrid(true);
    c.run({press({10.4, 7.5}), release({10.4, 7.5})});
    EXPECT_EQ(c.pagePoints(c.made()), (std::vector<Point>{{10, 8}}));

    struct Case {
        double offset;
        std::size_t vertices;
    };
    for (const Case& k : std::vector<Case>{{3.5, 2}, {4, 3}}) {
        Drawing z(Tool::pen);
        z.editor->setViewport({2, {0, 0}});
        z.run({press({20, 20}), release({20, 20}), press({100, 20}),
               release({100, 20})}); // page (10,10), (50,10)
        z.run({press({2 * (10 + k.offset), 20}), release({2 * (10 + k.offset), 20})});
        EXPECT_EQ(z.network(z.made()).vertices.size(), k.vertices) << k.offset << " page units away";
    }
}

TEST(VectorDrawingTest, AViewOnlyEditorOpensNoPenPath) {
    Drawing c(Tool::pen);
    c.editor->setCanEdit(false);
    const std::int64_t refusals = c.editor->refusals();
    c.interaction->penDown({10, 10}, {}, 1);
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_EQ(c.editor->refusals(), refusals + 1);
    EXPECT_EQ(c.editor->document().children(c.page).size(), 0u);
}

TEST(VectorDrawingTest, TurningViewOnlyDropsThePenSessionWithoutEditing) {
    Drawing c(Tool::pen);
    c.run({press({10, 10}), release({10, 10})});
    const NodeID id = c.made();
    const std::int64_t refusals = c.editor->refusals();
    c.editor->setCanEdit(false);
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_EQ(c.editor->vectorEditNode(), std::nullopt);
    EXPECT_TRUE(c.editor->document().contains(id)) << "nothing is deleted on the way out";
    EXPECT_EQ(c.editor->refusals(), refusals);
}

} // namespace vectordrawingtest
