// The chrome's menu builder: separators anywhere, disabled entries that run nothing, checked states,
// and icons only for the symbols something draws.

#include "app/prototype/PlayerChrome.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace pelto::playerchrometest {

TEST(PlayerMenu, BuildsEntriesSeparatorsAndIcons) {
    int ran = 0;
    const std::vector<std::optional<PlayerMenu::Entry>> entries{
        std::nullopt,
        PlayerMenu::Entry{"Fit width", "arrow.left.and.right.square", true, true, [&] { ++ran; }},
        PlayerMenu::Entry{"Copy link", {}, false, false, [&] { ran += 10; }},
        PlayerMenu::Entry{"No action", "no.such.symbol", false, true, {}}, std::nullopt};
    const std::unique_ptr<QMenu> menu = PlayerMenu::make(entries);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_TRUE(items[1]->isChecked());
    // Named, so the drawn menu paints the symbol in its own text colour in either appearance.
    EXPECT_EQ(items[1]->property("menuSymbol").toString(), "arrow.left.and.right.square");
    EXPECT_FALSE(items[3]->property("menuSymbol").isValid()) << "a symbol nothing draws gives none";
    EXPECT_FALSE(items[2]->isEnabled());
    items[2]->trigger(); // a disabled action does not trigger
    items[3]->trigger();
    items[1]->trigger();
    EXPECT_EQ(ran, 1);
    for (const char* symbol :
         {"arrow.up.left.and.arrow.down.right.square", "rectangle.3.group", "chevron-left"})
        EXPECT_FALSE(PlayerMenu::icon(symbol).isNull()) << symbol;
}

} // namespace pelto::playerchrometest
