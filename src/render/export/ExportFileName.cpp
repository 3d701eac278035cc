#include "render/export/ExportFileName.h"

#include <algorithm>

namespace pelto::ExportFileName {

std::string cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out.push_back(byte == '/' ? '-' : text[i]);
    }
    return out;
}

std::string_view prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string fit(std::string_view base, std::string_view tail) {
    const std::size_t room = maxBytes - std::min(maxBytes, tail.size());
    std::string name = std::string(prefix(base, room)) + std::string(prefix(tail, maxBytes));
    if (name == "." || name == "..") {
        std::replace(name.begin(), name.end(), '.', '-');
    }
    return name;
}

} // namespace pelto::ExportFileName
