#pragma once

// The program's place on the desktop: a launcher entry that opens documents, the document type
// ("application/vnd.pelto", files ending in ".pelt") with its icon, and the application's icon, all
// in the user's XDG data folder. Written at start when they differ from what is there, so a moved
// program fixes its launcher the next time it starts; the desktop's caches are refreshed only then.
//
//     DesktopIntegration::install(DesktopIntegration::dataHome(), QCoreApplication::applicationFilePath());

#include <filesystem>
#include <string>

namespace pelto::DesktopIntegration {

/// "$XDG_DATA_HOME", or "~/.local/share" when it is unset or not absolute.
[[nodiscard]] std::filesystem::path dataHome();

/// The launcher entry for the program at `executable`.
[[nodiscard]] std::string desktopEntry(const std::filesystem::path& executable);

/// The shared-MIME-info description of the document type.
[[nodiscard]] std::string mimeDescription();

/// Writes the entry, the type and the icons under `dataHome`; answers whether anything changed (and
/// the desktop's caches were asked to refresh).
bool install(const std::filesystem::path& dataHome, const std::filesystem::path& executable);

} // namespace pelto::DesktopIntegration
