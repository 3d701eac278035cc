// Snap candidates and the snap query: the strict 5-view-point threshold, tie order, guide spans,
// hidden and locked children, off-screen layers on a page.

#include "interaction/Snapper.h"

#include "InteractionFixture.h"

#include <array>

namespace snappertest {
using namespace pelto;
using pelto::test::Canvas;

TEST(SnapperTest, ThresholdIsStrictAndScalesWithZoom) {
    Canvas c;
    c.add(NodeKind::rectangle, {{100, 0}, {50, 50}});
    c.open();
    struct Case {
        double zoom;
        double left; // the dragged rectangle's left edge
        double expected;
    };
    // The candidate edges are x = 100, 125 and 150; the threshold is 5 view points.
    const std::vector<Case> cases{
        {1, 95.1, 4.9}, {1, 95, 0}, {2, 97.55, 2.45}, {2, 97.5, 0}, {0.5, 90.2, 9.8}};
    for (const Case& k : cases) {
        c.editor->setViewport({k.zoom, {0, 0}});
        const Snapper s = c.interaction->makeSnapper(c.page, {});
        const std::array<double, 1> xs{k.left};
        const auto r = s.snap({{k.left, 200}, {0, 0}}, 5 / k.zoom, xs, {});
        EXPECT_NEAR(r.delta.x, k.expected, 1e-9) << k.zoom << " " << k.left;
        EXPECT_EQ(r.delta.y, 0);
    }
}

TEST(SnapperTest, TiesGoToTheEarlierEdgeThenTheEarlierCandidate) {
    Snapper s;
    s.xs = {{10, {{10, 0}, {0, 10}}}, {20, {{20, 0}, {0, 10}}}};
    // Edge 15 is 5 from both; with threshold 6 the first candidate (10) wins.
    const std::array<double, 1> one{15};
    EXPECT_EQ(s.snap({{15, 0}, {0, 0}}, 6, one, {}).delta.x, -5);
    // Edges 12 and 18 are each 2 from a candidate: the earlier edge decides.
    const std::array<double, 2> two{12, 18};
    EXPECT_EQ(s.snap({{12, 0}, {6, 0}}, 6, two, {}).delta.x, -2);
}

TEST(SnapperTest, GuidesReachFromTheDraggedRectangleToEveryLayerOnTheLine) {
    Canvas c;
    c.add(NodeKind::rectangle, {{0, 0}, {40, 40}});
    c.add(NodeKind::rectangle, {{0, 300}, {60, 20}});
    const NodeID hidden = c.add(NodeKind::rectangle, {{3, 500}, {10, 10}});
    const NodeID locked = c.add(NodeKind::rectangle, {{700, 700}, {10, 10}});
    const NodeID far = c.add(NodeKind::rectangle, {{5000, 0}, {10, 10}});
    c.doc.mutate(hidden, [](Node& n) { n.visible = false; });
    c.doc.mutate(locked, [](Node& n) { n.locked = true; });
    c.open();
    const Snapper s = c.interaction->makeSnapper(c.page, {});
    const auto hasValue = [](const std::vector<Snapper::Candidate>& v, double x) {
        return std::any_of(v.begin(), v.end(), [x](const auto& k) { return k.value == x; });
    };
    EXPECT_FALSE(hasValue(s.xs, 3));    // hidden
    EXPECT_TRUE(hasValue(s.xs, 700));   // locked layers still attract
    EXPECT_FALSE(hasValue(s.xs, 5000)); // outside the 1200 × 800 view on a page
    (void)far;
    // A 10-wide rectangle at x = 2, y = 100: its left edge snaps to x = 0; the guide spans both layers.
    const std::array<double, 3> xs{2, 7, 12};
    const auto r = s.snap({{2, 100}, {10, 10}}, 5, xs, {});
    EXPECT_EQ(r.delta.x, -2);
    ASSERT_FALSE(r.guides.empty());
    EXPECT_EQ(r.guides.front(), (SnapGuide{{0, 0}, {0, 320}}));
}

TEST(SnapperTest, RulerGuidesSpanTheVisibleArea) {
    Canvas c;
    const NodeID frame = c.add(NodeKind::frame, {{100, 100}, {200, 200}});
    c.doc.mutate(frame, [](Node& n) { n.guides = std::vector<Guide>{{GuideAxis::x, 50}}; });
    c.open();
    const Snapper s = c.interaction->makeSnapper(frame, {});
    const std::array<double, 1> xs{152};
    const auto r = s.snap({{152, 120}, {0, 0}}, 5, xs, {});
    EXPECT_EQ(r.delta.x, -2);
    ASSERT_EQ(r.guides.size(), 1u);
    EXPECT_EQ(r.guides.front(), (SnapGuide{{150, 0}, {150, 800}}));
}

} // namespace snappertest
