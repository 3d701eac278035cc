#pragma once

// A Pinterest board read through its public RSS feed. The feed is outside input: no external entity
// is resolved, entity expansion is bounded, and only http(s) picture addresses become items.

#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardWeb.h"

#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QObject;

namespace pelto {

struct PinterestFeed {
    std::string title;
    std::vector<MoodboardRemoteItem> items;

    /// The feed in `data`, items rewritten to the larger rendition on `imageHost`; nothing for XML the
    /// reader rejects.
    [[nodiscard]] static std::optional<PinterestFeed> parse(const MoodboardBytes& data,
                                                            const std::string& imageHost);
    /// The piece after "pin" in a pin's link; the whole link when there is none.
    [[nodiscard]] static std::string pinID(const std::string& link);

    bool operator==(const PinterestFeed&) const = default;
};

struct PinterestSettings {
    std::string site = "https://www.pinterest.com";
    std::string imageHost = "i.pinimg.com";
    /// Where short links are resolved: their own scheme and host, or another in their place.
    std::string shortLinks = "https://pin.it";
};

namespace MoodboardWeb {
/// The feed address of a board: the site, the board path's non-empty pieces encoded, ".rss".
[[nodiscard]] std::string pinterestFeedURL(const PinterestSettings& settings, const std::string& board);
/// Reads the board's feed; never complete, since a feed shows only recent pins.
void pinterest(QNetworkAccessManager& network, const PinterestSettings& settings, const MoodboardLink& link,
               QObject* context, std::function<void(MoodboardResult<MoodboardBoard>)> done);
/// The board a short link leads to, read from where its redirects end; the first redirect to a board
/// address ends the resolution without loading that page. `notABoard` when it leads elsewhere.
void resolveShortLink(QNetworkAccessManager& network, const PinterestSettings& settings,
                      const std::string& shortLink, QObject* context,
                      std::function<void(MoodboardResult<MoodboardLink>)> done);
} // namespace MoodboardWeb

} // namespace pelto
