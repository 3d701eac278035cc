#pragma once

// The one check of whether a typed text has the shape of an e-mail address. It looks at the shape
// only and never contacts a server.

#include <string>
#include <string_view>

namespace pelto::EmailAddress {

/// `text` without white space and newlines at either end; letter case and inner spaces are kept.
[[nodiscard]] std::string clean(std::string_view text);

/// Whether the cleaned text is one non-empty local part, one "@" and a domain of at least two
/// non-empty labels whose last has two characters or more, with no white space inside and at most
/// 254 user-perceived characters.
[[nodiscard]] bool isValid(std::string_view text);

} // namespace pelto::EmailAddress
