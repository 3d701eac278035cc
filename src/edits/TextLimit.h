#pragma once

// The most characters a text layer takes from a paste, from typing or from an agent. A text layer lays
// out and draws every glyph it holds wherever any part of it shows, on the main thread: one of 100,000
// characters held the window for seconds, one of a million for minutes and gigabytes, and it goes on to
// every member of a shared file. Copy a designer places (a headline, paragraphs, a few pages) stays
// below. Texts already longer (from a file or a peer) are kept; they only may not grow.
//
//     if (auto why = TextLimit::refusal(TextLimit::characterCount(text)))
//         show(*why);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::TextLimit {

/// The most characters (code points, so an emoji counts once) a text layer is given.
inline constexpr std::int64_t maxCharacters = 10'000;

/// Code points in `text`: what a person counts as its characters, near enough.
[[nodiscard]] std::int64_t characterCount(std::u16string_view text);

/// Why a text layer may not hold `characters` (the sentence to show), or nothing when it may.
[[nodiscard]] std::optional<std::string> refusal(std::int64_t characters);

/// Why a text of `before` characters may not become one of `after`: nothing when it stays within the
/// limit or does not grow.
[[nodiscard]] std::optional<std::string> refusal(std::int64_t before, std::int64_t after);

} // namespace pelto::TextLimit
