#include "app/windows/FilePresenters.h"

#include <QPointer>

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

namespace pelto {
namespace {

struct Registry {
    std::mutex lock;
    std::map<const FilePresenter*, std::pair<std::filesystem::path, QPointer<FilePresenter>>> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

FileStamp stampOf(const struct stat& info) {
    return FileStamp{static_cast<double>(info.st_mtim.tv_sec) +
                         static_cast<double>(info.st_mtim.tv_nsec) * 1e-9,
                     static_cast<std::uintmax_t>(info.st_size), static_cast<std::uintmax_t>(info.st_ino)};
}

} // namespace

std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path.lexically_normal() : result;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stampOf(info);
}

std::optional<FileStamp> fileStamp(int descriptor) {
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        return std::nullopt;
    }
    return stampOf(info);
}

FilePresenter::~FilePresenter() {
    FilePresenters::remove(*this);
}

void FilePresenters::add(FilePresenter& presenter, const std::filesystem::path& path) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.entries[&presenter] = {standardizedPath(path), QPointer<FilePresenter>(&presenter)};
}

void FilePresenters::remove(const FilePresenter& presenter) {
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.entries.erase(&presenter);
}

std::size_t FilePresenters::count(const std::filesystem::path& path) {
    const auto key = standardizedPath(path);
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    std::size_t n = 0;
    for (const auto& [presenter, entry] : r.entries) {
        n += entry.first == key ? 1 : 0;
    }
    return n;
}

void FilePresenters::willWrite(const std::filesystem::path& path, const FilePresenter* writer, int written) {
    if (writer == nullptr) {
        return;
    }
    const auto key = standardizedPath(path);
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    const auto entry = r.entries.find(writer);
    if (entry != r.entries.end() && entry->second.first == key && entry->second.second) {
        entry->second.second->ownWriteLanding(written);
    }
}

void FilePresenters::didWrite(const std::filesystem::path& path, const FilePresenter* writer,
                              const FileStamp& stamp, int written) {
    const auto key = standardizedPath(path);
    std::vector<QPointer<FilePresenter>> others;
    {
        Registry& r = registry();
        const std::lock_guard guard(r.lock);
        for (const auto& [presenter, entry] : r.entries) {
            if (entry.first != key) {
                continue;
            }
            if (presenter == writer) {
                // Told at once, on the writing thread and under the write's lock, so a presenter
                // that takes the lock before judging the folder watcher's report knows the stamp.
                entry.second->ownWriteFinished(stamp, written);
            } else {
                others.push_back(entry.second);
            }
        }
    }
    for (const QPointer<FilePresenter>& other : others) {
        if (other) {
            QMetaObject::invokeMethod(
                other.data(),
                [other] {
                    if (other) {
                        other->presentedItemChanged();
                    }
                },
                Qt::QueuedConnection);
        }
    }
}

} // namespace pelto
