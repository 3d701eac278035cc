#pragma once

// How a layer follows the resizing of its parent, axis by axis.

#include "core/coding/CompiledCoder.h"

#include <array>
#include <string_view>

namespace pelto {

/// Kept at the start edge, at the end edge, centred, stretched with both edges, or scaled.
enum class Constraint { min, max, center, stretch, scale };

template <> struct EnumNames<Constraint> {
    static constexpr std::string_view typeName = "Constraint";
    static constexpr std::array<std::string_view, 5> names{"min", "max", "center", "stretch", "scale"};
};

struct Constraints {
    Constraint horizontal = Constraint::min;
    Constraint vertical = Constraint::min;

    bool operator==(const Constraints&) const = default;
    static Constraints schemaDefault() { return {}; }
    template <class Self = Constraints> static constexpr auto codingFields() {
        return std::tuple{field("horizontal", &Self::horizontal), field("vertical", &Self::vertical)};
    }
};
template <> struct Coder<Constraints> : CompiledCoder<Constraints> {};
extern template struct CompiledCoder<Constraints>;

} // namespace pelto
