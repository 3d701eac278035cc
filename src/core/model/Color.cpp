#include "core/model/Color.h"

#include "core/model/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelto {

namespace {

// The white space trimmed around a typed colour: space separators and the tab, not line breaks.
bool isTrimmedSpace(UChar32 c) {
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// User-perceived characters, so that a combining mark does not count as a character of its own.
std::vector<icu::UnicodeString> graphemes(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> out;
    for (const auto& [start, end] : unicode::characterRanges(
             std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length()))))
        out.emplace_back(text, start, end - start);
    return out;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// An unsigned hexadecimal integer with at most one leading sign; "-" only for a value of 0. `Text` is
// ICU's or an ASCII string: both are read as code units.
template <class Text> std::optional<std::uint64_t> parseUnsignedHex(const Text& text) {
    const auto length = static_cast<std::int64_t>(text.length());
    std::int64_t i = 0;
    bool negative = false;
    if (length > 0 && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= length)
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < length; ++i) {
        const int digit = hexDigit(static_cast<char16_t>(text[static_cast<std::int32_t>(i)]));
        if (digit < 0)
            return std::nullopt;
        // At most 8 digits reach here, so the value cannot overflow.
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

double channel(std::uint64_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF) / 255;
}

int hexByte(double component) {
    // `!(x > 0)` also sends a NaN to 0 instead of into an undefined conversion.
    if (!(component > 0))
        return 0;
    return static_cast<int>(std::round(std::min(component, 1.0) * 255));
}

// The digits as a colour: six digits RRGGBB or eight RRGGBBAA.
template <class Text> std::optional<RGBA> fromDigits(const Text& digits, std::size_t count) {
    if (count != 6 && count != 8)
        return std::nullopt;
    const std::optional<std::uint64_t> value = parseUnsignedHex(digits);
    if (!value)
        return std::nullopt;
    if (count == 6)
        return RGBA{channel(*value, 16), channel(*value, 8), channel(*value, 0), 1};
    return RGBA{channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0)};
}

// `fromHex` for ASCII text, without ICU: agents send thousands of colours in one call, and a break
// iterator made for each costs more than the rest of the layer. In ASCII every character is one
// user-perceived character but CR LF, and a text holding a CR is refused by both readings alike.
std::optional<RGBA> fromAsciiHex(std::string_view text) {
    const auto trimmed = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && trimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && trimmed(text.back()))
        text.remove_suffix(1);
    if (text.starts_with('#'))
        text.remove_prefix(1);
    std::string digits(text);
    std::size_t count = text.size();
    if (count == 3) {
        digits.clear();
        for (char c : text)
            digits.append(2, c);
        count = 6;
    } else if (count == 1 || count == 2) {
        for (std::size_t n = count; n < 6; n += count)
            digits += text;
        count = 6;
    }
    return fromDigits(digits, count);
}

} // namespace

std::optional<RGBA> RGBA::fromHex(std::string_view input) {
    if (std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return fromAsciiHex(input);
    // ICU measures text in 32-bit lengths; nothing that long is a colour.
    if (input.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())));

    std::int32_t start = 0;
    std::int32_t end = text.length();
    while (start < end && isTrimmedSpace(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    while (end > start && isTrimmedSpace(text.char32At(text.moveIndex32(end, -1))))
        end = text.moveIndex32(end, -1);
    text.retainBetween(start, end);
    if (text.startsWith(u'#'))
        text.remove(0, 1);

    const std::vector<icu::UnicodeString> characters = graphemes(text);
    std::size_t count = characters.size();
    if (count == 3) {
        icu::UnicodeString doubled;
        for (const icu::UnicodeString& c : characters)
            doubled.append(c).append(c);
        text = doubled;
        count = 6;
    } else if (count == 1 || count == 2) {
        const icu::UnicodeString unit = text;
        for (std::size_t n = count; n < 6; n += count)
            text.append(unit);
        count = 6;
    }
    return fromDigits(text, count);
}

std::string RGBA::hex() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (double component : {r, g, b}) {
        const int v = hexByte(component);
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

HSB RGBA::hsb() const {
    const double maxValue = std::max({r, g, b});
    const double minValue = std::min({r, g, b});
    const double delta = maxValue - minValue;
    double h = 0;
    if (delta > 0) {
        if (r == maxValue)
            h = std::fmod((g - b) / delta, 6.0);
        else if (g == maxValue)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h /= 6;
        if (h < 0)
            h += 1;
    }
    const double s = maxValue == 0 ? 0 : delta / maxValue;
    return {h, s, maxValue};
}

RGBA RGBA::fromHSB(double h, double s, double b, double a) {
    const double i = std::floor(h * 6);
    const double f = h * 6 - i;
    const double p = b * (1 - s);
    const double q = b * (1 - s * f);
    const double t = b * (1 - s * (1 - f));
    // The sector stays a double: a huge or non-finite hue must not reach an integer conversion.
    const double sector = std::fmod(i, 6.0);
    if (sector == 0)
        return {b, t, p, a};
    if (sector == 1)
        return {q, b, p, a};
    if (sector == 2)
        return {p, b, t, a};
    if (sector == 3)
        return {p, q, b, a};
    if (sector == 4)
        return {t, p, b, a};
    return {b, p, q, a};
}

std::string_view displayName(BlendMode mode) {
    static constexpr std::array<std::string_view, 19> names{
        "Pass through", "Normal",       "Darken",      "Multiply", "Plus darker", "Color burn", "Lighten",
        "Screen",       "Plus lighter", "Color dodge", "Overlay",  "Soft light",  "Hard light", "Difference",
        "Exclusion",    "Hue",          "Saturation",  "Color",    "Luminosity"};
    const auto index = static_cast<std::size_t>(mode);
    return index < names.size() ? names[index] : std::string_view{};
}

} // namespace pelto
