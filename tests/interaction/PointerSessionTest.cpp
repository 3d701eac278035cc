// Scripted pointer sessions against fixture pages: the drag threshold, presses and releases on
// layers and empty canvas, moves into and out of containers, duplicates, and refused steps.

#include "InteractionFixture.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/model/TextLimit.h"

namespace pointersessiontest {
using namespace pelto;
using namespace pelto::test;

constexpr int shift = Modifiers::shift;
constexpr int option = Modifiers::option;
constexpr int command = Modifiers::command;

// A page with a 200-wide frame, a 300-wide and a 50-wide rectangle beside it.
struct Page : Canvas {
    NodeID frame = add(NodeKind::frame, {{0, 0}, {200, 200}}, "Frame 1");
    NodeID wide = add(NodeKind::rectangle, {{400, 0}, {300, 50}}, "Wide");
    NodeID small = add(NodeKind::rectangle, {{400, 100}, {50, 50}}, "Rectangle 1");
    Page() {
        open();
        editor->setSnapToObjects(false);
    }
};

TEST(PointerSessionTest, AMoveStartsAtThreeViewPoints) {
    struct Case {
        double zoom;
        double dx;
        bool moves;
    };
    // The threshold is in view points, whatever the zoom.
    for (const Case& k : std::vector<Case>{{1, 2.9, false}, {1, 3, true}, {4, 2.9, false}, {4, 3, true}}) {
        Page p;
        p.editor->setViewport({k.zoom, {400, 100}});
        const Point start{10 * k.zoom, 10 * k.zoom}; // page (410, 102.5): the small rectangle
        p.run({press(start), dragTo(start + Point{k.dx, 0}), release(start + Point{k.dx, 0})});
        EXPECT_EQ(p.editor->selection(), std::vector<NodeID>{p.small});
        EXPECT_EQ(p.undoName(), k.moves ? "Move" : "") << k.zoom << " " << k.dx;
        EXPECT_EQ(p.node(p.small).x() != 400, k.moves);
    }
}

TEST(PointerSessionTest, PressesAndReleasesSelect) {
    struct Case {
        std::string name;
        std::vector<NodeID> before;
        std::vector<Event> events;
        std::vector<std::string> after;
    };
    Page names; // ids are equal across fixtures: every Page makes the same layers in the same order
    const std::map<NodeID, std::string> label{
        {names.frame, "frame"}, {names.wide, "wide"}, {names.small, "small"}};
    const std::vector<Case> cases{
        {"click selects", {}, {press({410, 110}), release({410, 110})}, {"small"}},
        {"click in a multi-selection selects alone",
         {names.wide, names.small},
         {press({410, 110}), release({410, 110})},
         {"small"}},
        {"shift click toggles out",
         {names.wide, names.small},
         {press({410, 110}, shift), release({410, 110}, shift)},
         {"wide"}},
        {"shift click adds",
         {names.wide},
         {press({410, 110}, shift), release({410, 110}, shift)},
         {"wide", "small"}},
        {"click on empty canvas clears", {names.wide}, {press({900, 700}), release({900, 700})}, {}},
        {"marquee", {}, dragSession({380, 90}, {460, 160}), {"small"}},
        {"shift marquee adds", {names.frame}, dragSession({380, 90}, {460, 160}, shift), {"frame", "small"}},
        {"command click selects alone on release",
         {names.wide},
         {press({410, 110}, command), release({410, 110}, command)},
         {"small"}},
    };
    for (const Case& c : cases) {
        Page p;
        p.editor->select(c.before);
        p.run(c.events);
        std::vector<std::string> got;
        for (const NodeID id : p.editor->selection())
            got.push_back(label.at(id));
        EXPECT_EQ(got, c.after) << c.name;
        EXPECT_FALSE(p.editor->isEditing()) << c.name;
        EXPECT_EQ(p.undoName(), "") << c.name;
    }
}

TEST(PointerSessionTest, MovesEnterContainersOnlyWhenTheLayersFit) {
    struct Case {
        std::string name;
        bool wideLayer;
        int modifiers;
        bool entersFrame;
    };
    const std::vector<Case> cases{
        {"a 50-wide layer enters the 200-wide frame", false, 0, true},
        {"a 300-wide layer stays outside", true, 0, false},
        {"command forces it in", true, command, true},
    };
    for (const Case& c : cases) {
        Page p;
        const NodeID id = c.wideLayer ? p.wide : p.small;
        const Point grab = c.wideLayer ? Point{410, 10} : Point{410, 110};
        // Command at the press would start a deep marquee; it is pressed once the move runs.
        p.run(dragSession(grab, {100, 100}, c.modifiers, 4, 0));
        EXPECT_EQ(p.node(id).parent, c.entersFrame ? p.frame : p.page) << c.name;
        EXPECT_EQ(p.bounds(id).origin, (Point{90, grab.y == 10 ? 90.0 : 90.0})) << c.name;
        EXPECT_EQ(p.undoName(), "Move") << c.name;
        p.editor->undo();
        EXPECT_EQ(p.node(id).parent, p.page) << c.name;
        EXPECT_EQ(p.bounds(id).origin, (Point{400, grab.y - 10})) << c.name;
    }
}

TEST(PointerSessionTest, ShiftLocksTheAxisAndTiesLockHorizontally) {
    for (const Point to : {Point{420, 120}, Point{440, 130}, Point{420, 150}}) {
        Page p;
        p.run(dragSession({410, 110}, to, shift));
        const Point d = to - Point{410, 110};
        const Point expected = std::abs(d.y) <= std::abs(d.x) ? Point{400 + d.x, 100} : Point{400, 100 + d.y};
        EXPECT_EQ(p.bounds(p.small).origin, expected);
    }
}

TEST(PointerSessionTest, OptionDuplicatesAndAComponentGivesAnInstance) {
    Page p;
    p.run(dragSession({410, 110}, {410, 310}, option));
    EXPECT_EQ(p.undoName(), "Duplicate");
    EXPECT_EQ(p.bounds(p.small).origin, (Point{400, 100}));
    ASSERT_EQ(p.editor->selection().size(), 1u);
    const NodeID copy = p.editor->selection().front();
    EXPECT_NE(copy, p.small);
    EXPECT_EQ(p.node(copy).name, "Rectangle 2");
    EXPECT_EQ(p.bounds(copy).origin, (Point{400, 300}));
    EXPECT_EQ(p.editor->document().index(copy), *p.editor->document().index(p.small) + 1);
    p.editor->undo();
    EXPECT_FALSE(p.editor->document().contains(copy));

    // Letting go of option before the release gives a plain move.
    Page q;
    q.run({press({410, 110}, option), dragTo({410, 200}, option), dragTo({410, 210}), release({410, 210})});
    EXPECT_EQ(q.undoName(), "Move");
    EXPECT_EQ(q.editor->document().children(q.page).size(), 3u);

    Canvas c;
    const NodeID component = c.add(NodeKind::component, {{0, 0}, {50, 50}}, "Button");
    c.open();
    c.editor->setSnapToObjects(false);
    c.run(dragSession({10, 10}, {110, 10}, option));
    ASSERT_EQ(c.editor->selection().size(), 1u);
    const NodeID instance = c.editor->selection().front();
    EXPECT_EQ(c.node(instance).kind, NodeKind::instance);
    EXPECT_EQ(c.node(instance).componentID, component);
    EXPECT_EQ(c.bounds(instance).origin, (Point{100, 0}));
    EXPECT_EQ(c.bounds(component).origin, (Point{0, 0}));
}

// A text past the limit can reach a document whole from a file or a peer; a copy made by dragging with
// option is held to the limit as any other copy is: the step is refused with the sentence that says
// why, and the gesture goes on as a refused step does, without a copy.
TEST(PointerSessionTest, AnOptionDragCopiesNoTextPastTheLimit) {
    struct Row {
        const char* what;
        bool framed; // the long text inside a frame, which the drag copies
    };
    for (const Row& row : {Row{"the text layer", false}, Row{"a frame holding it", true}}) {
        SCOPED_TRACE(row.what);
        Canvas c;
        const NodeID holder = row.framed ? c.add(NodeKind::frame, {{0, 0}, {200, 200}}, "Card") : c.page;
        const NodeID text = c.add(NodeKind::text, holder, {{0, 0}, {100, 40}}, "Long");
        // Past the limit, with an emoji and a combining mark, as a file brings it.
        c.doc.withoutOverrides([&](Document& d) {
            d.mutate(text, [](Node& n) {
                std::u16string t(TextLimit::maxCharacters, u'e');
                t += u"\U0001F600e\u0301";
                n.text = Cow<TextData>(TextData(t, TextStyle{}));
            });
        });
        c.open();
        c.editor->setSnapToObjects(false);
        std::vector<std::string> said;
        QObject::connect(c.editor.get(), &Editor::refused,
                         [&](const std::string& why) { said.push_back(why); });
        const std::size_t layers = c.editor->document().allNodeIDs().size();
        EXPECT_NO_THROW(c.run(dragSession({10, 10}, {10, 310}, option)));
        EXPECT_EQ(c.editor->document().allNodeIDs().size(), layers) << "a copy was made";
        ASSERT_EQ(said.size(), 1u) << "said once for the gesture";
        EXPECT_NE(said.front().find("10,000"), std::string::npos) << said.front();
        EXPECT_GT(c.interaction->refusedSteps(), 0);
    }
}

TEST(PointerSessionTest, SnappingAtFiveViewPointsAndPixelRounding) {
    struct Case {
        double dx;
        double expectedX; // the moved layer's left edge; a candidate edge lies at x = 100
    };
    // The small layer starts at 40 (50 wide, right edge 90); its right edge meets 100 after 10.
    for (const Case& k : std::vector<Case>{{5.1, 100 - 50}, {5.0, 45}, {4.6, 45}, {-10.3, 30}}) {
        Canvas c;
        c.add(NodeKind::rectangle, {{100, 0}, {20, 20}});
        const NodeID small = c.add(NodeKind::rectangle, {{40, 200}, {50, 50}});
        c.open();
        c.run(dragSession({60, 220}, {60 + k.dx, 220}));
        EXPECT_DOUBLE_EQ(c.bounds(small).minX(), k.expectedX) << k.dx;
    }
}

TEST(PointerSessionTest, EscapeCancelsTheGesture) {
    Page p;
    p.run({press({410, 110}), dragTo({500, 300}), escapeKey(), release({500, 300})});
    EXPECT_EQ(p.bounds(p.small).origin, (Point{400, 100}));
    EXPECT_EQ(p.undoName(), "");
    EXPECT_FALSE(p.editor->isEditing());
}

TEST(PointerSessionTest, RefusedStepsLeaveTheBaselineAndAreReported) {
    // View-only: the editor refuses each step and the release records nothing.
    Page p;
    p.editor->setCanEdit(false);
    p.run(dragSession({410, 110}, {500, 110}));
    EXPECT_EQ(p.bounds(p.small).origin, (Point{400, 100}));
    EXPECT_GT(p.editor->refusals(), 0);
    EXPECT_EQ(p.undoName(), "");

    // Too deep: a frame nested at the depth limit cannot take the layer; the step is refused and the
    // layer stays as before the step.
    Canvas c;
    NodeID parent = c.page;
    for (std::int64_t i = 0; i < Document::maxDepth; ++i)
        parent = c.add(NodeKind::frame, parent, {{0, 0}, {100, 100}});
    const NodeID deepest = parent;
    const NodeID layer = c.add(NodeKind::rectangle, {{300, 0}, {10, 10}});
    c.open();
    c.editor->setSnapToObjects(false);
    c.run(dragSession({305, 5}, {50, 50}, command, 4, 0));
    EXPECT_NE(c.node(layer).parent, deepest);
    EXPECT_GT(c.interaction->refusedSteps(), 0);
    EXPECT_EQ(c.editor->document().find(layer)->parent, c.page);
}

TEST(PointerSessionTest, AnInstanceDraggedOntoItsOwnMainComponentStaysOutOfIt) {
    Canvas c;
    const NodeID component = c.add(NodeKind::component, {{0, 0}, {300, 300}}, "Card");
    c.add(NodeKind::rectangle, component, {{10, 10}, {40, 40}}, "Dot");
    const NodeID instance = *createInstance(c.doc, component, c.page);
    c.doc.mutate(instance, [](Node& n) {
        n.setX(500);
        n.setY(0);
    });
    c.open();
    c.editor->setSnapToObjects(false);
    c.editor->select(instance);
    // Grabbed by its middle and let go well inside the component, where it would fit.
    c.run(dragSession({650, 150}, {150, 150}));
    const Document& doc = c.editor->document();
    EXPECT_EQ(doc.parent(instance), c.page) << "not inside its own main component";
    EXPECT_EQ(c.bounds(instance).origin, (Point{0, 0})) << "moved as a plain move";
    EXPECT_EQ(doc.children(component).size(), 1u);
    EXPECT_EQ(doc.children(instance).size(), 1u) << "the instance keeps its contents";
}

} // namespace pointersessiontest
