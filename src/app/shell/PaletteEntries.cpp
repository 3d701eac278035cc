#include "app/shell/PaletteEntries.h"

#include "ui/foundation/Sym.h"

#include <QMenu>
#include <QPointer>

#include <unordered_set>

namespace pelto {

PaletteEntries paletteEntries(std::unique_ptr<QMenu> popup) {
    PaletteEntries out{std::shared_ptr<QMenu>(popup.release()), {}};
    std::unordered_set<std::string> seen;
    for (QAction* top : out.menu->actions()) {
        QMenu* sub = top->menu();
        if (!sub)
            continue;
        for (MenuWalker::Entry& entry : MenuWalker::entries(*sub, {top->text().toStdString()}, true)) {
            if (entry.title.empty() || !seen.insert(entry.path + "|" + entry.title).second)
                continue;
            out.entries.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<SearchItem> actionSearchItems(const PaletteEntries& list) {
    std::vector<SearchItem> items;
    items.reserve(list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const MenuWalker::Entry& entry = list.entries[i];
        // The menu comes along, so the item can still run when the palette is done with the list.
        auto run = [menu = list.menu, entry, alive = QPointer<QAction>(entry.item)] {
            if (alive)
                entry.run();
        };
        // The heading is the menu the command sits in; the whole path is its detail. A checked
        // command keeps its check mark in the title, as in its menu.
        const std::size_t cut = entry.path.find(" › ");
        std::string group = cut == std::string::npos ? entry.path : entry.path.substr(0, cut);
        std::string title = entry.checked ? "✓ " + entry.title : entry.title;
        items.push_back(SearchItem{"action-" + std::to_string(i) + "-" + entry.title, SearchTab::actions,
                                   std::move(group), std::move(title), entry.path, std::string(Sym::actions),
                                   entry.shortcut, std::nullopt, entry.enabled, false, std::move(run)});
    }
    return items;
}

} // namespace pelto
