#include "edits/TextLimit.h"

#include <algorithm>

namespace pelto::TextLimit {

namespace {

/// `n` with a comma between each group of three digits: "10,001".
std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), 1, ',');
    return n < 0 ? "-" + digits : digits;
}

} // namespace

std::int64_t characterCount(std::u16string_view text) {
    // A surrogate pair is one character: count every unit but the second half of a pair.
    return std::count_if(text.begin(), text.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; });
}

std::optional<std::string> refusal(std::int64_t characters) {
    if (characters <= maxCharacters)
        return std::nullopt;
    return "The text would have " + grouped(characters) + " characters, more than the " +
           grouped(maxCharacters) + " a text layer can hold.";
}

std::optional<std::string> refusal(std::int64_t before, std::int64_t after) {
    return after > before ? refusal(after) : std::nullopt;
}

} // namespace pelto::TextLimit
