// Ruler guides drawn, moved, duplicated and deleted by dragging; measurement lines and labels; hover,
// Escape and Enter.

#include "InteractionFixture.h"

namespace guidemeasuretest {
using namespace pelto;
using namespace pelto::test;

// Rulers shown; a top-level frame at (100, 100) 200 × 200 with one vertical guide at 50.
struct Rulers : Canvas {
    NodeID frame = add(NodeKind::frame, {{100, 100}, {200, 200}});
    NodeID child = add(NodeKind::rectangle, frame, {{20, 20}, {40, 40}});
    Rulers() {
        doc.mutate(frame, [](Node& n) { n.guides = std::vector<Guide>{{GuideAxis::x, 50}}; });
        open();
        editor->setShowRulers(true);
        editor->setSnapToObjects(false);
    }
    const std::vector<Guide>& guides(NodeID id) const { return *node(id).guides; }
};

TEST(GuideMeasureTest, GuidesAreAddedMovedDuplicatedAndDeleted) {
    {
        Rulers r; // out of the top ruler onto the frame: a horizontal guide of the frame
        r.run(dragSession({150, 10}, {150, 130.4}));
        EXPECT_EQ(r.guides(r.frame).back(), (Guide{GuideAxis::y, 30}));
        EXPECT_EQ(r.undoName(), "Add guide");
        EXPECT_FALSE(r.interaction->activeGuide());
    }
    {
        Rulers r; // onto empty canvas: a page guide
        r.run(dragSession({500, 10}, {500, 600}));
        EXPECT_EQ(r.guides(r.page), (std::vector<Guide>{{GuideAxis::y, 600}}));
    }
    {
        Rulers r; // back onto the ruler: nothing added
        r.run({press({500, 10}), dragTo({500, 300}), dragTo({500, 5}), release({500, 5})});
        EXPECT_TRUE(r.guides(r.page).empty());
        EXPECT_EQ(r.undoName(), "");
    }
    {
        Rulers r; // an existing guide moved, then deleted over its ruler
        EXPECT_EQ(r.interaction->guideHit({151, 250}), (Interaction::GuideHit{r.frame, 0, GuideAxis::x}));
        EXPECT_EQ(r.interaction->guideHit({151, 350}), std::nullopt); // outside the frame's extent
        r.run(dragSession({151, 250}, {170, 250}));
        EXPECT_EQ(r.guides(r.frame), (std::vector<Guide>{{GuideAxis::x, 70}}));
        EXPECT_EQ(r.undoName(), "Move guide");
        r.run(dragSession({170, 250}, {5, 250}));
        EXPECT_TRUE(r.guides(r.frame).empty());
        EXPECT_EQ(r.undoName(), "Move guide");
    }
    {
        Rulers r; // option keeps the grabbed guide and adds a copy
        r.run(dragSession({150, 250}, {180, 250}, Modifiers::option));
        EXPECT_EQ(r.guides(r.frame), (std::vector<Guide>{{GuideAxis::x, 50}, {GuideAxis::x, 80}}));
    }
    {
        Rulers r; // hidden rulers: no guide drags
        r.editor->setShowRulers(false);
        EXPECT_EQ(r.interaction->guideHit({150, 250}), std::nullopt);
        EXPECT_EQ(r.interaction->rulerAxis({150, 10}), std::nullopt);
    }
}

TEST(GuideMeasureTest, LabelsRoundToTwoDecimalsAndSixDigits) {
    const std::vector<std::pair<double, std::string>> cases{{12.125, "12.13"}, {12345.67, "12345.7"},
                                                            {40.0001, "40"},   {-7.5, "7.5"},
                                                            {12.35, "12.35"},  {0.004, "0"}};
    for (const auto& [distance, label] : cases)
        EXPECT_EQ(Interaction::measureLabel(distance), label) << distance;
}

TEST(GuideMeasureTest, MeasureLines) {
    // Apart horizontally without vertical overlap: one labelled line and a dashed extension.
    const auto apart = Interaction::measure({{0, 0}, {10, 10}}, {{22.125, 40}, {10, 10}});
    ASSERT_EQ(apart.size(), 4u);
    EXPECT_EQ(apart[0], (MeasureLine{{10, 5}, {22.125, 5}, "12.13", false}));
    EXPECT_EQ(apart[1], (MeasureLine{{22.125, 5}, {22.125, 40}, std::nullopt, true}));
    EXPECT_EQ(apart[2].label, "30");
    // Inside: four lines to the outer edges.
    const auto inside = Interaction::measure({{20, 20}, {40, 40}}, {{0, 0}, {200, 200}});
    ASSERT_EQ(inside.size(), 4u);
    EXPECT_EQ(inside[0].label, "20");
    EXPECT_EQ(inside[1].label, "140");

    // Hovering with option: over the selected layer's parent area the parent is measured.
    Rulers r;
    r.editor->setShowRulers(false);
    r.editor->select(r.child);
    r.run({hover({250, 250})});
    EXPECT_TRUE(r.interaction->measurement().empty());
    r.interaction->mouseMoved({250, 250}, Modifiers{Modifiers::option});
    EXPECT_EQ(r.interaction->measureTarget(), r.frame);
    EXPECT_EQ(r.interaction->measurement().size(), 4u);
    r.run({press({250, 250}), release({250, 250})});
    EXPECT_TRUE(r.interaction->measurement().empty());
}

TEST(GuideMeasureTest, HoverEscapeAndEnter) {
    Rulers r;
    r.editor->setShowRulers(false);
    r.run({hover({130, 130})});
    EXPECT_EQ(r.editor->hovered(), r.frame);
    r.interaction->preferences.highlightLayersOnHover = false;
    r.run({hover({250, 250})});
    EXPECT_EQ(r.editor->hovered(), std::nullopt);

    r.editor->select(r.frame);
    r.interaction->enter();
    EXPECT_EQ(r.editor->selection(), std::vector<NodeID>{r.child});
    r.interaction->escape();
    EXPECT_EQ(r.editor->selection(), std::vector<NodeID>{r.frame});
    r.interaction->escape();
    EXPECT_TRUE(r.editor->selection().empty());
    r.editor->setTool(Tool::rectangle);
    r.interaction->escape();
    EXPECT_EQ(r.editor->tool(), Tool::move);
    // The cursor over the resize handle of a selection follows the handle.
    r.editor->select(r.frame);
    r.run({hover({300, 200})});
    EXPECT_EQ(r.interaction->cursor(), (Cursor{CursorKind::resize, 0}));
}

} // namespace guidemeasuretest
