#pragma once

// What every board source gives the syncer: the current listing of a board, the bytes of one item's
// picture and the icon of a web service. Sources answer later, through the event loop, on the thread
// of the `context` object they are given; an answer whose context is gone is dropped.

#include "core/model/MoodboardLink.h"
#include "core/model/MoodboardService.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QObject;

namespace pelto {

/// One item of a board as its source lists it.
struct MoodboardRemoteItem {
    std::string id;       ///< stable while the item is unchanged
    std::string title;    ///< may be empty
    std::string link;     ///< where the user can open the item; empty for a picture-folder picture
    std::string imageURL; ///< where `image` reads the picture

    bool operator==(const MoodboardRemoteItem&) const = default;
};

/// One fetch of a board.
struct MoodboardBoard {
    MoodboardLink link; ///< as fetched: a moved folder comes back with its new path and bookmark
    std::string title;
    std::vector<MoodboardRemoteItem> items; ///< in board order
    /// True only when `items` is the whole board, so an item missing from it has left the board.
    bool complete = false;

    bool operator==(const MoodboardBoard&) const = default;
};

/// The failures of every source; `message` is the frame's status text.
enum class MoodboardError {
    notFound,
    offline,
    rateLimited,
    notABoard,
    unreadable,
    folderMissing,
    folderNoAccess,
    albumMissing,
    photosNoAccess,
};

[[nodiscard]] std::string_view message(MoodboardError error);

/// A value or the failure that took its place.
template <class T> using MoodboardResult = std::variant<T, MoodboardError>;
using MoodboardBytes = std::vector<std::uint8_t>;

/// The most items one board yields.
inline constexpr std::size_t moodboardItemLimit = 500;

class MoodboardFetching {
public:
    virtual ~MoodboardFetching() = default;

    /// The whole listing of the board, fetched anew.
    virtual void board(const MoodboardLink& link, QObject* context,
                       std::function<void(MoodboardResult<MoodboardBoard>)> done) = 0;
    /// The encoded picture of an item of `board`. A local address is read only when it lies inside
    /// that board's own folder, so a board from elsewhere cannot name files of this computer.
    virtual void image(const std::string& imageURL, const MoodboardLink& board, QObject* context,
                       std::function<void(MoodboardResult<MoodboardBytes>)> done) = 0;
    /// The icon of a web service; `notFound` for sources without one.
    virtual void favicon(MoodboardService service, QObject* context,
                         std::function<void(MoodboardResult<MoodboardBytes>)> done);
};

} // namespace pelto
