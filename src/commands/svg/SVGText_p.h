#pragma once

// Small text helpers shared by the SVG import's readers. Private to the import.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::SVGImport::svgtext {

inline constexpr std::string_view spaceAndNewlines = " \t\n\r\f\v";

/// `text` without the given characters at either end.
inline std::string_view trimmed(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

/// `text` with ASCII capitals made small.
inline std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// `text` without any `removed` character.
inline std::string without(std::string_view text, char removed) {
    std::string out;
    out.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [removed](char c) { return c != removed; });
    return out;
}

/// The pieces of `text` between the separators, empty pieces dropped. The views borrow `text`.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

/// `text` cut at its first `separator` into its non-empty sides: two parts only when the separator
/// is there with text on both sides. The views borrow `text`.
inline std::vector<std::string_view> splitOnce(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return text.empty() ? std::vector<std::string_view>{} : std::vector<std::string_view>{text};
    std::vector<std::string_view> out;
    if (at > 0)
        out.push_back(text.substr(0, at));
    if (at + 1 < text.size())
        out.push_back(text.substr(at + 1));
    return out;
}

} // namespace pelto::SVGImport::svgtext
