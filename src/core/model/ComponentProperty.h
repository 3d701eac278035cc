#pragma once

// Properties a component declares and its instances set: a Boolean, a text, an instance swap
// (which component a nested instance shows) or a variant choice. Nothing here checks that a value's
// case matches its property's type, that a variant value is among the options, or that a swapped-in
// component exists: readers of these records must tolerate a mismatch.

#include "core/coding/CompiledCoder.h"
#include "core/model/NodeID.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelto {

enum class ComponentPropertyType { boolean, text, instanceSwap, variant };

template <> struct EnumNames<ComponentPropertyType> {
    static constexpr std::string_view typeName = "ComponentPropertyType";
    static constexpr std::array<std::string_view, 4> names{"boolean", "text", "instanceSwap", "variant"};
};

/// One property value. Build it with the `make...` functions: a bare text literal would otherwise
/// choose the Boolean case.
struct PropValue {
    enum Case : std::size_t { boolean, string, node };

    std::variant<bool, std::string, NodeID> value;

    static constexpr std::string_view typeName = "PropValue";
    static constexpr std::array<std::string_view, 3> caseNames{"bool", "string", "node"};

    [[nodiscard]] static PropValue makeBool(bool b) {
        return {decltype(value)(std::in_place_index<boolean>, b)};
    }
    [[nodiscard]] static PropValue makeString(std::string s) {
        return {decltype(value)(std::in_place_index<string>, std::move(s))};
    }
    /// The component an instance swap shows.
    [[nodiscard]] static PropValue makeNode(NodeID id) {
        return {decltype(value)(std::in_place_index<node>, id)};
    }

    [[nodiscard]] Case kind() const { return static_cast<Case>(value.index()); }
    [[nodiscard]] const bool* boolValue() const {
        return kind() == boolean ? &std::get<boolean>(value) : nullptr;
    }
    [[nodiscard]] const std::string* stringValue() const {
        return kind() == string ? &std::get<string>(value) : nullptr;
    }
    [[nodiscard]] const NodeID* nodeValue() const {
        return kind() == node ? &std::get<node>(value) : nullptr;
    }

    bool operator==(const PropValue&) const = default;
};
template <> struct Coder<PropValue> : CompiledCoder<PropValue> {};
extern template struct CompiledCoder<PropValue>;

/// One declared property.
struct ComponentPropertyDef {
    ComponentPropertyDef() = default;
    /// The four given fields; `options` and `preferred` start empty.
    ComponentPropertyDef(std::string id, std::string name, ComponentPropertyType type, PropValue defaultValue)
        : id(std::move(id)), name(std::move(name)), type(type), defaultValue(std::move(defaultValue)) {}

    /// The key under which instances hold the property's value.
    std::string id;
    /// The name shown to people.
    std::string name;
    ComponentPropertyType type = ComponentPropertyType::boolean;
    /// What an instance shows until it sets its own value; its case goes with `type`.
    PropValue defaultValue;
    /// The texts a `variant` property offers.
    std::vector<std::string> options;
    /// The components offered first for an `instanceSwap` property.
    std::vector<NodeID> preferred;

    bool operator==(const ComponentPropertyDef&) const = default;
    static ComponentPropertyDef schemaDefault() { return {}; }
    template <class Self = ComponentPropertyDef> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id),           field("name", &Self::name),
                          field("type", &Self::type),       field("defaultValue", &Self::defaultValue),
                          field("options", &Self::options), field("preferred", &Self::preferred)};
    }
};
template <> struct Coder<ComponentPropertyDef> : CompiledCoder<ComponentPropertyDef> {};
extern template struct CompiledCoder<ComponentPropertyDef>;

} // namespace pelto
