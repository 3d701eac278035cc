#pragma once

// One layer's part of a sync batch: what happened to the layer, which layer, and the values of the
// sync groups that changed.

#include "core/coding/CompiledCoder.h"
#include "core/document/sync/NodeRef.h"
#include "core/model/Bytes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

struct NodeChange {
    enum class Kind {
        create,
        update,
        delete_, ///< written "delete"; the name itself is reserved in C++
    };

    Kind kind = Kind::create;
    NodeRef ref;
    /// Names of the sync groups whose values this change carries: all of them in table order for a
    /// create, the changed ones sorted ascending for an update, none for a delete.
    std::vector<std::string> groups;
    /// UTF-8 JSON text of the layer's fields in those groups; empty for a delete. A field of a listed
    /// group that the text leaves out has its value in a freshly made layer.
    Bytes values;

    bool operator==(const NodeChange&) const = default;
    static constexpr auto codingFields() {
        return std::tuple{field("kind", &NodeChange::kind), field("ref", &NodeChange::ref),
                          field("groups", &NodeChange::groups), field("values", &NodeChange::values)};
    }
};

template <> struct EnumNames<NodeChange::Kind> {
    static constexpr std::string_view typeName = "NodeChange.Kind";
    static constexpr std::array<std::string_view, 3> names{"create", "update", "delete"};
};

} // namespace pelto
