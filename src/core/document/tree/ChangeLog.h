#pragma once

// What a step of the editor changed: for every layer written since the log was last taken, the box it
// held just before its first write in that span. Putting those boxes back (`Document::restore`) undoes
// or cancels the step, and the keys tell peers which layers changed.

#include "core/document/tree/NodeBox.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"

#include <map>
#include <set>

namespace pelto {

using NodeBox = BasicNodeBox<Node>;

struct ChangeLog {
    /// Per written id, its box before the first write; null when the id was not stored then (the
    /// layer is new). An entry is never replaced until the log is taken: the first touch wins.
    std::map<NodeID, NodeBox::Ptr> before;

    [[nodiscard]] bool isEmpty() const { return before.empty(); }

    /// The written ids, ascending.
    [[nodiscard]] std::set<NodeID> ids() const {
        std::set<NodeID> out;
        for (const auto& [id, box] : before)
            out.insert(out.end(), id);
        return out;
    }
};

} // namespace pelto
