#include "ui/onboarding/StorageMove.h"

#include "services/FileStorage.h"
#include "services/FileTransfer.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pelto {

namespace {

bool sameDevice(const fs::path& item, const fs::path& folder) {
    struct stat itemInfo {};
    struct stat folderInfo {};
    return ::lstat(item.c_str(), &itemInfo) == 0 && ::stat(folder.c_str(), &folderInfo) == 0 &&
           itemInfo.st_dev == folderInfo.st_dev;
}

std::string quoted(const fs::path& path) {
    return "\u201c" + path.filename().string() + "\u201d";
}

} // namespace

bool StorageMove::isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

fs::path StorageMove::moveItem(const fs::path& item, const fs::path& folder) {
    // A path ending in "/" or ".." has no name of its own: carrying it would land outside `folder`.
    if (!isPlainName(item.filename().string()))
        throw Error("\u201c" + item.string() + "\u201d has no name that can be placed in a folder.");
    std::error_code error;
    if (!fs::exists(fs::symlink_status(item, error)))
        throw Error(quoted(item) + " couldn\u2019t be moved because it no longer exists.");
    fs::create_directories(folder, error);
    if (error)
        throw Error(quoted(item) + " couldn\u2019t be moved because the folder \u201c" + folder.string() +
                    "\u201d couldn\u2019t be made: " + error.message() + ".");
    if (sameDevice(item, folder))
        return FileStorage::move(item, folder);

    const fs::path copy = FileStorage::copyNoReplace(item, folder);
    if (!FileStorage::contentsEqual(item, copy)) {
        fs::remove_all(copy, error);
        throw Error(quoted(item) + " couldn\u2019t be moved because its copy in \u201c" + folder.string() +
                    "\u201d didn\u2019t match the original; the original was kept.");
    }
    fs::remove_all(item, error);
    if (error)
        throw OriginalNotRemoved(quoted(item) + " was copied to \u201c" + copy.string() +
                                     "\u201d but the original couldn\u2019t be removed: " + error.message() +
                                     ".",
                                 copy);
    return copy;
}

} // namespace pelto
