#include "interaction/SmartSelection.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/Interaction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto {

namespace {

constexpr std::size_t mostLayers = 200;
constexpr double gapTolerance = 1;        // page units every gap may differ from the first
constexpr double overlapTolerance = 0.01; // page units neighbours may overlap along the axis
constexpr double dotRadius = 7;           // view points around a dot
constexpr double gapHalfWidth = 5;        // view points either side of a gap handle
constexpr double minDotSide = 24;         // view points a child needs to show an auto-layout dot
constexpr std::size_t mostDots = 300;

} // namespace

std::optional<SmartSelection> SmartSelection::detect(const Document& doc, std::span<const NodeID> selection) {
    if (selection.size() < 2 || selection.size() > mostLayers)
        return std::nullopt;
    const Node* first = doc.find(selection.front());
    if (!first || !first->parent)
        return std::nullopt;
    const NodeID parent = *first->parent;
    const Node* p = doc.find(parent);
    if (!p || (isFrameLike(p->kind) && p->isAutoLayout()) || p->kind == NodeKind::instance ||
        Components::enclosingInstance(doc, parent))
        return std::nullopt;
    std::vector<std::pair<NodeID, Rect>> pairs;
    for (const NodeID id : selection) {
        const Node* n = doc.find(id);
        if (!n || n->parent != parent || n->locked || n->transform.b != 0 || n->transform.c != 0)
            return std::nullopt;
        pairs.emplace_back(id, doc.absoluteBounds(id));
    }
    for (const Axis axis : {Axis::horizontal, Axis::vertical}) {
        const bool row = axis == Axis::horizontal;
        std::vector<std::pair<NodeID, Rect>> sorted = pairs;
        std::stable_sort(sorted.begin(), sorted.end(), [row](const auto& a, const auto& b) {
            return row ? a.second.minX() < b.second.minX() : a.second.minY() < b.second.minY();
        });
        std::vector<double> gaps;
        bool ok = true;
        for (std::size_t i = 1; i < sorted.size() && ok; ++i) {
            const Rect& a = sorted[i - 1].second;
            const Rect& b = sorted[i].second;
            const double overlap = row ? std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY())
                                       : std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
            const double gap = row ? b.minX() - a.maxX() : b.minY() - a.maxY();
            ok = overlap > 0 && gap >= -overlapTolerance &&
                 (gaps.empty() || std::abs(gap - gaps.front()) <= gapTolerance);
            gaps.push_back(gap);
        }
        if (!ok)
            continue;
        double mean = 0;
        for (const double g : gaps)
            mean += g;
        mean /= static_cast<double>(gaps.size());
        SmartSelection result;
        result.axis = axis;
        for (const auto& [id, frame] : sorted) {
            result.ids.push_back(id);
            result.frames.push_back(frame);
        }
        result.gap = std::round(mean * 100) / 100;
        return result;
    }
    return std::nullopt;
}

std::vector<std::pair<Point, double>> SmartSelection::gapHandles() const {
    std::vector<std::pair<Point, double>> out;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const Rect& a = frames[i - 1];
        const Rect& b = frames[i];
        if (axis == Axis::horizontal) {
            const double lo = std::max(a.minY(), b.minY());
            const double hi = std::min(a.maxY(), b.maxY());
            out.emplace_back(Point{(a.maxX() + b.minX()) / 2, (lo + hi) / 2}, std::max(hi - lo, 0.0));
        } else {
            const double lo = std::max(a.minX(), b.minX());
            const double hi = std::min(a.maxX(), b.maxX());
            out.emplace_back(Point{(lo + hi) / 2, (a.maxY() + b.minY()) / 2}, std::max(hi - lo, 0.0));
        }
    }
    return out;
}

std::vector<Point> SmartSelection::dots() const {
    std::vector<Point> out;
    out.reserve(frames.size());
    for (const Rect& f : frames)
        out.push_back(f.center());
    return out;
}

std::optional<SmartSelection> Interaction::smartSelection() const {
    if (editor_.tool() != Tool::move || textEdit_)
        return std::nullopt;
    if (const auto* smart = std::get_if<Smart>(&drag_))
        return smart->drag.selection;
    if (isDragging_ && didDrag_)
        return std::nullopt;
    return SmartSelection::detect(editor_.document(), editor_.selection());
}

std::optional<SmartDrag> Interaction::smartHandle(Point p) const {
    const std::optional<SmartSelection> s = smartSelection();
    if (!s)
        return std::nullopt;
    const Viewport& v = editor_.viewport();
    const auto gaps = s->gapHandles();
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const Point h = v.toView(gaps[i].first);
        const double half = std::clamp(v.zoom * gaps[i].second / 2, 5.0, 10.0);
        const bool hit = s->axis == SmartSelection::Axis::horizontal
                             ? std::abs(p.x - h.x) <= gapHalfWidth && std::abs(p.y - h.y) <= half
                             : std::abs(p.y - h.y) <= gapHalfWidth && std::abs(p.x - h.x) <= half;
        if (hit)
            return SmartDrag{*s, static_cast<int>(i), true};
    }
    const auto dots = s->dots();
    for (std::size_t i = 0; i < dots.size(); ++i)
        if (v.toView(dots[i]).distance(p) <= dotRadius)
            return SmartDrag{*s, static_cast<int>(i), false};
    return std::nullopt;
}

void Interaction::layOut(Document& doc, SmartSelection::Axis axis, const std::vector<NodeID>& order,
                         double start, double gap, std::optional<NodeID> skip) {
    const bool row = axis == SmartSelection::Axis::horizontal;
    double cursor = start;
    for (const NodeID id : order) {
        if (!doc.contains(id))
            continue;
        const Rect b = doc.absoluteBounds(id);
        if (id != skip) {
            const double shift = cursor - (row ? b.minX() : b.minY());
            if (shift != 0) {
                const AffineTransform p = doc.parentAbsoluteTransform(id);
                const AffineTransform linear{p.a, p.b, p.c, p.d, 0, 0};
                edits::translate(doc, id, linear.inverted().apply(row ? Point{shift, 0} : Point{0, shift}));
            }
        }
        cursor += gap + (row ? b.width() : b.height());
    }
}

void Interaction::smartDragged(const SmartDrag& drag, Point q) {
    const SmartSelection& s = drag.selection;
    if (s.frames.empty())
        return;
    const bool row = s.axis == SmartSelection::Axis::horizontal;
    const double start = row ? s.frames.front().minX() : s.frames.front().minY();
    const double delta = row ? q.x - downPage_.x : q.y - downPage_.y;
    if (drag.isGap) {
        double smallest = std::numeric_limits<double>::infinity();
        for (const Rect& f : s.frames)
            smallest = std::min(smallest, row ? f.width() : f.height());
        const double g = std::max(std::round(s.gap + delta), -smallest);
        step([&](Document& d) { layOut(d, s.axis, s.ids, start, g, std::nullopt); });
        smartGapValue_ = g;
    } else {
        const auto index = static_cast<std::size_t>(drag.index);
        const NodeID moving = s.ids[index];
        const double center = row ? s.frames[index].midX() : s.frames[index].midY();
        std::vector<NodeID> others;
        std::vector<double> centers;
        for (std::size_t i = 0; i < s.ids.size(); ++i)
            if (i != index) {
                others.push_back(s.ids[i]);
                centers.push_back(row ? s.frames[i].midX() : s.frames[i].midY());
            }
        std::size_t k = others.size();
        for (std::size_t i = 0; i < centers.size(); ++i)
            if (centers[i] > center + delta) {
                k = i;
                break;
            }
        std::vector<NodeID> order = others;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(k), moving);
        step([&](Document& d) {
            layOut(d, s.axis, order, start, s.gap, moving);
            const AffineTransform p = d.parentAbsoluteTransform(moving);
            const AffineTransform linear{p.a, p.b, p.c, p.d, 0, 0};
            edits::translate(d, moving, linear.inverted().apply(row ? Point{delta, 0} : Point{0, delta}));
        });
        smartOrder_ = std::move(order);
    }
    Q_EMIT editor_.overlayChanged();
}

void Interaction::smartUp(const SmartDrag& drag) {
    const SmartSelection& s = drag.selection;
    if (!drag.isGap && smartOrder_ && !s.frames.empty()) {
        const double start =
            s.axis == SmartSelection::Axis::horizontal ? s.frames.front().minX() : s.frames.front().minY();
        const std::vector<NodeID> order = *smartOrder_;
        step([&](Document& d) { layOut(d, s.axis, order, start, s.gap, std::nullopt); });
    }
    smartOrder_.reset();
    smartGapValue_.reset();
    if (editor_.isEditing())
        editor_.commit(drag.isGap ? "Change spacing" : "Reorder", false);
}

std::vector<std::pair<NodeID, Point>> Interaction::autoLayoutDots() const {
    std::vector<std::pair<NodeID, Point>> out;
    const std::vector<NodeID>& selection = editor_.selection();
    if (editor_.tool() != Tool::move || textEdit_ || (isDragging_ && didDrag_) || selection.size() < 2 ||
        selection.size() > mostLayers)
        return out;
    const Document& doc = editor_.document();
    const Node* first = doc.find(selection.front());
    if (!first || !first->parent)
        return out;
    const NodeID parent = *first->parent;
    for (const NodeID id : selection) {
        const Node* n = doc.find(id);
        if (!n || n->parent != parent)
            return out;
    }
    const Node* p = doc.find(parent);
    if (!p || !p->isAutoLayout() || !isFrameLike(p->kind) || Components::enclosingInstance(doc, parent))
        return out;
    const double minSide = minDotSide / std::max(editor_.viewport().zoom, 1e-4);
    for (const NodeID child : *p->children) {
        const Node* c = doc.find(child);
        if (!c || !editor_.isSelected(child) || !c->visible || c->locked ||
            c->layoutChild.positioning != LayoutPositioning::auto_)
            continue;
        const Rect b = doc.absoluteBounds(child);
        if (b.width() >= minSide && b.height() >= minSide)
            out.emplace_back(child, b.center());
    }
    if (out.size() < 2 || out.size() > mostDots)
        out.clear();
    return out;
}

std::optional<NodeID> Interaction::autoLayoutDot(Point p) const {
    for (const auto& [id, center] : autoLayoutDots())
        if (editor_.viewport().toView(center).distance(p) <= dotRadius)
            return id;
    return std::nullopt;
}

} // namespace pelto
