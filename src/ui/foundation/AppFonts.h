#pragma once

// The interface typeface ships with the program and is registered for this process only. The font
// files are looked for in a list of folders; the first folder that holds any font file (".ttf",
// ".otf" or ".ttc", in any letter case, at any depth) supplies all of them and later folders are not
// searched, so an installed tree never mixes its fonts with a stray copy elsewhere.

#include <filesystem>
#include <vector>

namespace pelto::AppFonts {

/// Where the fonts are looked for, in order: the installed tree ("../share/pelto/fonts" beside the
/// executable), the source tree the program was built from ("resources/fonts"), "Resources/Fonts"
/// under the working directory, and the folder of the system's Inter package.
[[nodiscard]] std::vector<std::filesystem::path> searchFolders();

/// The font files of the first of `folders` that holds any, sorted by path; empty when none does.
[[nodiscard]] std::vector<std::filesystem::path> fontFiles(const std::vector<std::filesystem::path>& folders);

/// Registers the font files of `searchFolders()` with the application's font database, once per
/// process (a second call returns at once). Needs a QGuiApplication. True when any file was found.
bool registerFonts();

} // namespace pelto::AppFonts
