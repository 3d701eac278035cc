#pragma once

// One layer that a peer's live preview has written into the local document, with what is needed to
// take the preview off again. Kept in memory only, from showing the preview to taking it off.

#include "core/model/Node.h"
#include "core/model/NodeID.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto {

struct PreviewEntry {
    NodeID id;
    /// The local layer before the preview touched it; none when the preview created it.
    std::optional<Node> before;
    /// The sync groups the preview wrote, in the order written; empty for a created layer.
    std::vector<std::string> groups;
    /// The layer as displayed once the editor has settled the document after showing the preview;
    /// none until the editor records it (or when the layer no longer exists by then).
    std::optional<Node> shown;

    bool operator==(const PreviewEntry&) const = default;
};

} // namespace pelto
