// Paste: where the copies go (in place, beside, at the pointer, into a selected container, over an
// auto-layout frame), what a copy from another editor keeps, the component rule, the guard against
// instances inside their own component, and the paste-at-selection commands.

#include "CommandsFixture.h"

#include "commands/Clipboard.h"
#include "commands/Paste.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

std::string copyOf(Editor& e, std::vector<NodeID> ids) {
    e.select(ids);
    std::optional<std::string> bytes = copyPayload(e);
    EXPECT_TRUE(bytes);
    return bytes.value_or("");
}

NodeID onlyPasted(Editor& e) {
    EXPECT_EQ(e.selection().size(), 1u);
    return e.selection().empty() ? NodeID() : e.selection().front();
}

TEST(PasteTest, WithNothingSelectedLandsInPlaceOrBesideCopiedFrames) {
    struct Case {
        const char* what;
        NodeKind kind;
        Rect source;
        std::optional<Rect> obstacle;
        Point expected;
    };
    const Case cases[] = {
        {"a rectangle lands on itself", NodeKind::rectangle, {{10, 20}, {30, 40}}, std::nullopt, {10, 20}},
        {"a frame goes 100 to the right", NodeKind::frame, {{0, 50}, {100, 80}}, std::nullopt, {200, 50}},
        {"past a layer in the way",
         NodeKind::frame,
         {{0, 50}, {100, 80}},
         Rect{{150, 0}, {100, 300}},
         {350, 50}},
        {"a section too", NodeKind::section, {{0, 0}, {100, 100}}, std::nullopt, {200, 0}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID source = f.add(c.kind, f.page, c.source);
        if (c.obstacle)
            f.add(NodeKind::rectangle, f.page, *c.obstacle);
        Editor& e = f.start();
        const std::string bytes = copyOf(e, {source});
        e.clearSelection();
        paste(e, bytes);
        const NodeID copy = onlyPasted(e);
        EXPECT_NE(copy, source) << c.what;
        EXPECT_EQ(f.d().parent(copy), f.page) << c.what;
        EXPECT_TRUE(near(f.bounds(copy), {c.expected, c.source.size})) << c.what;
        EXPECT_EQ(f.lastStep(), "Paste");
        EXPECT_EQ(f.steps(), 1u);
    }
}

// Clipboard data nested 100,000 or 1,000,000 deep, wherever another program put the nesting, pastes
// nothing and leaves the editor working: it is refused before a tree of it exists.
TEST(PasteTest, ClipboardDataNestedWithoutEndPastesNothing) {
    CommandsFixture f;
    const NodeID source = f.add(NodeKind::rectangle, f.page, {{10, 20}, {30, 40}});
    Editor& e = f.start();
    const std::string genuine = copyOf(e, {source});
    const std::size_t nodesAt = genuine.find("\"nodes\":[");
    ASSERT_NE(nodesAt, std::string::npos);
    for (const int depth : {100000, 1000000}) {
        const std::string deep = std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
        const std::pair<const char*, std::string> cases[] = {
            {"as the whole data", deep},
            {"as a layer", genuine.substr(0, nodesAt + 9) + deep + "," + genuine.substr(nodesAt + 9)},
            {"as another member", "{\"x\":" + deep + "," + genuine.substr(1)},
        };
        for (const auto& [label, bytes] : cases) {
            SCOPED_TRACE(std::string(label) + ", " + std::to_string(depth) + " deep");
            const std::size_t steps = f.steps();
            e.clearSelection();
            paste(e, bytes);
            EXPECT_EQ(f.steps(), steps);
            EXPECT_TRUE(e.selection().empty());
        }
    }
    paste(e, genuine);
    EXPECT_NE(onlyPasted(e), source);
}

TEST(PasteTest, ElsewhereIsCentredOnTheViewOrThePointerWithWholeOffsets) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0.25, 0}, {11, 10}});
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {rect});

    e.setViewport({2, {1000, 2000}});
    e.setViewSize({800, 600});
    // Another page: the visible area's centre is (1200, 2150); the copied box's middle (5.75, 5).
    e.perform("Add page", [](Document& d) { (void)d.addPage("Page 2"); });
    e.setCurrentPage(f.d().pages().back());
    e.setViewport({2, {1000, 2000}});
    paste(e, bytes);
    EXPECT_TRUE(near(f.bounds(onlyPasted(e)), {{1194.25, 2145}, {11, 10}}));

    // At the pointer: the middle goes to the point, by whole units.
    paste(e, bytes, Point{100.4, 50.6});
    EXPECT_TRUE(near(f.bounds(onlyPasted(e)), {{95.25, 46}, {11, 10}}));
}

TEST(PasteTest, ChoosesItsParentFromTheSelection) {
    struct Case {
        const char* what;
        Rect frame;
        bool selectRoot;
        bool into;      // into the frame, else directly in front of the selected layer
        Point expected; // page position of the copy
    };
    // The copied rectangle sits at (50, 50), 20 × 20.
    const Case cases[] = {
        {"a larger frame that meets the copied place takes it in place",
         {{0, 0}, {400, 400}},
         false,
         true,
         {50, 50}},
        {"a larger frame elsewhere takes it centred", {{1000, 1000}, {400, 400}}, false, true, {1190, 1190}},
        {"a frame no larger than the copy is a sibling", {{0, 0}, {20, 400}}, false, false, {50, 50}},
        {"a selected copied layer gets its copy in front", {{0, 0}, {400, 400}}, true, false, {50, 50}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID back = f.add(NodeKind::rectangle, f.page, {{-100, 0}, {5, 5}});
        const NodeID frame = f.add(NodeKind::frame, f.page, c.frame);
        const NodeID inside = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
        const NodeID rect = f.add(NodeKind::rectangle, f.page, {{50, 50}, {20, 20}});
        const NodeID front = f.add(NodeKind::rectangle, f.page, {{-200, 0}, {5, 5}});
        Editor& e = f.start();
        const std::string bytes = copyOf(e, {rect});
        const NodeID selected = c.selectRoot ? rect : frame;
        e.select(std::vector<NodeID>{selected});
        paste(e, bytes);
        const NodeID copy = onlyPasted(e);
        EXPECT_TRUE(near(f.bounds(copy), {c.expected, {20, 20}})) << c.what;
        if (c.into) {
            EXPECT_EQ(f.children(frame), (std::vector<NodeID>{inside, copy})) << c.what;
        } else {
            std::vector<NodeID> order{back, frame, rect, front};
            order.insert(std::find(order.begin(), order.end(), selected) + 1, copy);
            EXPECT_EQ(f.children(f.page), order) << c.what;
        }
    }
}

TEST(PasteTest, IntoAnAutoLayoutFrameTheCopyJoinsTheFlow) {
    CommandsFixture f;
    const NodeID row = f.add(NodeKind::frame, f.page, {{0, 0}, {400, 100}});
    f.change(row, [](Node& n) {
        n.layout.mode = LayoutMode::horizontal;
        n.layout.gap = 8;
        n.layout.padding = {10, 10, 10, 10};
    });
    const NodeID first = f.add(NodeKind::rectangle, row, {{10, 10}, {30, 30}});
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{500, 500}, {20, 20}});
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {rect});
    e.select(std::vector<NodeID>{row});
    paste(e, bytes);
    const NodeID copy = onlyPasted(e);
    EXPECT_EQ(f.children(row), (std::vector<NodeID>{first, copy}));
    EXPECT_TRUE(near(f.n(copy).transform.tx, 48));
    EXPECT_TRUE(near(f.n(copy).transform.ty, 10));
}

TEST(PasteTest, AComponentComesBackAsItsInstanceWhileItExists) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {50, 50}});
    f.add(NodeKind::rectangle, component, {{5, 5}, {10, 10}});
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {component});
    e.clearSelection();
    paste(e, bytes);
    const NodeID instance = onlyPasted(e);
    EXPECT_EQ(f.n(instance).kind, NodeKind::instance);
    EXPECT_EQ(f.n(instance).componentID, component);
    EXPECT_TRUE(near(f.bounds(instance), {{150, 0}, {50, 50}}));

    e.select(std::vector<NodeID>{component});
    e.perform("Delete", [&](Document& d) { d.remove(component); });
    e.clearSelection();
    paste(e, bytes);
    const NodeID copy = onlyPasted(e);
    EXPECT_EQ(f.n(copy).kind, NodeKind::component);
    EXPECT_NE(copy, component);
}

TEST(PasteTest, NeverPutsAnInstanceInsideItsOwnComponent) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {400, 400}});
    const NodeID inner = f.add(NodeKind::frame, component, {{10, 10}, {300, 300}});
    const NodeID leaf = f.add(NodeKind::rectangle, inner, {{0, 0}, {10, 10}});
    const NodeID holder = f.add(NodeKind::frame, f.page, {{1000, 0}, {200, 200}});
    const NodeID instance = *createInstance(f.doc, component, holder);
    f.change(instance, [](Node& n) { n.transform = AffineTransform::identity(); });
    Editor& e = f.start();
    for (const NodeID copied : {instance, holder}) {
        const std::string bytes = copyOf(e, {copied});
        e.select(std::vector<NodeID>{inner});
        paste(e, bytes, Point{100, 100});
        e.select(std::vector<NodeID>{leaf});
        pasteOverSelection(e, bytes);
        EXPECT_TRUE(e.selection().empty());
        e.select(std::vector<NodeID>{leaf});
        pasteReplacingSelection(e, bytes);
        EXPECT_EQ(f.steps(), 0u);
        EXPECT_EQ(f.children(inner), std::vector<NodeID>{leaf});
        EXPECT_EQ(f.children(component), std::vector<NodeID>{inner});
    }
    // The component itself pasted into itself is a copy of the component, never an instance.
    const std::string bytes = copyOf(e, {component});
    e.select(std::vector<NodeID>{inner});
    paste(e, bytes, Point{100, 100});
    EXPECT_EQ(f.n(onlyPasted(e)).kind, NodeKind::component);
}

TEST(PasteTest, FromAnotherEditorDropsLinksAndFollowsCopiedDestinations) {
    CommandsFixture a;
    const NodeID main = a.add(NodeKind::component, a.page, {{0, 0}, {50, 50}});
    const NodeID target = a.add(NodeKind::frame, a.page, {{0, 100}, {300, 300}});
    const NodeID button = a.add(NodeKind::rectangle, target, {{10, 10}, {40, 40}});
    const NodeID instance = *createInstance(a.doc, main, target);
    const NodeID outside = a.add(NodeKind::frame, a.page, {{600, 0}, {100, 100}});
    a.change(button, [&](Node& n) {
        n.fillStyle = "S:fill";
        n.textStyle = "S:text";
        n.bindings.write()["opacity"] = "V:1";
        n.explicitModes.write()["C:1"] = "M:1";
        ProtoAction go;
        go.destination = target;
        Reaction inside;
        inside.actions.push_back(go);
        go.destination = outside;
        Reaction away;
        away.actions.push_back(go);
        n.reactions = std::vector<Reaction>{inside, away};
    });
    Editor& from = a.start();
    const std::string bytes = copyOf(from, {target, main});

    // A second document whose ids overlap the first one's.
    CommandsFixture b;
    const NodeID unrelated = b.add(NodeKind::frame, b.page, {{0, 0}, {10, 10}});
    Editor& to = b.start();
    paste(to, bytes);
    ASSERT_EQ(to.selection().size(), 2u);
    const NodeID componentCopy = to.selection()[0];
    const NodeID frameCopy = to.selection()[1];
    EXPECT_EQ(b.n(componentCopy).kind, NodeKind::component);
    const std::vector<NodeID> kids = b.children(frameCopy);
    ASSERT_EQ(kids.size(), 2u);
    const Node& buttonCopy = b.n(kids[0]);
    EXPECT_FALSE(buttonCopy.fillStyle);
    EXPECT_FALSE(buttonCopy.textStyle);
    EXPECT_TRUE(buttonCopy.bindings->empty());
    EXPECT_TRUE(buttonCopy.explicitModes->empty());
    ASSERT_EQ(buttonCopy.reactions->size(), 2u);
    EXPECT_EQ((*buttonCopy.reactions)[0].actions[0].destination, frameCopy);
    EXPECT_EQ((*buttonCopy.reactions)[1].actions[0].destination, std::nullopt);
    const Node& instanceCopy = b.n(kids[1]);
    EXPECT_EQ(instanceCopy.kind, NodeKind::frame);
    EXPECT_FALSE(instanceCopy.componentID);
    for (const NodeID id : b.d().descendants(frameCopy)) {
        EXPECT_FALSE(b.n(id).sourceID);
        EXPECT_TRUE(b.n(id).overrides->empty());
    }
    // Always centred (the view's centre here), even though the page ids of the two documents match.
    const std::vector<NodeID> pasted = to.selection();
    const Point middle = b.d().absoluteBounds(pasted).center();
    EXPECT_TRUE(near(middle.x, to.viewCenterInPage().x, 0.5) && near(middle.y, to.viewCenterInPage().y, 0.5));
    EXPECT_TRUE(b.d().contains(unrelated));
    (void)instance;

    // The same bytes in their own editor keep every link.
    from.clearSelection();
    paste(from, bytes);
    ASSERT_EQ(from.selection().size(), 2u);
    EXPECT_EQ(a.n(from.selection()[0]).kind, NodeKind::instance);
    const Node& same = a.n(a.children(from.selection()[1])[0]);
    EXPECT_EQ(same.fillStyle, "S:fill");
    EXPECT_EQ((*same.reactions)[0].actions[0].destination, target);
    EXPECT_EQ((*same.reactions)[1].actions[0].destination, outside);
}

TEST(PasteTest, AtSelectionPutsOneCopyOnEachSelectedLayer) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {20, 10}});
    const NodeID row = f.add(NodeKind::frame, f.page, {{100, 0}, {400, 100}});
    f.change(row, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID t1 = f.add(NodeKind::ellipse, f.page, {{300, 300}, {50, 50}});
    const NodeID t2 = f.add(NodeKind::ellipse, f.page, {{400, 300}, {50, 50}});
    const NodeID t3 = f.add(NodeKind::rectangle, row, {{0, 0}, {50, 50}});
    f.change(t3, [](Node& n) {
        n.constraints = {Constraint::center, Constraint::stretch};
        n.layoutChild.positioning = LayoutPositioning::absolute;
    });
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {rect});

    e.select(std::vector<NodeID>{t1, t2});
    pasteOverSelection(e, bytes);
    EXPECT_EQ(f.lastStep(), "Paste over selection");
    ASSERT_EQ(e.selection().size(), 2u);
    EXPECT_TRUE(near(f.bounds(e.selection()[0]), {{300, 300}, {20, 10}}));
    EXPECT_TRUE(near(f.bounds(e.selection()[1]), {{400, 300}, {20, 10}}));
    EXPECT_EQ(f.children(f.page),
              (std::vector<NodeID>{rect, row, t1, e.selection()[0], t2, e.selection()[1]}));

    e.select(std::vector<NodeID>{t3});
    pasteReplacingSelection(e, bytes);
    EXPECT_EQ(f.lastStep(), "Paste to replace");
    const NodeID copy = onlyPasted(e);
    EXPECT_FALSE(f.d().contains(t3));
    EXPECT_EQ(f.children(row), std::vector<NodeID>{copy});
    EXPECT_EQ(f.n(copy).constraints, (Constraints{Constraint::center, Constraint::stretch}));
    EXPECT_EQ(f.n(copy).layoutChild.positioning, LayoutPositioning::absolute);

    // Nothing selected: a plain paste that removes nothing.
    e.clearSelection();
    const std::size_t layers = f.d().allNodeIDs().size();
    pasteReplacingSelection(e, bytes);
    EXPECT_EQ(f.lastStep(), "Paste");
    EXPECT_EQ(f.d().allNodeIDs().size(), layers + 1);
}

TEST(PasteTest, ReplacingPutsTheCopiesInPlaceOfTheSelection) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {20, 10}});
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {400, 400}});
    const NodeID last = f.add(NodeKind::rectangle, f.page, {{0, 0}, {5, 5}});
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {rect});
    e.select(std::vector<NodeID>{frame});
    paste(e, bytes, std::nullopt, true);
    const NodeID copy = onlyPasted(e);
    EXPECT_FALSE(f.d().contains(frame));
    EXPECT_EQ(f.children(f.page), (std::vector<NodeID>{rect, copy, last}));
}

TEST(PasteTest, RefusedInAReadOnlyDocumentEmptiesTheSelection) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {20, 10}});
    Editor& e = f.start();
    const std::string bytes = copyOf(e, {rect});
    e.setCanEdit(false);
    paste(e, bytes);
    EXPECT_EQ(e.refusals(), 1);
    EXPECT_TRUE(e.selection().empty());
    EXPECT_EQ(f.d().allNodeIDs().size(), 2u);
}

} // namespace
} // namespace pelto::test
