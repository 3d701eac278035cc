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
    template <class Self = VariableMode> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id), field("name", &Self::name)};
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
    template <class Self = VariableCollection> static constexpr auto codingFields() {
        return std::tuple{field("id", &Self::id),
                          field("name", &Self::name),
                          field("modes", &Self::modes),
                          field("defaultMode", &Self::defaultMode),
                          field("variableIDs", &Self::variableIDs),
                          field("hiddenFromPublishing", &Self::hiddenFromPublishing)};
    }
};
template <> struct Coder<VariableCollection> : CompiledCoder<VariableCollection> {};
extern template struct CompiledCoder<VariableCollection>;

} // namespace pelto
