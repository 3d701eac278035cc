#pragma once

// Every read and write of a whole document file. Our own processes coordinate through an advisory
// lock (flock) on a sidecar lock file kept in the user's runtime folder, one per file: a write holds
// it exclusively, a read shares it, so no window of ours reads a half-written file or interleaves its
// write with another's. Other programs are not coordinated; the atomic replace (a temporary file in
// the same folder, synced, renamed over the target, the folder synced) is what keeps them from seeing
// a half-written file.
//
// Presenters (FilePresenters.h) of the written file are told about a write, except the one passed as
// the writer: a window's own saves never come back to it as outside changes.
//
// Thread-safe; reads and writes block the calling thread.

#include "base/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pelto {

class FilePresenter;

/// A read or write that failed, with the system's reason.
class FileAccessError : public Error {
public:
    FileAccessError(std::string sentence, std::filesystem::path path);
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

namespace CoordinatedFile {

/// The whole content of the file. Throws `FileAccessError`.
[[nodiscard]] std::vector<std::uint8_t> read(const std::filesystem::path& path,
                                             const FilePresenter* presenter);

/// Replaces the whole file with `data` atomically, keeping its permissions; a symbolic link keeps
/// pointing at the file it named, which is replaced. Other presenters of the file are told. Throws
/// `FileAccessError`; the previous content stays in place then.
void write(std::span<const std::uint8_t> data, const std::filesystem::path& path,
           const FilePresenter* presenter);

/// A path in the folder of `path` where nothing exists yet: "Logo (suffix).pelt", then
/// "Logo (suffix) 2.pelt", 3, … Nothing is created or reserved.
[[nodiscard]] std::filesystem::path freeSibling(const std::filesystem::path& path, const std::string& suffix);

/// This computer's name, fit for a file name: PRETTY_HOSTNAME of /etc/machine-info, else the host
/// name, else "this computer"; "/" and ":" become "-". Read once per process.
[[nodiscard]] const std::string& computerName();
/// The naming rule of `computerName` for a given machine-info text and host name (tests).
[[nodiscard]] std::string computerName(const std::string& machineInfo, const std::string& hostName);

/// The lock file that coordinates access to `path` between our processes.
[[nodiscard]] std::filesystem::path lockPath(const std::filesystem::path& path);

/// Holds the coordination lock of a file for its lifetime (exclusive for writers, shared for
/// readers); callers that check the file and then replace it hold one across both steps.
class Lock {
public:
    enum class Mode { shared, exclusive };
    Lock(const std::filesystem::path& path, Mode mode);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

/// Called by every write on its thread once the file has its new content under its name, before the
/// writer's presenter is told (checks: another program moving the file at that moment). Empty in use.
inline std::function<void(const std::filesystem::path& written)> landedForChecks;

/// `write` for a caller that holds the exclusive lock already.
void writeLocked(std::span<const std::uint8_t> data, const std::filesystem::path& path,
                 const FilePresenter* presenter);

} // namespace CoordinatedFile

} // namespace pelto
