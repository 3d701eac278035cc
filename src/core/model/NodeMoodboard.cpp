#include "core/model/NodeMoodboard.h"

namespace pelto {

namespace {

const MoodboardItemRef* itemOf(const Node& layer) {
    return layer.moodboardItem ? &*layer.moodboardItem : nullptr;
}

} // namespace

bool matches(const MoodboardFilter& filter, const Node& layer) {
    return filter.matches(layer.name, layer.size, itemOf(layer));
}

MoodboardPrecedence compareByBoard(const Node& a, const Node& b,
                                   const std::unordered_map<std::string, std::size_t>& boardPositions) {
    return compareByBoard(itemOf(a), itemOf(b), boardPositions);
}

MoodboardPrecedence compareByColor(const Node& a, const Node& b) {
    return compareByColor(itemOf(a), itemOf(b));
}

} // namespace pelto
