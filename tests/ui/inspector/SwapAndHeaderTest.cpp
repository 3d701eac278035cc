// The swap index and component names on real documents, the swap-instance panel's rows, keys and drag
// text, and the header section's label, menus and writes on a real editor.

#include "ui/inspector/DesignTab.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/LazyRows.h"
#include "ui/inspector/SwapIndex.h"
#include "ui/inspector/SwapInstancePanel.h"

#include "commands/ComponentCommands.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/PanelEditing.h"

#include "ui/controls/DarkMenu.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/Toggles.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace swapheader {

using namespace pelto;

struct Doc {
    Document doc;
    NodeID page;
    Doc() { page = doc.pages().front(); }
    NodeID add(NodeKind kind, std::string name, std::optional<NodeID> parent = {}) {
        return doc.create(kind, std::move(name), parent.value_or(page));
    }
};

TEST(ComponentNames, FoldersTitlesAndVariants) {
    struct FolderCase {
        const char* name;
        std::vector<std::string> folders;
    };
    const FolderCase folderCases[] = {
        {"Button", {}},  {"Icons / Arrows / Left", {"Icons", "Arrows"}},
        {"a//b", {"a"}}, {" a \t/ b /c", {"a", "b"}},
        {"/ /", {}},     {"a/\nb/c", {"a", "\nb"}},
    };
    for (const FolderCase& c : folderCases) {
        EXPECT_EQ(ComponentNames::folders(c.name), c.folders) << c.name;
    }
    Doc d;
    const NodeID set = d.add(NodeKind::componentSet, "Forms/Button");
    const NodeID primary = d.add(NodeKind::component, "Kind=Primary", set);
    const NodeID secondary = d.add(NodeKind::component, "Kind=Secondary", set);
    const NodeID other = d.add(NodeKind::component, "Kind=Secondary");
    const NodeID stranger = d.add(NodeKind::component, "Kind=Ghost");
    EXPECT_EQ(ComponentNames::title(primary, d.doc), "Button");
    EXPECT_EQ(ComponentNames::title(std::nullopt, d.doc), "Missing component");
    EXPECT_EQ(ComponentNames::title(NodeID(999999), d.doc), "Missing component");
    EXPECT_EQ(ComponentNames::variant(set, other, d.doc), secondary) << "the same name is kept";
    EXPECT_EQ(ComponentNames::variant(set, stranger, d.doc), primary) << "else the first variant";
    const NodeID empty = d.add(NodeKind::componentSet, "Empty");
    d.add(NodeKind::rectangle, "not a variant", empty);
    EXPECT_EQ(ComponentNames::variant(empty, other, d.doc), std::nullopt);
}

TEST(SwapIndex, RowsFoldersAndCache) {
    Doc d;
    const NodeID set = d.add(NodeKind::componentSet, "Button");
    const NodeID v1 = d.add(NodeKind::component, "Kind=A", set);
    const NodeID plain = d.add(NodeKind::component, "Icons/Star");
    d.add(NodeKind::component, "Kind=B", set);
    const NodeID frame = d.add(NodeKind::frame, "Library/Cards");
    const NodeID card = d.add(NodeKind::component, "Card", frame);
    auto entries = SwapIndex::Index::build(d.doc, {});
    const auto row = [&entries](NodeID node) -> const SwapIndex::Entry& {
        for (const SwapIndex::Entry& e : entries) {
            if (e.node == node) {
                return e;
            }
        }
        ADD_FAILURE() << "no row for " << node.raw;
        return entries.front();
    };
    ASSERT_EQ(entries.size(), 3u) << "the set's variants share one row";
    EXPECT_EQ(row(set).component, v1) << "a set drags its first child";
    EXPECT_TRUE(row(set).isSet);
    EXPECT_EQ(row(set).name, "Button");
    EXPECT_EQ(row(plain).name, "Star");
    EXPECT_EQ(row(plain).folders, std::vector<std::string>{"Icons"});
    EXPECT_EQ(row(card).folders, std::vector<std::string>{"Cards"}) << "the container's leaf";

    const NodeID second = d.doc.addPage("Second page");
    const NodeID far = d.doc.create(NodeKind::component, "Far", second);
    entries = SwapIndex::Index::build(d.doc, {});
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(row(plain).folders.front(), d.doc.find(d.page)->name)
        << "pages become folders once two hold components";
    EXPECT_EQ(row(far).folders, std::vector<std::string>{"Second page"});

    const auto preferred = SwapIndex::Index::build(d.doc, {set, plain});
    ASSERT_EQ(preferred.size(), 1u) << "a set id in the preferred list is dropped";
    EXPECT_EQ(preferred[0].node, plain);

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor(std::move(d.doc), clock);
    SwapIndex::Index index;
    (void)index.entries(editor, {});
    (void)index.entries(editor, {});
    EXPECT_EQ(index.builds(), 1);
    (void)index.entries(editor, {plain, v1});
    (void)index.entries(editor, {v1, plain});
    EXPECT_EQ(index.builds(), 3) << "the order of the preferred list counts";
}

TEST(SwapInstancePanel, BrowsingSearchingAndKeys) {
    std::vector<SwapIndex::Entry> entries;
    const auto entry = [](std::uint64_t id, std::string name, std::vector<std::string> folders) {
        return SwapIndex::Entry{.node = NodeID(id),
                                .component = NodeID(id),
                                .name = std::move(name),
                                .folders = std::move(folders),
                                .isSet = false};
    };
    entries.push_back(entry(1, "Left", {"Icons", "Arrows"}));
    entries.push_back(entry(2, "Star", {"Icons"}));
    entries.push_back(entry(3, "Button", {}));
    entries.push_back(entry(4, "Right", {"Icons", "Arrows"}));
    auto top = SwapInstancePanel::visible(entries, {}, "");
    EXPECT_EQ(top.folders, std::vector<std::string>{"Icons"});
    ASSERT_EQ(top.items.size(), 1u);
    EXPECT_EQ(top.items[0].name, "Button");
    auto icons = SwapInstancePanel::visible(entries, {"Icons"}, "  ");
    EXPECT_TRUE(icons.browsing) << "spaces alone are no query";
    EXPECT_EQ(icons.folders, std::vector<std::string>{"Arrows"});
    auto search = SwapInstancePanel::visible(entries, {"Icons"}, " ARROWS ");
    EXPECT_FALSE(search.browsing);
    EXPECT_TRUE(search.folders.empty());
    EXPECT_EQ(search.items.size(), 2u) << "folder names match too";
    EXPECT_EQ(SwapInstancePanel::listHeight(3, 2), 216);
    EXPECT_EQ(SwapInstancePanel::listHeight(0, 10), 392);
    EXPECT_EQ(SwapInstancePanel::listHeight(0, 10'000'000), 392);
    EXPECT_EQ(PeltoDrag::componentText(NodeID((std::uint64_t(1) << 32) + 1)), "pelto-component:4294967297");
}

struct Column {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    QWidget window;
    InspectorPanel* panel;
    Column() {
        window.setGeometry(0, 0, 700, 1600);
        panel = new InspectorPanel(editor, clock, {}, &window);
        panel->setGeometry(400, 0, 280, 1600);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    NodeID add(NodeKind kind, std::string name, std::optional<NodeID> parent = {}) {
        NodeID id;
        editor.perform(
            "Add", [&](Document& d) { id = d.create(kind, name, parent.value_or(editor.currentPage())); });
        return id;
    }
    void select(std::vector<NodeID> ids) {
        editor.select(ids);
        settle();
    }
    void settle() {
        clock->advance(0.3);
        QApplication::processEvents();
    }
    HeaderSection& header() const {
        return *static_cast<HeaderSection*>(panel->designTab().slot(DesignSection::header).content());
    }
    void commit(TextInput& input, const QString& text) {
        FieldTextField& f = input.field();
        f.setFocus(Qt::TabFocusReason);
        f.selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(&f, Qt::Key_Backspace);
        }
        QTest::keyClicks(&f, text);
        QTest::keyClick(&f, Qt::Key_Return);
        settle();
    }
};

TEST(HeaderSection, LabelsAndKindMenu) {
    Column c;
    const NodeID f1 = c.add(NodeKind::frame, "A");
    const NodeID f2 = c.add(NodeKind::frame, "B");
    const NodeID f3 = c.add(NodeKind::frame, "C");
    const NodeID text = c.add(NodeKind::text, "T");
    const NodeID rect = c.add(NodeKind::rectangle, "R");
    const NodeID ellipse = c.add(NodeKind::ellipse, "E");
    struct Case {
        std::vector<NodeID> selection;
        QString label;
        bool button;
    };
    const Case cases[] = {
        {{rect}, QStringLiteral("Rectangle"), false}, {{ellipse}, QStringLiteral("Ellipse"), false},
        {{f1}, QStringLiteral("Frame"), true},        {{f1, f2, f3}, QStringLiteral("3 × Frame"), true},
        {{f1, text}, QStringLiteral("Mixed"), false},
    };
    for (const Case& k : cases) {
        c.select(k.selection);
        HeaderSection& h = c.header();
        EXPECT_EQ(h.kindButton().isVisible(), k.button) << k.label.toStdString();
        EXPECT_EQ(HeaderSection::kindLabel(c.panel->snapshot().header), k.label);
        // The title, plain or on the button, starts at the row's edge and is never cut.
        QWidget& title = k.button ? h.kindButton() : static_cast<QWidget&>(h.kindText());
        EXPECT_GE(title.width(), title.sizeHint().width()) << k.label.toStdString();
        EXPECT_EQ(title.x(), 0) << k.label.toStdString();
    }
    c.select({f1});
    const auto menu = c.header().kindMenu();
    ASSERT_EQ(menu.size(), 3u + 83u);
    EXPECT_EQ(menu[0]->title, QStringLiteral("Section"));
    EXPECT_TRUE(menu[1]->checked) << "Frame is checked";
    EXPECT_FALSE(menu[2]->checked);
    EXPECT_EQ(menu[2]->shortcut, QStringLiteral("⌘G"));
    EXPECT_EQ(menu[3 + 8]->title, QStringLiteral("iPhone 16  393×852"));
    menu[3 + 8]->action();
    c.settle();
    EXPECT_DOUBLE_EQ(c.editor.document().find(f1)->width(), 393);
    EXPECT_DOUBLE_EQ(c.editor.document().find(f1)->height(), 852);
    const std::size_t before = c.editor.undoStack().size();
    c.header().kindMenu()[0]->action();
    c.settle();
    ASSERT_GT(c.editor.undoStack().size(), before);
    EXPECT_EQ(c.editor.document().find(c.editor.selection()[0])->kind, NodeKind::section);
}

TEST(HeaderSection, NameCommitsFollowTheTypedNameRules) {
    Column c;
    const NodeID rect = c.add(NodeKind::rectangle, "Old");
    c.select({rect});
    struct Case {
        const char* typed;
        std::string name;
    };
    const Case cases[] = {{"  New  ", "New"}, {"   ", "   "}, {"", "   "}};
    for (const Case& k : cases) {
        c.commit(c.header().nameField(), QString::fromUtf8(k.typed));
        EXPECT_EQ(c.editor.document().find(rect)->name, k.name) << "typed '" << k.typed << "'";
    }
}

TEST(HeaderSection, ComponentDescriptionAndPropertyLabels) {
    Column c;
    const NodeID comp = c.add(NodeKind::component, "Card");
    c.select({comp});
    ASSERT_TRUE(c.header().descriptionField().isVisible());
    c.commit(c.header().descriptionField(), QStringLiteral(" Big card "));
    EXPECT_EQ(c.editor.document().find(comp)->componentDescription, " Big card ");
    EXPECT_EQ(*c.editor.undoName(), "Edit description");
    struct Case {
        const char* name;
        const char* label;
    };
    for (const Case& k :
         {Case{"Label#12:3", "Label"}, Case{"#Icon#4", "Icon"}, Case{"##", "##"}, Case{"", ""}}) {
        EXPECT_EQ(HeaderSection::propertyLabel(k.name), QString::fromUtf8(k.label)) << k.name;
    }
}

TEST(HeaderSection, InstanceHeaderSwapsThroughThePanel) {
    Column c;
    const NodeID a = c.add(NodeKind::component, "Cards/Small");
    const NodeID b = c.add(NodeKind::component, "Cards/Large");
    c.select({});
    const auto instance = commands::insertInstance(c.editor, a);
    ASSERT_TRUE(instance);
    c.select({*instance});
    HeaderSection& h = c.header();
    ASSERT_TRUE(h.instanceHeader().isVisible());
    EXPECT_FALSE(h.nameField().isVisible());
    QWidget& button = h.componentButton();
    EXPECT_GE(button.width(), button.sizeHint().width()) << "the component's title is not cut";
    QTest::mouseClick(&button, Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(h.swapHost().isPresented());
    SwapInstancePanel* panel = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* p = dynamic_cast<SwapInstancePanel*>(w); p && p->isVisible()) {
            panel = p;
        }
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->effectivePath(), std::vector<std::string>{"Cards"}) << "it opens in the current folder";
    const std::size_t before = c.editor.undoStack().size();
    const auto rows = panel->shownRows();
    ASSERT_EQ(rows.items.size(), 2u);
    const int target = rows.items[0].node == b ? 0 : 1;
    // Up from no highlight lands on the first row; down moves on from there.
    panel->move(-1);
    ASSERT_EQ(panel->keyed(), 0);
    panel->move(target);
    ASSERT_EQ(panel->keyed(), target);
    panel->activate();
    c.settle();
    EXPECT_FALSE(h.swapHost().isPresented()) << "a pick closes the overlay";
    EXPECT_EQ(c.editor.document().find(*instance)->componentID, b);
    ASSERT_EQ(c.editor.undoStack().size(), before + 1);
    EXPECT_EQ(c.editor.undoStack().back().name, "Swap instance");
}

TEST(HeaderSection, PropertyRowsWriteOneChangeEach) {
    Column c;
    const NodeID comp = c.add(NodeKind::component, "Button");
    c.editor.perform("Props", [&](Document& d) {
        d.mutate(comp, [](Node& n) {
            n.propDefs.write() = {
                ComponentPropertyDef("on", "Show icon#1:2", ComponentPropertyType::boolean,
                                     PropValue::makeBool(false)),
                ComponentPropertyDef("label", "Label", ComponentPropertyType::text,
                                     PropValue::makeString("Go")),
            };
        });
    });
    c.select({});
    const auto instance = commands::insertInstance(c.editor, comp);
    ASSERT_TRUE(instance);
    c.select({*instance});
    HeaderSection& h = c.header();
    ASSERT_TRUE(h.properties().isVisible());
    MiniSwitch* toggle = nullptr;
    TextInput* text = nullptr;
    std::vector<QString> labels;
    for (QWidget* w : h.properties().findChildren<QWidget*>()) {
        if (auto* m = dynamic_cast<MiniSwitch*>(w)) {
            toggle = m;
        } else if (auto* t = dynamic_cast<TextInput*>(w)) {
            text = t;
        } else if (auto* l = dynamic_cast<QLabel*>(w)) {
            labels.push_back(l->text());
        }
    }
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("Show icon")), labels.end());
    std::size_t before = c.editor.undoStack().size();
    QTest::mouseClick(toggle, Qt::LeftButton);
    c.settle();
    ASSERT_EQ(c.editor.undoStack().size(), before + 1);
    EXPECT_EQ(c.editor.undoStack().back().name, "Change property");
    EXPECT_EQ(c.editor.document().find(*instance)->propValues->at("on"), PropValue::makeBool(true));
    // The rows were rebuilt for the new values: find the text field again.
    text = nullptr;
    for (QWidget* w : h.properties().findChildren<QWidget*>()) {
        if (auto* t = dynamic_cast<TextInput*>(w); t && t->isVisible()) {
            text = t;
        }
    }
    ASSERT_NE(text, nullptr);
    before = c.editor.undoStack().size();
    c.commit(*text, QString());
    ASSERT_EQ(c.editor.undoStack().size(), before + 1);
    EXPECT_EQ(c.editor.document().find(*instance)->propValues->at("label"), PropValue::makeString(""))
        << "an empty text is written, not the default";
}

TEST(HeaderSection, VariantMenusListAtMostTheLimitWithTheCurrentOption) {
    std::vector<std::string> many;
    for (int i = 0; i < 100000; ++i) {
        many.push_back("v" + std::to_string(i));
    }
    const struct {
        std::vector<std::string> options;
        std::string current;
        std::size_t size;
        std::string last;
    } cases[] = {
        {{"a", "b"}, "b", 2, "b"},
        {many, "v3", HeaderSection::menuOptionLimit, "v499"},
        {many, "v99999", HeaderSection::menuOptionLimit + 1, "v99999"},
        {many, "not an option", HeaderSection::menuOptionLimit, "v499"},
        {{}, "x", 0, ""},
    };
    for (const auto& c : cases) {
        const auto entries = HeaderSection::variantEntries(c.options, c.current);
        ASSERT_EQ(entries.size(), c.size) << c.current;
        if (!entries.empty()) {
            EXPECT_EQ(entries.back(), c.last) << c.current;
        }
    }
}

TEST(HeaderSection, TenThousandPropertiesBuildOnlyTheRowsOnScreen) {
    Column c;
    const NodeID comp = c.add(NodeKind::component, "Hostile");
    c.editor.perform("Props", [&](Document& d) {
        d.mutate(comp, [](Node& n) {
            std::vector<ComponentPropertyDef> defs;
            ComponentPropertyDef variant("size", "Size", ComponentPropertyType::variant,
                                         PropValue::makeString("v99999"));
            for (int i = 0; i < 100000; ++i) {
                variant.options.push_back("v" + std::to_string(i));
            }
            defs.push_back(std::move(variant));
            for (int i = 1; i < 10000; ++i) {
                defs.emplace_back("p" + std::to_string(i), "Text " + std::to_string(i),
                                  ComponentPropertyType::text, PropValue::makeString("t"));
            }
            n.propDefs.write() = std::move(defs);
        });
    });
    c.select({});
    const auto instance = commands::insertInstance(c.editor, comp);
    ASSERT_TRUE(instance);
    c.select({*instance});
    c.settle();
    LazyRows& rows = c.header().properties();
    ASSERT_EQ(rows.count(), 10000u);
    EXPECT_GT(rows.builtCount(), 0u);
    EXPECT_LT(rows.builtCount(), 100u) << "only rows on screen exist";
    QWidget* first = rows.row(0);
    ASSERT_NE(first, nullptr);
    MenuField<std::string>* menu = nullptr;
    for (QWidget* w : first->findChildren<QWidget*>()) {
        if (auto* m = dynamic_cast<MenuField<std::string>*>(w)) {
            menu = m;
        }
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->options().options.size(), HeaderSection::menuOptionLimit + 1);
    EXPECT_EQ(menu->options().title, QStringLiteral("v99999"));

    // Scrolling the column far down builds the rows there and drops the first ones.
    auto* scroll = c.panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const int top = rows.mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setValue(top + 5000 * (LazyRows::rowHeight + LazyRows::spacing));
    c.settle();
    c.settle();
    EXPECT_NE(rows.row(5001), nullptr);
    EXPECT_EQ(rows.row(0), nullptr);
    EXPECT_LT(rows.builtCount(), 100u);
    TextInput* text = nullptr;
    if (rows.row(5001)) {
        for (QWidget* w : rows.row(5001)->findChildren<QWidget*>()) {
            if (auto* t = dynamic_cast<TextInput*>(w)) {
                text = t;
            }
        }
    }
    ASSERT_NE(text, nullptr);
    const std::size_t before = c.editor.undoStack().size();
    c.commit(*text, QStringLiteral("typed"));
    ASSERT_EQ(c.editor.undoStack().size(), before + 1) << "a row built on scrolling edits its own property";
    EXPECT_EQ(c.editor.document().find(*instance)->propValues->at("p5001"), PropValue::makeString("typed"));
}

TEST(HeaderSection, BooleanAndInstanceMenus) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor(Document(), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    HeaderSection h(editor, menus, overlays);

    const auto booleans = h.booleanMenu();
    const std::vector<std::pair<QString, QString>> expected{
        {"Union", "⌥⇧U"}, {"Subtract", "⌥⇧S"}, {"Intersect", "⌥⇧I"}, {"Exclude", "⌥⇧E"}};
    ASSERT_EQ(booleans.size(), 6u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(booleans[i]->title, expected[i].first);
        EXPECT_EQ(booleans[i]->shortcut, expected[i].second);
        EXPECT_TRUE(booleans[i]->enabled);
        EXPECT_FALSE(booleans[i]->checked);
    }
    EXPECT_FALSE(booleans[4].has_value());
    EXPECT_EQ(booleans[5]->title, QStringLiteral("Flatten"));
    // The glyphs bind as Linux keys.
    EXPECT_EQ(DarkMenu::parse(booleans[0]->shortcut).modifiers, Qt::AltModifier | Qt::ShiftModifier);

    struct Case {
        bool insideInstance;
        bool hasOverrides;
        std::vector<bool> enabled; // create, detach, go to main, reset
    };
    const Case cases[] = {
        {false, false, {true, true, true, false}},
        {true, true, {false, false, true, true}},
    };
    for (const Case& c : cases) {
        DesignSnapshot::Header record;
        record.count = 1;
        record.isInstance = true;
        record.insideInstance = c.insideInstance;
        record.hasOverrides = c.hasOverrides;
        h.setRecord(record);
        const auto menu = h.instanceMenu();
        ASSERT_EQ(menu.size(), 5u);
        EXPECT_FALSE(menu[2].has_value());
        const std::vector<bool> enabled{menu[0]->enabled, menu[1]->enabled, menu[3]->enabled,
                                        menu[4]->enabled};
        EXPECT_EQ(enabled, c.enabled) << c.insideInstance << c.hasOverrides;
        EXPECT_EQ(menu[1]->title, QStringLiteral("Detach instance"));
        EXPECT_EQ(menu[1]->shortcut, QStringLiteral("⌥⌘B"));
    }
}

} // namespace swapheader
