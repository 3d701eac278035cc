// Point editing of one vector layer: the session, converting shapes, the press on points, handles and
// segments, the point, handle, bend and marquee drags, deleting points, and the routing of the vector
// gestures' drag steps and releases.

#include "interaction/Interaction.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/TreeError.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/VectorNetworkOps.h"
#include "render/geometry/LayerQueries.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

const VectorNetwork* storedNetwork(const Document& doc, NodeID id) {
    const Node* node = doc.find(id);
    return node && node->vector ? &node->vector->get() : nullptr;
}

bool validVertex(const VectorNetwork& network, std::int64_t v) {
    return v >= 0 && static_cast<std::size_t>(v) < network.vertices.size();
}

} // namespace

void Interaction::setVectorEdit(std::shared_ptr<VectorEditSession> session) {
    vectorEdit_ = std::move(session);
    const std::optional<NodeID> node = vectorEdit_ ? std::optional(vectorEdit_->node()) : std::nullopt;
    if (editor_.vectorEditNode() != node)
        editor_.setVectorEditNode(node);
    if (!vectorEdit_) {
        lassoPoints_.clear();
        widthHover_.reset();
    }
}

double Interaction::pointTolerance(NodeID layer) const {
    const double scale = std::max(editor_.document().absoluteTransform(layer).scaleX(), 1e-6);
    return 7 / (editor_.viewport().zoom * scale);
}

bool Interaction::vectorStep(const std::string& name, const std::function<void(Document&)>& body) {
    if (name.empty())
        try {
            return step(body);
        } catch (const VectorNetworkError&) {
            ++refusedSteps_;
            Q_EMIT editor_.editBlocked();
            return false;
        }
    const bool allowed = editor_.canEdit();
    try {
        editor_.perform(name, body);
        return allowed;
    } catch (const VectorNetworkError&) {
        // A damaged network is refused whole: the editor has put the document back.
    } catch (const TreeError&) {
    }
    ++refusedSteps_;
    Q_EMIT editor_.editBlocked();
    return false;
}

void Interaction::endVectorEditing() {
    // The editor drops the session when it turns view-only: nothing is deleted or committed then.
    if (!vectorEdit_)
        return;
    setVectorEdit(nullptr);
    penPreview_.reset();
    Q_EMIT editor_.overlayChanged();
}

void Interaction::closeVectorSession() {
    if (!vectorEdit_)
        return;
    if (vectorEdit_->isPen)
        finishPen();
    else
        endVectorEdit();
}

void Interaction::endVectorEdit() {
    setVectorEdit(nullptr);
    Q_EMIT editor_.overlayChanged();
}

void Interaction::beginVectorEdit(NodeID node) {
    if (!editor_.canEdit() || !storedNetwork(editor_.document(), node))
        return;
    endTextEditing(true);
    setVectorEdit(std::make_shared<VectorEditSession>(node, false));
    editor_.select(node);
    Q_EMIT editor_.overlayChanged();
}

bool Interaction::convertToVector(NodeID id) {
    const Document& doc = editor_.document();
    const Node* node = doc.find(id);
    if (!node)
        return false;
    switch (node->kind) {
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::line:
        break;
    default:
        return false;
    }
    if (Components::enclosingInstance(doc, id))
        return false;
    VectorNetwork network = Geometry::vectorNetwork(id, doc);
    if (network.vertices.empty())
        return false;
    if (node->kind == NodeKind::line)
        network.regions.clear();
    vectorStep("Edit vector", [&](Document& d) {
        d.mutate(id, [&](Node& layer) {
            layer.kind = NodeKind::vector;
            layer.vector = network;
            layer.corners = CornerRadii{};
            layer.cornerSmoothing = 0;
        });
        edits::normalizeVector(d, id);
    });
    return true;
}

bool Interaction::vectorEditDown(Point point, Modifiers modifiers, int clickCount) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return false;
    const Document& doc = editor_.document();
    const VectorNetwork* stored = storedNetwork(doc, session->node());
    if (!stored)
        return false;
    const VectorNetwork network = *stored;
    const NodeID id = session->node();
    const Point l = doc.absoluteTransform(id).inverted().apply(point);
    const double tol = pointTolerance(id);
    if (!session->isPen && vectorToolDown(*session, network, point, l, tol, modifiers))
        return true;

    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        if (!validVertex(network, s.start) || !validVertex(network, s.end))
            continue;
        const auto index = static_cast<std::int64_t>(i);
        const Point start = network.vertices[static_cast<std::size_t>(s.start)].position;
        const Point end = network.vertices[static_cast<std::size_t>(s.end)].position;
        if (session->selected.contains(s.start) && s.tangentStart != Point{} &&
            (start + s.tangentStart).distance(l) <= tol) {
            drag_ = TangentDrag{index, true};
            return true;
        }
        if (session->selected.contains(s.end) && s.tangentEnd != Point{} &&
            (end + s.tangentEnd).distance(l) <= tol) {
            drag_ = TangentDrag{index, false};
            return true;
        }
    }

    std::optional<std::int64_t> vertex;
    for (std::size_t i = 0; i < network.vertices.size(); ++i)
        if (network.vertices[i].position.distance(l) <= tol) {
            vertex = static_cast<std::int64_t>(i);
            break;
        }
    if (vertex) {
        if (modifiers.contains(Modifiers::command) || clickCount > 1) {
            vectorStep("Toggle point", [&](Document& d) {
                d.mutate(id, [&](Node& layer) { VectorOps::toggleSmooth(layer.vector->write(), *vertex); });
                edits::normalizeVector(d, id);
            });
            session->selected = {*vertex};
            drag_ = None{};
            Q_EMIT editor_.overlayChanged();
            return true;
        }
        if (modifiers.contains(Modifiers::shift)) {
            if (!session->selected.erase(*vertex))
                session->selected.insert(*vertex);
        } else if (!session->selected.contains(*vertex)) {
            session->selected = {*vertex};
        }
        VertexDrag drag;
        for (const std::int64_t v : session->selected)
            if (validVertex(network, v))
                drag.start[v] = network.vertices[static_cast<std::size_t>(v)].position;
        drag_ = std::move(drag);
        Q_EMIT editor_.overlayChanged();
        return true;
    }

    const std::optional<VectorOps::SegmentHit> near = VectorOps::nearestSegment(network, l, tol);
    if (!near) {
        if (clickCount >= 2) {
            endVectorEdit();
            drag_ = None{};
            return true;
        }
        if (!modifiers.contains(Modifiers::shift))
            session->selected.clear();
        drag_ = PointMarquee{point, session->selected};
        Q_EMIT editor_.overlayChanged();
        return true;
    }
    const VectorSegment& s = network.segments[static_cast<std::size_t>(near->segment)];
    if (modifiers.contains(Modifiers::command)) {
        drag_ = Bend{BendDrag{near->segment, near->t, near->point, s.tangentStart, s.tangentEnd}};
        return true;
    }
    std::optional<std::int64_t> added;
    vectorStep("Add point", [&](Document& d) {
        d.mutate(id, [&](Node& layer) {
            added = VectorOps::split(layer.vector->write(), near->segment, near->t);
        });
    });
    if (!added) {
        drag_ = None{};
        return true;
    }
    session->selected = {*added};
    const VectorNetwork* after = storedNetwork(editor_.document(), id);
    if (after && validVertex(*after, *added))
        drag_ = VertexDrag{{{*added, after->vertices[static_cast<std::size_t>(*added)].position}}};
    else
        drag_ = None{};
    Q_EMIT editor_.overlayChanged();
    return true;
}

void Interaction::vertexDragStep(const std::map<std::int64_t, Point>& start, Point page,
                                 Modifiers modifiers) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    Point p = page;
    if (editor_.snapToPixelGrid())
        p = {std::round(p.x), std::round(p.y)};
    const Point down = downPage_;
    vectorStep({}, [&](Document& doc) {
        const AffineTransform toLayer = doc.absoluteTransform(id).inverted();
        Point delta = toLayer.apply(p) - toLayer.apply(down);
        if (modifiers.contains(Modifiers::shift)) {
            if (std::abs(delta.y) > std::abs(delta.x))
                delta.x = 0;
            else
                delta.y = 0;
        }
        doc.mutate(id, [&](Node& layer) {
            if (!layer.vector)
                return;
            VectorNetwork& net = layer.vector->write();
            for (const auto& [v, position] : start)
                if (validVertex(net, v))
                    net.vertices[static_cast<std::size_t>(v)].position = position + delta;
        });
        edits::normalizeVector(doc, id);
    });
}

void Interaction::tangentDragStep(std::int64_t segment, bool atStart, Point page, Modifiers modifiers) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    vectorStep({}, [&](Document& doc) {
        const Point l = doc.absoluteTransform(id).inverted().apply(page);
        doc.mutate(id, [&](Node& layer) {
            if (!layer.vector)
                return;
            VectorNetwork& net = layer.vector->write();
            if (segment < 0 || static_cast<std::size_t>(segment) >= net.segments.size())
                return;
            VectorSegment& s = net.segments[static_cast<std::size_t>(segment)];
            const std::int64_t v = atStart ? s.start : s.end;
            if (!validVertex(net, v))
                return;
            const Point t = l - net.vertices[static_cast<std::size_t>(v)].position;
            (atStart ? s.tangentStart : s.tangentEnd) = t;
            VectorVertex& vertex = net.vertices[static_cast<std::size_t>(v)];
            if (modifiers.contains(Modifiers::option)) {
                vertex.mirroring = HandleMirroring::none;
                return;
            }
            if (vertex.mirroring == HandleMirroring::none)
                return;
            const double length = t.length();
            const auto mirrored = [&](Point own) {
                if (length == 0)
                    return Point{};
                const double l2 = vertex.mirroring == HandleMirroring::angleAndLength ? length : own.length();
                return t * (-l2 / length);
            };
            for (std::size_t i = 0; i < net.segments.size(); ++i) {
                if (i == static_cast<std::size_t>(segment))
                    continue;
                VectorSegment& other = net.segments[i];
                if (other.start == v && other.tangentStart != Point{})
                    other.tangentStart = mirrored(other.tangentStart);
                else if (other.end == v && other.tangentEnd != Point{})
                    other.tangentEnd = mirrored(other.tangentEnd);
            }
        });
        edits::normalizeVector(doc, id);
    });
}

void Interaction::bendDragged(const BendDrag& bend, Point page) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    const double w = 3 * bend.t * (1 - bend.t);
    if (w <= 0.05)
        return;
    vectorStep({}, [&](Document& doc) {
        const Point l = doc.absoluteTransform(id).inverted().apply(page);
        doc.mutate(id, [&](Node& layer) {
            if (!layer.vector || bend.segment < 0 ||
                static_cast<std::size_t>(bend.segment) >= (*layer.vector)->segments.size())
                return;
            VectorSegment& s = layer.vector->write().segments[static_cast<std::size_t>(bend.segment)];
            const Point delta = (l - bend.grabbed) * (1 / w);
            s.tangentStart = bend.tangentStart + delta;
            s.tangentEnd = bend.tangentEnd + delta;
        });
        edits::normalizeVector(doc, id);
    });
}

void Interaction::pointMarqueeDragged(Point start, const std::set<std::int64_t>& base, Point page) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const VectorNetwork* network = storedNetwork(editor_.document(), session->node());
    if (!network)
        return;
    const Rect rect{{std::min(start.x, page.x), std::min(start.y, page.y)},
                    {std::abs(start.x - page.x), std::abs(start.y - page.y)}};
    marquee_ = rect;
    const AffineTransform toPage = editor_.document().absoluteTransform(session->node());
    std::set<std::int64_t> selected = base;
    for (std::size_t i = 0; i < network->vertices.size(); ++i) {
        const Point p = toPage.apply(network->vertices[i].position);
        // Half-open as the usual rectangle test: the far edges are outside.
        if (p.x >= rect.minX() && p.x < rect.maxX() && p.y >= rect.minY() && p.y < rect.maxY())
            selected.insert(static_cast<std::int64_t>(i));
    }
    session->selected = std::move(selected);
    Q_EMIT editor_.overlayChanged();
}

bool Interaction::deleteSelectedVertices() {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session || session->selected.empty())
        return false;
    const NodeID id = session->node();
    const std::set<std::int64_t> gone = session->selected;
    bool removed = false;
    vectorStep("Delete points", [&](Document& doc) {
        const Node* node = doc.find(id);
        if (!node || !node->vector)
            return;
        VectorNetwork network = **node->vector;
        VectorOps::requireValid(network);
        VectorPathOps::removeVertices(network, gone);
        network.regions.clear();
        if (network.vertices.empty()) {
            doc.remove(id);
            removed = true;
            return;
        }
        doc.mutate(id, [&](Node& layer) { layer.vector = std::move(network); });
        edits::normalizeVector(doc, id);
    });
    session->selected.clear();
    session->penLast.reset();
    if (removed && !editor_.document().contains(id)) {
        setVectorEdit(nullptr);
        editor_.clearSelection();
    }
    Q_EMIT editor_.overlayChanged();
    return true;
}

std::optional<VectorOverlay> Interaction::vectorOverlay() const {
    if (!vectorEdit_)
        return std::nullopt;
    const VectorNetwork* network = storedNetwork(editor_.document(), vectorEdit_->node());
    if (!network)
        return std::nullopt;
    VectorOverlay overlay;
    overlay.transform = editor_.document().absoluteTransform(vectorEdit_->node());
    for (std::size_t i = 0; i < network->vertices.size(); ++i)
        overlay.vertices.push_back(
            {network->vertices[i].position, vectorEdit_->selected.contains(static_cast<std::int64_t>(i))});
    for (const VectorSegment& s : network->segments) {
        if (!validVertex(*network, s.start) || !validVertex(*network, s.end))
            continue;
        const Point start = network->vertices[static_cast<std::size_t>(s.start)].position;
        const Point end = network->vertices[static_cast<std::size_t>(s.end)].position;
        if (vectorEdit_->selected.contains(s.start) && s.tangentStart != Point{})
            overlay.handles.push_back({start, start + s.tangentStart});
        if (vectorEdit_->selected.contains(s.end) && s.tangentEnd != Point{})
            overlay.handles.push_back({end, end + s.tangentEnd});
    }
    return overlay;
}

// ---- Routing of the vector gestures

bool Interaction::vectorDragStep(Point /*view*/, Point q, Modifiers modifiers) {
    if (std::holds_alternative<Pencil>(drag_)) {
        if (!pencilPoints_.empty() && pencilPoints_.back().distance(q) * editor_.viewport().zoom >= 1.5)
            pencilPoints_.push_back(q);
        Q_EMIT editor_.overlayChanged();
    } else if (const auto* pen = std::get_if<PenHandle>(&drag_)) {
        penHandleDrag(pen->vertex, q, modifiers);
    } else if (const auto* vertex = std::get_if<VertexDrag>(&drag_)) {
        const std::map<std::int64_t, Point> start = vertex->start;
        vertexDragStep(start, q, modifiers);
    } else if (const auto* tangent = std::get_if<TangentDrag>(&drag_)) {
        tangentDragStep(tangent->segment, tangent->atStart, q, modifiers);
    } else if (const auto* bend = std::get_if<Bend>(&drag_)) {
        bendDragged(bend->drag, q);
    } else if (const auto* marquee = std::get_if<PointMarquee>(&drag_)) {
        const PointMarquee held = *marquee;
        pointMarqueeDragged(held.start, held.base, q);
    } else if (const auto* lasso = std::get_if<Lasso>(&drag_)) {
        const std::set<std::int64_t> base = lasso->base;
        lassoDragged(q, base);
    } else if (const auto* bendVertex = std::get_if<BendVertex>(&drag_)) {
        bendVertexDragged(bendVertex->vertex, q);
    } else if (const auto* width = std::get_if<Width>(&drag_)) {
        const Width held = *width;
        widthDragged(held, q);
    } else if (std::holds_alternative<Erase>(drag_)) {
        const double zoom = editor_.viewport().zoom;
        if (!lassoPoints_.empty() && lassoPoints_.back().distance(q) * zoom >= 2) {
            const Point last = lassoPoints_.back();
            lassoPoints_.push_back(q);
            std::vector<Point> polyline{last, q};
            for (const Point p : interpolate(last, q, 3 / zoom))
                polyline.push_back(p);
            eraseAlong(polyline, 6 / zoom);
        }
    } else {
        return false;
    }
    return true;
}

void Interaction::vectorRelease(const Drag& taken) {
    if (std::holds_alternative<Pencil>(taken)) {
        finishPencil();
    } else if (std::holds_alternative<PenHandle>(taken) || std::holds_alternative<TangentDrag>(taken)) {
        editor_.commit("Adjust handle", false);
    } else if (std::holds_alternative<VertexDrag>(taken)) {
        editor_.commit("Move points", false);
    } else if (std::holds_alternative<Bend>(taken) || std::holds_alternative<BendVertex>(taken)) {
        editor_.commit("Bend", false);
    } else if (std::holds_alternative<Lasso>(taken)) {
        lassoPoints_.clear();
    } else if (std::holds_alternative<Width>(taken)) {
        editor_.commit("Variable width", false);
    } else if (std::holds_alternative<Erase>(taken)) {
        lassoPoints_.clear();
        if (editor_.isEditing())
            editor_.commit("Erase", false);
    }
}

} // namespace pelto
