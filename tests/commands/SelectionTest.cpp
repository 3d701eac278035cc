// The selection commands: all, inverse, children, parent, siblings, "Select all with" and matching
// layers by name path. None of them records a step.

#include "CommandsFixture.h"

#include "commands/Selection.h"
#include "core/document/components/InstanceSync.h"

#include <algorithm>
#include <array>

namespace pelto::test::selectiontest {

using namespace commands;

using Ids = std::vector<NodeID>;

TEST(SelectionCommandsTest, AllInverseChildrenAndParent) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
    const NodeID a = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    const NodeID hidden = f.add(NodeKind::rectangle, frame, {{20, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::ellipse, frame, {{40, 0}, {10, 10}});
    const NodeID locked = f.add(NodeKind::ellipse, frame, {{60, 0}, {10, 10}});
    const NodeID top = f.add(NodeKind::rectangle, f.page, {{400, 0}, {10, 10}});
    const NodeID topLocked = f.add(NodeKind::rectangle, f.page, {{500, 0}, {10, 10}});
    f.change(hidden, [](Node& n) { n.visible = false; });
    f.change(locked, [](Node& n) { n.locked = true; });
    f.change(topLocked, [](Node& n) { n.locked = true; });
    Editor& e = f.start();

    selectAll(e);
    EXPECT_EQ(e.selection(), (Ids{frame, top})) << "nothing selected: the page's top-level layers";
    e.select(Ids{b});
    selectAll(e);
    EXPECT_EQ(e.selection(), (Ids{a, b})) << "inside a frame: its visible, unlocked children";
    e.select(Ids{a});
    selectInverse(e);
    EXPECT_EQ(e.selection(), (Ids{b}));
    e.select(Ids{a, b});
    selectInverse(e);
    EXPECT_TRUE(e.selection().empty()) << "every pickable sibling selected: the inverse is empty";

    e.select(Ids{top, frame});
    selectChildren(e);
    EXPECT_EQ(e.selection(), (Ids{a, hidden, b, locked})) << "hidden and locked children too";
    e.select(Ids{top});
    selectChildren(e);
    EXPECT_EQ(e.selection(), (Ids{top})) << "no children: nothing happens";

    e.select(Ids{a, b});
    selectParent(e);
    EXPECT_EQ(e.selection(), (Ids{frame})) << "one parent, once";
    selectParent(e);
    EXPECT_EQ(e.selection(), (Ids{frame})) << "a top-level layer has no parent to select";
    EXPECT_EQ(f.steps(), 0u);
}

TEST(SelectionCommandsTest, SiblingsWrapAroundBothEnds) {
    struct Case {
        std::vector<int> selected; // indexes among the four children
        std::int64_t step;
        int expected;
    };
    const Case cases[] = {
        {{0}, 1, 3},    // Tab on the back-most goes round to the front-most
        {{3}, -1, 0},   // Shift-Tab on the front-most goes round to the back-most
        {{2}, 1, 1},    // Tab steps towards the back
        {{1}, -1, 2},   // Shift-Tab towards the front
        {{0, 2}, 1, 1}, // only the last selected layer counts
        {{1}, 9, 0},    // large steps wrap as remainders
        {{1}, -10, 3},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
        Ids kids;
        for (int i = 0; i < 4; ++i)
            kids.push_back(f.add(NodeKind::rectangle, frame, {{i * 20.0, 0}, {10, 10}}));
        f.change(kids[1], [](Node& n) { n.visible = false; });
        f.change(kids[2], [](Node& n) { n.locked = true; });
        Editor& e = f.start();
        Ids selected;
        for (const int i : c.selected)
            selected.push_back(kids[static_cast<std::size_t>(i)]);
        e.select(selected);
        selectSibling(e, c.step);
        EXPECT_EQ(e.selection(), Ids{kids[static_cast<std::size_t>(c.expected)]})
            << c.selected.back() << " step " << c.step;
    }
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
    const NodeID only = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(Ids{only});
    selectSibling(e, 1);
    EXPECT_EQ(e.selection(), Ids{only}) << "a single child stays selected";
    e.clearSelection();
    selectSibling(e, 1);
    EXPECT_TRUE(e.selection().empty());
}

TEST(SelectionCommandsTest, CriterionNamesAndTitles) {
    const std::pair<const char*, const char*> expected[] = {
        {"fill", "Same fill"},
        {"stroke", "Same stroke"},
        {"effect", "Same effect"},
        {"textProperties", "Same text properties"},
        {"font", "Same font"},
        {"instance", "Same instance"},
        {"properties", "Same properties"},
    };
    for (std::size_t i = 0; i < allSelectAllCriteria.size(); ++i) {
        EXPECT_EQ(rawValue(allSelectAllCriteria[i]), expected[i].first);
        EXPECT_EQ(title(allSelectAllCriteria[i]), expected[i].second);
        EXPECT_EQ(selectAllCriterion(expected[i].first), allSelectAllCriteria[i]);
    }
    EXPECT_FALSE(selectAllCriterion("Fill"));
    EXPECT_FALSE(selectAllCriterion(""));
    EXPECT_FALSE(selectAllCriterion("fill "));
}

TEST(SelectionCommandsTest, CriteriaCompareWhatTheyName) {
    const Paint red = Paint::solid({1, 0, 0, 1}, 1);
    const Paint blue = Paint::solid({0, 0, 1, 1}, 1);
    const auto rect = [](const std::function<void(Node&)>& body) {
        Node n = Node::make(NodeKind::rectangle, NodeID(1));
        n.fills = std::vector<Paint>{};
        n.strokes = std::vector<Paint>{};
        body(n);
        return n;
    };
    const auto text = [](const std::string& family, const std::string& style, double size) {
        Node n = Node::make(NodeKind::text, NodeID(2));
        TextStyle s;
        s.fontFamily = family;
        s.fontStyle = style;
        s.fontSize = size;
        n.text = TextData(u"x", s);
        return n;
    };
    Node shadowed = rect([](Node&) {});
    shadowed.effects = std::vector<Effect>{Effect{}};
    Node ellipse = rect([](Node&) {});
    ellipse.kind = NodeKind::ellipse;
    Node instanceA = Node::make(NodeKind::instance, NodeID(3));
    instanceA.componentID = NodeID(10);
    Node instanceB = instanceA;
    instanceB.componentID = NodeID(11);
    Node bare = Node::make(NodeKind::instance, NodeID(4));
    Node textWithout = Node::make(NodeKind::text, NodeID(5));
    textWithout.text.reset();

    struct Case {
        const char* label;
        SelectAllCriterion criterion;
        Node reference, candidate;
        bool expected;
    };
    const Case cases[] = {
        {"same fill", SelectAllCriterion::fill, rect([&](Node& n) { n.fills = std::vector<Paint>{red}; }),
         rect([&](Node& n) { n.fills = std::vector<Paint>{red}; }), true},
        {"no fill matches nothing", SelectAllCriterion::fill, rect([](Node&) {}), rect([](Node&) {}), false},
        {"fills in another order", SelectAllCriterion::fill, rect([&](Node& n) {
             n.fills = std::vector<Paint>{red, blue};
         }),
         rect([&](Node& n) {
             n.fills = std::vector<Paint>{blue, red};
         }),
         false},
        {"same stroke, other dashes and caps", SelectAllCriterion::stroke,
         rect([&](Node& n) { n.strokes = std::vector<Paint>{red}; }), rect([&](Node& n) {
             n.strokes = std::vector<Paint>{red};
             n.stroke.dashes = {2, 2};
             n.stroke.endCap = StrokeCap::round;
         }),
         true},
        {"same stroke paint, other weight", SelectAllCriterion::stroke,
         rect([&](Node& n) { n.strokes = std::vector<Paint>{red}; }), rect([&](Node& n) {
             n.strokes = std::vector<Paint>{red};
             n.stroke.weight = 2;
         }),
         false},
        {"same effect", SelectAllCriterion::effect, shadowed, shadowed, true},
        {"no effect", SelectAllCriterion::effect, rect([](Node&) {}), rect([](Node&) {}), false},
        {"same text properties", SelectAllCriterion::textProperties, text("Inter", "Bold", 12),
         text("Inter", "Bold", 12), true},
        {"other font size", SelectAllCriterion::textProperties, text("Inter", "Bold", 12),
         text("Inter", "Bold", 14), false},
        {"texts without text data", SelectAllCriterion::textProperties, textWithout, textWithout, true},
        {"text properties of a non-text", SelectAllCriterion::textProperties, rect([](Node&) {}),
         rect([](Node&) {}), false},
        {"same font, other size", SelectAllCriterion::font, text("Inter", "Bold", 12),
         text("Inter", "Bold", 30), true},
        {"other face", SelectAllCriterion::font, text("Inter", "Bold", 12), text("Inter", "Regular", 12),
         false},
        {"font of a non-text", SelectAllCriterion::font, rect([](Node&) {}), rect([](Node&) {}), false},
        {"same component", SelectAllCriterion::instance, instanceA, instanceA, true},
        {"other component", SelectAllCriterion::instance, instanceA, instanceB, false},
        {"instances without a component", SelectAllCriterion::instance, bare, bare, true},
        {"bare rectangles alike", SelectAllCriterion::properties, rect([](Node&) {}), rect([](Node&) {}),
         true},
        {"a rectangle and an ellipse", SelectAllCriterion::properties, rect([](Node&) {}), ellipse, false},
        {"other dashes", SelectAllCriterion::properties, rect([](Node&) {}), rect([](Node& n) {
             n.stroke.dashes = {2, 2};
         }),
         false},
        {"other corner", SelectAllCriterion::properties, rect([](Node&) {}),
         rect([](Node& n) { n.corners.topLeft = 4; }), false},
        {"other opacity", SelectAllCriterion::properties, rect([](Node&) {}),
         rect([](Node& n) { n.opacity = 0.5; }), false},
        {"other blend mode", SelectAllCriterion::properties, rect([](Node&) {}),
         rect([](Node& n) { n.blendMode = BlendMode::multiply; }), false},
        {"other size and name still alike", SelectAllCriterion::properties, rect([](Node&) {}),
         rect([](Node& n) {
             n.size = {99, 1};
             n.name = "Other";
         }),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.criterion, c.reference, c.candidate), c.expected) << c.label;
}

TEST(SelectionCommandsTest, SelectAllWithSearchesTheWholePage) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {50, 50}});
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 0}, {300, 300}});
    const NodeID i1 = *createInstance(f.doc, component, f.page);
    const NodeID i2 = *createInstance(f.doc, component, frame);
    const NodeID hiddenInstance = *createInstance(f.doc, component, frame);
    const NodeID lockedInstance = *createInstance(f.doc, component, frame);
    f.change(hiddenInstance, [](Node& n) { n.visible = false; });
    f.change(lockedInstance, [](Node& n) { n.locked = true; });
    const NodeID plain = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    f.change(plain, [](Node& n) { n.fills = std::vector<Paint>{}; });
    const NodeID otherPage = f.doc.addPage("Page 2");
    const NodeID elsewhere = *createInstance(f.doc, component, otherPage);
    Editor& e = f.start();

    e.select(Ids{i1});
    selectAll(e, SelectAllCriterion::instance);
    Ids got = e.selection();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Ids{i1, i2})) << "nested ones too; no hidden, locked or other page's instance";
    EXPECT_EQ(std::count(got.begin(), got.end(), elsewhere), 0);

    e.select(Ids{plain});
    selectAll(e, SelectAllCriterion::fill);
    EXPECT_TRUE(e.selection().empty()) << "a layer without fills matches nothing";
    e.select(Ids{plain});
    selectAll(e, SelectAllCriterion::font);
    EXPECT_TRUE(e.selection().empty()) << "a non-text matches no font";
    EXPECT_EQ(f.steps(), 0u);
}

TEST(SelectionCommandsTest, MatchingLayersFollowTheNamePath) {
    CommandsFixture f;
    const auto screen = [&](const std::string& name, double x) {
        const NodeID top = f.add(NodeKind::frame, f.page, {{x, 0}, {300, 300}}, name);
        const NodeID header = f.add(NodeKind::frame, top, {{0, 0}, {300, 50}}, "Header");
        const NodeID title = f.add(NodeKind::text, header, {{10, 10}, {100, 20}}, "Title");
        return std::array<NodeID, 3>{top, header, title};
    };
    const auto home = screen("Home", 0);
    const auto about = screen("About", 400);
    const auto lockedOne = screen("Contact", 800);
    f.change(lockedOne[2], [](Node& n) { n.locked = true; });
    // Near misses: another kind, another depth, another parent name.
    const NodeID rectTitle = f.add(NodeKind::rectangle, about[1], {{0, 0}, {5, 5}}, "Title");
    const NodeID shallow = f.add(NodeKind::text, about[0], {{0, 100}, {50, 20}}, "Title");
    const NodeID footer = f.add(NodeKind::frame, about[0], {{0, 200}, {300, 50}}, "Footer");
    const NodeID footerTitle = f.add(NodeKind::text, footer, {{0, 0}, {50, 20}}, "Title");
    // Top-level layers named alike.
    const NodeID twin = f.add(NodeKind::frame, f.page, {{0, 400}, {300, 300}}, "Home");
    const NodeID hiddenTwin = f.add(NodeKind::frame, f.page, {{400, 400}, {300, 300}}, "Home");
    const NodeID lockedTwin = f.add(NodeKind::frame, f.page, {{800, 400}, {300, 300}}, "Home");
    const NodeID groupTwin = f.add(NodeKind::group, f.page, {{0, 800}, {300, 300}}, "Home");
    f.change(hiddenTwin, [](Node& n) { n.visible = false; });
    f.change(lockedTwin, [](Node& n) { n.locked = true; });
    Editor& e = f.start();

    e.select(Ids{home[2]});
    selectMatchingLayers(e);
    EXPECT_EQ(e.selection(), (Ids{home[2], about[2]}));
    for (const NodeID no : {rectTitle, shallow, footerTitle, lockedOne[2]})
        EXPECT_FALSE(e.isSelected(no));

    e.select(Ids{home[0]});
    selectMatchingLayers(e);
    EXPECT_EQ(e.selection(), (Ids{home[0], twin, hiddenTwin})) << "hidden ones stay, locked ones and "
                                                                  "other kinds do not";
    EXPECT_FALSE(e.isSelected(groupTwin));
    EXPECT_FALSE(e.isSelected(lockedTwin));

    e.clearSelection();
    selectMatchingLayers(e);
    EXPECT_TRUE(e.selection().empty());
    EXPECT_EQ(f.steps(), 0u);
}

} // namespace pelto::test::selectiontest
