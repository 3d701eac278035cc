#pragma once

// A small reader of absolute URLs in the generic syntax of RFC 3986 (scheme, authority, path,
// query, fragment), enough to recognise addresses that people paste; no resolution of relative
// references and no scheme-specific rules.
//
// One leniency over the RFC: bytes of non-ASCII UTF-8 characters are accepted in the path, query and
// fragment as if they were percent-encoded, because addresses copied from a browser's address bar
// often carry them that way. The host must be plain ASCII.

#include <optional>
#include <string>
#include <string_view>

namespace pelto {

struct URLComponents {
    std::string scheme;              ///< As written (not lower-cased).
    std::optional<std::string> host; ///< Percent-decoded, letter case kept; absent when empty or missing.
    std::optional<std::string> port; ///< The digits after the host's ":", possibly empty.
    std::string path;                ///< As written: still percent-encoded.
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    /// The components of `text`, or nothing when it is not an absolute URL by the syntax above.
    [[nodiscard]] static std::optional<URLComponents> parse(std::string_view text);

    /// The path with its percent escapes decoded; nothing when the result is not valid UTF-8.
    [[nodiscard]] std::optional<std::string> decodedPath() const;
};

/// `text` with every byte percent-encoded except the unreserved characters of RFC 3986 (letters,
/// digits, "-", ".", "_", "~") and those listed in `alsoAllowed`.
[[nodiscard]] std::string percentEncoded(std::string_view text, std::string_view alsoAllowed = {});

} // namespace pelto
