#pragma once

// A collection groups variables and defines the modes (for example light and dark) in which each
// of its variables holds a value.

#include "core/coding/CompiledCoder.h"

#include <string>
#include <vector>

namespace pelto {

struct VariableMode {
    std::string id; ///< "M:" and eight hexadecimal digits
    std::string name;

    bool operator==(const VariableMode&) const = default;
    static VariableMode schemaDefault() { return {}; }
    static constexpr auto codingFields() {
        return std::tuple{field("id", &VariableMode::id), field("name", &VariableMode::name)};
    }
};
template <> struct Coder<VariableMode> : CompiledCoder<VariableMode> {};
extern template struct CompiledCoder<VariableMode>;

struct VariableCollection {
    std::string id; ///< "C:" and eight hexadecimal digits
    std::string name;
    std::vector<VariableMode> modes;      ///< in display order
    std::string defaultMode;              ///< the mode used where a layer chooses none
    std::vector<std::string> variableIDs; ///< in display order
    bool hiddenFromPublishing = false;    ///< kept and written, read by nothing here

    /// A blank without modes, only the target of decoding (it draws no random id).
    VariableCollection() = default;
    /// A new collection with one fresh mode, "Mode 1", which is also its default mode.
    VariableCollection(std::string id, std::string name);

    bool operator==(const VariableCollection&) const = default;
    /// A new collection with empty id and name: each call makes a different mode id, so a tolerant
    /// decode (which asks once per run) gives every collection lacking modes the same one.
    static VariableCollection schemaDefault() { return VariableCollection("", ""); }
    static constexpr auto codingFields() {
        return std::tuple{field("id", &VariableCollection::id),
                          field("name", &VariableCollection::name),
                          field("modes", &VariableCollection::modes),
                          field("defaultMode", &VariableCollection::defaultMode),
                          field("variableIDs", &VariableCollection::variableIDs),
                          field("hiddenFromPublishing", &VariableCollection::hiddenFromPublishing)};
    }
};
template <> struct Coder<VariableCollection> : CompiledCoder<VariableCollection> {};
extern template struct CompiledCoder<VariableCollection>;

} // namespace pelto
