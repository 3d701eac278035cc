#pragma once

// The most characters a text layer is given. A text layer lays out and draws every glyph it holds
// wherever any part of it shows, on the main thread: one of 100,000 characters held the window for
// seconds, one of a million for minutes and gigabytes, and it goes on to every member of a shared file.
// Copy a designer places (a headline, paragraphs, a few pages) stays below.
//
// The rule sits with the layer record so that every road to a layer's characters reaches it: the
// document refuses a user's or an agent's write that grows a text layer, or a text component property,
// past the limit (`Document::mutate`); the variables refuse a longer text value where it is set; and
// the writes the system derives (a bound variable's value, a component property mirrored into an
// instance) leave a layer as it was rather than grow it past the limit. Texts already longer (from a
// file or a peer) are kept; they only may not grow.
//
//     if (auto why = TextLimit::refusal(TextLimit::characterCount(text)))
//         show(*why);

#include "base/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

struct Node;

/// A text refused for being longer than a text layer may hold; `what()` is the sentence to show.
class TextLimitError : public Error {
public:
    using Error::Error;
};

namespace TextLimit {

/// The most characters (code points, so an emoji counts once) a text layer is given.
inline constexpr std::int64_t maxCharacters = 10'000;

/// Code points in `text`: what a person counts as its characters, near enough.
[[nodiscard]] std::int64_t characterCount(std::u16string_view text);
/// Code points in the UTF-8 `text`, counted alike.
[[nodiscard]] std::int64_t characterCount(std::string_view text);

/// Why a text layer may not hold `characters` (the sentence to show), or nothing when it may.
[[nodiscard]] std::optional<std::string> refusal(std::int64_t characters);

/// Why a text of `before` characters may not become one of `after`: nothing when it stays within the
/// limit or does not grow.
[[nodiscard]] std::optional<std::string> refusal(std::int64_t before, std::int64_t after);

/// `refusal(before, after)` for the texts themselves.
[[nodiscard]] std::optional<std::string> refusal(std::string_view before, std::string_view after);

/// Why `after` may not replace `before`: its text layer's characters, or the text of one of its
/// component properties (an instance's value or a text property's default), would grow past the limit.
/// Nothing when no such text grows past it.
[[nodiscard]] std::optional<std::string> refusal(const Node& before, const Node& after);

} // namespace TextLimit

} // namespace pelto
