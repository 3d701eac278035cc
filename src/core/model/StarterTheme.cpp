#include "core/model/StarterTheme.h"

#include <string_view>
#include <utility>

namespace pelto {

namespace {

/// An opaque colour from six hexadecimal digits; the table holds only valid ones.
RGBA colorFromHex(std::string_view hex) {
    return RGBA::fromHex(hex).value_or(RGBA::white());
}

using NumberStep = std::pair<std::string_view, double>;
using TextStep = std::pair<std::string_view, std::string_view>;

constexpr std::string_view colorSteps[] = {"50",  "100", "200", "300", "400", "500",
                                           "600", "700", "800", "900", "950"};
constexpr std::string_view gray[] = {"FAFAFA", "F5F5F5", "E5E5E5", "D4D4D4", "A3A3A3", "737373",
                                     "525252", "404040", "262626", "171717", "0A0A0A"};
constexpr std::string_view blue[] = {"EFF6FF", "DBEAFE", "BFDBFE", "93C5FD", "60A5FA", "3B82F6",
                                     "2563EB", "1D4ED8", "1E40AF", "1E3A8A", "172554"};

constexpr NumberStep opacities[] = {{"10", 10}, {"25", 25}, {"50", 50}, {"75", 75}};
constexpr NumberStep radii[] = {{"xs", 2},  {"sm", 4},   {"md", 6},   {"lg", 8},
                                {"xl", 12}, {"2xl", 16}, {"3xl", 24}, {"4xl", 32}};
constexpr NumberStep spacings[] = {{"3xs", 4}, {"2xs", 8}, {"xs", 16}, {"sm", 24},
                                   {"md", 32}, {"lg", 48}, {"xl", 64}, {"2xl", 96}};
constexpr NumberStep containers[] = {{"3xs", 256},  {"2xs", 288},  {"xs", 320},  {"sm", 384},  {"md", 448},
                                     {"lg", 512},   {"xl", 576},   {"2xl", 672}, {"3xl", 768}, {"4xl", 896},
                                     {"5xl", 1024}, {"6xl", 1152}, {"7xl", 1280}};
constexpr NumberStep breakpoints[] = {{"sm", 640}, {"md", 768}, {"lg", 1024}, {"xl", 1280}, {"2xl", 1536}};
constexpr TextStep fontFamilies[] = {{"sans", "Inter"}, {"serif", "Georgia"}, {"mono", "Menlo"}};
constexpr NumberStep fontWeights[] = {{"thin", 100},   {"extralight", 200}, {"light", 300}, {"normal", 400},
                                      {"medium", 500}, {"semibold", 600},   {"bold", 700}};
constexpr NumberStep fontSizes[] = {{"xs", 12},  {"sm", 14},  {"base", 16}, {"lg", 18},  {"xl", 20},
                                    {"2xl", 24}, {"3xl", 30}, {"4xl", 36},  {"5xl", 48}, {"6xl", 60},
                                    {"7xl", 72}, {"8xl", 96}, {"9xl", 128}};
constexpr NumberStep lineHeights[] = {
    {"tight", 125}, {"snug", 137.5}, {"normal", 150}, {"relaxed", 162.5}, {"loose", 200}};
constexpr NumberStep letterSpacings[] = {{"tighter", -5}, {"tight", -2.5}, {"normal", 0},
                                         {"wide", 2.5},   {"wider", 5},    {"widest", 10}};
constexpr NumberStep motions[] = {{"fast", 150}, {"normal", 200}, {"slow", 300}};

std::string tokenName(TokenCategory category, std::string_view suffix) {
    std::string name(prefix(category));
    name += '-';
    name += suffix;
    return name;
}

std::vector<StarterTheme::Token> buildTokens() {
    std::vector<StarterTheme::Token> out;
    out.reserve(97);
    const auto addColors = [&](std::string_view family, const std::string_view(&hexes)[11]) {
        for (std::size_t i = 0; i < std::size(colorSteps); ++i) {
            const std::string suffix = std::string(family) + "-" + std::string(colorSteps[i]);
            out.push_back({TokenCategory::color, tokenName(TokenCategory::color, suffix),
                           VariableValue::makeColor(colorFromHex(hexes[i]))});
        }
    };
    const auto addNumbers = [&](TokenCategory category, std::span<const NumberStep> steps) {
        for (const auto& [suffix, value] : steps)
            out.push_back({category, tokenName(category, suffix), VariableValue::makeNumber(value)});
    };
    addColors("gray", gray);
    addColors("blue", blue);
    addNumbers(TokenCategory::opacity, opacities);
    addNumbers(TokenCategory::radius, radii);
    addNumbers(TokenCategory::spacing, spacings);
    addNumbers(TokenCategory::container, containers);
    addNumbers(TokenCategory::breakpoint, breakpoints);
    for (const auto& [suffix, family] : fontFamilies)
        out.push_back({TokenCategory::fontFamily, tokenName(TokenCategory::fontFamily, suffix),
                       VariableValue::makeString(std::string(family))});
    addNumbers(TokenCategory::fontWeight, fontWeights);
    addNumbers(TokenCategory::fontSize, fontSizes);
    addNumbers(TokenCategory::lineHeight, lineHeights);
    addNumbers(TokenCategory::letterSpacing, letterSpacings);
    addNumbers(TokenCategory::motion, motions);
    return out;
}

} // namespace

const std::vector<StarterTheme::Token>& StarterTheme::tokens() {
    static const std::vector<Token> shared = buildTokens();
    return shared;
}

} // namespace pelto
