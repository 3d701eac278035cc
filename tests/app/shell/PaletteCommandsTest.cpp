// The shell's palette commands: "Keyboard shortcuts" lists the commands that have a shortcut in the
// actions palette, "Actions…" lists every command and setting, and Return runs the chosen one.

#include "MenuTableTesting.h"
#include "ShellTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandItem.h"
#include "app/shell/MenuBar.h"
#include "app/windows/EditorWindowController.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/palette/ActionsPalette.h"
#include "ui/palette/SearchPalette.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::shelltest {
namespace {

struct PaletteShell : ShellApp {
    PaletteShell() { start(); }
    ~PaletteShell() override {
        if (ActionsPalette* open = ActionsPalette::current())
            open->dismiss();
        if (SearchPalette* open = SearchPalette::current())
            open->dismiss();
        QCoreApplication::processEvents();
    }
    QMenu& menu(const QString& title) const {
        QMenu* found = bar->menu(title);
        EXPECT_NE(found, nullptr) << title.toStdString();
        return *found;
    }
};

TEST_F(PaletteShell, KeyboardShortcutsListsCommandsWithAShortcut) {
    CommandItem* item = menutest::itemTitled(menu(QStringLiteral("Help")), "Keyboard shortcuts");
    ASSERT_NE(item, nullptr);
    menutest::fire(*item);
    ActionsPalette* palette = ActionsPalette::current();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->field().placeholderText(), QStringLiteral("Search keyboard shortcuts…"));
    ASSERT_FALSE(palette->shown().empty());
    for (const std::size_t i : palette->shown())
        EXPECT_FALSE(palette->item(i).shortcut.empty()) << palette->item(i).title;
}

TEST_F(PaletteShell, ActionsOpensTheSearchPalette) {
    app->showSearch(SearchTab::all);
    SearchPalette* palette = SearchPalette::current();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->field().placeholderText(), QStringLiteral("Search…"));
    const std::vector<SearchTab> tabs = palette->model().tabs();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), SearchTab::actions), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), SearchTab::settings), tabs.end());
    palette->dismiss();
}

TEST_F(PaletteShell, CheckedCommandsKeepTheirCheckAndTheirMenuAsGroup) {
    EditorWindowController& tab = app->shell().newDocument();
    tab.editor().setShowRulers(true);
    CommandItem* shortcuts = menutest::itemTitled(menu(QStringLiteral("Help")), "Keyboard shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    menutest::fire(*shortcuts);
    ActionsPalette* palette = ActionsPalette::current();
    ASSERT_NE(palette, nullptr);
    bool rulers = false;
    for (const std::size_t i : palette->shown())
        rulers = rulers || palette->item(i).title == "✓ Rulers";
    EXPECT_TRUE(rulers);
    palette->dismiss();
    // The search palette's actions: the same check mark, the top menu as the heading.
    app->showSearch(SearchTab::actions);
    SearchPalette* search = SearchPalette::current();
    ASSERT_NE(search, nullptr);
    bool found = false;
    for (const SearchItem& item : search->model().items()) {
        if (item.tab != SearchTab::actions || item.title != "✓ Rulers")
            continue;
        found = true;
        EXPECT_EQ(item.group, "View");
        EXPECT_EQ(item.detail, "View");
    }
    EXPECT_TRUE(found);
    for (const SearchItem& item : search->model().items()) {
        if (item.tab == SearchTab::actions && item.detail.find(" › ") != std::string::npos) {
            EXPECT_EQ(item.detail.rfind(item.group + " › ", 0), 0u) << item.detail;
        }
    }
}

TEST_F(PaletteShell, VariablesAreFoundByNameAndOpenTheirWindow) {
    EditorWindowController& tab = app->shell().newDocument();
    app->showSearch(SearchTab::all);
    SearchPalette* palette = SearchPalette::current();
    ASSERT_NE(palette, nullptr);
    QTest::keyClicks(&palette->field(), QStringLiteral("variab"));
    const std::vector<SearchItem> found = palette->model().flat();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().title, "Variables…");
    QTest::keyClick(&palette->field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QWidget* window = VariablesWindow::window(tab.editor());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    VariablesWindow::close(tab.editor());
}

} // namespace
} // namespace pelto::shelltest
