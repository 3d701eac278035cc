#pragma once

// The one-time move from the program's former name, Korvath. A user who ran Korvath has documents in
// a "Korvath" folder of the documents folder, support files in a "Korvath" folder of the data folder
// ($XDG_DATA_HOME) and settings in Korvath's own settings file. On the first start of a released
// build the two folders are renamed to "Pelto" and every setting whose key begins with "Korvath" is
// copied under "Pelto" followed by the rest of its key, with stored paths and file URLs that point
// into the old folders rewritten. Korvath's settings file is only read.
//
//     LegacyMigration::runIfNeeded(store, applicationID, LegacyMigration::Places::standard());
//
// It runs from the process entry, before any service touches the folders or settings, once: the
// marker "PeltoMigratedFromKorvath" is set even when nothing was found or a move failed.

#include "services/SettingValue.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

class SettingsStore;

namespace LegacyMigration {

/// The identifier of released builds; development builds run under another and never migrate.
inline constexpr std::string_view releasedApplicationID = "app.pelto.Pelto";
inline constexpr std::string_view markerKey = "PeltoMigratedFromKorvath";
inline constexpr std::string_view oldName = "Korvath";
inline constexpr std::string_view newName = "Pelto";

/// Where the user's folders and the former settings are.
struct Places {
    /// The user's documents folder; empty when the system names none.
    std::filesystem::path documents;
    /// The user's data folder ($XDG_DATA_HOME), which holds each program's support files.
    std::filesystem::path dataHome;
    /// Korvath's settings file (its QSettings file in $XDG_CONFIG_HOME).
    std::filesystem::path formerSettings;

    /// The places of the user running the process.
    [[nodiscard]] static Places standard();
};

/// Ordered (old, new) pieces of stored text.
using Pairs = std::vector<std::pair<std::string, std::string>>;

/// For text that is not a file URL: each base folder followed by "/Korvath", to the same with "/Pelto".
[[nodiscard]] Pairs pathTable(const Places& places);
/// For text that begins with "file://": the same folders written as file URLs (percent-encoded).
[[nodiscard]] Pairs urlTable(const Places& places);

/// For each pair in order, every occurrence of the old piece that is followed by "/" or ends the text
/// becomes the new piece; "/Documents/Korvath Archive" and ".../KorvathOld" stay as they are.
[[nodiscard]] std::string replace(const std::string& text, const Pairs& pairs);

/// A stored value with its paths moved: texts through the URL or path table, arrays and dictionary
/// values (never keys) element by element, and data holding a JSON array or object through its parsed
/// value, written again as compact JSON. Other data and other kinds are kept unchanged.
[[nodiscard]] SettingValue rewrite(const SettingValue& value, const Places& places);

/// Migrates when `applicationID` is the released one and the marker is not set in `store`.
void runIfNeeded(SettingsStore& store, std::string_view applicationID, const Places& places);

} // namespace LegacyMigration
} // namespace pelto
