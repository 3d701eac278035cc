#include "core/model/MoodboardLink.h"

#include "core/model/URLComponents.h"
#include "core/model/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pelto {
namespace {

constexpr std::string_view arenaHost = "are.na";
constexpr std::string_view pinterestShortHost = "pin.it";

// First path pieces that name Are.na's own pages rather than a user.
constexpr std::array<std::string_view, 18> arenaReserved{
    "block",      "blocks",    "explore", "search", "about", "settings", "notifications", "feed",  "pricing",
    "developers", "editorial", "sign_up", "log_in", "login", "signup",   "roadmap",       "terms", "privacy"};

// First path pieces that name Pinterest's own pages rather than a user.
constexpr std::array<std::string_view, 19> pinterestReserved{
    "pin",        "pins",    "search", "ideas",    "today",        "settings", "business",
    "categories", "explore", "topics", "videos",   "shopping",     "login",    "signup",
    "password",   "about",   "_",      "news_hub", "notifications"};

// Second path pieces under a Pinterest user that are profile tabs, not boards.
constexpr std::array<std::string_view, 5> pinterestProfileTabs{"_saved", "_created", "pins", "boards",
                                                               "_profile"};

// RFC 3986 path characters besides the unreserved ones.
constexpr std::string_view pathCharacters = "!$&'()*+,;=:@";

template <std::size_t N> bool isOneOf(const std::string& text, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isPinterestHost(std::string_view host) {
    // Any label but the last: the main host, national hosts (pinterest.co.uk) and subdomains.
    std::size_t start = 0;
    for (auto dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', start)) {
        if (host.substr(start, dot - start) == "pinterest")
            return true;
        start = dot + 1;
    }
    return false;
}

std::vector<std::string> pathPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return pieces;
}

std::optional<MoodboardLink> slugLink(MoodboardService service, const std::string& slug) {
    if (slug.empty())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(slug.data());
    const auto length = static_cast<int32_t>(slug.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !(c == '-' || c == '_' || unicode::isAlphanumeric(static_cast<char32_t>(c))))
            return std::nullopt;
    }
    return MoodboardLink(service, slug);
}

std::optional<MoodboardLink> arenaLink(const std::vector<std::string>& pieces) {
    if (pieces.size() < 2)
        return std::nullopt;
    if (pieces[0] != "channel" && pieces[0] != "channels" &&
        isOneOf(unicode::lowercased(pieces[0]), arenaReserved))
        return std::nullopt;
    // "channel/<slug>" or "<user>/<slug>": the slug is the second piece either way.
    return slugLink(MoodboardService::arena, pieces[1]);
}

std::optional<MoodboardLink> pinterestLink(const std::vector<std::string>& pieces) {
    if (pieces.size() < 2 || isOneOf(unicode::lowercased(pieces[0]), pinterestReserved))
        return std::nullopt;
    std::string board = pieces[1];
    if (board.ends_with(".rss"))
        board.resize(board.size() - 4);
    if (board.empty() || isOneOf(unicode::lowercased(board), pinterestProfileTabs))
        return std::nullopt;
    return MoodboardLink(MoodboardService::pinterest, pieces[0] + "/" + board);
}

std::string directoryFileURL(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute =
        path.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    std::string text = absolute.string();
    if (text.empty() || text.back() != '/')
        text.push_back('/');
    if (text.front() != '/')
        text.insert(text.begin(), '/');
    return "file://" + percentEncoded(text, std::string(pathCharacters) + "/");
}

bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || unicode::canonicallyEqual(*a, *b);
}

} // namespace

std::optional<MoodboardLink> MoodboardLink::parse(std::string_view pasted) {
    if (!unicode::isValidUtf8(pasted))
        return std::nullopt;
    const std::string_view trimmed = unicode::trim(pasted, unicode::TrimSet::spacesAndLineBreaks);
    if (trimmed.empty() || trimmed.find_first_of(" \n") != std::string_view::npos)
        return std::nullopt;

    const std::string head = asciiLowercased(trimmed.substr(0, 8));
    const std::string text = head.starts_with("http://") || head.starts_with("https://")
                                 ? std::string(trimmed)
                                 : "https://" + std::string(trimmed);
    const auto url = URLComponents::parse(text);
    if (!url || !url->host)
        return std::nullopt;

    std::string host = asciiLowercased(*url->host);
    if (host.starts_with("www."))
        host.erase(0, 4);
    const auto path = url->decodedPath();
    if (!path)
        return std::nullopt;
    const std::vector<std::string> pieces = pathPieces(*path);

    if (host == arenaHost)
        return arenaLink(pieces);
    if (host == pinterestShortHost) {
        if (pieces.size() != 1)
            return std::nullopt;
        // Re-encoded so that a decoded "?" or "#" keeps the meaning it had in the pasted address.
        MoodboardLink link(MoodboardService::pinterest, "");
        link.shortLink =
            "https://" + std::string(pinterestShortHost) + "/" + percentEncoded(pieces[0], pathCharacters);
        return link;
    }
    if (isPinterestHost(host))
        return pinterestLink(pieces);
    return std::nullopt;
}

std::string MoodboardLink::pageURL() const {
    switch (service) {
    case MoodboardService::arena:
        return std::string(homepage(service)) + "channel/" + percentEncoded(board, pathCharacters);
    case MoodboardService::pinterest:
        return std::string(homepage(service)) + percentEncoded(board, std::string(pathCharacters) + "/") +
               "/";
    case MoodboardService::folder:
        return directoryFileURL(board);
    case MoodboardService::photos:
        break;
    }
    return "photos://";
}

bool MoodboardLink::operator==(const MoodboardLink& other) const {
    return service == other.service && unicode::canonicallyEqual(board, other.board) &&
           canonicallyEqual(shortLink, other.shortLink) && bookmark == other.bookmark &&
           canonicallyEqual(cloudID, other.cloudID);
}

} // namespace pelto

std::size_t std::hash<pelto::MoodboardLink>::operator()(const pelto::MoodboardLink& link) const {
    // Fed in a fixed order, with a presence flag before each optional, so that absent and empty
    // values hash apart.
    std::size_t seed = 0;
    auto feed = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    const std::hash<std::string_view> text;
    feed(text(pelto::toString(link.service)));
    feed(text(pelto::unicode::canonicalForm(link.board)));
    feed(link.shortLink ? 1 : 0);
    if (link.shortLink)
        feed(text(pelto::unicode::canonicalForm(*link.shortLink)));
    feed(link.bookmark ? 1 : 0);
    if (link.bookmark) {
        const auto& data = link.bookmark->data;
        feed(text(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
    }
    feed(link.cloudID ? 1 : 0);
    if (link.cloudID)
        feed(text(pelto::unicode::canonicalForm(*link.cloudID)));
    return seed;
}
