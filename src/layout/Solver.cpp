#include "layout/Solver.h"

#include "layout/SizeLimits.h"

#include <algorithm>
#include <utility>

namespace pelto {

Solver::Solver(Document& doc, LayoutContext::MeasureText measurer) : doc(doc), measurer(std::move(measurer)) {
    if (!this->measurer)
        this->measurer = &LayoutContext::approximateMeasure;
}

void Solver::markDirty(NodeID id) {
    // Bounded by the table so that a damaged parent chain cannot loop.
    std::int64_t steps = doc.nodeCount() + 1;
    std::optional<NodeID> current = id;
    while (current && steps-- > 0) {
        const Node* node = doc.find(*current);
        if (!node || !dirty.insert(*current))
            return;
        current = node->parent;
    }
}

std::int64_t Solver::depth(NodeID id) const {
    std::int64_t d = 0;
    const Node* node = doc.find(id);
    const std::int64_t limit = doc.nodeCount() + 1;
    while (node && node->parent && d < limit) {
        ++d;
        node = doc.find(*node->parent);
    }
    return d;
}

bool Solver::isAutoLayoutFrame(NodeID id) const {
    const Node* node = doc.find(id);
    return node && node->isAutoLayout();
}

bool Solver::isFlowChild(const Node& node) const {
    return node.visible && node.layoutChild.positioning == LayoutPositioning::auto_ && node.parent &&
           isAutoLayoutFrame(*node.parent);
}

void Solver::setSize(NodeID id, Size size, std::optional<Point> origin) {
    const Node* node = doc.find(id);
    if (!node)
        return;
    const bool resize = !sameSize(node->size, size);
    Point delta;
    if (origin) {
        const Rect bounds = Rect{{0, 0}, resize ? size : node->size}.boundingBox(node->transform);
        delta = {origin->x - bounds.minX(), origin->y - bounds.minY()};
    }
    const bool move = std::abs(delta.x) > tolerance || std::abs(delta.y) > tolerance;
    if (!resize && !move)
        return;
    doc.mutate(id, [&](Node& n) {
        if (resize) {
            if (n.kind == NodeKind::vector && n.vector)
                n.vector->write().resize(n.size, size);
            n.size = size;
        }
        if (move) {
            n.transform.tx += delta.x;
            n.transform.ty += delta.y;
        }
    });
}

void Solver::enqueue(NodeID id) {
    if (!doc.contains(id))
        return;
    std::uint8_t& inBucket = queued[id];
    if (inBucket)
        return;
    inBucket = 1;
    const auto d = static_cast<std::size_t>(depth(id));
    if (buckets.size() <= d)
        buckets.resize(d + 1);
    buckets[d].push_back(id);
}

void Solver::drain() {
    while (true) {
        auto deepest =
            std::find_if(buckets.rbegin(), buckets.rend(), [](const auto& b) { return !b.empty(); });
        if (deepest == buckets.rend())
            return;
        const NodeID id = deepest->back();
        deepest->pop_back();
        queued[id] = 0;
        process(id);
    }
}

void Solver::process(NodeID id) {
    const NodeBox::Ptr before = doc.box(id);
    if (!before)
        return;
    const Node& node = before->node;
    if (isGroupLike(node.kind)) {
        const std::optional<NodeID> parent = node.parent;
        const bool kept = doc.refitGroup(id);
        if (kept && doc.box(id) == before)
            return;
        notifyParent(parent);
    } else if (node.isAutoLayout()) {
        processRoot(id);
    }
}

void Solver::notifyParent(std::optional<NodeID> parent) {
    if (!parent)
        return;
    const Node* node = doc.find(*parent);
    if (!node || !(node->isAutoLayout() || isGroupLike(node->kind)))
        return;
    markDirty(*parent);
    enqueue(*parent);
}

void Solver::processRoot(NodeID id) {
    markDirty(id);
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return;
    const Size stored = box->node.size;
    const std::optional<NodeID> parent = box->node.parent;
    const Size measured = measureLocal(id, std::nullopt, std::nullopt);
    const bool flowChild = parent && doc.contains(*parent) && isFlowChild(box->node);
    if (sameSize(measured, stored)) {
        arrange(id, std::nullopt, std::nullopt, std::nullopt);
        if (flowChild && doc.find(*parent)->layout.counterAlign == LayoutAlign::baseline)
            enqueue(*parent);
    } else if (flowChild) {
        enqueue(*parent);
    } else {
        arrange(id, std::nullopt, std::nullopt, std::nullopt);
        anchorAfterHug(id, stored);
        if (parent) {
            const Node* p = doc.find(*parent);
            if (p && isGroupLike(p->kind))
                enqueue(*parent);
        }
    }
}

void Solver::run(const std::set<NodeID>& changed, const std::map<NodeID, Size>& resized) {
    // Ascending by id value, each once. Both inputs ascend already, so a merge orders them: a step
    // that makes a hundred thousand layers would otherwise build and free a tree node for each.
    std::vector<NodeID> all;
    all.reserve(changed.size() + resized.size());
    for (NodeID id : changed)
        if (doc.contains(id))
            all.push_back(id);
    if (!resized.empty()) {
        const auto middle = static_cast<std::ptrdiff_t>(all.size());
        for (const auto& [id, size] : resized)
            if (doc.contains(id))
                all.push_back(id);
        std::inplace_merge(all.begin(), all.begin() + middle, all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }

    for (NodeID id : all)
        markDirty(id);

    if (!resized.empty()) {
        std::vector<std::pair<std::int64_t, NodeID>> byDepth;
        for (const auto& [id, size] : resized)
            if (doc.contains(id))
                byDepth.emplace_back(depth(id), id);
        std::sort(byDepth.begin(), byDepth.end());
        for (const auto& [d, id] : byDepth)
            arrange(id, std::nullopt, std::nullopt, resized.at(id));
        flowCache.clear();
    }

    for (NodeID id : all) {
        const Node* node = doc.find(id);
        if (!node)
            continue;
        if (node->kind == NodeKind::text && !isFlowChild(*node)) {
            resizeStandaloneText(id);
            node = doc.find(id);
            if (!node)
                continue;
        }
        if (node->isAutoLayout() || isGroupLike(node->kind))
            enqueue(id);
        if (node->parent) {
            const Node* parent = doc.find(*node->parent);
            if (parent && (parent->isAutoLayout() || isGroupLike(parent->kind)))
                enqueue(*node->parent);
        }
    }
    drain();
}

void Solver::layoutAll() {
    allDirty = true;
    const std::vector<NodeID> pages = doc.pages();
    for (NodeID page : pages) {
        std::vector<std::pair<NodeID, bool>> stack{{page, false}};
        while (!stack.empty()) {
            const auto [id, visited] = stack.back();
            stack.pop_back();
            const NodeBox::Ptr box = doc.box(id);
            if (!box)
                continue;
            const Node& node = box->node;
            if (!visited) {
                stack.emplace_back(id, true);
                const std::vector<NodeID>& kids = *node.children;
                for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                    stack.emplace_back(*it, false);
                continue;
            }
            if (node.kind == NodeKind::text) {
                if (isFlowChild(node) || !node.text || (*node.text)->autoResize == TextAutoResize::none)
                    continue;
                markDirty(id);
                const Size size = textLayout(node, std::nullopt, std::nullopt, false).size;
                if (!sameSize(size, node.size))
                    writeTextSize(node, size);
            } else if (isGroupLike(node.kind)) {
                if (!node.children->empty())
                    doc.refitGroup(id);
            } else if (node.isAutoLayout() && !isFlowChild(node)) {
                const Size stored = node.size;
                arrange(id, std::nullopt, std::nullopt, std::nullopt);
                anchorAfterHug(id, stored);
            }
        }
    }
}

} // namespace pelto
