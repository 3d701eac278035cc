#include "services/FileStorage.h"

#include "base/Error.h"
#include "core/document/file/DocumentFile.h"
#include "services/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace fs = std::filesystem;

namespace pelto {

namespace {

bool occupied(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

} // namespace

fs::path FileStorage::freeName(const fs::path& item, const fs::path& folder) {
    const fs::path name = item.filename();
    std::string extension = name.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    const bool document = !extension.empty() && DocumentFile::isDocumentExtension(extension);
    const std::string base = document ? name.stem().string() : name.string();
    fs::path candidate = folder / name;
    for (int n = 2; occupied(candidate); ++n)
        candidate = folder / (base + " " + std::to_string(n) + (document ? "." + extension : ""));
    return candidate;
}

bool FileStorage::renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw Error("Could not move " + from.string() + " to " + to.string() + ": " + std::strerror(errno) +
                    ".");
    // The file system cannot rename without replacing: a hard link fails on an existing target too.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        throw Error("Could not move " + from.string() + " without risking to replace " + to.string() + ".");
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw Error("Could not move " + from.string() + " to " + to.string() + ": " + std::strerror(errno) +
                    ".");
    }
    ::unlink(from.c_str());
    return true;
}

fs::path FileStorage::move(const fs::path& item, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error("Could not create the folder " + folder.string() + ": " + error.message() + ".");
    for (;;) {
        const fs::path destination = freeName(item, folder);
        if (renameNoReplace(item, destination))
            return destination;
        // Something took the name between the check and the move: try the next free one.
    }
}

std::optional<FileStorage::FileIdentity> FileStorage::identity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool FileStorage::sameFile(const fs::path& a, const fs::path& b) {
    const auto first = identity(a);
    const auto second = identity(b);
    if (first && second)
        return *first == *second;
    if (first || second)
        return false;
    std::error_code error;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

void FileStorage::followMoveInList(SettingsStore& store, const std::string& key, const std::string& from,
                                   const std::string& to) {
    std::optional<SettingArray> list = store.array(key);
    if (!list)
        return;
    const SettingValue old(from);
    const SettingValue moved(to);
    if (std::find(list->begin(), list->end(), old) == list->end())
        return;
    std::erase(*list, old);
    if (std::find(list->begin(), list->end(), moved) == list->end())
        list->push_back(moved);
    store.set(key, SettingValue(std::move(*list)));
}

} // namespace pelto
