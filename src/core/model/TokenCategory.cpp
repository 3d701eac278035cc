#include "core/model/TokenCategory.h"

#include "core/model/Variable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pelto {

namespace {

struct CategoryInfo {
    std::string_view title;
    VariableType type;
    std::span<const VariableScope> scopes;
    std::string_view prefix;
    std::string_view unit;
};

using S = VariableScope;
constexpr S colorScopes[] = {S::allFills, S::strokeColor, S::effectColor};
constexpr S opacityScopes[] = {S::opacity};
constexpr S radiusScopes[] = {S::cornerRadius};
constexpr S spacingScopes[] = {S::gap};
constexpr S sizeScopes[] = {S::widthHeight};
constexpr S fontFamilyScopes[] = {S::fontFamily};
constexpr S fontWeightScopes[] = {S::fontWeight};
constexpr S fontSizeScopes[] = {S::fontSize};
constexpr S lineHeightScopes[] = {S::lineHeight};
constexpr S letterSpacingScopes[] = {S::letterSpacing};
constexpr S motionScopes[] = {S::duration};

constexpr VariableType number = VariableType::number;

// Indexed by TokenCategory, in declaration order.
constexpr std::array<CategoryInfo, 12> infos{{
    {"Color", VariableType::color, colorScopes, "color", ""},
    {"Opacity", number, opacityScopes, "opacity", "%"},
    {"Radius", number, radiusScopes, "radius", ""},
    {"Spacing", number, spacingScopes, "spacing", ""},
    {"Container", number, sizeScopes, "container", ""},
    {"Breakpoint", number, sizeScopes, "breakpoint", ""},
    {"Font family", VariableType::string, fontFamilyScopes, "font", ""},
    {"Font weight", number, fontWeightScopes, "font-weight", ""},
    {"Font size", number, fontSizeScopes, "text", ""},
    {"Line height", number, lineHeightScopes, "leading", "%"},
    {"Letter spacing", number, letterSpacingScopes, "tracking", "%"},
    {"Motion", number, motionScopes, "motion", "ms"},
}};

constexpr auto categories = allCases<TokenCategory>();

const CategoryInfo& info(TokenCategory category) {
    return infos[static_cast<std::size_t>(category)];
}

int colorByte(double component) {
    // NaN falls to 0 with the non-positive values, so a damaged colour still shows a text.
    if (!(component > 0))
        return 0;
    return static_cast<int>(std::lround(std::min(component, 1.0) * 255));
}

/// From this magnitude on a number shows in its compact form.
constexpr double compactAbove = 1e15;

std::string displayNumber(double v) {
    char buffer[64];
    if (std::isfinite(v) && std::fabs(v) >= compactAbove) {
        // Past 15 digits a number is shown by its magnitude: "1e300", "-2.5e18", never a digit string
        // too long for any field (where 1e300 and -1e300 would differ only in a cut-off sign).
        std::snprintf(buffer, sizeof buffer, "%.6g", v);
        std::string text = buffer;
        const std::size_t e = text.find('e');
        if (e != std::string::npos) {
            std::size_t digits = e + 1;
            if (digits < text.size() && text[digits] == '+')
                text.erase(digits, 1);
            while (digits + 1 < text.size() && text[digits] == '0')
                text.erase(digits, 1);
        }
        return text;
    }
    // Infinities and NaN have no whole value (fmod gives NaN) and print as "%g" does.
    if (std::fmod(v, 1.0) != 0) {
        std::snprintf(buffer, sizeof buffer, "%g", v);
    } else if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(static_cast<std::int64_t>(v)));
    } else {
        // Whole but beyond a 64-bit integer: still every digit, never a cast out of range.
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    }
    return buffer;
}

bool sharesScope(std::span<const VariableScope> a, const std::vector<VariableScope>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](VariableScope s) { return std::find(b.begin(), b.end(), s) != b.end(); });
}

bool contains(const std::vector<VariableScope>& scopes, VariableScope scope) {
    return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

} // namespace

std::span<const TokenCategory> creatableTokenCategories() {
    return categories;
}

std::string_view title(TokenCategory category) {
    return info(category).title;
}

VariableType type(TokenCategory category) {
    return info(category).type;
}

std::span<const VariableScope> scopes(TokenCategory category) {
    return info(category).scopes;
}

std::string_view prefix(TokenCategory category) {
    return info(category).prefix;
}

std::string_view unit(TokenCategory category) {
    return info(category).unit;
}

VariableValue defaultValue(TokenCategory category) {
    switch (category) {
    case TokenCategory::color:
        return VariableValue::makeColor({0.6, 0.6, 0.6, 1});
    case TokenCategory::opacity:
        return VariableValue::makeNumber(50);
    case TokenCategory::radius:
        return VariableValue::makeNumber(8);
    case TokenCategory::spacing:
        return VariableValue::makeNumber(16);
    case TokenCategory::container:
        return VariableValue::makeNumber(640);
    case TokenCategory::breakpoint:
        return VariableValue::makeNumber(1024);
    case TokenCategory::fontFamily:
        return VariableValue::makeString("Inter");
    case TokenCategory::fontWeight:
        return VariableValue::makeNumber(400);
    case TokenCategory::fontSize:
        return VariableValue::makeNumber(16);
    case TokenCategory::lineHeight:
        return VariableValue::makeNumber(150);
    case TokenCategory::letterSpacing:
        return VariableValue::makeNumber(0);
    case TokenCategory::motion:
        return VariableValue::makeNumber(200);
    }
    return VariableValue::makeNumber(0);
}

std::string display(TokenCategory category, const std::optional<VariableValue>& value) {
    if (!value)
        return {};
    switch (value->kind()) {
    case VariableValue::color: {
        const RGBA& c = *value->colorValue();
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", colorByte(c.r), colorByte(c.g), colorByte(c.b));
        return buffer;
    }
    case VariableValue::number:
        return displayNumber(*value->numberValue()) + std::string(unit(category));
    case VariableValue::string:
        return *value->stringValue();
    case VariableValue::boolean:
        return *value->boolValue() ? "True" : "False";
    case VariableValue::alias:
        break;
    }
    return {};
}

std::string_view styleNameForWeight(double weight) {
    static constexpr std::pair<double, std::string_view> styles[] = {
        {100, "Thin"},     {200, "ExtraLight"}, {300, "Light"},     {400, "Regular"}, {500, "Medium"},
        {600, "SemiBold"}, {700, "Bold"},       {800, "ExtraBold"}, {900, "Black"},
    };
    const auto* best = &styles[0];
    for (const auto& style : styles) {
        // Strictly nearer only: a tie keeps the lighter weight, and NaN never wins.
        if (std::abs(style.first - weight) < std::abs(best->first - weight))
            best = &style;
    }
    return best->second;
}

std::optional<TokenCategory> tokenCategoryOf(const Variable& variable) {
    if (variable.category)
        return variable.category;
    switch (variable.type) {
    case VariableType::color:
        return TokenCategory::color;
    case VariableType::string:
        if (contains(variable.scopes, VariableScope::fontFamily))
            return TokenCategory::fontFamily;
        return std::nullopt;
    case VariableType::boolean:
        return std::nullopt;
    case VariableType::number:
        break;
    }
    // Container and breakpoint both claim widthHeight; a size variable without a stored category
    // is taken as a breakpoint. Tokens made by the token commands carry their category anyway.
    static constexpr TokenCategory candidates[] = {
        TokenCategory::opacity,    TokenCategory::radius,        TokenCategory::spacing,
        TokenCategory::breakpoint, TokenCategory::fontWeight,    TokenCategory::fontSize,
        TokenCategory::lineHeight, TokenCategory::letterSpacing, TokenCategory::motion,
    };
    for (TokenCategory candidate : candidates) {
        if (sharesScope(scopes(candidate), variable.scopes))
            return candidate;
    }
    return std::nullopt;
}

} // namespace pelto
