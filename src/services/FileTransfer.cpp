#include "services/FileTransfer.h"

#include "base/Error.h"
#include "services/FileStorage.h"
#include "services/StorageLocation.h"
#include "services/Trash.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// The file system may block for long (a network or cloud mount): never on the main thread.
void requireWorkerThread() {
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() != QCoreApplication::instance()->thread());
}

bool filesEqual(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        return false;
    char left[65536];
    char right[65536];
    while (first && second) {
        first.read(left, sizeof left);
        second.read(right, sizeof right);
        if (first.gcount() != second.gcount() || !std::equal(left, left + first.gcount(), right))
            return false;
    }
    return first.eof() && second.eof();
}

std::vector<fs::path> sortedNames(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A hidden name in `folder` for a copy under way; ".pelto-" and random letters, so `items` skips it.
fs::path temporaryName(const fs::path& folder, const fs::path& item) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return folder / (".pelto-" + std::to_string(random()) + "-" + item.filename().string());
}

bool sameDevice(const fs::path& item, const fs::path& folder) {
    struct stat itemInfo {};
    struct stat folderInfo {};
    return ::lstat(item.c_str(), &itemInfo) == 0 && ::stat(folder.c_str(), &folderInfo) == 0 &&
           itemInfo.st_dev == folderInfo.st_dev;
}

void logFailure(const fs::path& item, const std::string& reason) {
    std::fprintf(stderr, "Pelto storage: could not carry %s: %s\n", item.c_str(), reason.c_str());
}

} // namespace

bool FileStorage::contentsEqual(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::file_status first = fs::symlink_status(a, error);
    if (error)
        return false;
    const fs::file_status second = fs::symlink_status(b, error);
    if (error || first.type() != second.type())
        return false;
    switch (first.type()) {
    case fs::file_type::regular:
        return filesEqual(a, b);
    case fs::file_type::symlink:
        return fs::read_symlink(a, error) == fs::read_symlink(b, error) && !error;
    case fs::file_type::directory: {
        const std::vector<fs::path> names = sortedNames(a, error);
        if (error || names != sortedNames(b, error) || error)
            return false;
        return std::all_of(names.begin(), names.end(),
                           [&](const fs::path& name) { return contentsEqual(a / name, b / name); });
    }
    default:
        return false;
    }
}

fs::path FileStorage::copyNoReplace(const fs::path& item, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error("Could not create the folder " + folder.string() + ": " + error.message() + ".");
    const fs::path temporary = temporaryName(folder, item);
    fs::copy(item, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw Error("Could not copy " + item.string() + " to " + folder.string() + ": " + error.message() +
                    ".");
    }
    try {
        for (;;) {
            const fs::path destination = freeName(item, folder);
            if (renameNoReplace(temporary, destination))
                return destination;
        }
    } catch (const Error&) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

fs::path FileStorage::moveAcross(const fs::path& item, const fs::path& folder) {
    requireWorkerThread();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw Error("Could not create the folder " + folder.string() + ": " + error.message() + ".");
    if (sameDevice(item, folder))
        return move(item, folder);
    const fs::path destination = copyNoReplace(item, folder);
    fs::remove_all(item, error);
    if (error)
        throw Error("Copied " + item.string() + " to " + destination.string() +
                    " but could not remove the original: " + error.message() + ".");
    return destination;
}

FileStorage::TransferResult FileStorage::transfer(const fs::path& item, const fs::path& folder,
                                                  TransferDirection direction) {
    requireWorkerThread();
    using Kind = TransferResult::Kind;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path target = folder / item.filename();
    if (fs::exists(fs::symlink_status(target, ignored)) && contentsEqual(target, item)) {
        if (direction == TransferDirection::intoCloud) {
            try {
                Trash::moveToTrash(item);
            } catch (const Error& failure) {
                // The cloud already holds the document; a local copy left behind loses nothing.
                logFailure(item, failure.what());
            }
        }
        return {Kind::alreadyThere, target};
    }
    try {
        const fs::path destination = direction == TransferDirection::intoCloud ? moveAcross(item, folder)
                                                                               : copyNoReplace(item, folder);
        return {Kind::done, destination};
    } catch (const Error& failure) {
        logFailure(item, failure.what());
        return {Kind::failed, {}};
    }
}

FileStorage::TransferBatch FileStorage::transferAll(const fs::path& source, const fs::path& target,
                                                    TransferDirection direction) {
    TransferBatch batch;
    for (const fs::path& entry : items(source)) {
        const TransferResult result = transfer(entry, target, direction);
        if (result.kind == TransferResult::Kind::failed)
            batch.failed.push_back(entry);
        else
            batch.moved.emplace_back(entry, result.url);
    }
    return batch;
}

} // namespace pelto
