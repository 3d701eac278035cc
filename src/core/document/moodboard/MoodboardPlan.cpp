#include "core/document/moodboard/MoodboardPlan.h"

#include <algorithm>
#include <unordered_set>

namespace pelto {

MoodboardPlan MoodboardPlan::make(std::span<const std::string> remote, Listing listing,
                                  const std::map<std::string, NodeID>& present,
                                  const std::set<std::string>& seen) {
    MoodboardPlan plan;
    std::unordered_set<std::string> added;
    for (const std::string& item : remote) {
        if (present.contains(item) || seen.contains(item) || !added.insert(item).second)
            continue;
        plan.add.push_back(item);
    }
    if (listing == Listing::partial)
        return plan;
    const std::unordered_set<std::string> onBoard(remote.begin(), remote.end());
    for (const auto& [item, layer] : present)
        if (!onBoard.contains(item))
            plan.remove.push_back(layer);
    std::sort(plan.remove.begin(), plan.remove.end());
    return plan;
}

} // namespace pelto
