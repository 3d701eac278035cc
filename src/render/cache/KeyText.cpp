#include "render/cache/KeyText.h"

#include <charconv>
#include <cmath>

namespace pelto {

void appendKeyNumber(std::string& key, double value) {
    if (std::isnan(value)) {
        key += "nan";
        return;
    }
    if (std::isinf(value)) {
        key += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    key += text;
    if (text.find_first_of(".e") == std::string_view::npos)
        key += ".0";
}

} // namespace pelto
