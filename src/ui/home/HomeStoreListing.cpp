// Listing the shown place on a worker, search, order and folder watching.

#include "ui/home/HomeStore.h"

#include "core/model/UnicodeText.h"
#include "editor/EditorClock.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <unordered_set>

namespace fs = std::filesystem;

namespace pelto {
namespace {

std::string trimmedBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

HomeLocation HomeStore::effectiveLocation() const {
    std::string text = trimmedBlanks(searchText_);
    return text.empty() ? location_ : HomeLocation::search(std::move(text));
}

bool HomeStore::sortsRecents() const {
    return effectiveLocation().is(HomeLocation::Kind::recents) && recentsTab_ == HomeRecentsTab::viewed;
}

std::vector<HomeItem> HomeStore::list(const Snapshot& s) {
    std::vector<HomeItem> out;
    switch (s.location.kind) {
    case HomeLocation::Kind::folder:
        return HomeFiles::scan(s.location.payload, s.places);
    case HomeLocation::Kind::drafts:
        return HomeFiles::scan(s.drafts, s.places);
    case HomeLocation::Kind::allFolders: {
        std::error_code error;
        fs::create_directories(s.drafts, error);
        const auto named = [&s](HomeItem item) {
            if (const auto name = s.rootNames.find(HomeFiles::standardized(item.path));
                name != s.rootNames.end()) {
                item.name = name->second;
            }
            return item;
        };
        if (auto item = HomeFiles::item(s.drafts, std::nullopt, true, s.places)) {
            out.push_back(named(std::move(*item)));
        }
        const std::string drafts = HomeFiles::standardized(s.drafts);
        for (const std::string& folder : s.folders) {
            if (folder == drafts) {
                continue;
            }
            if (auto item = HomeFiles::item(folder, std::nullopt, true, s.places)) {
                out.push_back(named(std::move(*item)));
            }
        }
        return out;
    }
    case HomeLocation::Kind::trash:
        for (const HomeTrashRecord& record : s.trash) {
            if (auto item = HomeFiles::item(record.trashed, std::nullopt, false, s.places,
                                            fs::path(record.original))) {
                item->trash = record;
                out.push_back(std::move(*item));
            }
        }
        return out;
    case HomeLocation::Kind::recents:
        if (s.recentsTab == HomeRecentsTab::viewed) {
            std::unordered_set<std::string> seen;
            for (const Recent& r : s.recents) {
                if (!seen.insert(r.path).second) {
                    continue;
                }
                if (auto item = HomeFiles::item(r.path, r.date, false, s.places)) {
                    out.push_back(std::move(*item));
                }
            }
        } else {
            for (const std::string& p : s.starredFolders) {
                if (auto item = HomeFiles::item(p, std::nullopt, true, s.places)) {
                    out.push_back(std::move(*item));
                }
            }
            for (const std::string& p : s.starredFiles) {
                if (auto item = HomeFiles::item(p, std::nullopt, true, s.places)) {
                    out.push_back(std::move(*item));
                }
            }
        }
        return out;
    case HomeLocation::Kind::search: {
        std::vector<HomeItem> candidates;
        std::unordered_set<std::string> seen;
        for (const Recent& r : s.recents) {
            if (seen.count(r.path)) {
                continue;
            }
            if (auto item = HomeFiles::item(r.path, r.date, false, s.places)) {
                seen.insert(r.path);
                candidates.push_back(std::move(*item));
            }
        }
        std::vector<std::string> roots{s.drafts};
        roots.insert(roots.end(), s.folders.begin(), s.folders.end());
        for (const std::string& root : roots) {
            for (HomeItem& child : HomeFiles::scan(root, s.places)) {
                const bool folder = child.isFolder();
                const std::string path = child.path;
                if (seen.insert(path).second) {
                    candidates.push_back(std::move(child));
                }
                if (folder) {
                    for (HomeItem& inner : HomeFiles::scan(path, s.places)) {
                        if (seen.insert(inner.path).second) {
                            candidates.push_back(std::move(inner));
                        }
                    }
                }
            }
        }
        for (HomeItem& item : candidates) {
            if (unicode::containsIgnoringCase(item.name, s.location.payload)) {
                out.push_back(std::move(item));
            }
        }
        return out;
    }
    }
    return out;
}

void HomeStore::reload() {
    const std::uint64_t token = ++generation_;
    const HomeLocation loc = effectiveLocation();
    if (loc.is(HomeLocation::Kind::drafts)) {
        watch(drafts_);
    } else if (loc.is(HomeLocation::Kind::folder)) {
        watch(loc.payload);
    } else {
        watch(std::nullopt);
    }
    Snapshot snapshot{loc,     recents_, starredFolders_, starredFiles_, folders_,
                      drafts_, trash_,   recentsTab_,     places_,       {}};
    if (loc.is(HomeLocation::Kind::allFolders)) {
        snapshot.rootNames[HomeFiles::standardized(drafts_)] = folderName(drafts_);
        for (const std::string& folder : folders_) {
            snapshot.rootNames[folder] = folderName(folder);
        }
    }
    isLoading_ = true;
    emitChanged();
    QPointer<HomeStore> self(this);
    background_([self, token, snapshot = std::move(snapshot)]() mutable {
        // Each record's info file is read here with the rest of the listing: a long trash list would
        // otherwise hold up the window.
        std::vector<HomeTrashRecord> stale;
        if (snapshot.location.is(HomeLocation::Kind::trash)) {
            std::erase_if(snapshot.trash, [&stale](const HomeTrashRecord& record) {
                if (isCurrent(record)) {
                    return false;
                }
                stale.push_back(record);
                return true;
            });
        }
        std::vector<HomeItem> result = list(snapshot);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, result = std::move(result), stale = std::move(stale)]() mutable {
                if (!self) {
                    return;
                }
                // Stale whichever listing asked: the trash reuses their names for other items.
                self->forgetRecords(stale);
                if (token != self->generation_) {
                    return;
                }
                self->rawItems_ = std::move(result);
                self->isLoading_ = false;
                self->applyPresentation();
            },
            Qt::QueuedConnection);
    });
}

void HomeStore::scheduleReload() {
    const std::uint64_t ticket = ++reloadTicket_;
    clock_->schedule(reloadDelay, this, [this, ticket] {
        if (ticket == reloadTicket_) {
            reload();
        }
    });
}

void HomeStore::scheduleSearch() {
    const std::uint64_t ticket = ++searchTicket_;
    selection_.clear();
    clock_->schedule(searchDelay, this, [this, ticket] {
        if (ticket == searchTicket_) {
            reload();
        }
    });
}

void HomeStore::applyPresentation() {
    std::vector<HomeItem> result = rawItems_;
    if (filter_ == HomeFilter::files) {
        std::erase_if(result, [](const HomeItem& i) { return i.isFolder(); });
    } else if (filter_ == HomeFilter::folders) {
        std::erase_if(result, [](const HomeItem& i) { return !i.isFolder(); });
    }
    const bool recentsOrder = sortsRecents();
    HomeSort key = recentsOrder ? recentsSort_ : folderSort_;
    if (key == HomeSort::viewed && !recentsOrder) {
        key = HomeSort::modified;
    }
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto byName = [&](const HomeItem& a, const HomeItem& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    };
    switch (key) {
    case HomeSort::viewed:
        std::stable_sort(result.begin(), result.end(), [](const HomeItem& a, const HomeItem& b) {
            return a.viewed.value_or(a.modified) > b.viewed.value_or(b.modified);
        });
        break;
    case HomeSort::name:
        std::stable_sort(result.begin(), result.end(), byName);
        break;
    case HomeSort::modified:
    case HomeSort::created:
        std::stable_sort(result.begin(), result.end(), [&](const HomeItem& a, const HomeItem& b) {
            const double da = key == HomeSort::modified ? a.modified : a.created;
            const double db = key == HomeSort::modified ? b.modified : b.created;
            if (da != db) {
                return da > db;
            }
            return byName(a, b);
        });
        break;
    }
    if (effectiveLocation().is(HomeLocation::Kind::trash)) {
        std::stable_sort(result.begin(), result.end(), [](const HomeItem& a, const HomeItem& b) {
            return (a.trash ? a.trash->date : HomeDates::distantPast) >
                   (b.trash ? b.trash->date : HomeDates::distantPast);
        });
    } else if (!recentsOrder) {
        std::stable_partition(result.begin(), result.end(), [](const HomeItem& i) { return i.isFolder(); });
    }
    items_ = std::move(result);
    std::set<std::string> kept;
    for (const HomeItem& item : items_) {
        if (selection_.count(item.path)) {
            kept.insert(item.path);
        }
    }
    selection_ = std::move(kept);
    emitChanged();
}

void HomeStore::watch(const std::optional<std::string>& folder) {
    if (!folder && !watchRequested_) {
        return;
    }
    if (folder && watchRequested_ && watchedPath_ == *folder) {
        return;
    }
    delete watcher_;
    watcher_ = nullptr;
    watchRequested_ = folder.has_value();
    watchedPath_ = folder;
    if (!folder) {
        return;
    }
    auto* watcher = new QFileSystemWatcher(this);
    if (!watcher->addPath(QString::fromStdString(*folder))) {
        delete watcher;
        return;
    }
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scheduleReload(); });
    watcher_ = watcher;
}

} // namespace pelto
