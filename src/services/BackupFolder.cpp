#include "services/BackupFolder.h"

#include "base/AtomicFile.h"
#include "base/Error.h"
#include "base/RegularFile.h"
#include "core/coding/Json.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/Date.h"

#include <QDebug>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// Files of a backup folder are read only when they are regular files inside it: a link is never
// followed out of the folder, and a pipe never blocks the scan.
RegularFile::Contents readWhole(const fs::path& path) {
    return RegularFile::read(path, RegularFile::Links::refuse);
}

// Whether `path` itself (not what a link at it names) is a regular file.
bool isRegular(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

// Whether `path` itself is a folder; a link to one is not.
bool isRealFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool isRegularDescriptor(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Makes `folder` a real folder inside its parent: a link, file or pipe standing at its name is
// removed as it is (never followed) and replaced, and the log says so once.
void ensureFolder(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (fs::is_directory(status))
        return;
    if (fs::exists(status)) {
        qWarning("Pelto autosave replaced %s in the backup %s: it was not a folder",
                 folder.filename().c_str(), folder.parent_path().filename().c_str());
        fs::remove_all(folder, error);
        if (error)
            throw Error("Could not replace " + folder.string() + ": " + error.message() + ".");
    }
    fs::create_directory(folder, error);
    if (error)
        throw Error("Could not create the folder " + folder.string() + ": " + error.message() + ".");
}

// Into a hidden temporary file beside the target that then replaces it, so a crash leaves the old or
// the new file whole. The folder is not synced: after a power cut the backup may be one step older.
void writeAtomically(const fs::path& path, const void* data, std::size_t size) {
    if (isRealFolder(path)) { // a rename never replaces a folder: this file's place is taken
        qWarning("Pelto autosave replaced %s in the backup %s: it was a folder", path.filename().c_str(),
                 path.parent_path().filename().c_str());
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    AtomicFile::Steps steps;
    steps.durability = AtomicFile::Durability::content;
    const std::optional<AtomicFile::Failure> failure =
        AtomicFile::replace(path, std::span(static_cast<const std::uint8_t*>(data), size), steps);
    if (!failure)
        return;
    const std::string why = std::strerror(failure->error);
    switch (failure->step) {
    case AtomicFile::Failure::Step::create:
        throw Error("Could not create a temporary file beside " + path.string() + ": " + why + ".");
    case AtomicFile::Failure::Step::write:
        throw Error("Could not write " + path.string() + ": " + why + ".");
    case AtomicFile::Failure::Step::rename:
        throw Error("Could not replace " + path.string() + ": " + why + ".");
    }
}

void writeAtomically(const fs::path& path, const std::string& text) {
    writeAtomically(path, text.data(), text.size());
}

double modificationDate(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return referenceDateNow();
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9 -
           Date::referenceDateSinceUnixEpoch;
}

// The names in `folder`; none when it is not a real folder (a link is never listed through).
std::vector<std::string> listNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (!isRealFolder(folder))
        return names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// Deletes the entries of `folder` that are not in `keep`; links are removed as links.
void prune(const fs::path& folder, const std::map<std::string, ImageAssetPtr>& keep) {
    for (const std::string& name : listNames(folder)) {
        if (keep.count(name) == 0) {
            std::error_code ignored;
            fs::remove_all(folder / name, ignored);
        }
    }
}

std::map<std::string, ImageAssetPtr> readImages(const fs::path& folder) {
    std::map<std::string, ImageAssetPtr> images;
    for (const std::string& name : listNames(folder / "images")) {
        if (!BackupFolder::isImageName(name))
            continue;
        RegularFile::Contents read = readWhole(folder / "images" / name);
        if (!read.bytes)
            continue;
        auto asset =
            ImageAsset::make(std::vector<std::uint8_t>(read.bytes->begin(), read.bytes->end()), name);
        if (asset->hash() == name) // bytes that do not hash to their name are damaged
            images.emplace(name, std::move(asset));
    }
    for (const std::string& name : listNames(folder / "previews")) {
        auto image = images.find(name);
        if (image == images.end())
            continue;
        RegularFile::Contents read = readWhole(folder / "previews" / name);
        if (read.bytes)
            image->second->setPreview(std::vector<std::uint8_t>(read.bytes->begin(), read.bytes->end()));
    }
    return images;
}

// One folder of the scan; nothing when the folder is skipped, deleted or kept for a later start.
std::optional<RecoveredBackup> recoverFolder(const fs::path& folder, const std::string& id) {
    std::optional<FolderLock> lock = FolderLock::take(folder);
    if (!lock)
        return std::nullopt; // a running process owns it, or its lock file cannot be opened
    const fs::path documentPath = folder / "document.json";
    RegularFile::Contents payload = readWhole(documentPath);
    if (!payload.bytes) {
        if (payload.error == ENOENT) { // a backup that never got as far as its document
            BackupFolder::remove(folder);
        } else { // a good backup may sit behind a passing error: keep it for the next start. A pipe,
                 // folder or link there is logged the same way and never read.
            qWarning("Pelto could not read the backup %s: %s", id.c_str(), std::strerror(payload.error));
        }
        return std::nullopt;
    }
    std::optional<Document> document;
    try {
        document = DocumentFile::decode(*payload.bytes, readImages(folder));
    } catch (const std::exception& e) {
        qWarning("Pelto could not restore the backup %s: %s", id.c_str(), e.what());
        return std::nullopt;
    }
    std::optional<BackupInfo> info;
    if (RegularFile::Contents read = readWhole(folder / "info.json"); read.bytes)
        info = BackupInfo::decode(*read.bytes);
    const double modified = modificationDate(documentPath);
    RecoveredBackup entry{
        id,       std::move(*document), std::nullopt, std::nullopt,
        modified, std::nullopt,         modified,     std::make_shared<FolderLock>(std::move(*lock))};
    if (info) {
        entry.file = info->file;
        if (info->page)
            entry.page = NodeID(*info->page);
        entry.saved = info->saved;
        entry.fileDate = info->fileDate;
        entry.created = info->created;
    }
    return entry;
}

} // namespace

double referenceDateNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() - Date::referenceDateSinceUnixEpoch;
}

// ---- BackupInfo

std::string BackupInfo::encode() const {
    nlohmann::json object = {{"name", name}, {"created", created}, {"saved", saved}};
    if (file)
        object["file"] = *file;
    if (page)
        object["page"] = *page;
    if (fileDate)
        object["fileDate"] = *fileDate;
    return object.dump();
}

std::optional<BackupInfo> BackupInfo::decode(const std::string& bytes) {
    const Json object = parseJsonBounded(bytes).value_or(Json());
    if (!object.is_object())
        return std::nullopt;
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = object.find(key);
        if (it == object.end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    auto name = object.find("name");
    const std::optional<double> created = number("created");
    const std::optional<double> saved = number("saved");
    if (name == object.end() || !name->is_string() || !created || !saved)
        return std::nullopt;
    BackupInfo info{name->get<std::string>(), std::nullopt, std::nullopt, *created, *saved,
                    number("fileDate")};
    if (auto file = object.find("file"); file != object.end()) {
        if (!file->is_string())
            return std::nullopt;
        info.file = file->get<std::string>();
    }
    if (auto page = object.find("page"); page != object.end()) {
        if (!page->is_number_unsigned())
            return std::nullopt;
        info.page = page->get<std::uint64_t>();
    }
    return info;
}

// ---- FolderLock

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void FolderLock::reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<FolderLock> FolderLock::take(const fs::path& folder) {
    const fs::path path = folder / ".lock";
    // The lock file is ours: a link there is never followed (it could create or lock a file anywhere),
    // and anything but a regular file is replaced by one.
    const auto open = [&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    };
    int fd = open();
    if (fd >= 0 && !isRegularDescriptor(fd)) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0 && !isRegular(path)) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) {
            qWarning("Pelto autosave replaced the lock file of %s: it was not a file",
                     folder.filename().c_str());
            fs::remove_all(path, error);
            fd = open();
        }
    }
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

// ---- BackupFolder

fs::path BackupFolder::defaultDirectory() {
    const char* variable = std::getenv("PELTO_AUTOSAVE_DIR");
    if (variable && *variable) {
        std::string path = variable;
        if (path == "~" || path.rfind("~/", 0) == 0) {
            const char* home = std::getenv("HOME");
            path = std::string(home ? home : "") + path.substr(1);
        }
        return fs::path(path);
    }
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        const char* home = std::getenv("HOME");
        return fs::path(home ? home : "") / ".local/share/Pelto/Autosave";
    }
    return fs::path(data.toStdString()) / "Pelto" / "Autosave";
}

bool BackupFolder::isImageName(const std::string& name) {
    return ImageAsset::isWellFormedHash(name);
}

void BackupFolder::write(const fs::path& folder, const Document& document, const BackupInfo& info) {
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    ensureFolder(folder);
    ensureFolder(folder / "images");
    const auto& images = document.images().get();
    bool previewsChecked = false;
    for (const auto& [key, image] : images) {
        if (!isImageName(key) || !image)
            continue; // never let a key become a path it does not name
        // Only a regular file counts as present: a link or pipe at an image's name is replaced.
        const fs::path imagePath = folder / "images" / key;
        if (!isRegular(imagePath))
            writeAtomically(imagePath, image->data().data(), image->data().size());
        const std::optional<std::vector<std::uint8_t>> preview = image->preview();
        if (!preview)
            continue;
        if (!previewsChecked) {
            ensureFolder(folder / "previews");
            previewsChecked = true;
        }
        const fs::path previewPath = folder / "previews" / key;
        if (!isRegular(previewPath))
            writeAtomically(previewPath, preview->data(), preview->size());
    }
    writeAtomically(folder / "document.json", DocumentFile::encode(document, false));
    writeAtomically(folder / "info.json", info.encode());
    prune(folder / "images", images);
    prune(folder / "previews", images);
}

void BackupFolder::remove(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::vector<RecoveredBackup> BackupFolder::recover(const fs::path& directory,
                                                   const std::set<std::string>& skip) {
    std::vector<RecoveredBackup> entries;
    for (const std::string& name : listNames(directory)) {
        if (name.empty() || name.front() == '.' || skip.count(name) != 0)
            continue;
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(directory / name, error)))
            continue;
        if (std::optional<RecoveredBackup> entry = recoverFolder(directory / name, name))
            entries.push_back(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const RecoveredBackup& a, const RecoveredBackup& b) {
        return a.created < b.created;
    });
    return entries;
}

} // namespace pelto
