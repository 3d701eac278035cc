#pragma once

// Text from another account or another program, measured and cut as UTF-8 bytes before anything
// converts it whole: a name or title of many megabytes costs its reader only the part it keeps.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

/// How much of a name or title that another account wrote any reader reads at all: far more than any
/// of them keeps or a store holds (a title at most 1,024 characters), so that one of many megabytes
/// costs no more than one that fits.
inline constexpr std::size_t kReadTextCodePoints = 4096;

/// How many code points `text` holds, counting each byte that starts none (a stray continuation or
/// an invalid byte) as one, as SQLite and PostgreSQL count the characters of their text.
[[nodiscard]] std::size_t utf8Length(std::string_view text);

/// The first `codePoints` code points of `text`, never cutting one in half; the whole text when it
/// is shorter. Walks only the part it keeps.
[[nodiscard]] std::string_view utf8Prefix(std::string_view text, std::size_t codePoints);

/// The code points of `text` when it is well-formed UTF-8; none when any byte is out of place (a
/// stray or missing continuation byte, an overlong form, a surrogate, a value past U+10FFFF). For
/// text that is checked character by character, where a lenient reading would check another text
/// than the one kept.
[[nodiscard]] std::optional<std::u32string> utf8CodePoints(std::string_view text);

/// A person's name from the given and family names another account wrote: each cut to
/// `kReadTextCodePoints` code points, joined by one space when both are there.
[[nodiscard]] std::string personName(std::string_view given, std::string_view family);

} // namespace pelto
