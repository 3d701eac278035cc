#include "core/model/URLComponents.h"

#include "core/model/UnicodeText.h"

namespace pelto {
namespace {

constexpr std::string_view subDelimiters = "!$&'()*+,;=";

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return subDelimiters.find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

enum class Part { userinfo, host, path, queryOrFragment };

// Whether every character of `text` may stand in `part`, percent escapes included.
bool isWellFormed(std::string_view text, Part part) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelimiter(c))
            continue;
        const bool nonASCII = static_cast<unsigned char>(c) >= 0x80;
        switch (part) {
        case Part::userinfo:
            if (c == ':')
                continue;
            return false;
        case Part::host:
            return false;
        case Part::path:
            if (c == ':' || c == '@' || c == '/' || nonASCII)
                continue;
            return false;
        case Part::queryOrFragment:
            if (c == ':' || c == '@' || c == '/' || c == '?' || nonASCII)
                continue;
            return false;
        }
    }
    return true;
}

// Percent-decodes a text already checked by `isWellFormed`.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool isIPLiteral(std::string_view inner) {
    if (inner.empty())
        return false;
    for (char c : inner) {
        if (!isUnreserved(c) && !isSubDelimiter(c) && c != ':')
            return false;
    }
    return true;
}

// Splits "userinfo@host:port" into `url`; false when any piece is malformed.
bool readAuthority(std::string_view authority, URLComponents& url) {
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        if (!isWellFormed(authority.substr(0, at), Part::userinfo))
            return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !isIPLiteral(authority.substr(1, close - 1)))
            return false;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            port = after.substr(1);
        }
    } else {
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!isWellFormed(host, Part::host))
            return false;
    }
    if (port) {
        for (char c : *port) {
            if (!isDigit(c))
                return false;
        }
        url.port = std::string(*port);
    }
    if (!host.empty())
        url.host = host.front() == '[' ? std::string(host) : percentDecoded(host);
    return true;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    URLComponents url;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text.front()))
        return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        if (!isWellFormed(rest.substr(hash + 1), Part::queryOrFragment))
            return std::nullopt;
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        if (!isWellFormed(rest.substr(question + 1), Part::queryOrFragment))
            return std::nullopt;
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!readAuthority(rest.substr(0, slash), url))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!isWellFormed(rest, Part::path))
        return std::nullopt;
    url.path = std::string(rest);
    return url;
}

std::optional<std::string> URLComponents::decodedPath() const {
    std::string decoded = percentDecoded(path);
    if (!unicode::isValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

std::string percentEncoded(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c) || alsoAllowed.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

} // namespace pelto
