#pragma once

// What a moodboard frame must take in and let go of after its board was fetched. The plan only
// compares lists; recording the new items in the frame's `seen` and `boardOrder` and making or
// deleting the image layers is the moodboard editor's work.

#include "core/model/NodeID.h"

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pelto {

struct MoodboardPlan {
    /// Board items to bring in as new image layers, in the board's order, each once.
    std::vector<std::string> add;
    /// Image layers whose item left the board, by ascending id.
    std::vector<NodeID> remove;

    /// Whether a fetched list holds the whole board or only the pages fetched so far.
    enum class Listing {
        partial,  ///< some pages are missing: nothing may be removed on its strength
        complete, ///< every page was fetched
    };

    /// Compares the board's item ids (`remote`, in board order) with the frame: `present` maps each
    /// item id to the layer that shows it (as `moodboardItems` gives), `seen` holds the items the
    /// frame took in before. An item already present, already seen or listed twice is added once at
    /// most, so a layer the user deleted does not come back. Layers are removed only on a complete
    /// listing.
    [[nodiscard]] static MoodboardPlan make(std::span<const std::string> remote, Listing listing,
                                            const std::map<std::string, NodeID>& present,
                                            const std::set<std::string>& seen);

    bool operator==(const MoodboardPlan&) const = default;
};

} // namespace pelto
