// The layer list's context menu: what it selects first, which items it offers, which are enabled,
// their key hints, and that a right click through real routing opens it.

#include "LeftFixture.h"

#include "ui/controls/ActionMenuItem.h"
#include "ui/controls/MenuPanel.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/left/LeftPanel.h"

#include <QMenu>
#include <QTest>

namespace pelto::test {
namespace {

/// Rows: 0 R2, 1 R1, 2 Hidden, 3 Inst (expanded) > 4 Inside, 5 Frame (holding a rectangle).
struct MenuFixture : LeftFixture {
    NodeID frame, inst, inside, hidden, r1, r2;
    std::unique_ptr<LayerTreeModel> model;
    std::unique_ptr<LayersList> list;

    MenuFixture() {
        frame = add(NodeKind::frame, page, "Frame");
        add(NodeKind::rectangle, frame, "Child");
        inst = add(NodeKind::instance, page, "Inst");
        inside = add(NodeKind::rectangle, inst, "Inside");
        hidden = add(NodeKind::rectangle, page, "Hidden", [](Node& n) {
            n.visible = false;
            n.locked = true;
        });
        r1 = add(NodeKind::rectangle, page, "R1");
        r2 = add(NodeKind::rectangle, page, "R2");
        start();
        model = std::make_unique<LayerTreeModel>(editor());
        model->setExpanded(inst, true, false);
        list = std::make_unique<LayersList>(*model);
        list->resize(240, 400);
        list->show();
        turn();
    }
    std::unique_ptr<QMenu> menu(std::optional<int> row) { return list->list().contextMenu(row); }
};

std::vector<std::string> titles(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu.actions()) {
        out.push_back(a->isSeparator() ? "—" : a->text().toStdString());
    }
    return out;
}

const QAction* item(const QMenu& menu, const char* title) {
    for (const QAction* a : menu.actions()) {
        if (a->text() == QString::fromUtf8(title)) {
            return a;
        }
    }
    return nullptr;
}

TEST(LayerContextMenuTest, EmptyAreaOffersOnlyCollapse) {
    MenuFixture f;
    const auto menu = f.menu(std::nullopt);
    EXPECT_EQ(titles(*menu), std::vector<std::string>{"Collapse all layers"});
    static_cast<ActionMenuItem*>(menu->actions()[0])->run();
    EXPECT_TRUE(f.model->expanded().empty());
}

TEST(LayerContextMenuTest, SelectsAnUnselectedRowAloneAndKeepsAMultipleSelection) {
    MenuFixture f;
    f.editor().select(std::vector<NodeID>{f.r1, f.r2});
    turn();
    (void)f.menu(0);
    EXPECT_EQ(f.editor().selection(), (std::vector<NodeID>{f.r1, f.r2}));
    (void)f.menu(2);
    EXPECT_EQ(f.editor().selection(), std::vector<NodeID>{f.hidden});
}

TEST(LayerContextMenuTest, ItemsOfARectangleRow) {
    MenuFixture f;
    const auto menu = f.menu(1);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Rename",
                                                       "Duplicate",
                                                       "Delete",
                                                       "—",
                                                       "Group selection",
                                                       "Frame selection",
                                                       "Ungroup",
                                                       "Add auto layout",
                                                       "—",
                                                       "Create component",
                                                       "Use as mask",
                                                       "—",
                                                       "Bring to front",
                                                       "Bring forward",
                                                       "Send backward",
                                                       "Send to back",
                                                       "—",
                                                       "Hide",
                                                       "Lock",
                                                       "—",
                                                       "Copy properties",
                                                       "Paste properties",
                                                       "Collapse all layers"}));
    EXPECT_FALSE(item(*menu, "Ungroup")->isEnabled()) << "rectangles only";
    EXPECT_TRUE(item(*menu, "Duplicate")->isEnabled());
    const std::pair<const char*, const char*> hints[] = {
        {"Rename", "Ctrl+R"},        {"Delete", "Backspace"},        {"Frame selection", "Ctrl+Alt+G"},
        {"Ungroup", "Ctrl+Shift+G"}, {"Add auto layout", "Shift+A"}, {"Bring to front", "]"},
        {"Hide", "Ctrl+Shift+H"},    {"Use as mask", "Ctrl+Alt+M"}, {"Collapse all layers", ""},
    };
    for (const auto& [title, hint] : hints) {
        EXPECT_EQ(item(*menu, title)->shortcut().toString().toStdString(), hint) << title;
    }
}

TEST(LayerContextMenuTest, EnabledStatesAndTitlesFollowTheSelection) {
    struct Case {
        const char* what;
        std::function<std::vector<NodeID>(const MenuFixture&)> selection;
        int row;
        std::vector<std::string> enabled, disabled, present, absent;
    };
    const Case cases[] = {
        {"inside an instance",
         [](const MenuFixture& f) { return std::vector<NodeID>{f.inside}; },
         4,
         {"Rename", "Delete", "Hide", "Lock", "Copy properties"},
         {"Duplicate", "Group selection", "Frame selection", "Add auto layout", "Create component",
          "Use as mask", "Bring to front", "Send to back", "Paste properties"},
         {},
         {"Go to main component", "Detach instance", "Reset all changes"}},
        {"the instance itself",
         [](const MenuFixture& f) { return std::vector<NodeID>{f.inst}; },
         3,
         {"Go to main component", "Detach instance", "Reset all changes", "Duplicate"},
         {"Ungroup"},
         {"Collapse all descendants"},
         {}},
        {"a frame among rectangles",
         [](const MenuFixture& f) {
             return std::vector<NodeID>{f.r1, f.frame};
         },
         5,
         {"Ungroup"},
         {},
         {"Expand all descendants", "Hide", "Lock"},
         {"Show", "Unlock"}},
        {"hidden and locked",
         [](const MenuFixture& f) { return std::vector<NodeID>{f.hidden}; },
         2,
         {"Show", "Unlock"},
         {},
         {},
         {"Hide", "Lock"}},
        {"one hidden, one visible",
         [](const MenuFixture& f) {
             return std::vector<NodeID>{f.hidden, f.r1};
         },
         2,
         {"Hide", "Lock"},
         {},
         {},
         {"Show", "Unlock"}},
    };
    for (const Case& c : cases) {
        MenuFixture f;
        f.editor().select(c.selection(f));
        turn();
        const auto menu = f.menu(c.row);
        for (const std::string& title : c.enabled) {
            const QAction* a = item(*menu, title.c_str());
            ASSERT_TRUE(a) << c.what << ": " << title;
            EXPECT_TRUE(a->isEnabled()) << c.what << ": " << title;
        }
        for (const std::string& title : c.disabled) {
            const QAction* a = item(*menu, title.c_str());
            ASSERT_TRUE(a) << c.what << ": " << title;
            EXPECT_FALSE(a->isEnabled()) << c.what << ": " << title;
        }
        for (const std::string& title : c.present) {
            EXPECT_TRUE(item(*menu, title.c_str())) << c.what << ": " << title;
        }
        for (const std::string& title : c.absent) {
            EXPECT_FALSE(item(*menu, title.c_str())) << c.what << ": " << title;
        }
    }
}

TEST(LayerContextMenuTest, ItemsActOnTheSelection) {
    MenuFixture f;
    f.editor().select(std::vector<NodeID>{f.r1, f.r2});
    turn();
    auto menu = f.menu(0);
    static_cast<ActionMenuItem*>(const_cast<QAction*>(item(*menu, "Hide")))->run();
    EXPECT_FALSE(f.n(f.r1).visible);
    EXPECT_FALSE(f.n(f.r2).visible);
    menu = f.menu(5);
    static_cast<ActionMenuItem*>(const_cast<QAction*>(item(*menu, "Expand all descendants")))->run();
    EXPECT_TRUE(f.model->expanded().contains(f.frame));
    menu = f.menu(1);
    auto* disabled = static_cast<ActionMenuItem*>(const_cast<QAction*>(item(*menu, "Paste properties")));
    ASSERT_FALSE(disabled->isEnabled());
    const std::size_t steps = f.steps();
    disabled->run();
    EXPECT_EQ(f.steps(), steps) << "a disabled item runs nothing";
    static_cast<ActionMenuItem*>(const_cast<QAction*>(item(*menu, "Rename")))->run();
    ASSERT_TRUE(f.list->list().renameField());
    EXPECT_EQ(f.list->list().renamingID(), f.r1);
}

TEST(LayerContextMenuTest, ARightClickInThePanelOpensIt) {
    LeftPanel::storeTab(LeftPanel::Tab::layers);
    LeftFixture f;
    const NodeID r = f.add(NodeKind::rectangle, f.page, "R");
    f.start();
    MenuPanel::Session menus(f.clock);
    LeftPanel panel(f.editor(), menus, {});
    panel.resize(280, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    turn();
    LayerListView& view = panel.layersList().list();
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(120, 16));
    turn();
    EXPECT_EQ(menus.levelCount(), 1);
    EXPECT_EQ(f.editor().selection(), std::vector<NodeID>{r});
    menus.closeAll();
}

} // namespace
} // namespace pelto::test
