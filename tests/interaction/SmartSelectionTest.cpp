// Evenly spaced rows and columns: detection, respacing by a gap handle, reordering by a dot; and the
// dots on the selected children of an auto-layout frame.

#include "InteractionFixture.h"

namespace smartselectiontest {
using namespace pelto;
using namespace pelto::test;

// Four 20 × 20 squares in a row at the given left edges, all selected.
struct Row : Canvas {
    std::vector<NodeID> ids;
    explicit Row(const std::vector<double>& lefts, NodeKind parentKind = NodeKind::page) {
        NodeID parent = page;
        if (parentKind != NodeKind::page)
            parent = add(parentKind, {{0, 0}, {600, 100}});
        for (const double x : lefts)
            ids.push_back(add(NodeKind::rectangle, parent, {{x, 40}, {20, 20}}));
        open();
        editor->setSnapToObjects(false);
        editor->select(ids);
    }
};

TEST(SmartSelectionTest, Detection) {
    struct Case {
        std::string name;
        std::vector<double> lefts;
        std::optional<double> gap;
    };
    const std::vector<Case> cases{
        {"gaps 10, 10.6 and 9.5", {0, 30, 60.6, 90.1}, 10.03},
        {"a gap of 11.2 is too far from the first", {0, 30, 61.2, 91.2}, std::nullopt},
        {"overlapping along the axis", {0, 15, 30, 45}, std::nullopt},
        {"selection order does not matter", {60, 0, 90, 30}, 10},
    };
    for (const Case& c : cases) {
        Row r(c.lefts);
        const auto s = SmartSelection::detect(r.editor->document(), r.editor->selection());
        EXPECT_EQ(s ? std::optional<double>(s->gap) : std::nullopt, c.gap) << c.name;
    }
    Row rotated({0, 30, 60});
    rotated.editor->update("Turn", std::vector<NodeID>{rotated.ids[1]}, [](Node& n) { n.setRotation(0.1); });
    EXPECT_FALSE(SmartSelection::detect(rotated.editor->document(), rotated.editor->selection()));
}

TEST(SmartSelectionTest, GapDragRespacesEveryNeighbour) {
    Row r({0, 30, 60, 90});
    // The first gap handle sits at (25, 50).
    r.run(dragSession({25, 50}, {28.4, 50}));
    EXPECT_EQ(r.bounds(r.ids[1]).minX(), 33);
    EXPECT_EQ(r.bounds(r.ids[3]).minX(), 99);
    EXPECT_EQ(r.undoName(), "Change spacing");
    Row far({0, 30, 60, 90});
    far.run(dragSession({25, 50}, {-300, 50}));
    EXPECT_EQ(far.bounds(far.ids[1]).minX(), 0); // the gap stops at minus the smallest width
}

TEST(SmartSelectionTest, DotDragReorders) {
    Row r({0, 30, 60, 90});
    // The first dot at (10, 50) dragged past the second layer's centre (40).
    r.run({press({10, 50}), dragTo({30, 50}), dragTo({45, 50})});
    ASSERT_TRUE(r.interaction->smartOrder());
    EXPECT_EQ(*r.interaction->smartOrder(), (std::vector<NodeID>{r.ids[1], r.ids[0], r.ids[2], r.ids[3]}));
    EXPECT_EQ(r.bounds(r.ids[1]).minX(), 0);  // the others close up at once
    EXPECT_EQ(r.bounds(r.ids[0]).minX(), 35); // the dragged layer follows the pointer
    r.run({release({45, 50})});
    EXPECT_EQ(r.bounds(r.ids[0]).minX(), 30);
    EXPECT_EQ(r.bounds(r.ids[1]).minX(), 0);
    EXPECT_EQ(r.undoName(), "Reorder");
    EXPECT_FALSE(r.interaction->smartOrder());
}

TEST(SmartSelectionTest, AutoLayoutChildrenShowDotsInstead) {
    Canvas c;
    const NodeID frame = c.add(NodeKind::frame, {{0, 0}, {300, 100}});
    c.doc.mutate(frame, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID a = c.add(NodeKind::rectangle, frame, {{0, 0}, {40, 40}});
    const NodeID b = c.add(NodeKind::rectangle, frame, {{40, 0}, {40, 40}});
    const NodeID tiny = c.add(NodeKind::rectangle, frame, {{80, 0}, {10, 10}});
    c.open();
    c.editor->select(std::vector<NodeID>{a, b, tiny});
    EXPECT_FALSE(SmartSelection::detect(c.editor->document(), c.editor->selection()));
    const auto dots = c.interaction->autoLayoutDots();
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0].first, a);
    EXPECT_EQ(c.interaction->autoLayoutDot(c.editor->viewport().toView(dots[1].second)), b);
    c.editor->select(a);
    EXPECT_TRUE(c.interaction->autoLayoutDots().empty());
}

} // namespace smartselectiontest
