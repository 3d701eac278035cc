#pragma once

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelto {

enum class VariableType { color, number, string, boolean };

template <> struct EnumNames<VariableType> {
    static constexpr std::string_view typeName = "VariableType";
    static constexpr std::array<std::string_view, 4> names{"color", "number", "string", "boolean"};
};

/// One value of a variable: a colour, a number, a text, a Boolean, or an alias naming another
/// variable whose value is taken instead.
struct VariableValue {
    enum Case : std::size_t { color, number, string, boolean, alias };

    std::variant<RGBA, double, std::string, bool, std::string> value;

    static constexpr std::string_view typeName = "VariableValue";
    static constexpr std::array<std::string_view, 5> caseNames{"color", "number", "string", "bool", "alias"};

    [[nodiscard]] static VariableValue makeColor(RGBA c) {
        return {decltype(value)(std::in_place_index<color>, c)};
    }
    [[nodiscard]] static VariableValue makeNumber(double n) {
        return {decltype(value)(std::in_place_index<number>, n)};
    }
    [[nodiscard]] static VariableValue makeString(std::string s) {
        return {decltype(value)(std::in_place_index<string>, std::move(s))};
    }
    [[nodiscard]] static VariableValue makeBool(bool b) {
        return {decltype(value)(std::in_place_index<boolean>, b)};
    }
    [[nodiscard]] static VariableValue makeAlias(std::string id) {
        return {decltype(value)(std::in_place_index<alias>, std::move(id))};
    }

    [[nodiscard]] Case kind() const { return static_cast<Case>(value.index()); }
    /// The variable type a value of this case belongs to; nothing for an alias.
    [[nodiscard]] std::optional<VariableType> type() const {
        switch (kind()) {
        case color:
            return VariableType::color;
        case number:
            return VariableType::number;
        case string:
            return VariableType::string;
        case boolean:
            return VariableType::boolean;
        case alias:
            break;
        }
        return std::nullopt;
    }
    [[nodiscard]] const RGBA* colorValue() const {
        return kind() == color ? &std::get<color>(value) : nullptr;
    }
    [[nodiscard]] const double* numberValue() const {
        return kind() == number ? &std::get<number>(value) : nullptr;
    }
    [[nodiscard]] const std::string* stringValue() const {
        return kind() == string ? &std::get<string>(value) : nullptr;
    }
    [[nodiscard]] const bool* boolValue() const {
        return kind() == boolean ? &std::get<boolean>(value) : nullptr;
    }
    [[nodiscard]] const std::string* aliasID() const {
        return kind() == alias ? &std::get<alias>(value) : nullptr;
    }

    bool operator==(const VariableValue&) const = default;
};
template <> struct Coder<VariableValue> : CompiledCoder<VariableValue> {};
extern template struct CompiledCoder<VariableValue>;

} // namespace pelto
