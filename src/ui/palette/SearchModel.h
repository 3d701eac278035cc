#pragma once

// The search palette's state apart from its window: the entries a provider gives, the current tab,
// the query and the highlighted row; the sections the list shows, ranked by the palettes' score with
// this palette's bonuses (+5 enabled, +20 for a title equal to the query) and per-section limits;
// and running an entry, closing the palette first or, for a switch, refreshing the list in place.
//
//     SearchModel model([&] { return catalogue(); }, SearchTab::all);
//     model.setQuery("button");
//     for (const SearchModel::Section& s : model.sections()) ...

#include "ui/controls/SearchItem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

[[nodiscard]] std::string_view searchTabId(SearchTab tab);
[[nodiscard]] std::string_view searchTabTitle(SearchTab tab);

class SearchModel {
public:
    using Provider = std::function<std::vector<SearchItem>()>;

    struct Section {
        /// "results", a tab id or a group label.
        std::string id;
        /// Empty for a section without heading.
        std::string title;
        std::vector<SearchItem> items;
    };

    /// Calls `provider` once now.
    SearchModel(Provider provider, SearchTab tab);

    [[nodiscard]] const std::vector<SearchItem>& items() const { return items_; }
    [[nodiscard]] SearchTab tab() const { return tab_; }
    /// Sets the tab (a tab button): the highlight returns to the first row.
    void setTab(SearchTab tab);
    [[nodiscard]] const std::string& query() const { return query_; }
    /// Stores the text as typed; a changed text returns the highlight to the first row.
    void setQuery(std::string query);
    [[nodiscard]] int selected() const { return selected_; }
    void setSelected(int row) { selected_ = row; }

    /// `all`, then each other tab that some entry has.
    [[nodiscard]] std::vector<SearchTab> tabs() const;
    [[nodiscard]] std::vector<Section> sections() const;
    /// The rows of `sections()` in order: what the highlight and Return use.
    [[nodiscard]] std::vector<SearchItem> flat() const;

    /// Moves the highlight, wrapping at both ends; nothing on an empty list.
    void move(int delta);
    /// The next or previous tab of `tabs()`; nothing when the current tab is not among them.
    void switchTab(int delta);
    /// Runs `item`: nothing when disabled; a switch runs now and the list is asked for again with the
    /// highlight following it; anything else closes the palette and runs on the next turn.
    void run(const SearchItem& item);
    void runSelected();

    /// Set by the palette; do nothing until then.
    std::function<void()> close = [] {};
    std::function<void()> beginDrag = [] {};

private:
    Provider provider_;
    std::vector<SearchItem> items_;
    SearchTab tab_;
    std::string query_;
    int selected_ = 0;
};

} // namespace pelto
