#pragma once

// The fixed set of tokens that the "Use starter theme" command creates in one step: grey and blue
// colour scales, opacities, radii, spacings, container and breakpoint widths, font families,
// weights and sizes, line heights, letter spacings and motion durations.

#include "core/model/TokenCategory.h"
#include "core/model/VariableValue.h"

#include <string>
#include <vector>

namespace pelto {

struct StarterTheme {
    struct Token {
        TokenCategory category;
        std::string name; ///< "<category prefix>-<suffix>", e.g. "color-gray-50"
        VariableValue value;

        bool operator==(const Token&) const = default;
    };

    /// The 97 tokens in creation order. Built once on first use (also under concurrent first use)
    /// and shared for the life of the process.
    [[nodiscard]] static const std::vector<Token>& tokens();
};

} // namespace pelto
