#include "base/Utf8Text.h"

namespace pelto {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

/// Where the code point that starts at `at` ends: a lead byte takes the continuation bytes that
/// follow it, up to the count it announces.
std::size_t nextCodePoint(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    std::size_t end = at + 1;
    while (end < text.size() && end < at + length && isContinuation(static_cast<unsigned char>(text[end])))
        ++end;
    return end;
}

} // namespace

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = nextCodePoint(text, at))
        ++count;
    return count;
}

std::string_view utf8Prefix(std::string_view text, std::size_t codePoints) {
    std::size_t at = 0;
    for (std::size_t kept = 0; kept < codePoints && at < text.size(); ++kept)
        at = nextCodePoint(text, at);
    return text.substr(0, at);
}

} // namespace pelto
