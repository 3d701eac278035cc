#pragma once

// Text from another account or another program, measured and cut as UTF-8 bytes before anything
// converts it whole: a name or title of many megabytes costs its reader only the part it keeps.

#include <cstddef>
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

} // namespace pelto
