#include "core/document/tree/TreeError.h"

#include <string>

namespace pelto {

TreeError TreeError::idInUse(NodeID id) {
    return {Kind::idInUse,
            "A layer with the id " + id.description() +
                " is already in this document, so another layer can't be added under that id."};
}

TreeError TreeError::tooDeep(std::int64_t depth, std::int64_t limit) {
    return {Kind::tooDeep, "Layers can be nested at most " + std::to_string(limit) +
                               " levels deep; this change would nest a layer " + std::to_string(depth) +
                               " levels deep."};
}

} // namespace pelto
