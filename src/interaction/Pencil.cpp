// The pencil: a freehand stroke thinned to within 1.5 view points and drawn through the kept points
// as a smooth open path (a uniform Catmull-Rom spline written as cubic segments).

#include "interaction/Interaction.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/HitTesting.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelto {

std::vector<Point> Interaction::simplify(const std::vector<Point>& points, double tolerance) {
    const std::size_t n = points.size();
    if (n < 3)
        return points;
    std::vector<bool> kept(n, false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, n - 1}};
    while (!ranges.empty()) {
        const auto [s, e] = ranges.back();
        ranges.pop_back();
        if (e - s < 2)
            continue;
        const Point d = points[e] - points[s];
        const double length = std::max(d.length(), 1e-9);
        double farthest = -1;
        std::size_t at = s;
        for (std::size_t i = s + 1; i < e; ++i) {
            const double distance =
                std::abs(d.y * (points[i].x - points[s].x) - d.x * (points[i].y - points[s].y)) / length;
            if (distance > farthest) {
                farthest = distance;
                at = i;
            }
        }
        if (farthest > tolerance) {
            kept[at] = true;
            ranges.emplace_back(s, at);
            ranges.emplace_back(at, e);
        }
    }
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i])
            out.push_back(points[i]);
    return out;
}

VectorNetwork Interaction::pencilNetwork(const std::vector<Point>& points) {
    VectorNetwork network;
    for (const Point p : points)
        network.vertices.emplace_back(p);
    const auto n = static_cast<std::int64_t>(points.size());
    const auto at = [&](std::int64_t i) {
        return points[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))];
    };
    for (std::int64_t i = 0; i + 1 < n; ++i)
        network.segments.emplace_back(i, i + 1, (at(i + 1) - at(i - 1)) * (1.0 / 6),
                                      (at(i) - at(i + 2)) * (1.0 / 6));
    return network;
}

void Interaction::finishPencil() {
    const std::vector<Point> points = std::exchange(pencilPoints_, {});
    if (points.size() < 2) {
        Q_EMIT editor_.overlayChanged();
        return;
    }
    const std::vector<Point> kept = simplify(points, 1.5 / editor_.viewport().zoom);
    const NodeID container = hits::dropContainer(editor_, kept.front());
    std::optional<NodeID> made;
    editor_.perform("Draw", [&](Document& doc) {
        const AffineTransform toContainer = doc.absoluteTransform(container).inverted();
        std::vector<Point> local;
        local.reserve(kept.size());
        for (const Point p : kept)
            local.push_back(toContainer.apply(p));
        VectorNetwork network = pencilNetwork(local);
        const NodeID id =
            doc.create(NodeKind::vector, std::nullopt, container, std::nullopt, [&](Node& node) {
                node.vector = std::move(network);
                node.stroke.startCap = StrokeCap::round;
                node.stroke.endCap = StrokeCap::round;
                node.stroke.join = StrokeJoin::round;
            });
        edits::normalizeVector(doc, id);
        made = id;
    });
    if (made && editor_.document().contains(*made))
        editor_.select(*made);
    else
        editor_.clearSelection();
    Q_EMIT editor_.overlayChanged();
}

} // namespace pelto
