#include "base/DecimalText.h"

#include <algorithm>
#include <charconv>

namespace pelto {

std::optional<std::int64_t> wholeDecimal(std::string_view text) {
    // from_chars takes a minus sign but no plus sign; after a plus no second sign may follow.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int64_t decimalOrder(std::string_view mantissa, std::string_view exponent) {
    std::int64_t order = 0;
    const std::size_t dot = mantissa.find('.');
    const std::string_view integer = mantissa.substr(0, dot);
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    if (firstNonZero != std::string_view::npos) {
        order = static_cast<std::int64_t>(integer.size() - firstNonZero);
    } else if (dot != std::string_view::npos) {
        const std::size_t nonZero = mantissa.substr(dot + 1).find_first_not_of('0');
        if (nonZero == std::string_view::npos)
            return 0;
        order = -static_cast<std::int64_t>(nonZero);
    }
    bool negative = false;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        negative = exponent.front() == '-';
        exponent.remove_prefix(1);
    }
    // Clamped: an exponent past a few thousand decides the matter on its own.
    std::int64_t value = 0;
    for (char c : exponent)
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
    return order + (negative ? -value : value);
}

} // namespace pelto
