// The file operations Home's views ask for: open, create, duplicate, rename, moves, roots and folders.
// Every new name is claimed with a no-replace move of a finished file, so a name taken in between is
// skipped (or, for a rename, refused) and nothing already there is ever overwritten.

#include "ui/home/HomeStore.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/FileStorage.h"
#include "services/PathRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

namespace pelto {
namespace {

/// A hidden name beside the final one for a file or folder being made, unlikely to be taken.
fs::path scratchIn(const fs::path& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return folder / (".pelto-home-" + std::to_string(random()) + ".tmp");
}

/// The candidates "base", "base 2", "base 3" ... with `extension` appended, the first one free taken
/// by moving `made` there without replacing anything. Returns the path used, or nothing after an error
/// (then `made` is removed).
std::optional<fs::path> claim(const fs::path& made, const fs::path& folder, const std::string& base,
                              const std::string& extension, std::string& failure) {
    for (int n = 1; n < 100000; ++n) {
        const fs::path candidate = folder / ((n == 1 ? base : base + " " + std::to_string(n)) + extension);
        std::error_code error;
        if (fs::exists(fs::symlink_status(candidate, error))) {
            continue;
        }
        try {
            if (FileStorage::renameNoReplace(made, candidate)) {
                return candidate;
            }
        } catch (const std::exception& e) {
            failure = e.what();
            break;
        }
    }
    std::error_code ignored;
    fs::remove_all(made, ignored);
    if (failure.empty()) {
        failure = "No free name was found.";
    }
    return std::nullopt;
}

std::string replaceSeparators(std::string name) {
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

const std::string docExtension = "." + std::string(DocumentFile::fileExtension);

} // namespace

void HomeStore::open(const HomeItem& item, bool inNewTab) {
    if (item.trash) {
        return;
    }
    if (!item.isFolder()) {
        noteOpened(item.path);
        if (openHandler) {
            openHandler(item.path, inNewTab);
        }
        return;
    }
    const std::string p = HomeFiles::standardized(item.path);
    navigate(p == HomeFiles::standardized(drafts_) ? HomeLocation::drafts() : HomeLocation::folder(p));
}

void HomeStore::createFile() {
    const HomeLocation loc = effectiveLocation();
    const fs::path folder = loc.is(HomeLocation::Kind::folder) ? fs::path(loc.payload) : fs::path(drafts_);
    std::error_code error;
    fs::create_directories(folder, error);
    if (createHandler) {
        createHandler(folder.string());
        scheduleReload();
        return;
    }
    if (error) {
        alert("The folder “" + folder.filename().string() + "” couldn’t be made.", error.message());
        return;
    }
    std::string failure;
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? "Untitled" : "Untitled " + std::to_string(n);
        const fs::path target = folder / (name + docExtension);
        if (fs::exists(fs::symlink_status(target, error))) {
            continue;
        }
        std::vector<std::uint8_t> data;
        try {
            Document document;
            document.name = name;
            data = DocumentFile::containerData(document);
        } catch (const std::exception& e) {
            alert("The new file couldn’t be made.", e.what());
            return;
        }
        const fs::path scratch = scratchIn(folder);
        const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            alert("The new file couldn’t be made.", std::strerror(errno));
            return;
        }
        const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!written || !synced) {
            ::unlink(scratch.c_str());
            alert("The new file couldn’t be made.", "The file could not be written.");
            return;
        }
        bool placed = false;
        try {
            placed = FileStorage::renameNoReplace(scratch, target);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!placed) {
            ::unlink(scratch.c_str());
            if (!failure.empty()) {
                alert("The new file couldn’t be made.", failure);
                return;
            }
            continue; // taken in between: the next name, with a document named after it
        }
        reload();
        noteOpened(target.string());
        if (openHandler) {
            openHandler(target.string(), false);
        }
        return;
    }
}

void HomeStore::duplicate(const std::vector<HomeItem>& items) {
    std::set<std::string> copies;
    const bool inRecents = effectiveLocation().is(HomeLocation::Kind::recents);
    for (const HomeItem& item : items) {
        if (item.trash) {
            continue;
        }
        const fs::path source = item.path;
        const fs::path folder = source.parent_path();
        const fs::path scratch = scratchIn(folder);
        std::error_code error;
        if (item.isFolder() || fs::is_directory(source, error)) {
            // Links inside stay links: a copy must not pull in (or point at) what they lead to.
            fs::copy(source, scratch, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        } else {
            fs::copy_file(source, scratch, fs::copy_options::none, error);
        }
        if (error) {
            // The clean-up has an error of its own: the person must read why the copy failed.
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
            alert("“" + item.name + "” couldn’t be duplicated.", error.message());
            continue;
        }
        std::error_code ignored;
        fs::last_write_time(scratch, fs::file_time_type::clock::now(), ignored);
        std::string failure;
        const auto copy =
            claim(scratch, folder, item.name + " copy", item.isFolder() ? "" : docExtension, failure);
        if (!copy) {
            alert("“" + item.name + "” couldn’t be duplicated.", failure);
            continue;
        }
        copies.insert(copy->string());
        if (inRecents && !item.isFolder()) {
            noteOpened(copy->string());
        }
    }
    reload();
    setSelection(std::move(copies));
}

void HomeStore::rename(const HomeItem& item, const std::string& name) {
    const std::string clean = replaceSeparators(name);
    if (clean.empty() || clean == HomeFiles::displayName(item.path)) {
        return;
    }
    const fs::path from = item.path;
    const fs::path target = from.parent_path() / (clean + (item.isFolder() ? "" : docExtension));
    if (willMove) {
        willMove(from.string());
    }
    std::string reason = "An item with that name exists already.";
    bool renamed = false;
    try {
        renamed = FileStorage::renameNoReplace(from, target);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!renamed) {
        alert("“" + item.name + "” couldn’t be renamed to “" + clean + "”.", reason);
        return;
    }
    // Every stored path under the old name follows, then Home's own lists; the trash list keeps the
    // paths items were trashed from.
    PathRewrite::rewriteSettings(settings_, "Pelto", from, target);
    replaceReferences(from.string(), target.string());
    saveTrash();
    if (fileMoved) {
        fileMoved(from.string(), target.string());
    }
    reload();
    setSelection({HomeFiles::standardized(target)});
}

void HomeStore::itemMovedElsewhere(const std::string& from, const std::string& to) {
    PathRewrite::rewriteSettings(settings_, "Pelto", from, to);
    replaceReferences(from, to);
    reload();
}

void HomeStore::replaceReferences(const std::string& fromPath, const std::string& toPath) {
    const std::string o = HomeFiles::standardized(fromPath);
    const std::string n = HomeFiles::standardized(toPath);
    auto map = [&](const std::string& u) {
        if (u == o) {
            return n;
        }
        if (HomeFiles::isInside(u, o)) {
            return HomeFiles::standardized(n + u.substr(o.size()));
        }
        return u;
    };
    for (Recent& r : recents_) {
        r.path = map(r.path);
    }
    for (auto* list : {&starredFiles_, &starredFolders_, &folders_}) {
        for (std::string& p : *list) {
            p = map(p);
        }
    }
    saveRecents();
    saveStarred();
    saveFolders();
    if (location_.is(HomeLocation::Kind::folder)) {
        location_.payload = map(location_.payload);
    }
    for (auto* stack : {&backStack_, &forwardStack_}) {
        for (HomeLocation& l : *stack) {
            if (l.is(HomeLocation::Kind::folder)) {
                l.payload = map(l.payload);
            }
        }
    }
}

void HomeStore::move(const std::vector<HomeItem>& items, const HomeMoveDestination& destination) {
    std::vector<std::string> paths;
    for (const HomeItem& item : items) {
        if (!item.trash && !isRoot(item.path)) {
            paths.push_back(item.path);
        }
    }
    if (!paths.empty() && moveHandler) {
        moveHandler(paths, destination);
    }
}

bool HomeStore::isRoot(const std::string& path) const {
    const std::string p = HomeFiles::standardized(path);
    return p == HomeFiles::standardized(drafts_) ||
           std::find(folders_.begin(), folders_.end(), p) != folders_.end();
}

std::vector<std::string> HomeStore::movable(const std::vector<std::string>& paths,
                                            const std::string& folder) const {
    std::vector<std::string> rest;
    for (const std::string& p : paths) {
        if (!isRoot(p)) {
            rest.push_back(p);
        }
    }
    return movableByPath(rest, folder);
}

std::vector<std::string> HomeStore::movableByPath(const std::vector<std::string>& paths,
                                                  const std::string& folder) {
    const std::string d = HomeFiles::standardized(folder);
    std::vector<std::string> all;
    for (const std::string& p : paths) {
        all.push_back(HomeFiles::standardized(p));
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = all[i];
        const bool insideOther = std::any_of(all.begin(), all.end(), [&](const std::string& o) {
            return o != p && HomeFiles::isInside(p, o);
        });
        if (insideOther || p == d || HomeFiles::isInside(d, p) || fs::path(p).parent_path().string() == d) {
            continue;
        }
        kept.push_back(paths[i]);
    }
    return kept;
}

std::vector<HomeItem> HomeStore::targets(const HomeItem& item) const {
    if (!selection_.count(item.path)) {
        return {item};
    }
    std::vector<HomeItem> result;
    for (const HomeItem& each : items_) {
        if (selection_.count(each.path)) {
            result.push_back(each);
        }
    }
    return result;
}

void HomeStore::addFolder() {
    if (!hooks.chooseFolders) {
        return;
    }
    const std::vector<std::string> chosen = hooks.chooseFolders();
    if (chosen.empty()) {
        return;
    }
    for (const std::string& path : chosen) {
        addFolder(path);
    }
    navigate(HomeLocation::folder(HomeFiles::standardized(chosen.back())));
}

void HomeStore::removeFolder(const std::string& path) {
    const std::string p = HomeFiles::standardized(path);
    std::erase(folders_, p);
    std::erase(starredFolders_, p);
    saveFolders();
    saveStarred();
    if (location_.is(HomeLocation::Kind::folder) &&
        (location_.payload == p || HomeFiles::isInside(location_.payload, p))) {
        navigate(HomeLocation::allFolders());
    } else {
        reload();
    }
}

bool HomeStore::isStarred(const HomeItem& item) const {
    const std::string p = HomeFiles::standardized(item.path);
    const auto& list = item.isFolder() ? starredFolders_ : starredFiles_;
    return std::find(list.begin(), list.end(), p) != list.end();
}

void HomeStore::showInFileManager(const std::vector<HomeItem>& items) {
    std::vector<std::string> paths;
    for (const HomeItem& item : items) {
        paths.push_back(item.path);
    }
    if (hooks.showInFileManager && !paths.empty()) {
        hooks.showInFileManager(paths);
    }
}

std::optional<std::string> HomeStore::prompt(const std::string& title, const std::string& value,
                                             const std::string& ok) const {
    if (!hooks.prompt) {
        return std::nullopt;
    }
    const std::optional<std::string> answer = hooks.prompt(title, value, ok);
    if (!answer) {
        return std::nullopt;
    }
    const QString trimmed = QString::fromStdString(*answer).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed.toStdString();
}

} // namespace pelto
