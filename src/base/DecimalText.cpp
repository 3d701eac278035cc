#include "base/DecimalText.h"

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

} // namespace pelto
