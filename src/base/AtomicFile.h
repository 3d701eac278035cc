#pragma once

// Replacing a whole file so that a failure at any point, a crash or a kill leaves the old content or
// the new one, never a torn file. The new content goes into a hidden temporary beside the file, named
// after it (".Logo.pelt.XXXXXX"; ".pelto-save.XXXXXX" when the name leaves no room for that), which is
// synced and renamed over the file.
//
// The writer holds a lock (flock, shared, where the file system takes locks) on its temporary from
// its making until it is renamed or removed: it locks it through the descriptor it made it with,
// before anything else, and goes on with it only once its name still names it (else it makes
// another). A process killed in between leaves its temporary behind, unlocked; each replace that
// succeeds then removes those of the same file that no live writer holds and that are older than the
// content it just gave the file, each while it holds it alone: another copy of the program writing
// the same file, here or on another computer sharing the folder, holds its lock, and one that made
// its temporary and has not locked it yet finds it taken and makes another.
//
//     const std::optional<AtomicFile::Failure> failure = AtomicFile::replace(path, bytes, {});
//     if (failure)
//         log("could not save: %s", std::strerror(failure->error));

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pelto::AtomicFile {

/// Whether the folder is synced after the rename too, so that the new name itself survives a power
/// cut (the content always does).
enum class Durability { content, contentAndName };

struct Steps {
    Durability durability = Durability::contentAndName;
    /// Called just before the rename with a descriptor that refers to the new file by the name it was
    /// made under (valid during the call only): once the rename is done, another program may move the
    /// file before `landed` runs, and the kernel still names where it went.
    std::function<void(int written)> landing;
    /// Called once the file has the target's name (and the folder is synced when asked), with the
    /// same descriptor.
    std::function<void(int written)> landed;
};

/// What failed: making the temporary, writing or syncing it, or renaming it over the target; `error`
/// is the errno value.
struct Failure {
    enum class Step { create, write, rename } step;
    int error = 0;
};

/// Replaces the file at `target` (never followed if it is a link: the link itself is replaced) with
/// `data`. The new file keeps the permissions of the regular file it replaces; a new one gets what the
/// process's umask leaves of read and write for all. Nothing when it succeeded; the old content stays
/// in place when it did not, and no temporary is left.
[[nodiscard]] std::optional<Failure> replace(const std::filesystem::path& target,
                                             std::span<const std::uint8_t> data, const Steps& steps);

/// The beginning of the names of `target`'s temporaries; six letters or digits follow it.
[[nodiscard]] std::string temporaryPrefix(const std::filesystem::path& target);

} // namespace pelto::AtomicFile
