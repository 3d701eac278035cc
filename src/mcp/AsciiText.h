#pragma once

// ASCII case folding for protocol texts (header names, media types, enumeration names), which must not
// depend on the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace pelto {

[[nodiscard]] inline std::string asciiLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return out;
}

} // namespace pelto
