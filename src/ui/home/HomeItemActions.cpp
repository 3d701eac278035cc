#include "ui/home/HomeItemActions.h"

#include "services/DocumentCache.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeStore.h"

#include <QDir>

#include <algorithm>

namespace fs = std::filesystem;

namespace pelto {
namespace {

bool hasPath(const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

} // namespace

void HomeItemActions::click(const HomeItem& item, Qt::KeyboardModifiers modifiers, HomeStore& store) {
    std::set<std::string> selection = store.selection();
    if (modifiers & Qt::ControlModifier) {
        if (!selection.erase(item.path)) {
            selection.insert(item.path);
        }
        store.setSelection(std::move(selection));
        return;
    }
    const auto& items = store.items();
    if (modifiers & Qt::ShiftModifier) {
        const auto anchor = std::find_if(items.begin(), items.end(),
                                         [&](const HomeItem& i) { return selection.count(i.path) > 0; });
        const auto clicked = std::find(items.begin(), items.end(), item);
        if (anchor != items.end() && clicked != items.end()) {
            const auto a = anchor - items.begin();
            const auto b = clicked - items.begin();
            const auto low = std::min(a, b);
            const auto high = std::max(a, b);
            std::set<std::string> range;
            for (auto i = low; i <= high; ++i) {
                range.insert(items[static_cast<std::size_t>(i)].path);
            }
            store.setSelection(std::move(range));
            return;
        }
    }
    store.setSelection({item.path});
}

HomeMenu::Entries HomeItemActions::menu(const HomeItem& item, HomeStore& store) {
    if (!store.selection().count(item.path)) {
        store.setSelection({item.path});
    }
    const std::vector<HomeItem> targets = store.targets(item);
    HomeStore* s = &store;
    HomeMenu::Entries entries;
    auto add = [&](std::string title, std::function<void()> action, bool enabled = true) {
        entries.push_back(HomeMenu::Item{std::move(title), false, enabled, std::move(action)});
    };
    if (item.trash) {
        add("Restore", [s, targets] { s->restore(targets); });
        add("Show in File Manager", [s, targets] { s->showInFileManager(targets); });
        entries.push_back(std::nullopt);
        add("Remove from list", [s, targets] { s->removeFromTrashList(targets); });
        add("Delete permanently…", [s, targets] { s->deletePermanently(targets); });
        return entries;
    }
    const std::string p = HomeFiles::standardized(item.path);
    const bool isDrafts = p == HomeFiles::standardized(store.draftsPath());
    const bool added = hasPath(store.folders(), p);
    const bool root = isDrafts || added;
    add("Open", [s, targets] {
        for (const HomeItem& t : targets) {
            s->open(t, false);
        }
    });
    if (!item.isFolder()) {
        add("Open in new tab", [s, targets] {
            for (const HomeItem& t : targets) {
                s->open(t, true);
            }
        });
    }
    add("Show in File Manager", [s, targets] { s->showInFileManager(targets); });
    entries.push_back(std::nullopt);
    if (!root) {
        add("Duplicate", [s, targets] { s->duplicate(targets); });
    }
    add(
        "Rename…",
        [s, item] {
            // The file's own name: All folders shows a storage folder by its place ("Pelto (cloud)").
            if (auto name = s->prompt("Rename", HomeFiles::displayName(item.path), "Rename")) {
                s->rename(item, *name);
            }
        },
        targets.size() == 1 && !isDrafts);
    const bool starred = store.isStarred(item);
    add(starred ? "Unstar" : "Star", [s, targets, starred] {
        for (const HomeItem& t : targets) {
            s->setStarred(t.path, t.isFolder(), !starred);
        }
    });
    if (!root && item.place) {
        if (*item.place == HomeItem::Place::local) {
            entries.push_back(std::nullopt);
            std::vector<HomeItem> local;
            std::copy_if(targets.begin(), targets.end(), std::back_inserter(local),
                         [](const HomeItem& t) { return t.place == HomeItem::Place::local; });
            add(
                "Move to Cloud Folder",
                [s, local] {
                    s->move(local, {HomeMoveDestination::Kind::iCloudDrive, {}});
                },
                FileStorage::iCloudDriveAvailable(store.settings()));
        } else if (!FileStorage::documentsInICloud(store.settings())) {
            entries.push_back(std::nullopt);
            std::vector<HomeItem> cloud;
            std::copy_if(targets.begin(), targets.end(), std::back_inserter(cloud),
                         [](const HomeItem& t) { return t.place == HomeItem::Place::iCloud; });
            add("Move to this Computer…", [s, cloud] {
                s->move(cloud, {HomeMoveDestination::Kind::thisMac, {}});
            });
        }
    }
    entries.push_back(std::nullopt);
    if (store.effectiveLocation().is(HomeLocation::Kind::recents) &&
        store.recentsTab() == HomeRecentsTab::viewed) {
        add("Remove from recents", [s, targets] { s->removeFromRecents(targets); });
    }
    if (added) {
        add("Remove from sidebar", [s, p] { s->removeFolder(p); });
    } else if (!root) {
        add("Move to Trash", [s, targets] { s->moveToTrash(targets); });
    }
    return entries;
}

bool HomeItemActions::canDrag(const HomeItem& item, const HomeStore& store) {
    return !item.trash && !store.isRoot(item.path);
}

std::vector<std::string> HomeItemActions::dragPaths(const HomeItem& item, const HomeStore& store) {
    if (!canDrag(item, store)) {
        return {};
    }
    std::vector<std::string> paths;
    for (const HomeItem& t : store.targets(item)) {
        if (!t.trash && !store.isRoot(t.path)) {
            paths.push_back(t.path);
        }
    }
    return paths;
}

std::optional<HomeClickCatcher::Drop> HomeItemActions::drop(const HomeItem& item, HomeStore& store,
                                                            std::function<void(bool)> targeted) {
    if (!item.isFolder() || item.trash) {
        return std::nullopt;
    }
    return folderDrop(item.path, store, std::move(targeted));
}

HomeClickCatcher::Drop HomeItemActions::folderDrop(const std::string& folder, HomeStore& store,
                                                   std::function<void(bool)> targeted) {
    HomeStore* s = &store;
    HomeClickCatcher::Drop d;
    d.accepts = [s, folder](const std::vector<std::string>& paths) {
        std::error_code error;
        if (!fs::exists(folder, error)) {
            return std::vector<std::string>{};
        }
        return s->movable(paths, folder);
    };
    d.perform = [s, folder](const std::vector<std::string>& paths) {
        if (s->moveHandler) {
            s->moveHandler(paths, {HomeMoveDestination::Kind::folder, folder});
        }
    };
    d.targeted = std::move(targeted);
    return d;
}

std::string HomeItemActions::subtitle(const HomeItem& item, double now) {
    if (item.trash) {
        return "Deleted " + HomeDates::relative(item.trash->date, now);
    }
    if (item.isFolder()) {
        const int count = item.fileCount.value_or(0);
        return count == 1 ? "1 file" : std::to_string(count) + " files";
    }
    return "Edited " + HomeDates::relative(item.modified, now);
}

void HomeItemActions::prewarmFirst(const std::vector<HomeItem>& items, DocumentCache* cache) {
    std::vector<fs::path> files;
    for (const HomeItem& item : items) {
        if (!item.isFolder() && !item.trash && files.size() < 4) {
            files.emplace_back(item.path);
        }
    }
    if (cache) {
        cache->prewarm(files);
    }
}

std::string HomeItemActions::dateTitle(const HomeStore& store) {
    if (store.effectiveLocation().is(HomeLocation::Kind::trash)) {
        return "Deleted";
    }
    const HomeSort sort = store.sortsRecents() ? store.recentsSort() : store.folderSort();
    return sort == HomeSort::created ? "Created" : "Last modified";
}

std::string HomeItemActions::dateText(const HomeItem& item, const HomeStore& store, double now) {
    double date = item.modified;
    if (item.trash) {
        date = item.trash->date;
    } else if ((store.sortsRecents() ? store.recentsSort() : store.folderSort()) == HomeSort::created) {
        date = item.created;
    }
    std::string text = HomeDates::relative(date, now);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string HomeItemActions::location(const HomeItem& item, const HomeStore& store) {
    const std::string path = item.trash ? item.trash->original : item.path;
    const std::string folder = HomeFiles::standardized(fs::path(path).parent_path());
    if (folder == HomeFiles::standardized(store.draftsPath())) {
        return "Drafts";
    }
    const std::string home = HomeFiles::standardized(QDir::homePath().toStdString());
    if (folder == home || HomeFiles::isInside(folder, home)) {
        return "~" + folder.substr(home.size());
    }
    return folder;
}

HomeItemActions::EmptyState HomeItemActions::emptyState(HomeStore& store) {
    HomeStore* s = &store;
    const auto create = [s] { s->createFile(); };
    const HomeLocation loc = store.effectiveLocation();
    switch (loc.kind) {
    case HomeLocation::Kind::folder:
        return {"page-add", "This folder is empty", "Create a design file to get started.", "Create", create};
    case HomeLocation::Kind::search:
        return {"magnifying-glass",
                "No results for “" + loc.payload + "”",
                "Search looks through recents, Drafts and your folders.",
                "",
                {}};
    case HomeLocation::Kind::recents:
        if (store.recentsTab() == HomeRecentsTab::starred) {
            return {"star", "No starred files", "Star files and folders to find them quickly.", "Create",
                    create};
        }
        return {"clock", "No recent files", "Files you open or create appear here.", "Create", create};
    case HomeLocation::Kind::drafts:
        return {"page-add", "No drafts yet", "New design files are saved in Documents › Pelto.", "Create",
                create};
    case HomeLocation::Kind::allFolders:
        return {"folder-add-right",
                "No folders yet",
                "Add a folder from this computer to browse its design files.",
                "Add folder…",
                [s] { s->addFolder(); },
                "folder-add-right"};
    case HomeLocation::Kind::trash:
        return {
            "trash-can", "Trash is empty", "Files you move to the Trash from here can be restored.", "", {}};
    }
    return {};
}

} // namespace pelto
