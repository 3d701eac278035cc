// Point editing of a vector layer: opening and converting, selecting and dragging points, handles
// with mirroring, smooth toggles, adding points on segments, bending, point marquees, deleting points,
// and the vector tools (lasso, paint, bend, cut, erase, variable width).

#include "InteractionFixture.h"
#include "VectorNetworkTesting.h"

#include "edits/Edits.h"
#include "render/geometry/LayerQueries.h"

#include <cmath>

namespace vectoreditsessiontest {
using namespace pelto;
using namespace pelto::test;

/// A page with one vector layer at the origin (local coordinates are page coordinates), open for
/// point editing.
struct Editing : Canvas {
    NodeID layer;
    explicit Editing(const VectorNetwork& network) {
        layer = add(NodeKind::vector, {{0, 0}, {1, 1}});
        doc.mutate(layer, [&](Node& n) {
            n.vector = network;
            n.fills = std::vector<Paint>{};
        });
        // The layer's box where the network is, so page and local coordinates agree up to a shift.
        edits::normalizeVector(doc, layer);
        open();
        editor->setSnapToPixelGrid(false);
        editor->setSnapToObjects(false);
        editor->setShowRulers(false);
        interaction->beginVectorEdit(layer);
    }
    [[nodiscard]] const VectorNetwork& network() const { return **node(layer).vector; }
    [[nodiscard]] Point vertex(std::size_t i) const {
        return editor->document().absoluteTransform(layer).apply(network().vertices.at(i).position);
    }
    [[nodiscard]] std::set<std::int64_t> selected() const { return interaction->vectorEdit()->selected; }
};

VectorNetwork openPath() {
    return polyline({{0, 0}, {100, 0}, {100, 100}});
}

TEST(VectorEditSessionTest, PressesSelectAndDragPoints) {
    Editing c(openPath());
    ASSERT_TRUE(c.interaction->vectorEdit());
    EXPECT_EQ(c.editor->vectorEditNode(), c.layer);

    c.run({press({100, 0}), release({100, 0})});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{1}));
    c.run({press({100, 100}, Modifiers::shift), release({100, 100}, Modifiers::shift)});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{1, 2}));
    c.run(dragSession({100, 0}, {110, 5}));
    EXPECT_EQ(c.undoName(), "Move points");
    EXPECT_EQ(c.vertex(1), (Point{110, 5}));
    EXPECT_EQ(c.vertex(2), (Point{110, 105})) << "a press on a selected point drags the whole selection";
    EXPECT_EQ(c.vertex(0), (Point{0, 0}));

    c.run({press({110, 105}, Modifiers::shift), release({110, 105}, Modifiers::shift)});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{1})) << "shift on a selected point deselects it";
    c.run({press({0, 0}), release({0, 0})});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{0})) << "an unselected point is selected alone";

    Editing diagonal(openPath());
    diagonal.run(dragSession({0, 0}, {20, 20}, Modifiers::shift));
    EXPECT_EQ(diagonal.vertex(0), (Point{20, 0})) << "a 45 degree move stays horizontal";
    Editing steep(openPath());
    steep.run(dragSession({0, 0}, {5, 20}, Modifiers::shift));
    EXPECT_EQ(steep.vertex(0), (Point{0, 20}));
}

TEST(VectorEditSessionTest, TheSelectionBoxOffersNoHandlesWhilePointsAreEdited) {
    Editing c(openPath());
    EXPECT_FALSE(c.interaction->handle({100, 100}));
    c.interaction->endVectorEdit();
    ASSERT_TRUE(c.interaction->handle({100, 100}));
    EXPECT_EQ(c.interaction->handle({100, 100})->kind, Handle::Kind::resize);
}

TEST(VectorEditSessionTest, DoubleClickOrCommandTogglesSmooth) {
    for (const auto& [modifiers, clicks] : {std::pair{0, 2}, std::pair{int(Modifiers::command), 1}}) {
        Editing c(openPath());
        c.run({press({100, 0}, modifiers, clicks), release({100, 0}, modifiers)});
        EXPECT_EQ(c.undoName(), "Toggle point");
        EXPECT_EQ(c.network().vertices[1].mirroring, HandleMirroring::angle);
        EXPECT_NE(c.network().segments[0].tangentEnd, (Point{}));
        c.run({press({100, 0}, modifiers, clicks), release({100, 0}, modifiers)});
        EXPECT_EQ(c.network().segments[0].tangentEnd, (Point{}));
        EXPECT_EQ(c.network().vertices[1].mirroring, HandleMirroring::none);
    }
}

TEST(VectorEditSessionTest, AClickOnASegmentAddsAPointThatFollowsTheDrag) {
    Editing c(openPath());
    c.run({press({50, 2}), release({50, 2})});
    EXPECT_EQ(c.undoName(), "Add point");
    ASSERT_EQ(c.network().vertices.size(), 4u);
    EXPECT_NEAR(c.vertex(3).x, 50, 1e-3);
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{3}));

    Editing d(openPath());
    d.run(dragSession({100, 50}, {130, 50}));
    EXPECT_EQ(d.undoName(), "Move points");
    EXPECT_NEAR(d.vertex(3).x, 130, 1e-9);
    EXPECT_NEAR(d.vertex(3).y, 50, 1e-3);
    d.editor->undo();
    EXPECT_EQ(d.undoName(), "Add point");
}

TEST(VectorEditSessionTest, BendingMovesTheGrabbedCurvePointWithThePointer) {
    // Command-drag at the middle of segment 0 (t = 0.5 on a straight segment is x = 50).
    Editing c(openPath());
    c.run(dragSession({50, 0}, {50, 40}, Modifiers::command));
    EXPECT_EQ(c.undoName(), "Bend");
    const VectorNetwork& n = c.network();
    const AffineTransform t = c.editor->document().absoluteTransform(c.layer);
    const Point mid = t.apply(VectorOps::pointOnSegment(n, 0, 0.5));
    // The grab is the nearest curve point found by the search, within a hair of t = 0.5.
    EXPECT_NEAR(mid.x, 50, 1e-3);
    EXPECT_NEAR(mid.y, 40, 1e-3);

    // Grabbed next to an end, 3t(1 - t) is below 0.05: nothing bends.
    // At zoom 100 the points' 7 view points are 0.07 page units, so the press is not on vertex 0.
    VectorNetwork longLine = polyline({{0, 0}, {1000, 0}});
    Editing e(longLine);
    e.editor->setViewport({100, {0, -1}});
    const double x = 100 * 1000 * (3 * 0.01 * 0.01 - 2 * 0.01 * 0.01 * 0.01); // t = 0.01, view points
    e.run(dragSession({x, 100}, {x, 400}, Modifiers::command));
    EXPECT_TRUE(e.network().segments[0].isStraight());
}

TEST(VectorEditSessionTest, HandlesFollowTheirPointsMirroring) {
    VectorNetwork smooth = polyline({{0, 0}, {100, 0}, {200, 0}});
    smooth.segments[0].tangentEnd = {-30, 0};
    smooth.segments[1].tangentStart = {40, 0};
    struct Case {
        HandleMirroring mirroring;
        int modifiers;
        Point opposite;
        HandleMirroring after;
    };
    const std::vector<Case> cases{
        {HandleMirroring::angleAndLength, 0, {0, -30}, HandleMirroring::angleAndLength},
        {HandleMirroring::angle, 0, {0, -40}, HandleMirroring::angle},
        {HandleMirroring::angleAndLength, Modifiers::option, {40, 0}, HandleMirroring::none},
    };
    for (const Case& k : cases) {
        VectorNetwork n = smooth;
        n.vertices[1].mirroring = k.mirroring;
        Editing c(n);
        c.run({press({100, 0}), release({100, 0})}); // select the point to show its handles
        ASSERT_EQ(c.interaction->vectorOverlay()->handles.size(), 2u);
        c.run(dragSession({70, 0}, {100, 30}, k.modifiers));
        EXPECT_EQ(c.undoName(), "Adjust handle");
        EXPECT_EQ(c.network().segments[0].tangentEnd, (Point{0, 30}));
        EXPECT_NEAR(c.network().segments[1].tangentStart.x, k.opposite.x, 1e-9);
        EXPECT_NEAR(c.network().segments[1].tangentStart.y, k.opposite.y, 1e-9);
        EXPECT_EQ(c.network().vertices[1].mirroring, k.after);
    }
    Editing none(smooth);
    EXPECT_TRUE(none.interaction->vectorOverlay()->handles.empty()) << "no point selected, no handles";
}

TEST(VectorEditSessionTest, PointMarqueeSelectsAndDoubleClickOnEmptySpaceEnds) {
    Editing c(openPath());
    c.run({press({100, 0}), release({100, 0})});
    c.run(dragSession({90, 90}, {120, 120}, Modifiers::shift));
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{1, 2}));
    c.run(dragSession({-10, -10}, {10, 10}));
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{0})) << "without shift the marquee replaces";
    c.run({press({300, 300}, 0, 2), release({300, 300})});
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_EQ(c.editor->vectorEditNode(), std::nullopt);
}

TEST(VectorEditSessionTest, DeletingPointsKeepsTheRestOrRemovesTheLayer) {
    VectorNetwork triangle = polyline({{0, 0}, {100, 0}, {50, 80}}, true);
    triangle.regions = {VectorRegion({{0, 1, 2}}, WindingRule::nonZero)};
    Editing c(triangle);
    c.run({press({50, 80}), release({50, 80})});
    EXPECT_TRUE(c.interaction->deleteSelectedVertices());
    EXPECT_EQ(c.undoName(), "Delete points");
    EXPECT_EQ(c.network().vertices.size(), 2u);
    EXPECT_EQ(c.network().segments.size(), 1u);
    EXPECT_TRUE(c.network().regions.empty());
    EXPECT_FALSE(c.interaction->deleteSelectedVertices()) << "nothing selected any more";

    c.run(dragSession({-10, -10}, {120, 20}));
    EXPECT_TRUE(c.interaction->deleteSelectedVertices());
    EXPECT_FALSE(c.editor->document().contains(c.layer));
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_TRUE(c.editor->selection().empty());
}

TEST(VectorEditSessionTest, ShapesConvertAndOtherLayersDoNot) {
    Canvas c;
    const NodeID ellipse = c.add(NodeKind::ellipse, {{10, 10}, {80, 40}});
    const NodeID text = c.add(NodeKind::text, {{0, 100}, {50, 20}});
    const NodeID frame = c.add(NodeKind::frame, {{200, 0}, {50, 50}});
    c.open();
    const Path before = Geometry::vectorFillPath(Geometry::vectorNetwork(ellipse, c.editor->document()))
                            .transformed(c.editor->document().absoluteTransform(ellipse));
    EXPECT_TRUE(c.interaction->convertToVector(ellipse));
    EXPECT_EQ(c.undoName(), "Edit vector");
    const Node& converted = c.node(ellipse);
    EXPECT_EQ(converted.kind, NodeKind::vector);
    EXPECT_EQ(converted.corners, CornerRadii{});
    const Path after = Geometry::vectorFillPath(**converted.vector)
                           .transformed(c.editor->document().absoluteTransform(ellipse));
    EXPECT_NEAR(area(after), area(before), 1e-6);
    EXPECT_NEAR(after.bounds().minX(), before.bounds().minX(), 1e-9);
    EXPECT_NEAR(after.bounds().maxY(), before.bounds().maxY(), 1e-9);
    for (const NodeID other : {text, frame}) {
        EXPECT_FALSE(c.interaction->convertToVector(other));
        EXPECT_NE(c.node(other).kind, NodeKind::vector);
    }

    // Enter on a selected rectangle converts it and opens point editing.
    Canvas r;
    const NodeID rect = r.add(NodeKind::rectangle, {{0, 0}, {40, 40}});
    r.open();
    r.editor->select(rect);
    r.interaction->enter();
    EXPECT_EQ(r.node(rect).kind, NodeKind::vector);
    ASSERT_TRUE(r.interaction->vectorEdit());
    r.interaction->escape();
    EXPECT_FALSE(r.interaction->vectorEdit());
}

// ---- Vector tools

TEST(VectorEditSessionTest, LassoSelectsThePointsItEncloses) {
    Editing c(openPath());
    c.editor->setVectorTool(VectorTool::lasso);
    c.run({press({100, 0}), release({100, 0})});
    EXPECT_TRUE(c.selected().empty()) << "the lasso never picks by clicking";
    c.run({press({90, -10}), dragTo({130, -10}), dragTo({130, 130}), dragTo({90, 130}), release({90, 130})});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{1, 2}));
    EXPECT_TRUE(c.interaction->lassoPoints().empty());
    c.run({press({-10, -10}, Modifiers::shift), dragTo({10, -10}, Modifiers::shift),
           dragTo({10, 10}, Modifiers::shift), dragTo({-10, 10}, Modifiers::shift),
           release({-10, 10}, Modifiers::shift)});
    EXPECT_EQ(c.selected(), (std::set<std::int64_t>{0, 1, 2})) << "shift adds to the selection";
    EXPECT_FALSE(c.editor->canUndo()) << "the lasso changes nothing";
}

TEST(VectorEditSessionTest, PaintFillsTheClickedLoopOnALayerWithoutFills) {
    VectorNetwork two = VectorPathOps::merge({polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true),
                                              polyline({{200, 0}, {300, 0}, {300, 100}, {200, 100}}, true)});
    Editing c(two);
    c.editor->setVectorTool(VectorTool::paint);
    c.run({press({50, 50}), release({50, 50})});
    EXPECT_EQ(c.undoName(), "Paint");
    ASSERT_EQ(c.node(c.layer).fills->size(), 1u);
    EXPECT_EQ(c.node(c.layer).fills->front().color.hex(), "D9D9D9");
    const VectorNetwork& n = c.network();
    ASSERT_EQ(n.regions.size(), 2u);
    EXPECT_EQ(n.regions[0].fills, std::nullopt) << "the clicked loop is filled";
    EXPECT_EQ(n.regions[1].fills, std::vector<Paint>{}) << "the other loop stays unfilled";
    EXPECT_NEAR(fillArea(n), 10000, 1e-6) << "only the clicked square shows";
}

TEST(VectorEditSessionTest, CutEraseBendAndVariableWidth) {
    VectorNetwork square = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    square.regions = {VectorRegion({{0, 1, 2, 3}}, WindingRule::nonZero)};
    Editing cut(square);
    cut.editor->setVectorTool(VectorTool::cut);
    cut.run({press({100, 50}), release({100, 50})});
    EXPECT_EQ(cut.undoName(), "Cut");
    EXPECT_EQ(cut.network().vertices.size(), 6u);
    EXPECT_EQ(cut.network().segments.size(), 5u);
    cut.run({press({100, 0.0001}), release({100, 0.0001})});
    EXPECT_EQ(cut.network().segments.size(), 5u) << "too near an end of the segment";

    Editing erase(openPath());
    erase.editor->setVectorTool(VectorTool::erase);
    erase.run({press({50, 0}), dragTo({60, 0}), release({60, 0})});
    EXPECT_EQ(erase.undoName(), "Erase");
    EXPECT_EQ(erase.network().segments.size(), 1u);
    erase.run({press({100, 50}), release({100, 50})});
    EXPECT_FALSE(erase.editor->document().contains(erase.layer)) << "erasing the last segment";
    EXPECT_FALSE(erase.interaction->vectorEdit());
    EXPECT_TRUE(erase.editor->selection().empty());

    Editing bend(polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    bend.editor->setVectorTool(VectorTool::bend);
    bend.run(dragSession({100, 0}, {110, 0}));
    EXPECT_EQ(bend.undoName(), "Bend");
    EXPECT_EQ(bend.network().segments[0].tangentEnd, (Point{10, 0}));
    EXPECT_EQ(bend.network().segments[1].tangentStart, (Point{-10, 0}));
    EXPECT_EQ(bend.network().vertices[1].mirroring, HandleMirroring::angleAndLength);

    Editing width(openPath());
    width.editor->setVectorTool(VectorTool::variableWidth);
    width.run({hover({50, 1})});
    ASSERT_TRUE(width.interaction->widthHover());
    // Positions advance one of a segment's 24 chords at a time; here a chord is 0.031 of the stroke.
    EXPECT_NEAR(width.interaction->widthHover()->position, 0.25, 0.035);
    width.run(dragSession({50, 0}, {50, 6.3}));
    EXPECT_EQ(width.undoName(), "Variable width");
    const Node& stroked = width.node(width.layer);
    ASSERT_TRUE(stroked.stroke.widthProfile);
    ASSERT_EQ(stroked.stroke.widthProfile->size(), 1u);
    EXPECT_EQ(stroked.stroke.widthProfile->front().width, 13) << "twice the distance, whole";
    EXPECT_EQ(stroked.strokes->size(), 1u) << "a black stroke is added";
    width.run(dragSession({50, 0}, {50, 4}));
    EXPECT_EQ(width.node(width.layer).stroke.widthProfile->size(), 1u) << "the stop near it changes";
    EXPECT_EQ(width.node(width.layer).stroke.widthProfile->front().width, 8);

    EXPECT_TRUE(Interaction::interpolate({0, 0}, {10, 0}, 0).empty());
    EXPECT_TRUE(Interaction::interpolate({0, 0}, {10, 0}, 10).empty());
    EXPECT_EQ(Interaction::interpolate({0, 0}, {10, 0}, 3),
              (std::vector<Point>{{10 * (1.0 / 3), 0}, {10 * (2.0 / 3), 0}}));
}

} // namespace vectoreditsessiontest
