#include "render/export/XMLEscape.h"

#include <cstdint>

namespace pelto::XMLEscape {

namespace {

// Whether XML 1.0's Char production holds `c`.
bool isXMLChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the well-formed UTF-8 sequence at the start of `s` and its scalar value; length 0
// when the first byte does not begin one (a stray continuation byte, an overlong form, a surrogate,
// a value past U+10FFFF or a sequence cut short).
struct Decoded {
    std::size_t length = 0;
    char32_t value = 0;
};

Decoded decodeOne(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(0);
    if (b0 < 0x80)
        return {1, b0};
    std::size_t length = 0;
    char32_t value = 0;
    // The allowed range of the second byte: narrower than 80...BF right after E0, ED, F0 and F4, so
    // that overlong forms, surrogates and values past U+10FFFF are refused (RFC 3629's table).
    std::uint8_t low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }
    if (s.size() < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t b = byte(i);
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
            return {};
        value = value << 6 | (b & 0x3F);
    }
    return {length, value};
}

} // namespace

void appendAttribute(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    while (!text.empty()) {
        const Decoded d = decodeOne(text);
        if (d.length == 0) {
            // Resynchronise on the next byte: a damaged sequence loses only its own bytes.
            text.remove_prefix(1);
            continue;
        }
        const std::string_view bytes = text.substr(0, d.length);
        text.remove_prefix(d.length);
        if (!isXMLChar(d.value))
            continue;
        switch (d.value) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += bytes;
        }
    }
}

std::string attribute(std::string_view text) {
    std::string out;
    appendAttribute(out, text);
    return out;
}

} // namespace pelto::XMLEscape
