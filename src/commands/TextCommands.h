#pragma once

// Text formatting commands and the font-weight vocabulary they share with Copy as CSS.

#include <array>
#include <string_view>

namespace pelto::commands {

/// The numeric weight (100 ... 900) a font style name stands for: the name lower-cased without spaces
/// and hyphens is searched for the known weight words, the more specific first ("semibold" before
/// "bold"); 400 when none occurs.
[[nodiscard]] int fontWeight(std::string_view styleName);

/// The style names of the weights 100, 200 ... 900.
inline constexpr std::array<std::string_view, 9> weightNames{
    "Thin", "Extra Light", "Light", "Regular", "Medium", "Semi Bold", "Bold", "Extra Bold", "Black"};

} // namespace pelto::commands
