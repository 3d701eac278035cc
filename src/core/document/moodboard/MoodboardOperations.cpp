#include "core/document/moodboard/MoodboardOperations.h"

#include "core/model/MoodboardLook.h"
#include "core/model/NodeMoodboard.h"
#include "core/model/Paint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>

namespace pelto {

namespace {

// The moodboard of a stored layer, or null.
const MoodboardSource* sourceOf(const Document& doc, NodeID frame) {
    const Node* n = doc.find(frame);
    return n && n->moodboard ? &**n->moodboard : nullptr;
}

// A copy of the frame's children list: the walks below write layers, which may replace the box the
// list lives in.
std::vector<NodeID> childrenOf(const Document& doc, NodeID frame) {
    const Node* n = doc.find(frame);
    return n ? *n->children : std::vector<NodeID>{};
}

// The stored image layer, or null for a missing child or one without a moodboard item.
const Node* imageLayer(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return n && n->moodboardItem ? n : nullptr;
}

enum class FilterStep { none, show, hide };

FilterStep filterStep(const MoodboardFilter& filter, const Node& layer) {
    if (matches(filter, layer))
        return layer.moodboardItem->hiddenByFilter ? FilterStep::show : FilterStep::none;
    return layer.visible ? FilterStep::hide : FilterStep::none;
}

// The frame's children with its image layers sorted by `precedes`; every other child keeps its place.
template <class Precedes>
std::vector<NodeID> sortedImages(const Document& doc, NodeID frame, Precedes precedes) {
    std::vector<NodeID> children = childrenOf(doc, frame);
    std::vector<const Node*> images;
    for (NodeID id : children)
        if (const Node* n = imageLayer(doc, id))
            images.push_back(n);
    // A stable sort keeps undecided pairs in their current order.
    std::stable_sort(images.begin(), images.end(), [&](const Node* a, const Node* b) {
        return precedes(*a, *b) == MoodboardPrecedence::before;
    });
    auto next = images.begin();
    for (NodeID& id : children)
        if (imageLayer(doc, id))
            id = (*next++)->id;
    return children;
}

} // namespace

std::map<std::string, NodeID> moodboardItems(const Document& doc, NodeID frame) {
    std::map<std::string, NodeID> items;
    for (NodeID id : childrenOf(doc, frame))
        if (const Node* n = imageLayer(doc, id))
            items.emplace(n->moodboardItem->id, id); // the first child showing an item keeps it
    return items;
}

std::vector<NodeID> moodboardFrames(const Document& doc, NodeID page) {
    std::vector<NodeID> frames;
    for (NodeID id : doc.descendants(page))
        if (sourceOf(doc, id))
            frames.push_back(id);
    return frames;
}

std::vector<NodeID> moodboardFrames(const Document& doc) {
    std::vector<NodeID> frames;
    for (NodeID page : doc.pages()) {
        const std::vector<NodeID> onPage = moodboardFrames(doc, page);
        frames.insert(frames.end(), onPage.begin(), onPage.end());
    }
    return frames;
}

bool applyMoodboardFilter(Document& doc, NodeID frame) {
    const MoodboardSource* source = sourceOf(doc, frame);
    if (!source)
        return false;
    const MoodboardFilter filter = source->filter; // the writes below may replace the frame's box
    bool changed = false;
    for (NodeID id : childrenOf(doc, frame)) {
        const Node* n = imageLayer(doc, id);
        if (!n)
            continue;
        switch (filterStep(filter, *n)) {
        case FilterStep::show:
            changed |= doc.mutate(id, [](Node& layer) {
                layer.visible = true;
                layer.moodboardItem->hiddenByFilter = false;
            });
            break;
        case FilterStep::hide:
            changed |= doc.mutate(id, [](Node& layer) {
                layer.visible = false;
                layer.moodboardItem->hiddenByFilter = true;
            });
            break;
        case FilterStep::none:
            break;
        }
    }
    return changed;
}

bool wouldChangeMoodboardFilter(const Document& doc, NodeID frame) {
    const MoodboardSource* source = sourceOf(doc, frame);
    if (!source)
        return false;
    for (NodeID id : childrenOf(doc, frame))
        if (const Node* n = imageLayer(doc, id); n && filterStep(source->filter, *n) != FilterStep::none)
            return true;
    return false;
}

std::vector<NodeID> moodboardChildrenByBoard(const Document& doc, NodeID frame) {
    std::unordered_map<std::string, std::size_t> positions;
    if (const MoodboardSource* source = sourceOf(doc, frame))
        for (std::size_t i = 0; i < source->boardOrder.size(); ++i)
            positions.emplace(source->boardOrder[i], i); // the first occurrence wins
    return sortedImages(doc, frame,
                        [&](const Node& a, const Node& b) { return compareByBoard(a, b, positions); });
}

std::vector<NodeID> moodboardChildrenByColor(const Document& doc, NodeID frame) {
    return sortedImages(doc, frame, [](const Node& a, const Node& b) { return compareByColor(a, b); });
}

std::vector<NodeID> moodboardChildrenInOrder(const Document& doc, NodeID frame) {
    const MoodboardSource* source = sourceOf(doc, frame);
    if (source && source->order == MoodboardOrder::color)
        return moodboardChildrenByColor(doc, frame);
    return moodboardChildrenByBoard(doc, frame);
}

void reorderMoodboard(Document& doc, NodeID frame) {
    std::vector<NodeID> ordered = moodboardChildrenInOrder(doc, frame);
    // The write's follow-up re-keys the children so their keys follow the new list.
    doc.mutate(frame, [&](Node& n) {
        if (*n.children != ordered)
            n.children = std::move(ordered);
    });
}

std::vector<MoodboardPaletteEntry> moodboardPalette(const Document& doc, NodeID frame) {
    struct Sums {
        double r = 0, g = 0, b = 0, weight = 0;
        std::int64_t images = 0;
    };
    const auto hues = allCases<MoodboardHue>();
    std::vector<Sums> sums(hues.size());
    for (NodeID id : childrenOf(doc, frame)) {
        const Node* n = imageLayer(doc, id);
        if (!n || !n->moodboardItem->colors)
            continue;
        for (const MoodboardSwatch& swatch : n->moodboardItem->colors->swatches) {
            Sums& s = sums[static_cast<std::size_t>(swatch.hue)];
            s.r += swatch.share * swatch.color.r;
            s.g += swatch.share * swatch.color.g;
            s.b += swatch.share * swatch.color.b;
            s.weight += swatch.share;
            s.images += 1;
        }
    }
    std::vector<MoodboardPaletteEntry> palette;
    for (std::size_t i = 0; i < hues.size(); ++i) {
        const Sums& s = sums[i];
        if (s.weight > 0)
            palette.push_back({hues[i], RGBA{s.r / s.weight, s.g / s.weight, s.b / s.weight, 1}, s.images});
    }
    return palette;
}

bool moodboardFollowsAppearance(const Node& layer) {
    return layer.moodboard && layer.fills->size() == 1 &&
           layer.fills->front() == Paint::solid(MoodboardLook::background, 1);
}

} // namespace pelto
