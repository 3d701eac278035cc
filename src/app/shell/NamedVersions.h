#pragma once

// Named versions of a document file: complete document files kept in an ordinary folder beside the
// document, "<file name without extension>.versions", one file a version, named by the moment it was
// saved ("yyyy-MM-dd HH.mm.ss", local time, Western digits) and an optional title. The folder follows
// its document through the shell's renames and moves; nothing here ever deletes a version.
//
//     const fs::path saved = NamedVersions::save(editor.savableDocument(), "/d/Plan.pelt", "Review");
//     for (const fs::path& version : NamedVersions::list("/d/Plan.pelt"))   // newest first
//         rows.push_back(NamedVersions::rowText(version));

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pelto {

class Document;

namespace NamedVersions {

/// The version folder of the document file at `document`: "Plan.versions" beside "Plan.pelt".
[[nodiscard]] std::filesystem::path folder(const std::filesystem::path& document);

/// The title of a version as typed: every "/" made "-", spaces and tabs trimmed at both ends.
[[nodiscard]] std::string title(const std::string& typed);

/// The 19-character time stamp of `moment` in the local time zone: "2024-05-03 14.07.09".
[[nodiscard]] std::string timeStamp(std::chrono::system_clock::time_point moment);

/// The file name of a version: the stamp, then a space and the title when there is one, then ".pelt".
[[nodiscard]] std::string fileName(const std::string& stamp, const std::string& title);

/// The version files of the document at `document`, the greatest name (the newest stamp) first; files
/// of other kinds in the folder are left out. Empty when there are none or the folder cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> list(const std::filesystem::path& document);

/// How a version is listed: its stamp with ":" between hours, minutes and seconds, and its title
/// after two spaces, an em dash and two spaces ("2024-05-03 14:07:09  —  Before review").
[[nodiscard]] std::string rowText(const std::filesystem::path& version);

/// Writes `document` as a version of the file at `file`, titled `title` (already cleaned), saved at
/// `moment`, creating the folder when needed; a version of the same name is replaced. The write is
/// atomic: no half-written version is ever left. Returns its path; throws `Error` with the reason.
std::filesystem::path save(const Document& document, const std::filesystem::path& file,
                           const std::string& title, std::chrono::system_clock::time_point moment);

/// Moves the version folder of the document at `from` to that of `to` when there is one and nothing
/// is in the way at `to`; true when it moved. Never replaces an existing folder and never throws:
/// the document's own move has already happened and must not fail for this.
bool moveFolder(const std::filesystem::path& from, const std::filesystem::path& to);

/// Reads and decodes the version file at `version`; throws `Error` with the reason.
[[nodiscard]] Document read(const std::filesystem::path& version);

} // namespace NamedVersions
} // namespace pelto
