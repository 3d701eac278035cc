// The shell's palette commands: "Keyboard shortcuts" lists the commands that have a shortcut in the
// actions palette, "Actions…" lists every command and setting, and Return runs the chosen one.

#include "MenuTableTesting.h"
#include "ShellTestSupport.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandItem.h"
#include "app/shell/MenuBar.h"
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

} // namespace
} // namespace pelto::shelltest
