#pragma once

// Picture folders as albums: the folders under the user's Pictures folder that hold pictures are the
// albums a moodboard can mirror, and "favorites" stands for the Pictures folder itself. Album and
// picture identifiers are paths relative to the Pictures folder, so they never leave it.

#include "moodboards/MoodboardFetching.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto {

/// One entry of the album tree: an album (with a link) or a folder of albums (with children).
struct MoodboardAlbum {
    std::string title;
    std::optional<MoodboardLink> link;
    std::vector<MoodboardAlbum> children;

    bool operator==(const MoodboardAlbum&) const = default;
};

enum class PhotosAccess { allowed, notAsked, denied, unavailable };

namespace MoodboardPhotos {

/// The user's Pictures folder (XDG).
[[nodiscard]] std::string picturesFolder();

/// `allowed` when `root` is a readable folder, `unavailable` without one.
[[nodiscard]] PhotosAccess access(const std::string& root);

/// The albums under `root`, the Pictures folder itself first.
[[nodiscard]] std::vector<MoodboardAlbum> albums(const std::string& root);

/// The folder of an album link under `root`; nothing for an identifier that would leave it, a
/// symbolic link, or a missing folder.
[[nodiscard]] std::optional<std::string> locate(const MoodboardLink& link, const std::string& root);

/// The album's pictures by name, at most 500; `complete` when it holds at most 500.
[[nodiscard]] MoodboardResult<MoodboardBoard> board(const MoodboardLink& link, const std::string& root);

/// The picture named by a "pelto-photos:" address, which must lie directly in the album of `board`;
/// at most 2048 pixels on its longer side, PNG when it is a PNG with alpha, else JPEG.
[[nodiscard]] MoodboardResult<MoodboardBytes> image(const std::string& imageURL, const MoodboardLink& board,
                                                    const std::string& root);

/// "pelto-photos:" and the identifier with everything but letters and digits percent-encoded.
[[nodiscard]] std::string imageURL(const std::string& asset);
/// The identifier in a picture address; nothing for any other address.
[[nodiscard]] std::optional<std::string> asset(const std::string& url);

} // namespace MoodboardPhotos
} // namespace pelto
