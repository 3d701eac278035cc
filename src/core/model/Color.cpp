#include "core/model/Color.h"

#include "core/model/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

// An unsigned hexadecimal integer with at most one leading sign; "-" only for a value of 0.
std::optional<std::uint64_t> parseUnsignedHex(const icu::UnicodeString& text) {
    std::int32_t i = 0;
    bool negative = false;
    if (text.length() > 0 && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.length())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.length(); ++i) {
        const int digit = hexDigit(text[i]);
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

} // namespace

std::optional<RGBA> RGBA::fromHex(std::string_view input) {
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
    if (count != 6 && count != 8)
        return std::nullopt;

    const std::optional<std::uint64_t> value = parseUnsignedHex(text);
    if (!value)
        return std::nullopt;
    if (count == 6)
        return RGBA{channel(*value, 16), channel(*value, 8), channel(*value, 0), 1};
    return RGBA{channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0)};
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
