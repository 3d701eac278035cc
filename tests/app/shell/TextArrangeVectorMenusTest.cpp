// The "Text", "Arrange" and "Vector" menus: every row (order, title, shortcut, hidden twins), which
// states enable them, the check marks of the Text menu, and that firing items changes the document as
// their command does, as one undo step.

#include "MenuTableTesting.h"

#include "app/shell/DocumentMenus.h"
#include "app/windows/ToastView.h"
#include "edits/Edits.h"
#include "interaction/Interaction.h"

#include <gtest/gtest.h>

#include <optional>

namespace pelto::textarrangevectormenustest {

using menutest::MenuRow;
using menutest::MenuTab;

/// A menu row and, for a command, its enabled state in each state of the test's columns.
struct Row {
    MenuRow row;
    std::string enabled;
};

std::vector<MenuRow> rowsOf(const std::vector<Row>& table) {
    std::vector<MenuRow> rows;
    for (const Row& r : table)
        rows.push_back(r.row);
    return rows;
}

/// Puts each column's state in front in turn (`enter`) and compares every command's enabled state
/// with its row.
void expectEnabled(const QMenu& menu, const std::vector<Row>& table, std::string_view columns,
                   const std::function<void(char)>& enter) {
    const std::vector<CommandItem*> items = menutest::commandItems(menu);
    for (std::size_t column = 0; column < columns.size(); ++column) {
        enter(columns[column]);
        std::size_t at = 0;
        for (const Row& r : table) {
            if (r.enabled.empty())
                continue;
            ASSERT_LT(at, items.size());
            EXPECT_EQ(items[at]->validate(), r.enabled[column] == '+')
                << r.row.title << " (" << r.row.keys << ") in state " << columns[column];
            ++at;
        }
        EXPECT_EQ(at, items.size());
    }
}

struct Scene {
    Document doc;
    NodeID page = doc.pages().front();

    NodeID add(NodeKind kind, const std::string& name, NodeID parent, Rect frame) {
        return doc.create(kind, name, parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
            n.size = frame.size;
        });
    }
};

// ---- Text

struct TextScene : Scene {
    NodeID box, title, plain;
    TextScene() {
        box = add(NodeKind::rectangle, "Box", page, {{0, 100}, {40, 40}});
        title = add(NodeKind::text, "Title", page, {{0, 0}, {200, 20}});
        TextStyle style;
        style.textCase = TextCase::upper;
        TextData text(u"Hello\nworld", style);
        text.alignH = TextAlignH::center;
        text.alignV = TextAlignV::bottom;
        text.lines = {TextLine{ListType::ordered}, TextLine{ListType::ordered}};
        doc.mutate(title, [&](Node& n) { n.text = text; });
        // A text layer as made: every setting at its initial value.
        plain = add(NodeKind::text, "Plain", page, {{0, 50}, {200, 20}});
        (void)doc.takeChanges();
    }
};

// clang-format off
/// Columns: H Home in front; E nothing selected; R a rectangle; T a text layer; W text being edited.
const std::vector<Row> textRows = {
    // title                            shortcut           shown       HERTW
    {{"Bold",                           "Ctrl+B",          ""},        "---++"},
    {{"Italic",                         "Ctrl+I",          ""},        "---++"},
    {{"Underline",                      "Ctrl+U",          ""},        "---++"},
    {{"Strikethrough",                  "Ctrl+Shift+X",    ""},        "---++"},
    {{"Create link",                    "Ctrl+Shift+U",    ""},        "---++"},
    {{"-", "", ""}, ""},
    {{"Bulleted list",                  "Ctrl+Shift+8",    ""},        "---++"},
    {{"Bulleted list",                  "Ctrl+Shift+*",        "alias"},   "---++"},
    {{"Numbered list",                  "Ctrl+Shift+7",    ""},        "---++"},
    {{"Numbered list",                  "Ctrl+Shift+&",        "alias"},   "---++"},
    {{"-", "", ""}, ""},
    {{"Alignment >",                    "",                ""},        ""},
    {{"  Text align left",              "Ctrl+Alt+L",      ""},        "---++"},
    {{"  Text align center",            "Ctrl+Alt+T",      ""},        "---++"},
    {{"  Text align right",             "Ctrl+Alt+R",      ""},        "---++"},
    {{"  Text align justified",         "Ctrl+Alt+J",      ""},        "---++"},
    {{"  -", "", ""}, ""},
    {{"  Align top",                    "",                ""},        "---++"},
    {{"  Align middle",                 "",                ""},        "---++"},
    {{"  Align bottom",                 "",                ""},        "---++"},
    {{"Adjust >",                       "",                ""},        ""},
    {{"  Increase font size",           "Ctrl+>",          ""},        "---++"},
    {{"  Decrease font size",           "Ctrl+<",          ""},        "---++"},
    {{"  Increase font weight",         "Ctrl+Alt+>",      ""},        "---++"},
    {{"  Decrease font weight",         "Ctrl+Alt+<",      ""},        "---++"},
    {{"  Increase line height",         "Alt+>",           ""},        "---++"},
    {{"  Decrease line height",         "Alt+<",           ""},        "---++"},
    {{"  Increase letter spacing",      "Alt+.",           ""},        "---++"},
    {{"  Decrease letter spacing",      "Alt+,",           ""},        "---++"},
    {{"Case >",                         "",                ""},        ""},
    {{"  Original case",                "",                ""},        "---++"},
    {{"  Uppercase",                    "",                ""},        "---++"},
    {{"  Lowercase",                    "",                ""},        "---++"},
    {{"  Title case",                   "",                ""},        "---++"},
};
// clang-format on

struct TextMenuTest : ::testing::Test {
    TextScene scene;
    std::optional<MenuTab> tab{std::in_place, scene.doc};
    std::vector<EditorWindowController*> linkAsked;
    MenuHooksPtr hooks = [this] {
        auto h = std::make_shared<MenuHooks>();
        h->createLink = [this](EditorWindowController& c) { linkAsked.push_back(&c); };
        return h;
    }();
    std::unique_ptr<QMenu> menu = menutest::ownMenu(textMenu(hooks));

    void enter(char state) {
        tab->setInFront(state != 'H');
        Interaction& interaction = tab->controller().interaction();
        interaction.endTextEditing(true);
        switch (state) {
        case 'R':
            tab->select({scene.box});
            break;
        case 'T':
            tab->select({scene.title});
            break;
        case 'P':
            tab->select({scene.plain});
            break;
        case 'W':
            tab->select({scene.title});
            interaction.beginTextEditing(scene.title, std::nullopt, true, false);
            break;
        default:
            tab->select({});
            break;
        }
    }
    CommandItem& item(const std::string& title, bool hiddenOne = false) {
        CommandItem* found = menutest::itemTitled(*menu, title, hiddenOne);
        if (!found)
            throw std::runtime_error("no item " + title);
        return *found;
    }
    const TextData& text() { return **tab->document().find(scene.title)->text; }
};

TEST_F(TextMenuTest, RowsInOrderWithTheirShortcuts) {
    EXPECT_EQ(menutest::menuRows(*menu), rowsOf(textRows));
}

TEST_F(TextMenuTest, EnabledOnlyWithTextToStyle) {
    expectEnabled(*menu, textRows, "HERTW", [&](char state) { enter(state); });
}

TEST_F(TextMenuTest, CheckMarksFollowTheTextState) {
    // Marks in command order, alias twins included (they never show one): Bold to Create link; the
    // lists with their twins; horizontal, then vertical alignment; the eight steps; the four cases.
    const std::string none(28, '.');
    const std::string title = "....."
                              "..x."
                              ".x.."
                              "..x"
                              "........"
                              ".x..";
    const std::string plain = "....."
                              "...."
                              "x..."
                              "x.."
                              "........"
                              "x...";
    const struct {
        char state;
        std::string marks;
    } cases[] = {
        {'T', title}, {'W', title}, {'P', plain}, {'R', none}, {'H', none},
    };
    for (const auto& c : cases) {
        enter(c.state);
        EXPECT_EQ(menutest::checkMarks(*menu), c.marks) << "state " << c.state;
    }
}

TEST_F(TextMenuTest, FiredItemsStyleTheTextAsOneUndoStep) {
    const struct {
        const char* title;
        bool hiddenOne;
        std::function<bool(const TextData&)> changed;
    } cases[] = {
        {"Bold", false, [](const TextData& t) { return t.style.fontStyle == "Bold"; }},
        {"Lowercase", false, [](const TextData& t) { return t.style.textCase == TextCase::lower; }},
        {"Bulleted list", true, [](const TextData& t) { return t.lines.at(0).list == ListType::unordered; }},
        {"Text align right", false, [](const TextData& t) { return t.alignH == TextAlignH::right; }},
        {"Align top", false, [](const TextData& t) { return t.alignV == TextAlignV::top; }},
        {"Increase font size", false, [](const TextData& t) { return t.style.fontSize == 13; }},
        {"Decrease letter spacing", false, [](const TextData& t) { return t.style.letterSpacing.value < 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tab.emplace(scene.doc);
        enter('T');
        menutest::fire(item(c.title, c.hiddenOne));
        EXPECT_TRUE(c.changed(text()));
        EXPECT_EQ(tab->editor().undoStack().size(), 1u);
        tab->editor().undo();
        EXPECT_FALSE(c.changed(text())) << "undone in one step";
    }
}

TEST_F(TextMenuTest, CreateLinkAsksTheApplicationForTheFrontTab) {
    enter('T');
    menutest::fire(item("Create link"));
    EXPECT_EQ(linkAsked, std::vector<EditorWindowController*>{&tab->controller()});
    enter('R');
    menutest::fire(item("Create link"));
    EXPECT_EQ(linkAsked.size(), 1u) << "disabled without text";
}

// ---- Arrange

struct ArrangeScene : Scene {
    NodeID a, b, c, card;
    std::vector<NodeID> inner;
    ArrangeScene() {
        a = add(NodeKind::rectangle, "A", page, {{10, 0}, {40, 40}});
        b = add(NodeKind::rectangle, "B", page, {{60, 20}, {40, 40}});
        c = add(NodeKind::rectangle, "C", page, {{250, 40}, {40, 40}});
        card = add(NodeKind::instance, "Card", page, {{0, 200}, {300, 100}});
        for (int i = 0; i < 3; ++i)
            inner.push_back(add(NodeKind::rectangle, "Inner", card, {{i * 50.0, 0}, {40, 40}}));
        (void)doc.takeChanges();
    }
};

// clang-format off
/// Columns: H Home in front; E nothing selected; 1, 2, 3 that many free layers; I three layers inside
/// an instance.
const std::vector<Row> arrangeRows = {
    // title                                shortcut         shown   HE123I
    {{"Round to pixel",                     "",              ""},    "--+++-"},
    {{"-", "", ""}, ""},
    {{"Align left",                         "Alt+A",         ""},    "--+++-"},
    {{"Align horizontal centers",           "Alt+H",         ""},    "--+++-"},
    {{"Align right",                        "Alt+D",         ""},    "--+++-"},
    {{"Align top",                          "Alt+W",         ""},    "--+++-"},
    {{"Align vertical centers",             "Alt+V",         ""},    "--+++-"},
    {{"Align bottom",                       "Alt+S",         ""},    "--+++-"},
    {{"-", "", ""}, ""},
    {{"Tidy up",                            "Alt+Shift+T",    ""},    "---++-"},
    {{"-", "", ""}, ""},
    {{"Pack horizontal",                    "",              ""},    "---++-"},
    {{"Pack vertical",                      "",              ""},    "---++-"},
    {{"-", "", ""}, ""},
    {{"Distribute horizontal spacing",      "Alt+Shift+H",    ""},    "----+-"},
    {{"Distribute vertical spacing",        "Alt+Shift+V",    ""},    "----+-"},
    {{"-", "", ""}, ""},
    {{"Distribute left",                    "",              ""},    "----+-"},
    {{"Distribute horizontal centers",      "",              ""},    "----+-"},
    {{"Distribute right",                   "",              ""},    "----+-"},
    {{"Distribute top",                     "",              ""},    "----+-"},
    {{"Distribute vertical centers",        "",              ""},    "----+-"},
    {{"Distribute bottom",                  "",              ""},    "----+-"},
};
// clang-format on

struct ArrangeMenuTest : ::testing::Test {
    ArrangeScene scene;
    std::optional<MenuTab> tab{std::in_place, scene.doc};
    std::unique_ptr<QMenu> menu = menutest::ownMenu(arrangeMenu(std::make_shared<MenuHooks>()));

    void enter(char state) {
        tab->setInFront(state != 'H');
        switch (state) {
        case '1':
            tab->select({scene.a});
            break;
        case '2':
            tab->select({scene.a, scene.b});
            break;
        case '3':
            tab->select({scene.a, scene.b, scene.c});
            break;
        case 'I':
            tab->select(scene.inner);
            break;
        default:
            tab->select({});
            break;
        }
    }
    double minX(NodeID id) { return tab->document().absoluteBounds(id).minX(); }
    double maxX(NodeID id) { return tab->document().absoluteBounds(id).maxX(); }
};

TEST_F(ArrangeMenuTest, RowsInOrderWithTheirShortcuts) {
    EXPECT_EQ(menutest::menuRows(*menu), rowsOf(arrangeRows));
}

TEST_F(ArrangeMenuTest, EnabledByTheNumberOfFreeLayers) {
    expectEnabled(*menu, arrangeRows, "HE123I", [&](char state) { enter(state); });
}

TEST_F(ArrangeMenuTest, FiredItemsArrangeAsOneUndoStep) {
    const struct {
        const char* title;
        std::function<bool(ArrangeMenuTest&)> arranged;
    } cases[] = {
        {"Align left", [](ArrangeMenuTest& t) { return t.minX(t.scene.b) == 10 && t.minX(t.scene.c) == 10; }},
        {"Pack horizontal",
         [](ArrangeMenuTest& t) {
             return t.minX(t.scene.b) == t.maxX(t.scene.a) && t.minX(t.scene.c) == t.maxX(t.scene.b);
         }},
        // 10…290 holds 120 of layers: two gaps of 80 put B at 130.
        {"Distribute horizontal spacing", [](ArrangeMenuTest& t) { return t.minX(t.scene.b) == 130; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tab.emplace(scene.doc);
        enter('3');
        menutest::fire(*menutest::itemTitled(*menu, c.title));
        EXPECT_TRUE(c.arranged(*this));
        EXPECT_EQ(tab->editor().undoStack().size(), 1u);
        tab->editor().undo();
        EXPECT_FALSE(c.arranged(*this)) << "undone in one step";
    }
}

// ---- Vector

struct VectorScene : Scene {
    NodeID box, other, parts;
    VectorScene() {
        box = add(NodeKind::rectangle, "Box", page, {{0, 0}, {40, 40}});
        other = add(NodeKind::rectangle, "Other", page, {{100, 0}, {40, 40}});
        // Two separate strokes in one layer: something to split.
        parts = add(NodeKind::vector, "Parts", page, {{0, 100}, {1, 1}});
        VectorNetwork network;
        for (const Point p : {Point{0, 100}, Point{50, 100}, Point{0, 150}, Point{50, 150}})
            network.vertices.emplace_back(p);
        network.segments.emplace_back(0, 1);
        network.segments.emplace_back(2, 3);
        doc.mutate(parts, [&](Node& n) { n.vector = network; });
        edits::normalizeVector(doc, parts);
        (void)doc.takeChanges();
    }
};

// clang-format off
/// Columns: H Home in front; E nothing selected; R one rectangle; J two rectangles; S a vector of two
/// separate parts; P two points selected in a vector edit.
const std::vector<Row> vectorRows = {
    // title                          shortcut           shown   HERJSP
    {{"Join selection",               "Ctrl+J",          ""},    "---+-+"},
    {{"Smooth join selection",        "Ctrl+Shift+J",    ""},    "---+-+"},
    {{"Delete and heal selection",    "Shift+Backspace", ""},    "-----+"},
    {{"Split vector",                 "",                ""},    "----++"},
    {{"Simplify vector",              "",                ""},    "--++++"},
    {{"Offset vector…",               "",                ""},    "--++++"},
};
// clang-format on

struct VectorMenuTest : ::testing::Test {
    VectorScene scene;
    std::optional<MenuTab> tab{std::in_place, scene.doc};
    std::vector<EditorWindowController*> offsetAsked;
    MenuHooksPtr hooks = [this] {
        auto h = std::make_shared<MenuHooks>();
        h->offsetVector = [this](EditorWindowController& c) { offsetAsked.push_back(&c); };
        return h;
    }();
    std::unique_ptr<QMenu> menu = menutest::ownMenu(vectorMenu(hooks));

    void enter(char state) {
        tab->setInFront(state != 'H');
        Interaction& interaction = tab->controller().interaction();
        switch (state) {
        case 'R':
            tab->select({scene.box});
            break;
        case 'J':
            tab->select({scene.box, scene.other});
            break;
        case 'S':
            tab->select({scene.parts});
            break;
        case 'P':
            tab->select({scene.parts});
            interaction.beginVectorEdit(scene.parts);
            interaction.vectorEdit()->selected = {1, 2};
            break;
        default:
            tab->select({});
            break;
        }
    }
};

TEST_F(VectorMenuTest, RowsInOrderWithTheirShortcuts) {
    EXPECT_EQ(menutest::menuRows(*menu), rowsOf(vectorRows));
}

TEST_F(VectorMenuTest, EnabledWhenTheOperationCanAct) {
    expectEnabled(*menu, vectorRows, "HERJSP", [&](char state) { enter(state); });
}

TEST_F(VectorMenuTest, FiredItemsEditThePathsAsOneUndoStep) {
    const struct {
        const char* title;
        char state;
        std::function<bool(const Document&)> changed;
    } cases[] = {
        {"Join selection", 'J', [&](const Document& d) { return !d.contains(scene.other); }},
        {"Split vector", 'S', [&](const Document& d) { return d.children(scene.page).size() == 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        tab.emplace(scene.doc);
        enter(c.state);
        menutest::fire(*menutest::itemTitled(*menu, c.title));
        EXPECT_TRUE(c.changed(tab->document()));
        EXPECT_EQ(tab->editor().undoStack().size(), 1u);
        tab->editor().undo();
        EXPECT_FALSE(c.changed(tab->document())) << "undone in one step";
    }
}

TEST_F(VectorMenuTest, ADamagedNetworkIsRefusedWithAToast) {
    scene.doc.mutate(scene.parts, [](Node& n) { n.vector->write().segments.emplace_back(2, 7); });
    tab.emplace(scene.doc);
    std::vector<std::string> toasts;
    const QMetaObject::Connection listening = QObject::connect(
        &ToastCenter::instance(), &ToastCenter::posted, [&](const Editor* editor, const QString& message) {
            if (editor == &tab->editor())
                toasts.push_back(message.toStdString());
        });
    tab->select({scene.parts});
    const Document before = tab->document();
    for (const char* title : {"Simplify vector", "Join selection"}) {
        tab->controller().interaction().beginVectorEdit(scene.parts);
        tab->controller().interaction().vectorEdit()->selected = {0, 3};
        menutest::fire(*menutest::itemTitled(*menu, title));
        EXPECT_EQ(tab->document().find(scene.parts)->vector, before.find(scene.parts)->vector) << title;
    }
    QObject::disconnect(listening);
    EXPECT_FALSE(tab->editor().canUndo());
    EXPECT_EQ(toasts,
              std::vector<std::string>(2, "The vector network is damaged. Segment 2 ends at vertex 7, "
                                          "but the network has 4 vertices."));
}

TEST_F(VectorMenuTest, OffsetAsksTheApplicationForTheFrontTab) {
    enter('R');
    menutest::fire(*menutest::itemTitled(*menu, "Offset vector…"));
    EXPECT_EQ(offsetAsked, std::vector<EditorWindowController*>{&tab->controller()});
}

} // namespace pelto::textarrangevectormenustest
