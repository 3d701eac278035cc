// The pen: a vector path drawn point by point, each point its own undo step. Dragging right after a
// press pulls out the new point's handles, mirrored about it.

#include "interaction/Interaction.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/HitTesting.h"

#include <cmath>
#include <numbers>

namespace pelto {

void Interaction::penDown(Point point, Modifiers /*modifiers*/, int /*clickCount*/) {
    Point p = point;
    if (editor_.snapToPixelGrid())
        p = {std::round(p.x), std::round(p.y)};
    if (!vectorEdit_) {
        const NodeID container = hits::dropContainer(editor_, p);
        std::optional<NodeID> made;
        editor_.perform("Create vector", [&](Document& doc) {
            const Point local = doc.absoluteTransform(container).inverted().apply(p);
            made = doc.create(NodeKind::vector, std::nullopt, container, std::nullopt, [&](Node& node) {
                VectorNetwork network;
                network.vertices.emplace_back(Point{0, 0});
                node.vector = std::move(network);
                node.transform = AffineTransform::translation(local.x, local.y);
                node.size = {0, 0};
            });
        });
        if (!made || !editor_.document().contains(*made))
            return;
        auto session = std::make_shared<VectorEditSession>(*made, true);
        session->selected = {0};
        session->penLast = 0;
        setVectorEdit(std::move(session));
        editor_.select(*made);
        drag_ = PenHandle{0};
        return;
    }
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    const Node* node = editor_.document().find(session->node());
    if (!node || !node->vector)
        return;
    const Point l = editor_.document().absoluteTransform(node->id).inverted().apply(p);
    const double tol = pointTolerance(node->id);
    const VectorNetwork& network = **node->vector;
    std::optional<std::int64_t> hit;
    for (std::size_t i = 0; i < network.vertices.size(); ++i)
        if (network.vertices[i].position.distance(l) <= tol) {
            hit = static_cast<std::int64_t>(i);
            break;
        }
    const Point tangent = session->pendingTangent.value_or(Point{});
    session->pendingTangent.reset();
    const NodeID id = node->id;
    if (!hit) {
        const auto n = static_cast<std::int64_t>(network.vertices.size());
        const std::optional<std::int64_t> last = session->penLast;
        vectorStep("Add point", [&](Document& doc) {
            doc.mutate(id, [&](Node& layer) {
                VectorNetwork& net = layer.vector->write();
                net.vertices.emplace_back(l);
                if (last && *last < n)
                    net.segments.emplace_back(*last, n, tangent, Point{});
            });
            edits::normalizeVector(doc, id);
        });
        session->penLast = n;
        session->selected = {n};
        drag_ = PenHandle{n};
        penPreview_.reset();
        return;
    }
    if (session->penLast && *hit != *session->penLast) {
        const std::int64_t last = *session->penLast;
        vectorStep("Close path", [&](Document& doc) {
            doc.mutate(id, [&](Node& layer) {
                VectorNetwork& net = layer.vector->write();
                net.segments.emplace_back(last, *hit, tangent, Point{});
                net.regions.clear();
            });
        });
        session->selected = {*hit};
        session->penLast.reset();
        drag_ = PenHandle{*hit};
        penPreview_.reset();
        finishPen();
        return;
    }
    session->penLast = *hit;
    session->selected = {*hit};
    drag_ = None{};
}

void Interaction::penHandleDrag(std::int64_t vertex, Point point, Modifiers modifiers) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const Node* node = editor_.document().find(session->node());
    if (!node || !node->vector || vertex < 0 ||
        static_cast<std::size_t>(vertex) >= (*node->vector)->vertices.size())
        return;
    const NodeID id = node->id;
    const Point down = downPage_;
    const bool shift = modifiers.contains(Modifiers::shift);
    vectorStep({}, [&](Document& doc) {
        // The layer as at the press: the step starts from the baseline.
        const AffineTransform toLayer = doc.absoluteTransform(id).inverted();
        Point d = toLayer.apply(point) - toLayer.apply(down);
        if (shift) {
            const double length = d.length();
            const double step = std::numbers::pi / 4;
            const double angle = std::round(std::atan2(d.y, d.x) / step) * step;
            d = {std::cos(angle) * length, std::sin(angle) * length};
        }
        session->pendingTangent = d;
        doc.mutate(id, [&](Node& layer) {
            VectorNetwork& net = layer.vector->write();
            for (auto s = static_cast<std::int64_t>(net.segments.size()) - 1; s >= 0; --s)
                if (net.segments[static_cast<std::size_t>(s)].end == vertex) {
                    net.segments[static_cast<std::size_t>(s)].tangentEnd = d * -1;
                    break;
                }
            net.vertices[static_cast<std::size_t>(vertex)].mirroring = HandleMirroring::angleAndLength;
        });
        edits::normalizeVector(doc, id);
    });
}

void Interaction::finishPen() {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    setVectorEdit(nullptr);
    penPreview_.reset();
    const Node* node = editor_.document().find(session->node());
    if (node) {
        if (!node->vector || (*node->vector)->vertices.size() < 2) {
            const NodeID id = node->id;
            editor_.perform("Delete", [&](Document& doc) { doc.remove(id); });
            editor_.clearSelection();
        } else {
            editor_.select(node->id);
        }
    }
    if (editor_.tool() == Tool::pen)
        editor_.setTool(Tool::move);
    Q_EMIT editor_.overlayChanged();
}

} // namespace pelto
