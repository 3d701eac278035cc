#pragma once

// Turning file-system entries into Home items, and the relative date texts of cards and rows. No
// state: everything here may run on any thread (the store lists folders on a worker).
//
// Only folders and regular files are read or listed as items; a pipe or a device that carries a
// design-file extension is left out, so reading it can never block a worker.

#include "ui/home/HomeTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;

namespace HomeFiles {

/// Where the cloud place lies (the configured cloud folder), read once on the main thread and handed
/// to the workers.
struct Places {
    std::optional<std::filesystem::path> cloudFolder;
};

/// The item for one entry, or nothing when Home does not show it. `namedAs`, when given, is the name
/// that decides the kind and the display name (a trashed entry's former path: the trash may have
/// renamed it "Plan.pelt 2").
[[nodiscard]] std::optional<HomeItem>
item(const std::filesystem::path& path, std::optional<double> viewed, bool countFiles,
     const Places& places = {}, const std::optional<std::filesystem::path>& namedAs = std::nullopt);
/// The items directly inside a folder, in the order the file system lists them, hidden names left
/// out; folders carry their counts. Empty when the folder cannot be listed.
[[nodiscard]] std::vector<HomeItem> scan(const std::filesystem::path& folder, const Places& places = {});
/// The number of names directly inside a folder that end in the current extension (any case).
[[nodiscard]] int documentCount(const std::filesystem::path& folder);
/// Where an entry lives: none under a cloud-storage mount, the cloud in the cloud folder, else here.
[[nodiscard]] std::optional<HomeItem::Place> place(const std::filesystem::path& path, const Places& places);
/// Whether the file's contents are here; every file of this system is.
[[nodiscard]] bool isDownloaded(const std::filesystem::path& path);
/// Reads a design file in either form: a folder document or a container file. Only a regular file
/// is read, with the document reader's limits. Throws the reader's errors.
[[nodiscard]] Document readDocument(const std::filesystem::path& path);

/// Whether the name's extension is a design-file extension (current or older, any case).
[[nodiscard]] bool hasDocumentExtension(const std::filesystem::path& path);
/// The last component of `path`, without its extension when that is a design-file extension.
[[nodiscard]] std::string displayName(const std::filesystem::path& path);
/// An absolute path with "." and ".." resolved and no trailing separator; nothing is followed.
[[nodiscard]] std::string standardized(const std::filesystem::path& path);
/// Whether `path` lies inside `folder` (equal does not count).
[[nodiscard]] bool isInside(const std::string& path, const std::string& folder);

} // namespace HomeFiles

namespace HomeDates {

/// The date of an entry without one.
inline constexpr double distantPast = -63114076800.0;
/// Seconds between the Unix epoch and the first of January 2001.
inline constexpr double referenceOffset = 978307200.0;
/// The time now, seconds since 2001.
[[nodiscard]] double now();
/// "a long time ago", "just now" (under a minute, the future included), else "5 minutes ago", "in 2
/// days" in the largest whole unit.
[[nodiscard]] std::string relative(double date, double now);

} // namespace HomeDates
} // namespace pelto
