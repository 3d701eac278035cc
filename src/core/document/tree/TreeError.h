#pragma once

#include "base/Error.h"
#include "core/model/NodeID.h"

#include <cstdint>

namespace pelto {

/// A layer write the document refuses because it would break the tree. Nothing was written when it is
/// thrown. `what()` is the sentence shown to the user.
class TreeError : public Error {
public:
    enum class Kind {
        idInUse, ///< The layer to insert carries an id that is already stored.
        tooDeep, ///< The write would nest a layer below `Document::maxDepth` ancestors.
    };

    [[nodiscard]] static TreeError idInUse(NodeID id);
    /// `depth` is the number of ancestors the deepest layer would have had.
    [[nodiscard]] static TreeError tooDeep(std::int64_t depth, std::int64_t limit);

    [[nodiscard]] Kind kind() const noexcept { return kind_; }

private:
    TreeError(Kind kind, const std::string& text) : Error(text), kind_(kind) {}

    Kind kind_;
};

} // namespace pelto
