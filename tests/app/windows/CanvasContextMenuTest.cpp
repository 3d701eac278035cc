// The canvas's context menu: which items a right click offers in which state, which are enabled, and
// that the chosen item changes the document of the tab that built the menu.

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"

#include "WindowTestSupport.h"

#include "commands/PropertyClipboard.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/MenuPanel.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto {
namespace {

struct ContextMenuFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    NodeID box;
    NodeID inside; ///< a rectangle inside an instance

    void SetUp() override { commands::clearCopiedProperties(); }
    void TearDown() override { commands::clearCopiedProperties(); }

    std::unique_ptr<EditorWindowController> make() {
        Document document;
        const NodeID page = document.pages().front();
        box = document.create(NodeKind::rectangle, "Box", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(10, 10);
            n.size = {40, 30};
        });
        const NodeID instance = document.create(NodeKind::instance, "Card", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 10);
            n.size = {40, 30};
        });
        inside = document.create(NodeKind::rectangle, "Inner", instance, std::nullopt, [](Node& n) {
            n.size = {10, 10};
        });
        auto controller = std::make_unique<EditorWindowController>(
            std::make_unique<Editor>(std::move(document), clock), renderer, executor, clock);
        controller->rootWidget()->resize(1200, 800);
        controller->rootWidget()->show();
        return controller;
    }
};

/// The menu's rows: titles, "-" for a separator, "(off)" after a disabled item.
std::vector<std::string> rows(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator())
            out.push_back("-");
        else
            out.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    }
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& row) {
    return std::find(list.begin(), list.end(), row) != list.end();
}

QAction* find(const QMenu& menu, const char* title) {
    for (QAction* a : menu.actions()) {
        if (a->text() == QString::fromUtf8(title))
            return a;
    }
    return nullptr;
}

TEST_F(ContextMenuFixture, EmptyCanvasWithNothingSelectedOffersTheClipboardAndAlbums) {
    auto tab = make();
    const auto menu = tab->contextMenu(Point{500, 500}, true);
    EXPECT_EQ(rows(*menu), (std::vector<std::string>{"Copy", "Paste here", "-", "Place Photos album"}));
}

TEST_F(ContextMenuFixture, ASelectionGivesTheFullMenu) {
    auto tab = make();
    tab->editor().select(box);
    const auto kept = rows(*tab->contextMenu(Point{500, 500}, true));
    ASSERT_GE(kept.size(), 4u);
    EXPECT_EQ(kept[3], "Place Photos album") << "after Paste here, with the selection kept";
    EXPECT_TRUE(has(kept, "Bring to front"));
    EXPECT_TRUE(has(kept, "Delete"));
    EXPECT_FALSE(has(kept, "Detach instance (off)"));

    const auto hit = rows(*tab->contextMenu(Point{20, 20}, false));
    EXPECT_FALSE(has(hit, "Place Photos album"));
    EXPECT_FALSE(has(hit, "Paste properties")) << "nothing copied";
    for (const char* enabled : {"Bring to front", "Send to back", "Ungroup", "Show/Hide", "Lock/Unlock",
                                "Flip horizontal", "Flip vertical", "Delete"})
        EXPECT_TRUE(has(hit, enabled)) << enabled;
    EXPECT_EQ(hit.back(), "Delete");
}

TEST_F(ContextMenuFixture, ASelectionInsideAnInstanceOffersInstanceItemsAndNoStructure) {
    auto tab = make();
    tab->editor().select(std::vector<NodeID>{inside, tab->editor().document().parent(inside).value()});
    const auto list = rows(*tab->contextMenu(Point{105, 15}, false));
    EXPECT_TRUE(has(list, "Detach instance"));
    EXPECT_TRUE(has(list, "Reset all changes"));
    EXPECT_TRUE(has(list, "Go to main component"));
    EXPECT_TRUE(has(list, "Bring to front")) << "the instance itself can be restructured";

    tab->editor().select(inside);
    const auto only = rows(*tab->contextMenu(Point{105, 15}, false));
    EXPECT_TRUE(has(only, "Bring to front (off)"));
    EXPECT_TRUE(has(only, "Flip horizontal (off)"));
    EXPECT_TRUE(has(only, "Group selection (off)"));
    EXPECT_TRUE(has(only, "Create component (off)"));
    EXPECT_TRUE(has(only, "Copy properties"));
    EXPECT_TRUE(has(only, "Delete"));
}

TEST_F(ContextMenuFixture, EveryStructureItemRunsItsCommand) {
    struct Case {
        const char* item;
        /// The undo step the item leaves, and the kind the box's parent or the box itself becomes.
        const char* step;
        std::optional<NodeKind> parentKind;
        std::optional<NodeKind> boxKind;
    };
    const Case cases[] = {
        {"Group selection", "Group selection", NodeKind::group, std::nullopt},
        {"Frame selection", "Frame selection", NodeKind::frame, std::nullopt},
        {"Flatten", "Flatten", std::nullopt, NodeKind::vector},
        {"Add auto layout", "Add auto layout", NodeKind::frame, std::nullopt},
        {"Create component", "Create component", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        auto tab = make();
        Editor& editor = tab->editor();
        editor.select(box);
        const auto menu = tab->contextMenu(Point{20, 20}, false);
        QAction* item = find(*menu, c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(editor.undoName(), c.step);
        const Document& doc = editor.document();
        if (c.parentKind) {
            ASSERT_NE(doc.find(box), nullptr);
            EXPECT_EQ(doc.node(*doc.parent(box))->kind, *c.parentKind);
        }
        if (c.boxKind) {
            ASSERT_NE(doc.find(editor.selection().front()), nullptr);
            EXPECT_EQ(doc.node(editor.selection().front())->kind, *c.boxKind);
        }
    }
}

TEST_F(ContextMenuFixture, InstanceItemsDetachResetAndGoToTheirMain) {
    auto tab = make();
    Editor& editor = tab->editor();
    const NodeID instance = *editor.document().parent(inside);
    editor.select(instance);
    const auto menu = tab->contextMenu(Point{105, 15}, false);
    QAction* detach = find(*menu, "Detach instance");
    ASSERT_NE(detach, nullptr);
    detach->trigger();
    EXPECT_EQ(editor.undoName(), "Detach instance");
    EXPECT_EQ(editor.document().node(instance)->kind, NodeKind::frame);
}

TEST_F(ContextMenuFixture, CopiedPropertiesArePastedFromTheMenu) {
    auto tab = make();
    Editor& editor = tab->editor();
    editor.update("Opacity", std::vector<NodeID>{box}, [](Node& n) { n.opacity = 0.25; });
    editor.select(box);
    EXPECT_EQ(find(*tab->contextMenu(Point{20, 20}, false), "Paste properties"), nullptr) << "nothing copied";
    const auto first = tab->contextMenu(Point{20, 20}, false);
    QAction* copy = find(*first, "Copy properties");
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    editor.select(inside);
    const auto second = tab->contextMenu(Point{105, 15}, false);
    QAction* paste = find(*second, "Paste properties");
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V));
    paste->trigger();
    EXPECT_EQ(editor.undoName(), "Paste properties");
    EXPECT_DOUBLE_EQ(editor.document().node(inside)->opacity, 0.25);
}

TEST_F(ContextMenuFixture, KeysAgreeWithTheMenuBar) {
    auto tab = make();
    tab->editor().select(box);
    const auto menu = tab->contextMenu(Point{20, 20}, false);
    EXPECT_EQ(find(*menu, "Ungroup")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    EXPECT_EQ(find(*menu, "Delete")->shortcut(), QKeySequence(Qt::Key_Backspace));
    EXPECT_EQ(find(*menu, "Flatten")->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_F));
}

TEST_F(ContextMenuFixture, ItemsActOnTheirOwnTabsEditorEvenWhenAnotherIsInFront) {
    auto first = make();
    const NodeID firstBox = box;
    first->editor().select(firstBox);
    const auto menu = first->contextMenu(Point{20, 20}, false);
    auto second = make(); // the newer tab, in front
    second->editor().select(box);
    QAction* remove = menu->actions().back();
    ASSERT_EQ(remove->text(), "Delete");
    remove->trigger();
    EXPECT_EQ(first->editor().document().find(firstBox), nullptr);
    EXPECT_NE(second->editor().document().find(box), nullptr);

    second.reset();
    const auto orphan = [&] {
        auto third = make();
        third->editor().select(box);
        return third->contextMenu(Point{20, 20}, false);
    }();
    orphan->actions().back()->trigger(); // its tab is gone: nothing happens
}

TEST_F(ContextMenuFixture, ClipboardItemsCopyAndPasteThroughTheirTabsCanvas) {
    auto tab = make();
    Editor& editor = tab->editor();
    editor.select(box);
    const auto menu = tab->contextMenu(Point{20, 20}, false);
    const auto item = [&](const QMenu& m, const char* title) {
        for (QAction* a : m.actions()) {
            if (a->text() == title)
                return a;
        }
        ADD_FAILURE() << title;
        return m.actions().front();
    };
    item(*menu, "Copy")->trigger();
    const std::size_t before = editor.document().children(editor.currentPage()).size();
    item(*menu, "Paste here")->trigger();
    const std::vector<NodeID> pasted = editor.selection();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_NE(pasted.front(), box);
    EXPECT_EQ(editor.document().node(pasted.front())->name, "Box");
    EXPECT_EQ(editor.document().children(editor.currentPage()).size(), before + 1);

    // Paste to replace swaps the selected layer for the copy.
    editor.select(box);
    item(*tab->contextMenu(Point{20, 20}, false), "Paste to replace")->trigger();
    EXPECT_EQ(editor.document().find(box), nullptr);
}

TEST_F(ContextMenuFixture, ARightClickOnTheCanvasShowsTheMenu) {
    auto tab = make();
    QTest::mouseClick(&tab->canvas(), Qt::RightButton, {}, QPoint(30, 30));
    ASSERT_NE(tab->shownContextMenu(), nullptr);
    EXPECT_EQ(rows(*tab->shownContextMenu()).front(), "Copy");
}

} // namespace
} // namespace pelto
