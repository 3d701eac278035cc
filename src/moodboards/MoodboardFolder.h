#pragma once

// A moodboard that mirrors a folder of this computer: every picture file directly inside it is an
// item. The folder is found again after a move or a new name by the device and inode its link keeps.

#include "moodboards/MoodboardFetching.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

class Bitmap;

namespace MoodboardFolder {

/// The longest side, in pixels, of a picture handed to the canvas.
inline constexpr int maxPixelSide = 2048;
/// Files past this size are not read at all.
inline constexpr std::uintmax_t maxFileBytes = std::uintmax_t{64} << 20;

/// Whether the lower-cased extension (without its dot) names a picture type a folder board lists.
[[nodiscard]] bool isImageExtension(std::string_view extension);

/// The link of the folder at `path` (made absolute and normal), with its device and inode as bookmark.
[[nodiscard]] MoodboardLink link(const std::string& path);

/// Whether `path` lies in a trash folder.
[[nodiscard]] bool inTrash(std::string_view path);

/// The folder's path and the link to keep for it: by path first; else the folder with the bookmark's
/// device and inode, looked for in the old parent and a few levels of the home folder. Trash counts as
/// missing.
[[nodiscard]] std::optional<std::pair<std::string, MoodboardLink>> locate(const MoodboardLink& link);

/// The folder's pictures by name as the file manager sorts them (digit runs as numbers).
[[nodiscard]] MoodboardResult<MoodboardBoard> board(const MoodboardLink& link);

/// The picture at the file address `imageURL`, which must be a regular file directly inside the folder
/// of `board`: PNG and JPEG that stand upright and fit pass as read; others are decoded and encoded.
[[nodiscard]] MoodboardResult<MoodboardBytes> image(const std::string& imageURL, const MoodboardLink& board);

/// PNG when the picture has alpha (and `hasAlpha`), else JPEG at quality 0.85.
[[nodiscard]] MoodboardResult<MoodboardBytes> encode(const Bitmap& picture, bool hasAlpha);

/// File names compared as the file manager lists them: case-insensitively, digit runs by value.
[[nodiscard]] bool nameLess(std::string_view a, std::string_view b);

/// The item id of a file: name, "@", modification time in whole seconds (halves away from zero), "-",
/// size in bytes.
[[nodiscard]] std::string itemID(std::string_view name, double modified, std::uintmax_t size);

/// One picture file of a folder, as listed.
struct PictureFile {
    std::string name;
    std::string path;
    double modified = 0;
    std::uintmax_t size = 0;
};
/// The regular picture files directly inside `folder`, hidden ones left out, in `nameLess` order, at
/// most `limit` of them; `folderNoAccess` or `folderMissing` when it cannot be listed.
[[nodiscard]] MoodboardResult<std::vector<PictureFile>> pictureFiles(const std::string& folder,
                                                                     std::size_t limit);

/// The "file:" address of an absolute path, percent-encoded.
[[nodiscard]] std::string fileURL(const std::string& path);
/// The path of a "file:" address; nothing for any other address.
[[nodiscard]] std::optional<std::string> pathOfFileURL(const std::string& url);

/// A regular file (no symbolic link) directly inside `folder`, read whole when within `maxFileBytes`.
[[nodiscard]] std::optional<MoodboardBytes> readInside(const std::string& file, const std::string& folder);

/// A picture's bytes as the canvas takes them: upright PNG and JPEG within `maxPixelSide` as they are,
/// anything else the codec reads re-encoded; `unreadable` otherwise.
[[nodiscard]] MoodboardResult<MoodboardBytes> fitted(MoodboardBytes data);

} // namespace MoodboardFolder
} // namespace pelto
