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

std::optional<std::u32string> utf8CodePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (at + length > text.size())
            return std::nullopt;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if (!isContinuation(next))
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        at += length;
    }
    return out;
}

std::string personName(std::string_view given, std::string_view family) {
    std::string name(utf8Prefix(given, kReadTextCodePoints));
    const std::string_view second = utf8Prefix(family, kReadTextCodePoints);
    if (!second.empty()) {
        if (!name.empty())
            name += ' ';
        name += second;
    }
    return name;
}

} // namespace pelto
