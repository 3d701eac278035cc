#include "base/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>

namespace pelto::AtomicFile {

namespace {

/// The permissions a new file gets: what the process's umask leaves of read and write for all.
mode_t newFileMode() {
    // umask() cannot be read without being set, which would race with other threads creating files.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 0644;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Takes a shared lock on `fd`, waiting for a writer's test of it; false where the file system takes
/// no locks.
bool lockShared(int fd) {
    int result = 0;
    while ((result = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// A temporary for `target` made and locked: its descriptor, open for writing, and its name. A
/// temporary is locked through the descriptor it was made with before anything else, and kept only
/// once its name is still its own: another writer clearing what killed writers left takes a
/// temporary no lock holds, and may have taken this one between its making and its lock. -1 and
/// errno when none could be made.
int makeLocked(const std::filesystem::path& target, std::string& temporary) {
    for (int tries = 0; tries < 16; ++tries) {
        temporary = (target.parent_path() / (temporaryPrefix(target) + "XXXXXX")).string();
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Where the file system takes no locks the write goes on: its date alone then keeps its
        // temporary from another writer's clearing.
        if (!lockShared(fd))
            return fd;
        struct stat made {};
        struct stat named {};
        if (::fstat(fd, &made) == 0 && ::lstat(temporary.c_str(), &named) == 0 && sameFile(made, named))
            return fd;
        // Cleared before it was locked: its name is no longer this writer's to remove.
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

/// Whether `name` is `prefix` and the six letters or digits that make a temporary's name unique.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) {
        return false;
    }
    for (const char c : name.substr(prefix.size())) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

bool isOlder(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

/// Removes the temporaries of `target` that killed writers left: regular files under its temporary
/// pattern, dated before `written` (the content just given to the target) and locked by nobody.
/// Anything else (a link, a folder, a file some other writer holds) is left as it is.
void removeLeftovers(const std::filesystem::path& target, const struct timespec& written) {
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    const std::string prefix = temporaryPrefix(target);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!isTemporaryName(name, prefix)) {
            continue;
        }
        // Opened as it is (a link is never followed, a pipe never waited on) and judged by what was
        // opened; unlinked only while the same file still stands at the name.
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat there {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && isOlder(held.st_mtim, written) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == held.st_dev &&
            there.st_ino == held.st_ino) {
            ::unlinkat(folder, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

} // namespace

std::string temporaryPrefix(const std::filesystem::path& target) {
    // Named after the file, so that one left by a killed process says whose it was; a name near the
    // file system's 255 bytes leaves no room for that.
    const std::string name = target.filename().string();
    return name.size() <= 200 ? "." + name + "." : std::string(".pelto-save.");
}

std::optional<Failure> replace(const std::filesystem::path& target, std::span<const std::uint8_t> data,
                               const Steps& steps) {
    struct stat old {};
    const mode_t mode =
        ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode();
    std::string temporary;
    const int fd = makeLocked(target, temporary);
    if (fd < 0) {
        return Failure{Failure::Step::create, errno};
    }
    // Locked through a descriptor of its own too, kept open until the rename is done (an unlocked
    // temporary is a killed writer's), while the written one is closed before: watchers see the
    // write end under the temporary's name, not the file's. The locks are shared, so that the second
    // is taken while the first holds: a writer clearing leftovers needs the temporary to itself.
    const int lock = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock >= 0) {
        (void)lockShared(lock);
    }
    const auto discard = [&](Failure::Step step, int error, bool open) {
        ::unlink(temporary.c_str());
        if (open) {
            ::close(fd);
        }
        if (lock >= 0) {
            ::close(lock);
        }
        return Failure{step, error};
    };
    if (::fchmod(fd, mode) != 0) {
        return discard(Failure::Step::create, errno, true);
    }
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return discard(Failure::Step::write, wrote < 0 ? errno : ENOSPC, true);
        }
        done += static_cast<std::size_t>(wrote);
    }
    struct stat written {};
    if (::fsync(fd) != 0 || ::fstat(fd, &written) != 0) {
        return discard(Failure::Step::write, errno, true);
    }
    if (::close(fd) != 0) {
        return discard(Failure::Step::write, errno, false);
    }
    // A reference to the inode only, taken by the name it was made under, never an unnamed file: the
    // kernel then names where it goes after a rename, even when another program moves it at once.
    struct Reference {
        int fd;
        ~Reference() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } const reference{::open(temporary.c_str(), O_PATH | O_CLOEXEC)};
    if (steps.landing) {
        steps.landing(reference.fd);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return discard(Failure::Step::rename, errno, false);
    }
    ::close(lock);
    if (steps.durability == Durability::contentAndName) {
        syncFolder(target.parent_path());
    }
    if (steps.landed) {
        steps.landed(reference.fd);
    }
    removeLeftovers(target, written.st_mtim);
    return std::nullopt;
}

} // namespace pelto::AtomicFile
