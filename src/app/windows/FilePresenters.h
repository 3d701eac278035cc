#pragma once

// The in-process registry of file presenters: each open document's presenter is registered under the
// canonical path of its file. A write through `CoordinatedFile` tells every presenter of that path
// except the writer's own; the writer is told the identity of what it wrote, so that the folder
// watcher's report of that same write is recognised as its own. Notices reach presenters on the main
// thread, whatever thread wrote.

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelto {

/// What a written file is: its modification time (seconds since the epoch), size and inode.
struct FileStamp {
    double modified = 0;
    std::uintmax_t size = 0;
    std::uintmax_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// `path` made absolute with its symbolic links and dot components resolved as far as it exists: the
/// one spelling under which a file is registered and compared.
[[nodiscard]] std::filesystem::path standardizedPath(const std::filesystem::path& path);

/// The stamp of the file at `path` (symbolic links followed), or none when it cannot be read.
[[nodiscard]] std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
/// The stamp of the file `descriptor` refers to, wherever it is now.
[[nodiscard]] std::optional<FileStamp> fileStamp(int descriptor);

class FilePresenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FilePresenter() override;

    /// Another writer of ours replaced the file's content (main thread).
    virtual void presentedItemChanged() = 0;
    /// This presenter's own write produced `stamp` (any thread). `written` refers to the file written
    /// (a descriptor valid during the call only): another program may already have moved it from its
    /// name.
    virtual void ownWriteFinished(const FileStamp& stamp, int written) = 0;
    /// This presenter's own write is about to give the file's name to the file `written` refers to
    /// (a descriptor valid during the call only, now under a temporary name); `ownWriteFinished`
    /// follows unless the write fails (any thread).
    virtual void ownWriteLanding(int written) { (void)written; }
};

namespace FilePresenters {
/// Registers `presenter` for the file at `path` (made canonical), replacing an earlier registration.
void add(FilePresenter& presenter, const std::filesystem::path& path);
void remove(const FilePresenter& presenter);
/// Tells the presenters of `path` about a write by `writer` that left `stamp` in the file `written`
/// refers to (any thread).
void didWrite(const std::filesystem::path& path, const FilePresenter* writer, const FileStamp& stamp,
              int written);
/// Tells `writer`, when it is registered for `path`, that its write is about to give the file's name
/// to the file `written` refers to (any thread).
void willWrite(const std::filesystem::path& path, const FilePresenter* writer, int written);
/// How many presenters are registered for `path`.
[[nodiscard]] std::size_t count(const std::filesystem::path& path);
} // namespace FilePresenters

} // namespace pelto
