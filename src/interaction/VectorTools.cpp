// The vector tools of point editing: lasso, paint, bend, cut, erase and variable width, chosen by the
// editor's `vectorTool` while a vector edit session is open.

#include "interaction/Interaction.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/VectorNetworkOps.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

Paint solidPaint(RGBA color) {
    Paint paint;
    paint.kind = PaintKind::solid;
    paint.color = color;
    paint.opacity = 1;
    return paint;
}

Point unitNormal(const AffineTransform& transform, Point normal) {
    const Point mapped{transform.a * normal.x + transform.c * normal.y,
                       transform.b * normal.x + transform.d * normal.y};
    return mapped * (1 / std::max(mapped.length(), 1e-9));
}

} // namespace

std::vector<Point> Interaction::interpolate(Point a, Point b, double step) {
    const double d = a.distance(b);
    if (!(step > 0) || step >= d)
        return {};
    const auto n = static_cast<std::int64_t>(d / step);
    std::vector<Point> out;
    for (std::int64_t j = 1; j < n; ++j)
        out.push_back(a + (b - a) * (static_cast<double>(j) / static_cast<double>(n)));
    return out;
}

bool Interaction::vectorToolDown(VectorEditSession& session, const VectorNetwork& network, Point page,
                                 Point local, double tol, Modifiers modifiers) {
    const NodeID id = session.node();
    switch (editor_.vectorTool()) {
    case VectorTool::move:
        return false;
    case VectorTool::lasso: {
        lassoPoints_ = {page};
        drag_ = Lasso{modifiers.contains(Modifiers::shift) ? session.selected : std::set<std::int64_t>{}};
        return true;
    }
    case VectorTool::paint:
        vectorStep("Paint", [&](Document& doc) {
            const Node* node = doc.find(id);
            if (!node || !node->vector)
                return;
            const bool hasFills = !node->fills->empty();
            VectorNetwork painted = **node->vector;
            if (!VectorOps::togglePaint(painted, local, hasFills))
                return;
            doc.mutate(id, [&](Node& layer) {
                layer.vector = std::move(painted);
                if (layer.fills->empty())
                    layer.fills.write().push_back(solidPaint(*RGBA::fromHex("D9D9D9")));
            });
        });
        drag_ = None{};
        return true;
    case VectorTool::bend: {
        for (std::size_t i = 0; i < network.vertices.size(); ++i)
            if (network.vertices[i].position.distance(local) <= tol) {
                session.selected = {static_cast<std::int64_t>(i)};
                session.penLast.reset();
                drag_ = BendVertex{static_cast<std::int64_t>(i)};
                return true;
            }
        if (const auto near = VectorOps::nearestSegment(network, local, tol)) {
            const VectorSegment& s = network.segments[static_cast<std::size_t>(near->segment)];
            drag_ = Bend{BendDrag{near->segment, near->t, near->point, s.tangentStart, s.tangentEnd}};
        } else {
            drag_ = None{};
        }
        return true;
    }
    case VectorTool::cut: {
        const auto near = VectorOps::nearestSegment(network, local, tol);
        if (near && near->t > 0.001 && near->t < 0.999)
            vectorStep("Cut", [&](Document& doc) {
                doc.mutate(id, [&](Node& layer) {
                    if (layer.vector)
                        VectorOps::cut(layer.vector->write(), near->segment, near->t);
                });
            });
        drag_ = None{};
        return true;
    }
    case VectorTool::erase:
        lassoPoints_ = {page};
        eraseAlong({page}, tol);
        drag_ = Erase{};
        return true;
    case VectorTool::variableWidth: {
        const Node* node = editor_.document().find(id);
        const double weight = node ? node->stroke.weight : 1;
        if (const auto near = VectorOps::nearestSegment(network, local, std::max(tol, weight)))
            drag_ = Width{VectorOps::strokePosition(network, near->segment, near->t), near->point,
                          VectorOps::normal(network, near->segment, near->t)};
        else
            drag_ = None{};
        return true;
    }
    }
    return false;
}

void Interaction::lassoDragged(Point page, const std::set<std::int64_t>& base) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const Node* node = editor_.document().find(session->node());
    if (!node || !node->vector)
        return;
    if (!lassoPoints_.empty() && lassoPoints_.back().distance(page) * editor_.viewport().zoom < 2)
        return;
    lassoPoints_.push_back(page);
    Path outline;
    outline.moveTo(lassoPoints_.front());
    for (std::size_t i = 1; i < lassoPoints_.size(); ++i)
        outline.lineTo(lassoPoints_[i]);
    outline.close();
    const AffineTransform toPage = editor_.document().absoluteTransform(node->id);
    std::set<std::int64_t> selected = base;
    const VectorNetwork& network = **node->vector;
    for (std::size_t i = 0; i < network.vertices.size(); ++i)
        if (outline.contains(toPage.apply(network.vertices[i].position), FillRule::nonZero))
            selected.insert(static_cast<std::int64_t>(i));
    session->selected = std::move(selected);
    Q_EMIT editor_.overlayChanged();
}

void Interaction::eraseAlong(const std::vector<Point>& points, double tol) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    bool removedLayer = false;
    const auto body = [&](Document& doc) {
        const Node* node = doc.find(id);
        if (!node || !node->vector)
            return;
        const AffineTransform toLayer = doc.absoluteTransform(id).inverted();
        std::vector<Point> local;
        for (const Point p : points)
            local.push_back(toLayer.apply(p));
        VectorNetwork network = **node->vector;
        if (!VectorOps::erase(network, local, tol))
            return;
        if (network.vertices.empty()) {
            doc.remove(id);
            removedLayer = true;
            return;
        }
        doc.mutate(id, [&](Node& layer) { layer.vector = std::move(network); });
        edits::normalizeVector(doc, id);
    };
    try {
        editor_.edit(body);
    } catch (const VectorNetworkError&) {
        ++refusedSteps_;
        Q_EMIT editor_.editBlocked();
    }
    if (removedLayer && !editor_.document().contains(id)) {
        setVectorEdit(nullptr);
        editor_.clearSelection();
    }
    session->selected.clear();
}

void Interaction::bendVertexDragged(std::int64_t vertex, Point page) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    vectorStep({}, [&](Document& doc) {
        const Point l = doc.absoluteTransform(id).inverted().apply(page);
        doc.mutate(id, [&](Node& layer) {
            if (!layer.vector || vertex < 0 ||
                static_cast<std::size_t>(vertex) >= (*layer.vector)->vertices.size())
                return;
            VectorNetwork& net = layer.vector->write();
            const Point d = l - net.vertices[static_cast<std::size_t>(vertex)].position;
            bool first = true;
            for (VectorSegment& s : net.segments) {
                if (s.start != vertex && s.end != vertex)
                    continue;
                (s.start == vertex ? s.tangentStart : s.tangentEnd) = first ? d : d * -1;
                first = false;
            }
            net.vertices[static_cast<std::size_t>(vertex)].mirroring = HandleMirroring::angleAndLength;
        });
        edits::normalizeVector(doc, id);
    });
}

void Interaction::widthDragged(const Width& width, Point page) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    if (!session)
        return;
    const NodeID id = session->node();
    const AffineTransform toPage = editor_.document().absoluteTransform(id);
    const Point l = toPage.inverted().apply(page);
    const double w = std::max(0.0, std::round(std::abs(width.normal.x * (l.x - width.center.x) +
                                                       width.normal.y * (l.y - width.center.y)) *
                                              2));
    vectorStep({}, [&](Document& doc) {
        doc.mutate(id, [&](Node& layer) {
            std::vector<WidthStop> stops = layer.stroke.widthProfile.value_or(std::vector<WidthStop>{});
            const auto near = std::find_if(stops.begin(), stops.end(), [&](const WidthStop& stop) {
                return std::abs(stop.position - width.position) < 0.015;
            });
            if (near != stops.end())
                near->width = w;
            else
                stops.push_back(WidthStop{width.position, w});
            std::stable_sort(stops.begin(), stops.end(),
                             [](const WidthStop& a, const WidthStop& b) { return a.position < b.position; });
            layer.stroke.widthProfile = std::move(stops);
            if (layer.strokes->empty())
                layer.strokes.write().push_back(solidPaint(RGBA::black()));
        });
    });
    widthHover_ = WidthHover{toPage.apply(width.center), unitNormal(toPage, width.normal), w, width.position};
    Q_EMIT editor_.overlayChanged();
}

void Interaction::updateWidthHover(Point page) {
    const std::shared_ptr<VectorEditSession> session = vectorEdit_;
    const Node* node = session ? editor_.document().find(session->node()) : nullptr;
    if (editor_.vectorTool() != VectorTool::variableWidth || !node || !node->vector) {
        if (widthHover_) {
            widthHover_.reset();
            Q_EMIT editor_.overlayChanged();
        }
        return;
    }
    const AffineTransform toPage = editor_.document().absoluteTransform(node->id);
    const Point l = toPage.inverted().apply(page);
    const double scale = std::max(toPage.scaleX(), 1e-6);
    const double tol = std::max(node->stroke.weight, 8 / (editor_.viewport().zoom * scale));
    const VectorNetwork& network = **node->vector;
    if (const auto near = VectorOps::nearestSegment(network, l, tol)) {
        const double position = VectorOps::strokePosition(network, near->segment, near->t);
        widthHover_ = WidthHover{toPage.apply(near->point),
                                 unitNormal(toPage, VectorOps::normal(network, near->segment, near->t)),
                                 node->stroke.widthAt(position), position};
    } else {
        widthHover_.reset();
    }
    Q_EMIT editor_.overlayChanged();
}

} // namespace pelto
