#pragma once

// The operation a boolean-operation layer applies to its children's outlines.

#include "core/coding/Enum.h"

#include <array>
#include <string_view>

namespace pelto {

enum class BooleanOp { union_, subtract, intersect, exclude };

template <> struct EnumNames<BooleanOp> {
    static constexpr std::string_view typeName = "BooleanOp";
    static constexpr std::array<std::string_view, 4> names{"union", "subtract", "intersect", "exclude"};
};

} // namespace pelto
