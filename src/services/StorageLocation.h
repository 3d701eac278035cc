#pragma once

// Where the user's document files live: a folder on this machine (the Documents folder plus "Pelto")
// or the cloud folder. The cloud folder stands in for the application's own cloud-drive container: it
// is the folder configured under "PeltoCloudFolder", and its "Pelto" subfolder holds the documents (a
// synced folder often has a "Documents" of its own, which is not ours to fill). A machine with no
// cloud folder configured answers like one signed out of its cloud account: the cloud place is
// unavailable and new documents go to the local folder.
//
// The choice lives under "PeltoFileStorage"; the cloud documents folder, once resolved, is remembered
// under "PeltoICloudDriveFolder" so that `draftsFolder` never has to resolve it again.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pelto {

class SettingsStore;

namespace FileStorage {

enum class Location { iCloudDrive, thisMac };

[[nodiscard]] std::string_view toString(Location location);
/// Exactly "iCloudDrive" or "thisMac"; any other text (other letter case too) is no place.
[[nodiscard]] std::optional<Location> locationFromString(std::string_view text);

inline constexpr std::string_view chosenKey = "PeltoFileStorage";
inline constexpr std::string_view knownCloudFolderKey = "PeltoICloudDriveFolder";
/// The configured cloud folder (the container; documents go to its `cloudDocumentsName` subfolder).
inline constexpr std::string_view cloudFolderKey = "PeltoCloudFolder";
/// The subfolder of the cloud folder that holds the documents, as the storage sheet promises.
inline constexpr std::string_view cloudDocumentsName = "Pelto";

/// The place the user chose; nothing while none was chosen.
[[nodiscard]] std::optional<Location> chosen(const SettingsStore& settings);
/// Stores the choice; nothing removes the key.
void setChosen(SettingsStore& settings, std::optional<Location> location);

/// The user's Documents folder plus "Pelto". Not created here.
[[nodiscard]] std::filesystem::path localFolder();

/// Whether this build can keep documents in a cloud folder.
[[nodiscard]] bool buildSupportsICloudDrive();
/// Whether a cloud folder is configured: the stand-in for a signed-in cloud account.
[[nodiscard]] bool iCloudDriveSignedIn(const SettingsStore& settings);
/// The build supports the cloud folder and one is configured.
[[nodiscard]] bool iCloudDriveAvailable(const SettingsStore& settings);

/// `iCloudFolder` in three steps, for a caller that must not block the main thread: the documents
/// folder of the configured cloud folder (none while unavailable), read on the main thread; making it,
/// on any thread (false when it cannot be made); remembering it, on the main thread again.
[[nodiscard]] std::optional<std::filesystem::path> iCloudFolderPath(const SettingsStore& settings);
[[nodiscard]] bool makeICloudFolder(const std::filesystem::path& documents);
void rememberICloudFolder(SettingsStore& settings, const std::filesystem::path& documents);
/// The cloud documents folder last resolved by `iCloudFolder`, even when it is gone since.
[[nodiscard]] std::optional<std::filesystem::path> knownICloudFolder(const SettingsStore& settings);
/// Resolves the cloud documents folder ("Pelto" in the configured cloud folder), creates it and
/// remembers it. Nothing (and nothing remembered) while the cloud place is unavailable. May block on
/// a slow file system: call it off the main thread.
[[nodiscard]] std::optional<std::filesystem::path> iCloudFolder(SettingsStore& settings);

/// Where new documents are made: the remembered cloud documents folder when the cloud place is chosen
/// and that folder exists, else `localFolder`. Never resolves the cloud folder itself, so it is cheap
/// enough for the main thread.
[[nodiscard]] std::filesystem::path draftsFolder(const SettingsStore& settings);

/// Whether `path` lies in the configured cloud folder (the folder itself included). Symbolic links
/// are followed, so a link into the cloud folder counts as in it.
[[nodiscard]] bool isInICloud(const SettingsStore& settings, const std::filesystem::path& path);
/// `isInICloud` in two steps, for a caller that must not touch the disk on the main thread: the
/// configured cloud folder, read from the settings on the main thread (none while none is set), and
/// whether `path` lies in it (links followed), on any thread.
[[nodiscard]] std::optional<std::filesystem::path> configuredICloudFolder(const SettingsStore& settings);
[[nodiscard]] bool isInFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
/// Whether the user's Documents folder itself lies in the cloud folder.
[[nodiscard]] bool documentsInICloud(const SettingsStore& settings);

/// The entries of `folder` in the order the file system lists them, hidden ones (names beginning
/// with a dot) left out; empty when the folder cannot be listed.
[[nodiscard]] std::vector<std::filesystem::path> items(const std::filesystem::path& folder);

} // namespace FileStorage
} // namespace pelto
