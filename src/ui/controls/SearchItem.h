#pragma once

// One entry of the search palette and the tabs it sorts entries under. The shell fills its Actions
// tab from the menus and its Settings tab from the preferences; the palette itself filters, draws and
// runs them.
//
//     SearchItem item{.id = "nudge", .tab = SearchTab::settings, .title = "Nudge amount…",
//                     .icon = std::string(Sym::settings), .run = [] { ... }};

#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace pelto {

enum class SearchTab { all, pages, assets, moodboards, actions, settings };

struct SearchItem {
    /// Unique within one list ("action-3", "pref-Snap to objects").
    std::string id;
    SearchTab tab = SearchTab::all;
    /// The heading the palette groups the entry under.
    std::string group;
    std::string title;
    /// The second line: a menu path, a current value; empty for none.
    std::string detail;
    /// An icon name (`Sym`).
    std::string icon;
    /// A key spec in display form ("⇧⌘'"); empty for none.
    std::string shortcut;
    /// The state of an entry that is a switch; none for entries without one.
    std::optional<bool> isOn;
    bool enabled = true;
    /// The palette stays open after running the entry (switches), so several can be flipped at once.
    bool keepsOpen = false;
    std::function<void()> run;
    /// A thumbnail drawn instead of the icon, made on demand (at most once per palette and entry); it
    /// may give nothing, and then a blank tile shows. Late, so lists of the fields above stay valid.
    std::function<std::optional<QImage>()> image = {};
    /// What a drag of the row carries as plain text; none: the row cannot be dragged.
    std::optional<std::string> drag = {};
};

} // namespace pelto
