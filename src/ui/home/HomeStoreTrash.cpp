// The trash list: items Home moved to the desktop trash, with the paths they came from. The trash
// reuses a name once an entry was emptied or put back, so a record is believed only while the trash's
// info file for that name still names the record's original path; a record that fails that is
// forgotten, and nothing is restored from or deleted at its path.

#include "ui/home/HomeStore.h"

#include "base/RegularFile.h"
#include "services/FileStorage.h"
#include "services/Trash.h"

#include "base/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>

namespace fs = std::filesystem;

namespace pelto {
namespace {

/// The info file of a trashed entry, when the entry lies directly in a trash "files" folder.
std::optional<fs::path> infoFileOf(const fs::path& trashed) {
    const fs::path files = trashed.parent_path();
    if (files.filename() != "files" || trashed.filename().empty()) {
        return std::nullopt;
    }
    return files.parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
}

/// The device of the nearest existing folder at or above `path`.
std::optional<dev_t> deviceOf(fs::path path) {
    struct stat info {};
    while (!path.empty()) {
        if (::lstat(path.c_str(), &info) == 0) {
            return info.st_dev;
        }
        if (path == path.parent_path()) {
            break;
        }
        path = path.parent_path();
    }
    return std::nullopt;
}

/// The trash of the volume `item` lies on: "$topdir/.Trash-$uid", made private to the user; nothing
/// when it cannot be made or is not a folder of this user (a link or someone else's folder is never
/// used).
std::optional<fs::path> volumeTrash(const fs::path& item) {
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0) {
        return std::nullopt;
    }
    fs::path top = item.parent_path();
    for (fs::path up = top.parent_path(); up != top; up = top.parent_path()) {
        struct stat above {};
        if (::lstat(up.c_str(), &above) != 0 || above.st_dev != info.st_dev) {
            break;
        }
        top = up;
    }
    const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
        ::mkdir(folder.c_str(), 0700);
        struct stat made {};
        if (::lstat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != ::getuid()) {
            return std::nullopt;
        }
    }
    return trash;
}

/// Moves `item` into the trash of its own volume, with the info file that names where it came from;
/// nothing there is ever replaced. Throws `Error` when it cannot.
fs::path moveToVolumeTrash(const fs::path& item) {
    const std::optional<fs::path> trash = volumeTrash(item);
    if (!trash) {
        throw Error("The volume of " + item.string() + " has no trash this user can use.");
    }
    const QByteArray encoded = QByteArray::fromStdString(item.string()).toPercentEncoding("/");
    const std::string text =
        "[Trash Info]\nPath=" + encoded.toStdString() + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "\n";
    const std::string base = item.filename().string();
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        const fs::path infoFile = *trash / "info" / (name + ".trashinfo");
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw Error("Could not write to the trash at " + trash->string() + ": " + std::strerror(errno) +
                        ".");
        }
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        try {
            if (written && FileStorage::renameNoReplace(item, *trash / "files" / name)) {
                return *trash / "files" / name;
            }
        } catch (const std::exception&) {
            ::unlink(infoFile.c_str());
            throw;
        }
        ::unlink(infoFile.c_str());
        if (!written) {
            throw Error("Could not write to the trash at " + trash->string() + ".");
        }
    }
    throw Error("The trash at " + trash->string() + " has no free name.");
}

} // namespace

bool HomeStore::isCurrent(const HomeTrashRecord& record) {
    const std::optional<fs::path> info = infoFileOf(HomeFiles::standardized(record.trashed));
    if (!info) {
        return false;
    }
    std::error_code error;
    if (!fs::exists(fs::symlink_status(HomeFiles::standardized(record.trashed), error))) {
        return false;
    }
    const RegularFile::Contents contents = RegularFile::read(*info, RegularFile::Links::refuse, 1 << 16);
    if (!contents.bytes) {
        return false;
    }
    const QString text =
        QString::fromUtf8(contents.bytes->data(), static_cast<qsizetype>(contents.bytes->size()));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Path="))) {
            const QByteArray decoded = QByteArray::fromPercentEncoding(line.mid(5).trimmed().toUtf8());
            return HomeFiles::standardized(decoded.toStdString()) == HomeFiles::standardized(record.original);
        }
    }
    return false;
}

void HomeStore::forgetRecords(const std::vector<HomeTrashRecord>& stale) {
    const std::size_t before = trash_.size();
    std::erase_if(trash_, [&stale](const HomeTrashRecord& r) {
        return std::find(stale.begin(), stale.end(), r) != stale.end();
    });
    if (trash_.size() != before) {
        saveTrash();
    }
}

void HomeStore::moveToTrash(const std::vector<HomeItem>& items) {
    for (const HomeItem& item : items) {
        if (item.trash) {
            continue;
        }
        if (willMove) {
            willMove(item.path);
        }
        fs::path trashed;
        try {
            // An item on another volume goes to that volume's own trash: moving it home would copy it.
            const auto here = deviceOf(item.path);
            const auto home = deviceOf(Trash::homeTrash());
            trashed =
                here && home && *here != *home ? moveToVolumeTrash(item.path) : Trash::moveToTrash(item.path);
        } catch (const std::exception& e) {
            alert("“" + item.name + "” couldn’t be moved to the Trash.", e.what());
            continue;
        }
        trash_.insert(trash_.begin(), {item.path, trashed.string(), HomeDates::now()});
        const std::string p = HomeFiles::standardized(item.path);
        std::erase_if(recents_, [&](const Recent& r) { return r.path == p; });
        std::erase(starredFiles_, p);
        std::erase_if(starredFolders_,
                      [&](const std::string& f) { return f == p || HomeFiles::isInside(f, p); });
        if (fileMoved) {
            fileMoved(item.path, trashed.string());
        }
    }
    saveTrash();
    saveRecents();
    saveStarred();
    reload();
}

void HomeStore::restore(const std::vector<HomeItem>& items) {
    for (const HomeItem& item : items) {
        if (!item.trash) {
            continue;
        }
        const HomeTrashRecord record = *item.trash;
        if (!isCurrent(record)) {
            std::erase(trash_, record);
            alert("“" + item.name + "” couldn’t be put back.", "It is no longer in the Trash.");
            continue;
        }
        const fs::path original = HomeFiles::standardized(record.original);
        const fs::path folder = original.parent_path();
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            alert("“" + item.name + "” couldn’t be put back.", error.message());
            continue;
        }
        const bool document = HomeFiles::hasDocumentExtension(original);
        std::optional<fs::path> placed;
        std::string failure;
        // The former place, then the base name with the current extension for documents, then
        // numbered from 2.
        const std::string base = document ? original.stem().string() : original.filename().string();
        const std::string ext = document ? ".pelt" : "";
        for (int n = 0; n < 100000 && !placed && failure.empty(); ++n) {
            const fs::path candidate = n == 0   ? original
                                       : n == 1 ? folder / (base + ext)
                                                : folder / (base + " " + std::to_string(n) + ext);
            if (fs::exists(fs::symlink_status(candidate, error))) {
                continue;
            }
            try {
                if (FileStorage::renameNoReplace(record.trashed, candidate)) {
                    placed = candidate;
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (!placed) {
            alert("“" + item.name + "” couldn’t be put back.",
                  failure.empty() ? "No free name was found." : failure);
            continue;
        }
        if (auto info = infoFileOf(record.trashed)) {
            fs::remove(*info, error);
        }
        std::erase(trash_, record);
        if (HomeFiles::hasDocumentExtension(*placed)) {
            noteOpened(placed->string());
        }
    }
    saveTrash();
    reload();
}

void HomeStore::deletePermanently(const std::vector<HomeItem>& items) {
    std::vector<std::pair<HomeTrashRecord, std::string>> records;
    for (const HomeItem& item : items) {
        if (item.trash) {
            records.emplace_back(*item.trash, item.name);
        }
    }
    if (records.empty()) {
        return;
    }
    const std::string message = records.size() == 1
                                    ? "Delete “" + records.front().second + "” permanently?"
                                    : "Delete " + std::to_string(records.size()) + " files permanently?";
    if (!hooks.confirm || !hooks.confirm(message, "This can’t be undone.", "Delete")) {
        return;
    }
    for (const auto& [record, name] : records) {
        // Only an entry the trash still holds for this record is removed, with its info file; a
        // stale record is only forgotten, whatever now lies at its path.
        if (isCurrent(record)) {
            std::error_code error;
            const fs::path trashed = HomeFiles::standardized(record.trashed);
            fs::remove_all(trashed, error);
            if (auto info = infoFileOf(trashed)) {
                fs::remove(*info, error);
            }
        }
        std::erase(trash_, record);
    }
    saveTrash();
    reload();
}

void HomeStore::removeFromTrashList(const std::vector<HomeItem>& items) {
    for (const HomeItem& item : items) {
        if (item.trash) {
            std::erase(trash_, *item.trash);
        }
    }
    saveTrash();
    reload();
}

} // namespace pelto
