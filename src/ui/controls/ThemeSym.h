#pragma once

// The icons of token categories: the Theme tab's sections and rows and the variable binding list
// draw the same picture for a category.

#include <optional>
#include <string_view>
#include <vector>

namespace pelto {

enum class TokenCategory;

namespace ThemeSym {
/// The icon name of a token category.
[[nodiscard]] std::string_view symbol(TokenCategory category);
/// The same, and "variables" for a variable without a category.
[[nodiscard]] std::string_view symbol(const std::optional<TokenCategory>& category);
/// The twelve category icons in category order, then "variables", "moon" and "table".
extern const std::vector<std::string_view> all;
} // namespace ThemeSym

} // namespace pelto
