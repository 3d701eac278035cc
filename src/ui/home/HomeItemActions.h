#pragma once

// The one place that decides what a click, a context menu, a drag and a drop do to a Home item, and
// the texts cards, rows and empty states show, so cards, rows and sidebar rows behave alike.

#include "ui/home/HomeClickCatcher.h"
#include "ui/home/HomeMenu.h"
#include "ui/home/HomeTypes.h"

#include <Qt>

#include <optional>
#include <string>
#include <vector>

namespace pelto {

class DocumentCache;
class HomeStore;

namespace HomeItemActions {

void click(const HomeItem& item, Qt::KeyboardModifiers modifiers, HomeStore& store);
/// The context menu; a right click on an unselected item selects it alone first.
[[nodiscard]] HomeMenu::Entries menu(const HomeItem& item, HomeStore& store);
/// Whether the item can be dragged; `dragPaths` gives the files when a drag starts.
[[nodiscard]] bool canDrag(const HomeItem& item, const HomeStore& store);
[[nodiscard]] std::vector<std::string> dragPaths(const HomeItem& item, const HomeStore& store);
/// The drop description of a folder item (none for files and trash entries).
[[nodiscard]] std::optional<HomeClickCatcher::Drop> drop(const HomeItem& item, HomeStore& store,
                                                         std::function<void(bool)> targeted);
[[nodiscard]] HomeClickCatcher::Drop folderDrop(const std::string& folder, HomeStore& store,
                                                std::function<void(bool)> targeted);
/// "Deleted …", "3 files", "Edited …".
[[nodiscard]] std::string subtitle(const HomeItem& item, double now);
/// Asks the document cache to decode the first (at most 4) files of a list ahead of opening.
void prewarmFirst(const std::vector<HomeItem>& items, DocumentCache* cache);

/// The list's date column title and a row's date text ("Just now", capitalised).
[[nodiscard]] std::string dateTitle(const HomeStore& store);
[[nodiscard]] std::string dateText(const HomeItem& item, const HomeStore& store, double now);
/// The folder an item lies in: "Drafts", else its path with "~" for the home folder.
[[nodiscard]] std::string location(const HomeItem& item, const HomeStore& store);

/// The empty state of the shown place: icon, title, hint and its button.
struct EmptyState {
    std::string symbol;
    std::string title;
    std::string hint;
    std::string button;
    std::function<void()> action;
    /// The icon before the button's title; empty for none.
    std::string buttonSymbol = {};
};
[[nodiscard]] EmptyState emptyState(HomeStore& store);

} // namespace HomeItemActions
} // namespace pelto
