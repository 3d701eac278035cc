// The search palette's model: sections per tab with and without a query, their limits and ranking
// (the exact-title bonus, Assets before Pages on ties), wrapping moves, tab switching, and running
// entries that close the palette or keep it open.

#include "ui/palette/SearchModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

SearchItem entry(std::string id, SearchTab tab, std::string title, std::string group = {},
                 bool enabled = true) {
    SearchItem item;
    item.id = std::move(id);
    item.tab = tab;
    item.title = std::move(title);
    item.group = std::move(group);
    item.enabled = enabled;
    return item;
}

/// Seven of each tab: pages "Page 1"…, components "Button 1"…, pictures, commands and settings.
std::vector<SearchItem> catalogue() {
    std::vector<SearchItem> items;
    for (int i = 1; i <= 7; ++i)
        items.push_back(
            entry("page-" + std::to_string(i), SearchTab::pages, "Page " + std::to_string(i), "Pages"));
    for (int i = 1; i <= 7; ++i)
        items.push_back(entry("asset-" + std::to_string(i), SearchTab::assets, "Button " + std::to_string(i),
                              i <= 3 ? "Buttons" : "Cards"));
    for (int i = 1; i <= 7; ++i)
        items.push_back(entry("mood-" + std::to_string(i), SearchTab::moodboards,
                              "Picture " + std::to_string(i), "Board"));
    for (int i = 1; i <= 7; ++i)
        items.push_back(entry("action-" + std::to_string(i), SearchTab::actions,
                              "Command " + std::to_string(i), i <= 4 ? "Edit" : "View"));
    for (int i = 1; i <= 7; ++i)
        items.push_back(entry("pref-" + std::to_string(i), SearchTab::settings,
                              "Setting " + std::to_string(i), "Settings"));
    return items;
}

std::vector<std::string> outline(const SearchModel& m) {
    std::vector<std::string> out;
    for (const SearchModel::Section& s : m.sections())
        out.push_back(s.id + "|" + s.title + "|" + std::to_string(s.items.size()));
    return out;
}

TEST(SearchModelTest, Sections) {
    struct Case {
        const char* name;
        SearchTab tab;
        const char* query;
        std::vector<std::string> sections;
    };
    const Case cases[] = {
        {"all, no query",
         SearchTab::all,
         "",
         {"pages|Pages|5", "assets|Assets|5", "moodboards|Moodboards|5", "actions|Actions|6"}},
        {"all, spaces only",
         SearchTab::all,
         "   ",
         {"pages|Pages|5", "assets|Assets|5", "moodboards|Moodboards|5", "actions|Actions|6"}},
        {"all, a query: six at most, settings in",
         SearchTab::all,
         "t",
         {"assets|Assets|6", "moodboards|Moodboards|6", "settings|Settings|6"}},
        {"all, equal bests: Assets before Pages",
         SearchTab::all,
         "1",
         {"assets|Assets|1", "pages|Pages|1", "moodboards|Moodboards|1", "actions|Actions|1",
          "settings|Settings|1"}},
        {"pages tab, no query", SearchTab::pages, "", {"Pages|Pages|7"}},
        {"assets tab groups", SearchTab::assets, "", {"Buttons|Buttons|3", "Cards|Cards|4"}},
        {"actions tab groups", SearchTab::actions, "", {"Edit|Edit|4", "View|View|3"}},
        {"tab with a query", SearchTab::assets, "but", {"results||7"}},
        {"tab with no match", SearchTab::assets, "zzz", {}},
    };
    for (const Case& c : cases) {
        SearchModel m(catalogue, c.tab);
        m.setQuery(c.query);
        EXPECT_EQ(outline(m), c.sections) << c.name;
    }
}

TEST(SearchModelTest, RankingOfSections) {
    // A component titled exactly as the query outranks a page that only starts with it.
    const auto items = [] {
        return std::vector<SearchItem>{entry("page-1", SearchTab::pages, "Cards overview", "Pages"),
                                       entry("asset-1", SearchTab::assets, "Cards", "Cards"),
                                       entry("action-1", SearchTab::actions, "Card mode", "View", false)};
    };
    SearchModel m(items, SearchTab::all);
    m.setQuery("cards");
    EXPECT_EQ(outline(m), (std::vector<std::string>{"assets|Assets|1", "pages|Pages|1"}));
    m.setQuery("card");
    // Page and component score alike (prefix and starts-with); the disabled command scores 5 less.
    EXPECT_EQ(outline(m),
              (std::vector<std::string>{"assets|Assets|1", "pages|Pages|1", "actions|Actions|1"}));
}

TEST(SearchModelTest, MovesWrapAndTabsSwitch) {
    SearchModel m(catalogue, SearchTab::pages);
    EXPECT_EQ(m.tabs(),
              (std::vector<SearchTab>{SearchTab::all, SearchTab::pages, SearchTab::assets,
                                      SearchTab::moodboards, SearchTab::actions, SearchTab::settings}));
    m.move(-1);
    EXPECT_EQ(m.selected(), 6);
    m.move(1);
    EXPECT_EQ(m.selected(), 0);
    m.setSelected(40);
    m.move(1);
    EXPECT_EQ(m.selected(), 41 % 7);
    m.switchTab(1);
    EXPECT_EQ(m.tab(), SearchTab::assets);
    EXPECT_EQ(m.selected(), 0);
    m.switchTab(-1);
    m.switchTab(-1);
    EXPECT_EQ(m.tab(), SearchTab::all);
    m.switchTab(-1);
    EXPECT_EQ(m.tab(), SearchTab::settings);
    m.setSelected(3);
    m.setQuery("x");
    EXPECT_EQ(m.selected(), 0);

    SearchModel empty([] { return std::vector<SearchItem>{entry("page-1", SearchTab::pages, "One")}; },
                      SearchTab::moodboards);
    empty.switchTab(1);
    EXPECT_EQ(empty.tab(), SearchTab::moodboards) << "a tab without entries is not among the tabs";
    empty.move(1);
    EXPECT_EQ(empty.selected(), 0);
}

TEST(SearchModelTest, Running) {
    int provided = 0;
    bool on = false;
    std::vector<std::string> ran;
    const auto provider = [&] {
        ++provided;
        std::vector<SearchItem> items;
        SearchItem grid = entry("pref-grid", SearchTab::settings, "Pixel grid", "Settings");
        grid.keepsOpen = true;
        grid.isOn = on;
        grid.run = [&] { on = !on; };
        SearchItem undo = entry("action-undo", SearchTab::actions, "Undo", "Edit");
        undo.run = [&] { ran.push_back("undo"); };
        SearchItem off = entry("action-off", SearchTab::actions, "Redo", "Edit", false);
        off.run = [&] { ran.push_back("redo"); };
        // After the switch flips, a new entry comes first, so the switch moves down a row.
        if (on)
            items.push_back(entry("pref-new", SearchTab::settings, "Pixel preview", "Settings"));
        items.push_back(grid);
        items.push_back(undo);
        items.push_back(off);
        return items;
    };
    SearchModel m(provider, SearchTab::settings);
    int closed = 0;
    m.close = [&] { ++closed; };
    EXPECT_EQ(provided, 1);
    m.setQuery("pix");
    m.runSelected();
    EXPECT_TRUE(on);
    EXPECT_EQ(provided, 2);
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(m.flat().size(), 2u);
    EXPECT_EQ(m.flat()[static_cast<std::size_t>(m.selected())].id, "pref-grid") << "the highlight follows";
    EXPECT_EQ(m.flat()[static_cast<std::size_t>(m.selected())].isOn, std::optional<bool>(true));

    m.setTab(SearchTab::actions);
    m.setQuery("");
    m.run(m.flat()[1]);
    EXPECT_EQ(closed, 0) << "a disabled entry does nothing";
    m.runSelected();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ran.empty()) << "the command runs after the palette closed, on the next turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"undo"}));
}

} // namespace
} // namespace pelto::test
