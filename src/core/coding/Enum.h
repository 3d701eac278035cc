#pragma once

// Enumerations stored by the text of their case names. Each coded enumeration specialises
// `EnumNames` with its case texts in declaration order:
//
//     enum class BlendMode { passThrough, normal, ... };
//     template <> struct EnumNames<BlendMode> {
//         static constexpr std::string_view typeName = "BlendMode";
//         static constexpr std::array<std::string_view, 19> names{"passThrough", "normal", ...};
//     };
//
// and gets `toString`, `fromString<E>`, `allCases<E>()` and its JSON coding from this header.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace pelto {

template <class E> struct EnumNames;

template <class E>
concept CodedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::names;
    EnumNames<E>::typeName;
};

template <CodedEnum E> [[nodiscard]] constexpr std::string_view toString(E value) {
    const auto index = static_cast<std::size_t>(value);
    return index < EnumNames<E>::names.size() ? EnumNames<E>::names[index] : std::string_view{};
}

/// The case whose text is exactly `text` (case-sensitive), or nothing.
template <CodedEnum E> [[nodiscard]] constexpr std::optional<E> fromString(std::string_view text) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

/// Every case in declaration order.
template <CodedEnum E> [[nodiscard]] constexpr auto allCases() {
    std::array<E, EnumNames<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

} // namespace pelto
