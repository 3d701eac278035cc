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
        items.push_back(SearchItem{"action-" + std::to_string(i), SearchTab::actions, entry.path, entry.title,
                                   entry.path, std::string(Sym::actions), entry.shortcut, std::nullopt,
                                   entry.enabled, false, std::move(run)});
    }
    return items;
}

} // namespace pelto
