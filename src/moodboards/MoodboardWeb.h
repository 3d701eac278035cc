#pragma once

// The web side of the board sources: one bounded GET with statuses and transport failures turned
// into `MoodboardError`, and the are.na channel reader. Replies are outside input: their size is
// capped while they arrive, redirects go only to http(s) and only a few, JSON nesting is bounded, and
// only http(s) picture addresses become items.

#include "moodboards/MoodboardFetching.h"

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QNetworkAccessManager;
class QObject;

namespace pelto::MoodboardWeb {

/// Board pages and feeds larger than this are refused while they arrive.
inline constexpr qint64 maxPageBytes = qint64{8} << 20;
/// Pictures larger than this are refused while they arrive.
inline constexpr qint64 maxImageBytes = qint64{40} << 20;
inline constexpr int maxRedirects = 3;
inline constexpr int maxJSONDepth = 64;
inline constexpr int pageTimeout = 30;
inline constexpr int imageTimeout = 60;
inline constexpr const char* imageAccept = "image/jpeg,image/png;q=0.9,*/*;q=0.5";

struct Request {
    std::string url;
    int timeoutSeconds = pageTimeout;
    std::optional<std::string> accept;
    qint64 maxBytes = maxPageBytes;
};

/// Performs a GET; the answer comes on `context`'s thread, never when the context is gone.
void get(QNetworkAccessManager& network, const Request& request, QObject* context,
         std::function<void(MoodboardResult<MoodboardBytes>)> done);

/// The error of an HTTP status outside 200 to 299.
[[nodiscard]] MoodboardError errorForStatus(int status);

/// Whether the address is an absolute http or https URL.
[[nodiscard]] bool isWebAddress(const std::string& url);

/// The JSON object in `data`; nothing for anything else, or for nesting deeper than `maxJSONDepth`.
[[nodiscard]] std::optional<nlohmann::json> parseObject(const MoodboardBytes& data);

struct ArenaSettings {
    std::string api = "https://api.are.na";
    std::string site = "https://www.are.na";
};

/// The item of one are.na block, or nothing for a block without a usable http(s) picture.
[[nodiscard]] std::optional<MoodboardRemoteItem> arenaItem(const nlohmann::json& block,
                                                           const std::string& site);

/// The icon candidates a home page declares in its link elements, touch icons first, then large ones,
/// then the rest, each group in page order; only http(s) addresses, never SVG or mask icons.
[[nodiscard]] std::vector<std::string> iconLinks(std::string_view html, const std::string& base);

/// Icons are small; a larger reply is refused.
inline constexpr qint64 maxIconBytes = qint64{1} << 20;

/// The icon of the site at `home` (its root address): the declared candidates, then "/favicon.ico";
/// the first that downloads.
void favicon(QNetworkAccessManager& network, const std::string& home, QObject* context,
             std::function<void(MoodboardResult<MoodboardBytes>)> done);

/// Reads the channel of `link` page by page, at most 500 pictures.
void arena(QNetworkAccessManager& network, const ArenaSettings& settings, const MoodboardLink& link,
           QObject* context, std::function<void(MoodboardResult<MoodboardBoard>)> done);

} // namespace pelto::MoodboardWeb
