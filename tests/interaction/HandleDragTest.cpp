// The selection box's handles and cursors, and the drags they start: resize (proportional, centred,
// flipping), rotate in whole-degree and 15-degree steps, corner radius, line ends.

#include "InteractionFixture.h"

#include <cmath>
#include <numbers>

namespace handledragtest {
using namespace pelto;
using namespace pelto::test;

constexpr int shift = Modifiers::shift;
constexpr int option = Modifiers::option;

// One 100 × 50 rectangle at the page origin, selected, at zoom 1.
struct Box : Canvas {
    NodeID layer;
    explicit Box(NodeKind kind = NodeKind::rectangle, Size size = {100, 50}) {
        layer = add(kind, {{0, 0}, size});
        open();
        editor->setSnapToObjects(false);
        editor->select(layer);
    }
};

TEST(HandleDragTest, HandlesUnderThePointer) {
    Box b;
    using K = Handle::Kind;
    struct Case {
        Point at;
        std::optional<Handle> handle;
    };
    const std::vector<Case> cases{
        {{3, 3}, Handle{K::resize, -1, -1, 0}},
        {{-5, -5}, Handle{K::rotate, -1, -1, 0}},
        {{-12, -12}, std::nullopt},
        {{50, 2}, Handle{K::resize, 0, -1, 0}},
        {{50, 48}, Handle{K::resize, 0, 1, 0}},
        {{2, 25}, Handle{K::resize, -1, 0, 0}},
        {{98, 25}, Handle{K::resize, 1, 0, 0}},
        {{50, 25}, std::nullopt},
        {{106, 54}, Handle{K::rotate, 1, 1, 0}},
        {{100, 50}, Handle{K::resize, 1, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.interaction->handle(c.at), c.handle) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(b.interaction->cursor(Handle{K::resize, 1, 0, 0}), (Cursor{CursorKind::resize, 0}));
    EXPECT_NEAR(b.interaction->cursor(Handle{K::resize, 1, 1, 0}).angle, std::atan2(1, 1), 1e-12);

    // A locked layer offers no handle; a layer 63 view points tall shows no radius dots, 64 does.
    b.editor->update("Lock", std::nullopt, [](Node& n) { n.locked = true; });
    EXPECT_EQ(b.interaction->handle({3, 3}), std::nullopt);
    Box small(NodeKind::rectangle, {100, 63});
    EXPECT_FALSE(small.interaction->radiusHandles());
    Box tall(NodeKind::rectangle, {100, 64});
    ASSERT_TRUE(tall.interaction->radiusHandles());
    EXPECT_EQ(tall.interaction->radiusHandles()->front(), (Point{16, 16}));
}

TEST(HandleDragTest, ResizesProportionalCentredAndFlipping) {
    struct Case {
        std::string name;
        Point from;
        Point to;
        int modifiers;
        bool flip;
        Rect expected;
        double scaleX; // the sign of the layer's transform on x: -1 when mirrored
    };
    const std::vector<Case> cases{
        {"right edge", {100, 25}, {150, 25}, 0, false, {{0, 0}, {150, 50}}, 1},
        {"right edge with shift keeps proportions",
         {100, 25},
         {150, 25},
         shift,
         false,
         {{0, 0}, {150, 75}},
         1},
        {"shift and option grow about the centre",
         {100, 25},
         {150, 25},
         shift | option,
         false,
         {{-50, -25}, {200, 100}},
         1},
        {"corner", {100, 50}, {130, 90}, 0, false, {{0, 0}, {130, 90}}, 1},
        {"corner with shift takes the larger scale",
         {100, 50},
         {130, 90},
         shift,
         false,
         {{0, 0}, {180, 90}},
         1},
        {"past the left edge stops at 0.01", {100, 25}, {-30, 25}, 0, false, {{0, 0}, {0.01, 50}}, 1},
        {"past the left edge mirrors when flipping", {100, 25}, {-30, 25}, 0, true, {{-30, 0}, {30, 50}}, -1},
    };
    for (const Case& c : cases) {
        Box b;
        b.interaction->preferences.flipWhileResizing = c.flip;
        b.run(dragSession(c.from, c.to, c.modifiers));
        const Rect r = b.bounds(b.layer);
        EXPECT_NEAR(r.minX(), c.expected.minX(), 1e-9) << c.name;
        EXPECT_NEAR(r.minY(), c.expected.minY(), 1e-9) << c.name;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.name;
        EXPECT_EQ(b.node(b.layer).transform.a, c.scaleX) << c.name;
        EXPECT_EQ(b.undoName(), "Resize") << c.name;
        EXPECT_EQ(b.editor->undoStack().size(), 1u) << c.name;
    }
}

TEST(HandleDragTest, SeveralLayersResizeTogether) {
    Canvas c;
    const NodeID a = c.add(NodeKind::rectangle, {{0, 0}, {50, 50}});
    const NodeID b = c.add(NodeKind::rectangle, {{150, 0}, {50, 50}});
    c.open();
    c.editor->setSnapToObjects(false);
    c.editor->select(std::vector<NodeID>{a, b});
    c.run(dragSession({200, 25}, {400, 25}));
    EXPECT_EQ(c.bounds(a), (Rect{{0, 0}, {100, 50}}));
    EXPECT_EQ(c.bounds(b), (Rect{{300, 0}, {100, 50}}));
}

TEST(HandleDragTest, RotationStepsWholeDegreesAndFifteenWithShift) {
    struct Case {
        double turnDegrees;
        int modifiers;
        double expectedDegrees;
    };
    const std::vector<Case> cases{
        {10.4, 0, 10}, {10.6, 0, 11}, {20, shift, 15}, {23, shift, 30}, {-40, 0, -40}};
    for (const Case& c : cases) {
        Box b;
        const Point center{50, 25};
        const Point grab{108, -8}; // the rotation zone outside the top-right corner
        const double start = std::atan2(grab.y - center.y, grab.x - center.x);
        const double to = start + c.turnDegrees * std::numbers::pi / 180;
        const double radius = grab.distance(center);
        b.run(dragSession(grab, center + Point{std::cos(to), std::sin(to)} * radius, c.modifiers));
        EXPECT_NEAR(b.node(b.layer).rotation() * 180 / std::numbers::pi, c.expectedDegrees, 1e-9)
            << c.turnDegrees;
        // The centre stays where it was.
        const Point mid = b.editor->document().absoluteTransform(b.layer).apply(Point{50, 25});
        EXPECT_NEAR(mid.x, 50, 1e-9);
        EXPECT_NEAR(mid.y, 25, 1e-9);
        EXPECT_EQ(b.undoName(), "Rotate");
    }
}

TEST(HandleDragTest, ADoubleClickOnAHandleHugsOrFitsToTheContent) {
    struct Case {
        const char* label;
        Point at; ///< a handle of the frame at (0, 0), 100 x 50
        std::string step;
        Rect frame;
    };
    // The frame's only child lies at (20, 10), 50 x 30; the frame has no auto layout.
    const std::vector<Case> cases{
        {"corner", {100, 50}, "Hug contents", {{20, 10}, {50, 30}}},
        {"right edge", {100, 25}, "Hug width", {{20, 0}, {50, 50}}},
        {"bottom edge", {50, 50}, "Hug height", {{0, 10}, {100, 30}}},
    };
    for (const Case& c : cases) {
        Box b(NodeKind::frame);
        const NodeID child = [&] {
            NodeID made;
            b.editor->perform("Add", [&](Document& d) {
                made = d.create(NodeKind::rectangle, std::nullopt, b.layer, std::nullopt, [](Node& n) {
                    n.setX(20);
                    n.setY(10);
                    n.size = {50, 30};
                });
            });
            return made;
        }();
        b.editor->select(b.layer);
        b.run({press(c.at), release(c.at), press(c.at, 0, 2), release(c.at)});
        EXPECT_EQ(b.undoName(), c.step) << c.label;
        EXPECT_EQ(b.bounds(b.layer), c.frame) << c.label;
        EXPECT_EQ(b.bounds(child), (Rect{{20, 10}, {50, 30}})) << c.label << ": the child stays on the page";
    }
}

TEST(HandleDragTest, CornerRadiusClampsAndLabels) {
    struct Case {
        Point to;
        int modifiers;
        CornerRadii expected;
        std::string label;
    };
    const std::vector<Case> cases{
        {{30, 40}, 0, CornerRadii::all(30), "Radius 30"},
        {{150, 95}, 0, CornerRadii::all(50), "Radius 50"},
        {{-20, -20}, 0, CornerRadii::all(0), "Radius 0"},
        {{12.4, 40}, option, CornerRadii{12, 0, 0, 0}, "Radius 12"},
    };
    for (const Case& c : cases) {
        Box b(NodeKind::rectangle, {200, 101});
        b.run({press({16, 16}), dragTo({16, 22}, c.modifiers), dragTo(c.to, c.modifiers)});
        ASSERT_TRUE(b.interaction->dragLabel());
        EXPECT_EQ(b.interaction->dragLabel()->text, c.label);
        b.run({release(c.to, c.modifiers)});
        EXPECT_EQ(b.node(b.layer).corners, c.expected) << c.label;
        // Square corners dragged back to 0 change nothing, and nothing is recorded.
        EXPECT_EQ(b.undoName(), c.expected == CornerRadii::zero() ? "" : "Corner radius");
        EXPECT_FALSE(b.interaction->dragLabel());
    }
}

TEST(HandleDragTest, LineEndsSnapToFortyFiveDegreesWithShift) {
    Canvas c;
    const NodeID line = c.add(NodeKind::line, {{0, 0}, {100, 0}});
    c.open();
    c.editor->setSnapToObjects(false);
    c.editor->setSnapToPixelGrid(false);
    c.editor->select(line);
    EXPECT_EQ(c.interaction->handle({100, 0}), (Handle{Handle::Kind::lineEnd, 0, 0, 1}));
    c.run(dragSession({100, 0}, {60, 70}, shift));
    const Node& n = c.node(line);
    EXPECT_NEAR(n.rotation(), std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(n.size.width, std::hypot(60, 70), 1e-9);
    EXPECT_EQ(n.size.height, 0);
    EXPECT_EQ(n.transform.translation(), (Point{0, 0}));
    EXPECT_EQ(c.undoName(), "Resize");
}

} // namespace handledragtest

namespace handledragtest {

TEST(HandleDragTest, ArcHandlesSweepSnapShutAndSetTheRatio) {
    using pelto::ArcHandle;
    const auto endAt = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return Point{50 + 40 * std::cos(a), 50 + 40 * std::sin(a)};
    };
    struct Case {
        std::string name;
        Point from;
        Point to;
        int modifiers;
        double end;   // degrees
        double ratio; // inner ratio
    };
    const std::vector<Case> cases{
        {"end to a quarter", {86, 50}, endAt(90), 0, 90, 0},
        {"end just short of closing snaps shut", {86, 50}, endAt(-0.9), 0, 360, 0},
        {"end just past the start snaps shut", {86, 50}, endAt(0.9), 0, 360, 0},
        {"end at 1.5 degrees stays open", {86, 50}, endAt(1.5), 0, 1.5, 0},
        {"ratio past the outline", {50, 50}, {120, 50}, 0, 360, 0.99},
        {"ratio past the centre", {50, 50}, {10, 50}, 0, 360, 0},
        {"ratio in steps of 0.05", {50, 50}, {66.5, 50}, shift, 360, 0.35},
    };
    for (const Case& c : cases) {
        Box b(NodeKind::ellipse, {100, 100});
        b.editor->setSnapToPixelGrid(false);
        ASSERT_TRUE(b.interaction->arcHandles()) << c.name;
        EXPECT_EQ(b.interaction->arcHandles()->size(), 2u); // a full ellipse: end and ratio
        b.run(dragSession(c.from, c.to, c.modifiers));
        const ArcData& arc = b.node(b.layer).arc;
        EXPECT_NEAR((arc.end - arc.start) * 180 / std::numbers::pi, c.end, 1e-9) << c.name;
        EXPECT_NEAR(arc.innerRatio, c.ratio, 1e-9) << c.name;
        if (b.editor->undoName()) {
            EXPECT_EQ(b.undoName(), "Arc");
        }
    }
    // An open arc shows its start handle; dragging it turns the arc and keeps the sweep.
    Box b(NodeKind::ellipse, {100, 100});
    b.editor->setSnapToPixelGrid(false);
    b.run(dragSession({86, 50}, endAt(90)));
    ASSERT_EQ(b.interaction->arcHandles()->size(), 3u);
    b.run(dragSession({86, 50}, endAt(45)));
    EXPECT_NEAR(b.node(b.layer).arc.start, std::numbers::pi / 4, 1e-9);
    EXPECT_NEAR(b.node(b.layer).arc.end - b.node(b.layer).arc.start, std::numbers::pi / 2, 1e-9);
    // Too small at this zoom: no handles.
    b.editor->setViewport({0.47, {0, 0}});
    EXPECT_FALSE(b.interaction->arcHandles());
}

} // namespace handledragtest
