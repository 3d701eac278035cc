#include "LayoutTestSupport.h"

#include "SolverTestPeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pelto {
namespace constraintresizingtest {

using test::LayoutTree;

TEST(ConstraintResizing, ChildrenFollowTheirConstraints) {
    struct Case {
        const char* name;
        Constraint horizontal;
        Rect child;
        Size to;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"min stays", Constraint::min, {{60, 0}, {20, 10}}, {150, 100}, {{60, 0}, {20, 10}}},
        {"max moves with the right edge",
         Constraint::max,
         {{60, 0}, {20, 10}},
         {150, 100},
         {{110, 0}, {20, 10}}},
        {"center moves by half", Constraint::center, {{40, 0}, {20, 10}}, {150, 100}, {{65, 0}, {20, 10}}},
        {"stretch grows", Constraint::stretch, {{10, 0}, {80, 10}}, {150, 100}, {{10, 0}, {130, 10}}},
        {"scale scales", Constraint::scale, {{20, 0}, {40, 10}}, {150, 100}, {{30, 0}, {60, 10}}},
        {"stretch stops at 0", Constraint::stretch, {{10, 0}, {30, 10}}, {40, 100}, {{10, 0}, {0, 10}}},
    };
    for (const Case& c : cases) {
        LayoutTree t;
        const NodeID frame = t.frame(t.page, LayoutMode::none, {100, 100});
        const NodeID child = t.rect(frame, c.child.size, [&](Node& n) {
            n.transform = AffineTransform::translation(c.child.origin.x, c.child.origin.y);
            n.constraints.horizontal = c.horizontal;
        });
        LayoutEngine::resize(t.doc, frame, c.to, LayoutContext::approximate());
        EXPECT_EQ(t.at(frame).size, c.to) << c.name;
        const Rect b = t.bounds(child);
        EXPECT_NEAR(b.minX(), c.expected.minX(), 1e-9) << c.name;
        EXPECT_NEAR(b.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(b.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(ConstraintResizing, ChildOfAGroupIsConstrainedInTheFrameAndTheGroupRefitted) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::none, {100, 100});
    const NodeID group = t.doc.create(NodeKind::group, std::nullopt, frame, std::nullopt, [](Node& n) {
        n.transform = AffineTransform::translation(10, 10);
        n.size = {80, 20};
    });
    const NodeID a = t.rect(group, {20, 20});
    const NodeID b = t.rect(group, {20, 20}, [](Node& n) {
        n.transform = AffineTransform::translation(60, 0);
        n.constraints.horizontal = Constraint::max;
    });
    LayoutEngine::resize(t.doc, frame, {150, 100}, LayoutContext::approximate());
    const AffineTransform toFrame = t.at(group).transform;
    EXPECT_NEAR(t.at(b).frameInParent().boundingBox(toFrame).minX(), 120, 1e-9);
    EXPECT_NEAR(t.at(a).frameInParent().boundingBox(toFrame).minX(), 10, 1e-9);
    EXPECT_EQ(t.at(group).size, (Size{130, 20}));
}

TEST(ConstraintResizing, QuarterTurnedChildStretchesItsLocalHeight) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::none, {100, 100});
    const NodeID child = t.rect(frame, {20, 80}, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2);
        n.transform.tx = 90; // bounds (10, 0, 80, 20)
        n.constraints.horizontal = Constraint::stretch;
    });
    LayoutEngine::resize(t.doc, frame, {150, 100}, LayoutContext::approximate());
    EXPECT_NEAR(t.at(child).size.width, 20, 1e-9);
    EXPECT_NEAR(t.at(child).size.height, 130, 1e-9);
    EXPECT_NEAR(t.bounds(child).minX(), 10, 1e-9);
}

TEST(ConstraintResizing, FreelyRotatedChildSolvesItsBoundsOrIsCentred) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::none, {200, 200});
    const auto rotated = [&](Size size, double angle) {
        return t.rect(frame, size, [&](Node& n) {
            n.transform = AffineTransform::rotation(angle);
            n.transform.tx = 100;
            n.transform.ty = 20;
            n.constraints = {Constraint::stretch, Constraint::stretch};
        });
    };
    const NodeID turned = rotated({60, 40}, std::numbers::pi / 6);
    const Rect before = t.bounds(turned);
    LayoutEngine::resize(t.doc, frame, {220, 200}, LayoutContext::approximate());
    const Rect after = t.bounds(turned);
    EXPECT_NEAR(after.width(), before.width() + 20, 1e-6);
    EXPECT_NEAR(after.height(), before.height(), 1e-6);
    EXPECT_NEAR(after.minX(), before.minX(), 1e-6);
    EXPECT_NEAR(t.at(turned).size.height, 20, 1e-6);

    // At 45 degrees the bounds do not determine the size: it keeps its size and is centred.
    const NodeID square = rotated({40, 40}, std::numbers::pi / 4);
    const Rect squareBefore = t.bounds(square);
    LayoutEngine::update(t.doc, {frame}, {{frame, Size{200, 200}}}, LayoutContext::approximate());
    EXPECT_EQ(t.at(square).size, (Size{40, 40}));
    EXPECT_NEAR(t.bounds(square).midX(), squareBefore.midX() + 10, 1e-6);
}

TEST(ConstraintResizing, GroupScaledVerticallyResizesChildrenOnlyVertically) {
    LayoutTree t;
    const NodeID group = t.doc.create(NodeKind::group, std::nullopt, t.page, std::nullopt, [](Node& n) {
        n.size = {40, 20};
    });
    const NodeID a = t.rect(group, {40, 10});
    const NodeID b =
        t.rect(group, {40, 10}, [](Node& n) { n.transform = AffineTransform::translation(0, 10); });
    LayoutEngine::resize(t.doc, group, {40, 40}, LayoutContext::approximate());
    EXPECT_EQ(t.at(a).size, (Size{40, 20}));
    EXPECT_EQ(t.bounds(b), (Rect{{0, 20}, {40, 20}}));
    EXPECT_EQ(t.at(group).size, (Size{40, 40}));
}

TEST(ConstraintResizing, ForcedSizesKeepTextSettingsConsistent) {
    LayoutTree t;
    const NodeID autoHeight = t.text(t.page, u"abc", 10, [](Node& n) {
        n.text->write().autoResize = TextAutoResize::height;
        n.size = {18, 12};
    });
    const NodeID grows = t.text(t.page, u"abc", 10, [](Node& n) { n.size = {18, 12}; });
    t.doc.takeChanges();
    Solver solver(t.doc, &LayoutContext::approximateMeasure);
    SolverTestPeer s(solver);
    s.forceSize(autoHeight, std::nullopt, 50);
    EXPECT_TRUE(t.doc.changes().isEmpty());
    s.forceSize(grows, 6, std::nullopt);
    EXPECT_EQ((*t.at(grows).text)->autoResize, TextAutoResize::height);
    EXPECT_EQ(t.at(grows).sizingV, SizingMode::hug);
    EXPECT_EQ(t.at(grows).size, (Size{6, 36}));
}

} // namespace constraintresizingtest
} // namespace pelto
