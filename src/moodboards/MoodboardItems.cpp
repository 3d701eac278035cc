#include "moodboards/MoodboardItems.h"

#include "core/document/moodboard/MoodboardOperations.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "core/model/MoodboardLook.h"
#include "core/model/Node.h"
#include "core/model/Paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto {

namespace {

constexpr std::size_t nameLimit = 80;

// The first `limit` characters of UTF-8 text, never cutting a character in two.
std::string firstCharacters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit)
                return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

double bottomOf(const Node& child) {
    double bottom = -INFINITY;
    for (const Point corner : {Point{0, 0}, Point{child.size.width, 0}, Point{0, child.size.height},
                               Point{child.size.width, child.size.height}})
        bottom = std::max(bottom, child.transform.apply(corner).y);
    return bottom;
}

} // namespace

bool addMoodboardItem(const MoodboardRemoteItem& item, std::span<const std::uint8_t> data,
                      const std::optional<MoodboardColors>& colors, NodeID frame, std::int64_t index,
                      Document& doc) {
    const std::optional<Node> parent = doc.node(frame);
    if (!parent || !parent->moodboard || moodboardItems(doc, frame).contains(item.id))
        return false;
    const ImageAssetPtr asset = doc.addImage(std::vector<std::uint8_t>(data.begin(), data.end()));
    if (!asset)
        return false;
    const Size pixels = asset->pixelSize();
    if (!(pixels.width > 0) || !(pixels.height > 0))
        return false;

    double height = MoodboardLook::itemHeight;
    double width = std::round(pixels.width * MoodboardLook::itemHeight / pixels.height);
    const double room = std::max(MoodboardLook::itemHeight, parent->size.width - parent->layout.padding.left -
                                                                parent->layout.padding.right);
    if (width > room) {
        height = std::round(room * MoodboardLook::itemHeight / width);
        width = room;
    }
    const bool autoLayout = parent->layout.isActive() && isFrameLike(parent->kind);
    Point position{0, 0};
    const std::vector<NodeID>& children = *parent->children;
    if (!autoLayout) {
        position.x = MoodboardLook::padding;
        if (children.empty()) {
            position.y = MoodboardLook::padding;
        } else {
            double lowest = MoodboardLook::gap;
            for (const NodeID child : children)
                if (const std::optional<Node> node = doc.node(child))
                    lowest = std::max(lowest, bottomOf(*node));
            position.y = lowest + MoodboardLook::gap;
        }
    }
    const std::string name =
        item.title.empty() ? std::string("Image") : firstCharacters(item.title, nameLimit);
    const MoodboardFilter filter = (*parent->moodboard)->filter;
    const bool wasEmpty = children.empty();
    const auto at = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(children.size()));
    doc.create(NodeKind::rectangle, name, frame, at, [&](Node& n) {
        n.fills = std::vector<Paint>{Paint::image(asset->hash(), ImageScaleMode::fill)};
        n.size = Size{width, height};
        n.aspectLocked = true;
        n.setX(position.x);
        n.setY(position.y);
        MoodboardItemRef ref;
        ref.id = item.id;
        ref.link = item.link;
        ref.colors = colors;
        n.moodboardItem = ref;
        if (!filter.isEmpty() && !filter.matches(name, n.size, &ref)) {
            n.visible = false;
            n.moodboardItem->hiddenByFilter = true;
        }
    });
    doc.mutate(frame, [&](Node& n) {
        MoodboardSource& source = n.moodboard->write();
        if (std::find(source.seen.begin(), source.seen.end(), item.id) == source.seen.end())
            source.seen.push_back(item.id);
        if (wasEmpty && autoLayout && n.sizingV == SizingMode::fixed &&
            n.size.height == MoodboardLook::emptyHeight)
            n.sizingV = SizingMode::hug;
    });
    return true;
}

std::optional<NodeID> moodboardFrame(const Document& doc, NodeID layer) {
    const std::optional<Node> node = doc.node(layer);
    if (!node)
        return std::nullopt;
    if (node->moodboard)
        return layer;
    if (!node->parent)
        return std::nullopt;
    if (const std::optional<Node> parent = doc.node(*node->parent); parent && parent->moodboard)
        return *node->parent;
    return std::nullopt;
}

std::string placeholderName(MoodboardService service) {
    switch (service) {
    case MoodboardService::arena:
        return "Are.na board";
    case MoodboardService::pinterest:
        return "Pinterest board";
    case MoodboardService::folder:
        return "Folder";
    case MoodboardService::photos:
        return "Pictures album";
    }
    return "Folder";
}

} // namespace pelto
