// The "Object" menu: every row (order, title, shortcut, hidden twins), which rows each kind of
// selection enables, the check mark of "Use as mask", and that firing items changes the document as
// their command does, as one undo step.

#include "MenuTableTesting.h"

#include "app/shell/DocumentMenus.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace pelto::objectmenutest {

using menutest::MenuRow;
using menutest::MenuTab;

/// A page with a layer for each kind of selection the menu tells apart.
struct Scene {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID box, second, instance, inner, stack, bunch, button, linked, maskA, maskB;

    Scene() {
        box = rect("Box", page, 10, 10);
        doc.mutate(box, [](Node& n) {
            n.strokes = std::vector<Paint>{Paint{}};
            n.stroke.weight = 2;
        });
        second = rect("Second", page, 100, 10);
        instance = add(NodeKind::instance, "Card", page, 200, 10);
        inner = rect("Inner", instance, 0, 0);
        stack = add(NodeKind::frame, "Stack", page, 300, 10);
        doc.mutate(stack, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
        rect("Item", stack, 0, 0);
        // A group is not frame-like: its own layout mode does not count, the frame inside it does.
        bunch = add(NodeKind::group, "Bunch", page, 400, 10);
        doc.mutate(bunch, [](Node& n) { n.layout.mode = LayoutMode::vertical; });
        const NodeID row = add(NodeKind::frame, "Row", bunch, 0, 0);
        doc.mutate(row, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
        button = add(NodeKind::component, "Button", page, 500, 10);
        rect("Label", button, 0, 0);
        linked = rect("Linked", page, 600, 10);
        doc.mutate(linked, [](Node& n) { n.reactions = std::vector<Reaction>{Reaction{}}; });
        maskA = rect("Mask A", page, 700, 10);
        maskB = rect("Mask B", page, 800, 10);
        for (const NodeID id : {maskA, maskB})
            doc.mutate(id, [](Node& n) { n.isMask = true; });
        (void)doc.takeChanges();
    }

    NodeID add(NodeKind kind, const std::string& name, NodeID parent, double x, double y) {
        return doc.create(kind, name, parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(x, y);
            n.size = {40, 30};
        });
    }
    NodeID rect(const std::string& name, NodeID parent, double x, double y) {
        return add(NodeKind::rectangle, name, parent, x, y);
    }
};

/// A menu row and, for a command, its enabled state in each selection of `columns`: '+' or '-'.
struct Row {
    MenuRow row;
    std::string enabled;
};

/// H: Home in front; E: nothing selected; B: a free rectangle with a stroke; M: two free rectangles;
/// I: a layer inside an instance; S: an auto-layout frame; G: a group holding an auto-layout frame;
/// C: a component; L: a layer with an interaction.
constexpr std::string_view columns = "HEBMISGCL";

std::optional<std::vector<NodeID>> selectionFor(char column, const Scene& s) {
    switch (column) {
    case 'E':
        return std::vector<NodeID>{};
    case 'B':
        return std::vector<NodeID>{s.box};
    case 'M':
        return std::vector<NodeID>{s.box, s.second};
    case 'I':
        return std::vector<NodeID>{s.inner};
    case 'S':
        return std::vector<NodeID>{s.stack};
    case 'G':
        return std::vector<NodeID>{s.bunch};
    case 'C':
        return std::vector<NodeID>{s.button};
    case 'L':
        return std::vector<NodeID>{s.linked};
    default:
        return std::nullopt; // Home
    }
}

// clang-format off
const std::vector<Row> objectRows = {
    // title                                  shortcut            shown      HEBMISGCL
    {{"Frame selection",                      "Ctrl+Alt+G",       ""},      "--++-++++"},
    {{"Group selection",                      "Ctrl+G",           ""},      "--++-++++"},
    {{"Ungroup selection",                    "Ctrl+Backspace",   ""},      "-----++--"},
    {{"Ungroup selection",                    "Ctrl+Shift+G",     "hidden"},"-----++--"},
    {{"-", "", ""}, ""},
    {{"Wrap in new section",                  "",                 ""},      "--++-++++"},
    {{"Convert to section",                   "",                 ""},      "-----++--"},
    {{"Convert to frame",                     "",                 ""},      "------+--"},
    {{"-", "", ""}, ""},
    {{"Use as mask",                          "Ctrl+Alt+M",       ""},      "--++-++++"},
    {{"-", "", ""}, ""},
    {{"Add auto layout",                      "Shift+A",          ""},      "--++-++++"},
    {{"More layout options >",                "",                 ""},      ""},
    {{"  Suggest auto layout",                "Ctrl+Alt+Shift+A", ""},      "--++-++++"},
    {{"  Remove auto layout",                 "Alt+Shift+A",      ""},      "-----+---"},
    {{"  Remove all auto layout",             "",                 ""},      "-----++--"},
    {{"-", "", ""}, ""},
    {{"Create component",                     "Ctrl+Alt+K",       ""},      "--++-++++"},
    {{"Create component from selection",      "",                 "hidden"},"---+-----"},
    {{"Combine as variants",                  "",                 "hidden"},"-------+-"},
    {{"Reset instance",                       "",                 ""},      "----+----"},
    {{"Detach instance",                      "Ctrl+Alt+B",       ""},      "----+----"},
    {{"Main component >",                     "",                 ""},      ""},
    {{"  Go to main component",               "",                 ""},      "----+----"},
    {{"Styles >",                             "",                 ""},      ""},
    {{"  Create color style",                 "",                 ""},      "--++++-++"},
    {{"  Create text style",                  "",                 ""},      "---------"},
    {{"  Create effect style",                "",                 ""},      "--++++-++"},
    {{"  Create guide style",                 "",                 ""},      "-----+-+-"},
    {{"  -", "", ""}, ""},
    {{"  Detach style",                       "",                 ""},      "---------"},
    {{"-", "", ""}, ""},
    {{"Bring to front",                       "]",                ""},      "--++-++++"},
    {{"Bring to front",                       "Ctrl+Alt+]",       "hidden"},"--++-++++"},
    {{"Bring forward",                        "Ctrl+]",           ""},      "--++-++++"},
    {{"Send backward",                        "Ctrl+[",           ""},      "--++-++++"},
    {{"Send to back",                         "[",                ""},      "--++-++++"},
    {{"Send to back",                         "Ctrl+Alt+[",       "hidden"},"--++-++++"},
    {{"-", "", ""}, ""},
    {{"Flip horizontal",                      "Shift+H",          ""},      "--++-++++"},
    {{"Flip vertical",                        "Shift+V",          ""},      "--++-++++"},
    {{"Rotate 180°",                          "",                 ""},      "--++-++++"},
    {{"Rotate 90° left",                      "",                 ""},      "--++-++++"},
    {{"Rotate 90° right",                     "",                 ""},      "--++-++++"},
    {{"-", "", ""}, ""},
    {{"Flatten",                              "Alt+Shift+F",      ""},      "--++-++++"},
    {{"Flatten",                              "Ctrl+E",           "hidden"},"--++-++++"},
    {{"Outline stroke",                       "Ctrl+Alt+O",       ""},      "--++-----"},
    {{"Boolean groups >",                     "",                 ""},      ""},
    {{"  Union selection",                    "Alt+Shift+U",      ""},      "--++-++++"},
    {{"  Subtract selection",                 "Alt+Shift+S",      ""},      "--++-++++"},
    {{"  Intersect selection",                "Alt+Shift+I",      ""},      "--++-++++"},
    {{"  Exclude selection",                  "Alt+Shift+E",      ""},      "--++-++++"},
    {{"-", "", ""}, ""},
    {{"Show/Hide selection",                  "Ctrl+Shift+H",     ""},      "--+++++++"},
    {{"Lock/Unlock selection",                "Ctrl+Shift+L",     ""},      "--+++++++"},
    {{"Hide other layers",                    "",                 ""},      "--+++++++"},
    {{"Collapse layers",                      "Alt+L",            ""},      "-++++++++"},
    {{"-", "", ""}, ""},
    {{"Remove fill",                          "Alt+/",            ""},      "--+++++++"},
    {{"Remove stroke",                        "Shift+/",          ""},      "--+++++++"},
    {{"Remove stroke",                        "Shift+?",          "alias"}, "--+++++++"},
    {{"Swap fill and stroke",                 "Shift+X",          ""},      "--+++++++"},
    {{"Remove interactions",                  "",                 ""},      "--------+"},
    {{"Delete contents",                      "",                 ""},      "-----+++-"},
};
// clang-format on

struct ObjectMenuTest : ::testing::Test {
    Scene scene;
    std::optional<MenuTab> tab{std::in_place, scene.doc};
    MenuHooksPtr hooks = std::make_shared<MenuHooks>();
    std::unique_ptr<QMenu> menu = menutest::ownMenu(objectMenu(hooks));

    /// Puts the tab in front with `ids` selected, or Home in front for none.
    void show(const std::optional<std::vector<NodeID>>& ids) {
        tab->setInFront(ids.has_value());
        if (ids)
            tab->select(*ids);
    }
    CommandItem& item(const std::string& title, bool hiddenOne = false) {
        CommandItem* found = menutest::itemTitled(*menu, title, hiddenOne);
        if (!found)
            throw std::runtime_error("no item " + title);
        return *found;
    }
    Editor& editor() { return tab->editor(); }
    const Node& node(NodeID id) { return *tab->document().find(id); }
};

TEST_F(ObjectMenuTest, RowsInOrderWithTheirShortcuts) {
    std::vector<MenuRow> expected;
    for (const Row& r : objectRows)
        expected.push_back(r.row);
    EXPECT_EQ(menutest::menuRows(*menu), expected);
}

TEST_F(ObjectMenuTest, EachSelectionEnablesItsRows) {
    ASSERT_TRUE(node(scene.box).hasVisibleStroke());
    const std::vector<CommandItem*> items = menutest::commandItems(*menu);
    for (std::size_t column = 0; column < columns.size(); ++column) {
        show(selectionFor(columns[column], scene));
        std::size_t at = 0;
        for (const Row& r : objectRows) {
            if (r.enabled.empty())
                continue;
            ASSERT_LT(at, items.size());
            EXPECT_EQ(items[at]->validate(), r.enabled[column] == '+')
                << r.row.title << " (" << r.row.keys << ") with selection " << columns[column];
            ++at;
        }
        EXPECT_EQ(at, items.size());
    }
}

TEST_F(ObjectMenuTest, UseAsMaskIsCheckedWhenEverySelectedLayerIsAMask) {
    const struct {
        const char* label;
        std::optional<std::vector<NodeID>> selection;
        bool checked;
    } cases[] = {
        {"two masks", std::vector<NodeID>{scene.maskA, scene.maskB}, true},
        {"a mask and a plain layer", std::vector<NodeID>{scene.maskA, scene.box}, false},
        {"nothing selected", std::vector<NodeID>{}, false},
        {"Home in front", std::nullopt, false},
    };
    CommandItem& mask = item("Use as mask");
    for (const auto& c : cases) {
        show(c.selection);
        mask.validate();
        EXPECT_EQ(mask.isChecked(), c.checked) << c.label;
    }
}

TEST_F(ObjectMenuTest, HomeInFrontRunsNothing) {
    tab->select({scene.box, scene.second});
    tab->setInFront(false);
    for (CommandItem* it : menutest::commandItems(*menu))
        it->trigger();
    EXPECT_TRUE(editor().undoStack().empty());
    EXPECT_EQ(tab->document().children(scene.page), scene.doc.children(scene.page));
}

TEST_F(ObjectMenuTest, FiredItemsRunTheirCommandAsOneUndoStep) {
    const struct {
        const char* title;
        bool hiddenOne;
        std::vector<NodeID> selection;
        std::function<bool(const Document&)> changed;
    } cases[] = {
        {"Group selection",
         false,
         {scene.box, scene.second},
         [&](const Document& d) { return d.find(d.parent(scene.box).value())->kind == NodeKind::group; }},
        {"Ungroup selection",
         true,
         {scene.bunch},
         [&](const Document& d) { return !d.contains(scene.bunch); }},
        {"Flip horizontal",
         false,
         {scene.box},
         [&](const Document& d) { return d.find(scene.box)->transform.a < 0; }},
        {"Send to back",
         true,
         {scene.second},
         [&](const Document& d) { return d.children(scene.page).front() == scene.second; }},
        {"Flatten",
         true,
         {scene.box},
         [&](const Document& d) {
             // The flattened layer takes the place of the box under an id of its own.
             const std::vector<NodeID> layers = d.children(scene.page);
             return std::any_of(layers.begin(), layers.end(),
                                [&](NodeID id) { return d.find(id)->kind == NodeKind::vector; });
         }},
        {"Use as mask", false, {scene.box}, [&](const Document& d) { return d.find(scene.box)->isMask; }},
        {"Remove stroke",
         false,
         {scene.box},
         [&](const Document& d) { return d.find(scene.box)->strokes->empty(); }},
        {"Delete contents",
         false,
         {scene.stack},
         [&](const Document& d) { return d.children(scene.stack).empty(); }},
        {"Union selection",
         false,
         {scene.box, scene.second},
         [&](const Document& d) {
             return d.find(d.parent(scene.box).value())->kind == NodeKind::booleanOperation;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tab.emplace(scene.doc);
        show(c.selection);
        menutest::fire(item(c.title, c.hiddenOne));
        EXPECT_TRUE(c.changed(tab->document()));
        EXPECT_EQ(editor().undoStack().size(), 1u);
        editor().undo();
        EXPECT_FALSE(c.changed(tab->document())) << "undone in one step";
    }
}

TEST_F(ObjectMenuTest, StylesAreCreatedAndDetachedFromTheMenu) {
    show(std::vector<NodeID>{scene.stack});
    menutest::fire(item("Create color style"));
    const std::optional<std::string> made = node(scene.stack).fillStyle.has_value()
                                                ? std::optional<std::string>(*node(scene.stack).fillStyle)
                                                : std::nullopt;
    ASSERT_TRUE(made);
    EXPECT_EQ(editor().undoName(), "Create style");
    EXPECT_EQ(tab->document().styles->at(*made).name, "New color style");
    menutest::fire(item("Create guide style"));
    EXPECT_TRUE(node(scene.stack).gridStyle.has_value());
    // One detach clears every slot the selection links, and keeps the values.
    const std::size_t steps = editor().undoStack().size();
    CommandItem& detach = item("Detach style");
    detach.validate();
    ASSERT_TRUE(detach.isEnabled());
    menutest::fire(detach);
    EXPECT_FALSE(node(scene.stack).fillStyle.has_value());
    EXPECT_FALSE(node(scene.stack).gridStyle.has_value());
    EXPECT_GT(editor().undoStack().size(), steps);
    EXPECT_EQ(editor().undoName(), "Detach style");
}

TEST_F(ObjectMenuTest, RotationsTurnByTheirAngles) {
    // Left is counter-clockwise on screen, where y points down.
    const struct {
        const char* title;
        double a, b; ///< the transform's first column after turning an unturned layer
    } cases[] = {{"Rotate 90° left", 0, -1}, {"Rotate 90° right", 0, 1}, {"Rotate 180°", -1, 0}};
    for (const auto& c : cases) {
        tab.emplace(scene.doc);
        show(std::vector<NodeID>{scene.box});
        menutest::fire(item(c.title));
        const AffineTransform& t = node(scene.box).transform;
        EXPECT_NEAR(t.a, c.a, 1e-9) << c.title;
        EXPECT_NEAR(t.b, c.b, 1e-9) << c.title;
    }
}

TEST(StructureMenusTest, NoTwoItemsShareAShortcut) {
    const MenuHooksPtr hooks = std::make_shared<MenuHooks>();
    std::map<std::string, std::string> owner;
    for (QAction* built : {objectMenu(hooks), textMenu(hooks), arrangeMenu(hooks), vectorMenu(hooks)}) {
        const std::unique_ptr<QMenu> menu = menutest::ownMenu(built);
        for (const CommandItem* item : menutest::commandItems(*menu)) {
            const std::string keys = item->shortcut().toString(QKeySequence::PortableText).toStdString();
            if (keys.empty())
                continue;
            const std::string title = menu->title().toStdString() + " › " + item->text().toStdString();
            const auto [at, added] = owner.emplace(keys, title);
            // A hidden second shortcut shares its title with the row it repeats, never its keys.
            EXPECT_TRUE(added) << keys << " of " << title << " is already " << at->second << "'s";
        }
    }
}

} // namespace pelto::objectmenutest
