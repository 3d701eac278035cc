#include "render/text/FontWeight.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pelto::FontWeight {

namespace {

// (weight class, weight) at the named steps, ascending in both.
constexpr std::array<std::pair<double, double>, 9> steps{{{100, thin},
                                                          {200, ultraLight},
                                                          {300, light},
                                                          {400, regular},
                                                          {500, medium},
                                                          {600, semibold},
                                                          {700, bold},
                                                          {800, heavy},
                                                          {900, black}}};

} // namespace

double fromWeightClass(double weightClass) {
    if (!(weightClass > steps.front().first))
        return steps.front().second;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        auto [c1, w1] = steps[i];
        if (weightClass <= c1) {
            auto [c0, w0] = steps[i - 1];
            return w0 + (w1 - w0) * (weightClass - c0) / (c1 - c0);
        }
    }
    return steps.back().second;
}

double toWeightClass(double weight) {
    if (!(weight > steps.front().second))
        return steps.front().first;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        auto [c1, w1] = steps[i];
        if (weight <= w1) {
            auto [c0, w0] = steps[i - 1];
            return c0 + (c1 - c0) * (weight - w0) / (w1 - w0);
        }
    }
    return steps.back().first;
}

std::string normalizedStyle(std::string_view style) {
    std::string out;
    out.reserve(style.size());
    for (char c : style) {
        if (c == ' ' || c == '-')
            continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

double forStyle(std::string_view style) {
    // The order decides overlapping names: extralight before light, semibold and extrabold before
    // bold, black before bold.
    static constexpr std::array<std::pair<std::string_view, double>, 13> table{{{"thin", thin},
                                                                                {"hairline", thin},
                                                                                {"extralight", ultraLight},
                                                                                {"ultralight", ultraLight},
                                                                                {"light", light},
                                                                                {"medium", medium},
                                                                                {"semibold", semibold},
                                                                                {"demibold", semibold},
                                                                                {"extrabold", heavy},
                                                                                {"ultrabold", heavy},
                                                                                {"heavy", heavy},
                                                                                {"black", black},
                                                                                {"bold", bold}}};
    std::string s = normalizedStyle(style);
    for (auto [text, weight] : table)
        if (s.find(text) != std::string::npos)
            return weight;
    return regular;
}

bool isItalicStyle(std::string_view style) {
    std::string s = normalizedStyle(style);
    return s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos;
}

} // namespace pelto::FontWeight
