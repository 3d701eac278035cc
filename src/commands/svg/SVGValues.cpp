#include "commands/svg/SVGValues.h"

#include "commands/svg/SVGText_p.h"

#include "base/DecimalText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

namespace pelto::SVGImport {

namespace {

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// One token of a number list may hold a character with a numeric value outside ASCII (it then fails
// to read as a number and is dropped as a whole, like any other malformed token).
bool isNumericCodePoint(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

struct NamedColor {
    std::string_view name;
    RGBA color;
};

// The decimals are exact as listed ("green" is 0.5, not 128/255).
constexpr std::array<NamedColor, 21> namedColors{{
    {"black", {0, 0, 0, 1}},      {"white", {1, 1, 1, 1}},      {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5, 0, 1}},    {"lime", {0, 1, 0, 1}},       {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},     {"orange", {1, 0.647, 0, 1}}, {"purple", {0.5, 0, 0.5, 1}},
    {"gray", {0.5, 0.5, 0.5, 1}}, {"grey", {0.5, 0.5, 0.5, 1}}, {"silver", {0.753, 0.753, 0.753, 1}},
    {"navy", {0, 0, 0.5, 1}},     {"teal", {0, 0.5, 0.5, 1}},   {"maroon", {0.5, 0, 0, 1}},
    {"olive", {0.5, 0.5, 0, 1}},  {"aqua", {0, 1, 1, 1}},       {"cyan", {0, 1, 1, 1}},
    {"fuchsia", {1, 0, 1, 1}},    {"magenta", {1, 0, 1, 1}},    {"pink", {1, 0.753, 0.796, 1}},
}};

// The digits as one signed 64-bit hexadecimal integer (an optional sign, then at least one digit),
// or nothing when they are not one or do not fit.
std::optional<std::int64_t> signedHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    if (magnitude > largest + (negative ? 1 : 0))
        return std::nullopt;
    // Two's complement of the magnitude, computed unsigned so that the most negative value is exact.
    return static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
}

std::optional<RGBA> hexColor(std::string_view digits) {
    std::string text(digits);
    if (text.size() == 3 || text.size() == 4) {
        std::string doubled;
        for (char c : text)
            doubled.append(2, c);
        text = std::move(doubled);
    }
    const std::optional<std::int64_t> value = signedHex(text);
    if (!value)
        return std::nullopt;
    const auto bits = static_cast<std::uint64_t>(*value);
    const auto channel = [bits](int shift) { return static_cast<double>((bits >> shift) & 0xFF) / 255; };
    if (text.size() == 8)
        return RGBA{channel(24), channel(16), channel(8), channel(0)};
    return RGBA{channel(16), channel(8), channel(0), 1};
}

std::optional<RGBA> functionalColor(std::string_view text) {
    const std::string withoutPercent = svgtext::without(text, '%');
    const std::vector<double> values = numbers(withoutPercent);
    if (values.size() < 3)
        return std::nullopt;
    const double divisor = withoutPercent.size() != text.size() ? 100 : 255;
    RGBA out{values[0] / divisor, values[1] / divisor, values[2] / divisor, 1};
    if (values.size() > 3)
        out.a = values[3] > 1 ? values[3] / 100 : values[3];
    return out;
}

AffineTransform operation(std::string_view name, const std::vector<double>& p) {
    constexpr double degrees = std::numbers::pi / 180;
    if (name == "matrix" && p.size() >= 6)
        return {p[0], p[1], p[2], p[3], p[4], p[5]};
    if (name == "translate" && !p.empty())
        return AffineTransform::translation(p[0], p.size() > 1 ? p[1] : 0);
    if (name == "scale" && !p.empty())
        return AffineTransform::scale(p[0], p.size() > 1 ? p[1] : p[0]);
    if (name == "rotate" && !p.empty()) {
        if (p.size() < 3)
            return AffineTransform::rotation(p[0] * degrees);
        return AffineTransform::translation(-p[1], -p[2])
            .concatenating(AffineTransform::rotation(p[0] * degrees))
            .concatenating(AffineTransform::translation(p[1], p[2]));
    }
    if (name == "skewx" && !p.empty())
        return {1, 0, std::tan(p[0] * degrees), 1, 0, 0};
    if (name == "skewy" && !p.empty())
        return {1, std::tan(p[0] * degrees), 0, 1, 0, 0};
    return {};
}

} // namespace

std::optional<double> plainNumber(std::string_view text) {
    std::size_t p = 0;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t mantissaStart = p;
    std::size_t digits = 0;
    while (p < text.size() && isASCIIDigit(text[p]))
        ++p, ++digits;
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && isASCIIDigit(text[p]))
            ++p, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = p;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            ++p;
        const std::size_t exponentDigits = p;
        while (p < text.size() && isASCIIDigit(text[p]))
            ++p;
        if (p == exponentDigits)
            return std::nullopt;
    }
    if (p != text.size())
        return std::nullopt;
    const std::string_view unsignedText = text.substr(mantissaStart);
    double value = 0;
    const auto [end, error] =
        std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    if (error == std::errc::result_out_of_range) {
        const std::string_view mantissa = text.substr(mantissaStart, mantissaEnd - mantissaStart);
        const std::string_view exponent =
            mantissaEnd < text.size() ? text.substr(mantissaEnd + 1) : std::string_view{};
        if (decimalOrder(mantissa, exponent) > 0)
            return std::nullopt;
        value = 0;
    } else if (error != std::errc() || end != unsignedText.data() + unsignedText.size() ||
               !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> length(std::string_view text) {
    const std::string_view core = svgtext::trimmed(text, " \t");
    std::string withoutPx;
    withoutPx.reserve(core.size());
    for (std::size_t i = 0; i < core.size(); ++i) {
        if (core[i] == 'p' && i + 1 < core.size() && core[i + 1] == 'x') {
            ++i;
            continue;
        }
        withoutPx.push_back(core[i]);
    }
    return plainNumber(withoutPx);
}

std::vector<double> numbers(std::string_view text) {
    std::vector<double> out;
    std::string token;
    const auto flush = [&] {
        if (token.empty())
            return;
        if (const std::optional<double> value = plainNumber(token))
            out.push_back(*value);
        token.clear();
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < size) {
        const char c = text[static_cast<std::size_t>(i)];
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            const std::int32_t start = i;
            UChar32 code = 0;
            U8_NEXT(bytes, i, size, code);
            if (code >= 0 && isNumericCodePoint(code))
                token.append(
                    text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            else
                flush();
            continue;
        }
        ++i;
        if (isASCIIDigit(c) || c == '.' || c == 'e' || c == 'E') {
            if (c == '.' && token.find('.') != std::string::npos &&
                token.find_first_of("eE") == std::string::npos)
                flush();
            token.push_back(c);
        } else if (c == '-' || c == '+') {
            if (!token.empty() && token.back() != 'e' && token.back() != 'E')
                flush();
            token.push_back(c);
        } else {
            flush();
        }
    }
    flush();
    return out;
}

std::optional<RGBA> color(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    const std::string value = svgtext::lowered(svgtext::trimmed(*text, " \t"));
    if (value.empty() || value == "none" || value == "transparent")
        return std::nullopt;
    if (value == "currentcolor")
        return RGBA::black();
    if (value.front() == '#')
        return hexColor(std::string_view(value).substr(1));
    if (value.starts_with("rgb"))
        return functionalColor(value);
    for (const NamedColor& named : namedColors)
        if (named.name == value)
            return named.color;
    return std::nullopt;
}

AffineTransform transform(std::optional<std::string_view> text) {
    AffineTransform result;
    if (!text)
        return result;
    std::string_view rest = *text;
    while (true) {
        const std::size_t open = rest.find('(');
        if (open == std::string_view::npos)
            break;
        const std::size_t close = rest.find(')', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string name = svgtext::lowered(svgtext::trimmed(rest.substr(0, open), " ,\n\r\t"));
        const std::vector<double> arguments = numbers(rest.substr(open + 1, close - open - 1));
        result = operation(name, arguments).concatenating(result);
        rest.remove_prefix(close + 1);
    }
    return result;
}

bool isFinite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

} // namespace pelto::SVGImport
