#include "app/prototype/SmartAnimate.h"

#include "app/prototype/ProtoGeometry.h"
#include "app/prototype/ProtoRenderCache.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "render/geometry/LayerBounds.h"
#include "render/scene/RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto {

Placement Placement::from(const AffineTransform& t, Size size) {
    Placement placement;
    placement.centre = t.apply(Point{size.width / 2, size.height / 2});
    placement.angle = std::atan2(t.b, t.a);
    const double sx = std::hypot(t.a, t.b);
    placement.width = size.width * sx;
    const double sy = sx == 0 ? 0 : (t.a * t.d - t.b * t.c) / sx;
    placement.height = size.height * std::abs(sy);
    placement.flipY = sy < 0;
    return placement;
}

AffineTransform Placement::transform(Size size) const {
    const double sx = size.width <= 0 ? 1 : width / size.width;
    const double sy = size.height <= 0 ? 1 : height / size.height;
    return AffineTransform::translation(-size.width / 2, -size.height / 2)
        .concatenating(AffineTransform::scale(sx, flipY ? -sy : sy))
        .concatenating(AffineTransform::rotation(angle))
        .concatenating(AffineTransform::translation(centre.x, centre.y));
}

Placement Placement::interpolate(const Placement& a, const Placement& b, double p) {
    double turn = b.angle - a.angle;
    while (turn > std::numbers::pi)
        turn -= 2 * std::numbers::pi;
    while (turn < -std::numbers::pi)
        turn += 2 * std::numbers::pi;
    Placement between;
    between.centre = a.centre + (b.centre - a.centre) * p;
    between.angle = a.angle + turn * p;
    between.width = std::max(a.width + (b.width - a.width) * p, 0.0);
    between.height = std::max(a.height + (b.height - a.height) * p, 0.0);
    between.flipY = p < 0.5 ? a.flipY : b.flipY;
    return between;
}

namespace SmartAnimate {

namespace smartanimate {

struct Item {
    NodeID id;
    std::string path;
    AffineTransform transform;
    double opacity = 1;
    std::int64_t depth = 1;
};

/// The visible children of `parent` with their numbered paths, in order.
std::vector<Item> childItems(const Document& doc, NodeID parent, const std::string& prefix,
                             const AffineTransform& parentTransform, double parentOpacity,
                             std::int64_t depth) {
    std::vector<Item> items;
    std::map<std::string, int> seen;
    for (NodeID childID : doc.children(parent)) {
        const Node* child = doc.find(childID);
        if (!child || !child->visible)
            continue;
        const int number = seen[child->name]++;
        items.push_back({childID, prefix + "/" + child->name + "#" + std::to_string(number),
                         child->transform.concatenating(parentTransform), parentOpacity * child->opacity,
                         depth});
    }
    return items;
}

bool hasPathBelow(const std::map<std::string, NodeID>& other, const std::string& path) {
    const std::string prefix = path + "/";
    const auto found = other.lower_bound(prefix);
    return found != other.end() && found->first.starts_with(prefix);
}

bool splits(const Document& doc, const Node& node, const std::string& path,
            const std::map<std::string, NodeID>& other) {
    if (node.children->empty() || node.kind == NodeKind::text || node.kind == NodeKind::booleanOperation)
        return false;
    for (NodeID child : *node.children)
        if (const Node* c = doc.find(child); c && c->isMask)
            return false;
    return other.contains(path) && hasPathBelow(other, path);
}

} // namespace smartanimate

using namespace smartanimate;

std::map<std::string, NodeID> paths(const Document& doc, NodeID frame) {
    std::map<std::string, NodeID> found;
    std::vector<Item> stack = childItems(doc, frame, "", {}, 1, 1);
    while (!stack.empty()) {
        const Item item = std::move(stack.back());
        stack.pop_back();
        found.emplace(item.path, item.id);
        for (Item& child : childItems(doc, item.id, item.path, {}, 1, item.depth + 1))
            stack.push_back(std::move(child));
    }
    return found;
}

std::vector<Entry> entries(const Document& doc, NodeID frame, const std::map<std::string, NodeID>& other) {
    const Node* frameNode = doc.find(frame);
    if (!frameNode)
        return {};
    std::vector<Entry> list{{frame, "", 0, true, {AffineTransform(), frameNode->size, 1}}};
    std::vector<Item> stack = childItems(doc, frame, "", {}, 1, 1);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        const Node* node = doc.find(item.id);
        if (!node)
            continue;
        const bool split = splits(doc, *node, item.path, other);
        list.push_back({item.id, item.path, item.depth, split, {item.transform, node->size, item.opacity}});
        if (split) {
            std::vector<Item> children =
                childItems(doc, item.id, item.path, item.transform, item.opacity, item.depth + 1);
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.push_back(std::move(*child));
        }
    }
    return list;
}

Rect imageRect(const Document& doc, const Entry& entry) {
    const Node* node = doc.find(entry.id);
    if (!node)
        return {};
    if (entry.path.empty())
        return {{0, 0}, node->size};
    if (!entry.alone && !node->children->empty()) {
        const Rect bounds = Geometry::renderBounds(entry.id, doc);
        const AffineTransform toPage = doc.absoluteTransform(entry.id);
        if (std::abs(toPage.determinant()) > 1e-12 && !bounds.isNull()) {
            const Rect local = bounds.boundingBox(toPage.inverted());
            const double minX = std::floor(local.minX()) - 1;
            const double minY = std::floor(local.minY()) - 1;
            const double maxX = std::ceil(local.maxX()) + 1;
            const double maxY = std::ceil(local.maxY()) + 1;
            return {{minX, minY}, {maxX - minX, maxY - minY}};
        }
    }
    const double outset = ProtoGeometry::paintOutset(*node);
    return {{-outset, -outset}, {node->size.width + 2 * outset, node->size.height + 2 * outset}};
}

bool looksSame(const Document& a, NodeID first, const Document& b, NodeID second) {
    const Node* x = a.find(first);
    const Node* y = b.find(second);
    if (!x || !y)
        return false;
    const bool sameText = x->text.has_value() == y->text.has_value() && (!x->text || **x->text == **y->text);
    return *x->fills == *y->fills && *x->strokes == *y->strokes && x->stroke == y->stroke &&
           *x->effects == *y->effects && x->corners == y->corners && sameText && x->kind == y->kind &&
           x->size == y->size;
}

Renderer sceneRenderer() {
    return
        [](const Document& doc, NodeID node, const Rect& rect, double scale, const std::set<NodeID>& hidden) {
            const QSize pixels = ProtoRenderCache::pixelSize(rect, scale);
            QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
            if (picture.isNull())
                return QImage();
            picture.fill(Qt::transparent);
            RenderOptions options;
            options.hidden = hidden;
            // A picture cairo cannot draw into still stands for the layer: it is shown clear, not missing.
            ProtoRenderCache::drawScene(picture, doc, node, rect, scale, std::move(options));
            return picture;
        };
}

namespace smartanimate {

struct Side {
    QImage image;
    Rect rect;
};

double sideScale(const Rect& r, double scale) {
    return std::min({scale, 8192 / std::max(r.width(), 1.0), 8192 / std::max(r.height(), 1.0)});
}

std::size_t estimate(const Rect& r, double scale) {
    if (r.width() <= 0 || r.height() <= 0)
        return 0;
    const QSize pixels = ProtoRenderCache::pixelSize(r, sideScale(r, scale));
    return static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height()) * 4;
}

Side render(const Document& doc, const Entry& entry, double scale, const Renderer& renderer) {
    Side side{{}, imageRect(doc, entry)};
    const Node* node = doc.find(entry.id);
    if (!node || side.rect.width() <= 0 || side.rect.height() <= 0)
        return side;
    std::set<NodeID> hidden;
    if (entry.alone)
        hidden.insert(node->children->begin(), node->children->end());
    side.image = renderer(doc, entry.id, side.rect, sideScale(side.rect, scale), hidden);
    return side;
}

Document fullStrength(const Document& doc, const std::vector<Entry>& list) {
    Document copy = doc;
    for (const Entry& entry : list)
        copy.mutate(entry.id, [](Node& n) { n.opacity = 1; });
    return copy;
}

} // namespace smartanimate

using namespace smartanimate;

std::optional<std::vector<Sprite>> build(const Document& from, NodeID fromFrame, const Document& to,
                                         NodeID toFrame, double scale, const Renderer& renderer,
                                         std::size_t byteBudget) {
    const std::map<std::string, NodeID> fromPaths = paths(from, fromFrame);
    const std::map<std::string, NodeID> toPaths = paths(to, toFrame);
    const std::vector<Entry> oldEntries = entries(from, fromFrame, toPaths);
    const std::vector<Entry> newEntries = entries(to, toFrame, fromPaths);
    const Document oldCopy = fullStrength(from, oldEntries);
    const Document newCopy = fullStrength(to, newEntries);

    std::map<std::string, const Entry*> oldByPath;
    for (const Entry& entry : oldEntries)
        oldByPath.emplace(entry.path, &entry);
    std::map<std::string, const Entry*> newByPath;
    for (const Entry& entry : newEntries)
        newByPath.emplace(entry.path, &entry);

    using Pair = std::pair<const Entry*, const Entry*>;
    std::vector<Pair> pairs;
    for (const Entry& entry : newEntries) {
        const auto found = oldByPath.find(entry.path);
        pairs.emplace_back(found == oldByPath.end() ? nullptr : found->second, &entry);
    }
    std::vector<Pair> leaving;
    for (const Entry& entry : oldEntries)
        if (!newByPath.contains(entry.path))
            leaving.emplace_back(&entry, nullptr);
    pairs.insert(pairs.begin() + (pairs.empty() ? 0 : 1), leaving.begin(), leaving.end());

    std::size_t bytes = 0;
    for (const auto& [start, end] : pairs) {
        if (start)
            bytes += estimate(imageRect(oldCopy, *start), scale);
        if (end)
            bytes += estimate(imageRect(newCopy, *end), scale);
        if (bytes > byteBudget)
            return std::nullopt;
    }

    std::vector<Sprite> sprites;
    sprites.reserve(pairs.size());
    for (const auto& [start, end] : pairs) {
        Sprite sprite;
        if (start) {
            Side side = render(oldCopy, *start, scale, renderer);
            sprite.image = std::move(side.image);
            sprite.imageRect = side.rect;
            sprite.imageSize = start->place.size;
            sprite.src = start->place;
            sprite.depth = start->depth;
        }
        if (end) {
            sprite.dst = end->place;
            const bool differs =
                start && (start->alone != end->alone || !looksSame(oldCopy, start->id, newCopy, end->id));
            if (!start || differs) {
                Side side = render(newCopy, *end, scale, renderer);
                if (start) {
                    sprite.dstImage = std::move(side.image);
                    sprite.dstImageRect = side.rect;
                    sprite.dstImageSize = end->place.size;
                } else {
                    sprite.image = std::move(side.image);
                    sprite.imageRect = side.rect;
                    sprite.imageSize = end->place.size;
                    sprite.depth = end->depth;
                }
            }
        }
        sprites.push_back(std::move(sprite));
    }
    return sprites;
}

} // namespace SmartAnimate
} // namespace pelto
