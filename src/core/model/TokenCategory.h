#pragma once

// Theme-token categories: design tokens are variables grouped into colours, spacings, font sizes and
// so on. A category knows the variable type and scopes of its tokens, how new ones are named and
// valued, and how a value is shown. A variable may carry its category; one without is given one by
// inference from its type and scopes (`tokenCategoryOf`).

#include "core/coding/Enum.h"
#include "core/model/VariableScope.h"
#include "core/model/VariableValue.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelto {

struct Variable;

enum class TokenCategory {
    color,
    opacity,
    radius,
    spacing,
    container,
    breakpoint,
    fontFamily,
    fontWeight,
    fontSize,
    lineHeight,
    letterSpacing,
    motion,
};

template <> struct EnumNames<TokenCategory> {
    static constexpr std::string_view typeName = "TokenCategory";
    static constexpr std::array<std::string_view, 12> names{
        "color",      "opacity",    "radius",   "spacing",    "container",     "breakpoint",
        "fontFamily", "fontWeight", "fontSize", "lineHeight", "letterSpacing", "motion"};
};

/// The categories of which new tokens can be made: all twelve, in declaration order.
[[nodiscard]] std::span<const TokenCategory> creatableTokenCategories();

/// The name shown to the user ("Font size").
[[nodiscard]] std::string_view title(TokenCategory category);
/// The variable type of the category's tokens.
[[nodiscard]] VariableType type(TokenCategory category);
/// The scopes a new token of the category gets; also what inference matches against.
[[nodiscard]] std::span<const VariableScope> scopes(TokenCategory category);
/// The first part of a token name ("font-weight"); new tokens are "<prefix>-new".
[[nodiscard]] std::string_view prefix(TokenCategory category);
/// The value a new token of the category starts with.
[[nodiscard]] VariableValue defaultValue(TokenCategory category);
/// Shown directly behind a number value: "%", "ms" or empty.
[[nodiscard]] std::string_view unit(TokenCategory category);

/// The text shown for a token value of the category: colours as "RRGGBB" (no alpha), numbers
/// without a needless fraction and followed by the unit, Booleans as "True"/"False", and the empty
/// text for no value or an alias.
[[nodiscard]] std::string display(TokenCategory category, const std::optional<VariableValue>& value);

/// The font style name nearest to a numeric weight ("Regular" for 400); ties go to the lighter
/// weight, and a weight that is not a number gives "Thin".
[[nodiscard]] std::string_view styleNameForWeight(double weight);

/// The category of a variable: its stored one, or else one inferred from its type and scopes, or
/// nothing when neither says.
[[nodiscard]] std::optional<TokenCategory> tokenCategoryOf(const Variable& variable);

} // namespace pelto
