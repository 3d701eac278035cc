#pragma once

// The small values Home's model and views pass between them. Times are seconds since the first of
// January 2001 (UTC) as a double, the form the stored lists and the thumbnail keys use.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// Where the Home window looks. `path` is the folder of `folder`, `text` the query of `search`.
struct HomeLocation {
    enum class Kind { recents, drafts, allFolders, trash, folder, search };
    Kind kind = Kind::recents;
    std::string payload;

    [[nodiscard]] static HomeLocation recents() { return {Kind::recents, {}}; }
    [[nodiscard]] static HomeLocation drafts() { return {Kind::drafts, {}}; }
    [[nodiscard]] static HomeLocation allFolders() { return {Kind::allFolders, {}}; }
    [[nodiscard]] static HomeLocation trash() { return {Kind::trash, {}}; }
    [[nodiscard]] static HomeLocation folder(std::string path) { return {Kind::folder, std::move(path)}; }
    [[nodiscard]] static HomeLocation search(std::string text) { return {Kind::search, std::move(text)}; }

    [[nodiscard]] bool is(Kind k) const { return kind == k; }
    bool operator==(const HomeLocation&) const = default;
};

/// A file or folder Home moved to the trash.
struct HomeTrashRecord {
    std::string original;
    std::string trashed;
    double date = 0;
    bool operator==(const HomeTrashRecord&) const = default;
};

/// One file or folder as the content area shows it; identified by `path`.
struct HomeItem {
    enum class Kind { file, folder };
    enum class Place { iCloud, local };
    std::string path;
    Kind kind = Kind::file;
    std::string name;
    double modified = 0;
    double created = 0;
    std::optional<double> viewed;
    std::optional<int> fileCount;
    std::optional<HomeTrashRecord> trash;
    std::optional<Place> place;
    bool downloaded = true;

    [[nodiscard]] const std::string& id() const { return path; }
    [[nodiscard]] bool isFolder() const { return kind == Kind::folder; }
    bool operator==(const HomeItem&) const = default;
};

// The banner over Home's content is `HomeNotice` of ui/controls/Cards.h, which its card shows.

enum class HomeFilter { all, files, folders };
enum class HomeSort { viewed, name, modified, created };
enum class HomeViewMode { grid, list };
enum class HomeRecentsTab { viewed, starred };

[[nodiscard]] std::string_view toString(HomeFilter value);
[[nodiscard]] std::string_view toString(HomeSort value);
[[nodiscard]] std::string_view toString(HomeViewMode value);
[[nodiscard]] std::string_view toString(HomeRecentsTab value);
[[nodiscard]] std::optional<HomeFilter> homeFilterFromString(std::string_view text);
[[nodiscard]] std::optional<HomeSort> homeSortFromString(std::string_view text);
[[nodiscard]] std::optional<HomeViewMode> homeViewModeFromString(std::string_view text);
[[nodiscard]] std::optional<HomeRecentsTab> homeRecentsTabFromString(std::string_view text);

/// Where a move started in Home goes.
struct HomeMoveDestination {
    enum class Kind { folder, iCloudDrive, thisMac };
    Kind kind = Kind::folder;
    std::string folder;
    bool operator==(const HomeMoveDestination&) const = default;
};

/// The trash record as JSON text ("original", "trashed", "date"), and a list of them back; nothing
/// when the text is not a list of well-formed records.
[[nodiscard]] std::string encodeTrashRecords(const std::vector<HomeTrashRecord>& records);
[[nodiscard]] std::optional<std::vector<HomeTrashRecord>> decodeTrashRecords(std::string_view json);

} // namespace pelto
