#pragma once

// A variable: a named value that layer fields bind to, with one value per mode of its collection.
// Nothing here ties a variable to its collection; the variables service keeps the ids consistent
// and resolves aliases.

#include "core/coding/CompiledCoder.h"
#include "core/model/TokenCategory.h"
#include "core/model/VariableScope.h"
#include "core/model/VariableValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct Variable {
    std::string id; ///< "V:" and eight hexadecimal digits
    std::string name;
    std::string collection; ///< the id of the collection the variable belongs to
    VariableType type = VariableType::color;
    std::map<std::string, VariableValue> valuesByMode; ///< keyed by mode id
    std::vector<VariableScope> scopes{VariableScope::allScopes};
    std::string description;
    bool hiddenFromPublishing = false;             ///< kept and written, read by nothing here
    std::map<std::string, std::string> codeSyntax; ///< kept and written as it is
    std::optional<TokenCategory> category;

    /// A blank variable (empty id, name and collection, colour type), the target of decoding.
    Variable() = default;
    Variable(std::string id, std::string name, std::string collection, VariableType type)
        : id(std::move(id)), name(std::move(name)), collection(std::move(collection)), type(type) {}

    /// The value a new variable of `type` starts with.
    [[nodiscard]] static VariableValue defaultValue(VariableType type);

    bool operator==(const Variable&) const = default;
    static Variable schemaDefault() { return {}; }
    template <class Self = Variable> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id),
                          field("name", &Self::name),
                          field("collection", &Self::collection),
                          field("type", &Self::type),
                          field("valuesByMode", &Self::valuesByMode),
                          field("scopes", &Self::scopes),
                          field("description", &Self::description),
                          field("hiddenFromPublishing", &Self::hiddenFromPublishing),
                          field("codeSyntax", &Self::codeSyntax),
                          field("category", &Self::category)};
    }
};
template <> struct Coder<Variable> : CompiledCoder<Variable> {};
extern template struct CompiledCoder<Variable>;

} // namespace pelto
