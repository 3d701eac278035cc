#include "editor/EditorHooks.h"

namespace pelto {

std::string MoodboardStatus::label() const {
    if (failure) {
        return *failure;
    }
    if (total < 1) {
        return "Loading\u2026";
    }
    return "Loading " + std::to_string(done) + " of " + std::to_string(total);
}

std::optional<MoodboardStatus> EditorMoodboards::status(NodeID) const {
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> EditorMoodboards::icon(MoodboardService) const {
    return std::nullopt;
}

} // namespace pelto
