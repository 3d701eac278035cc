// The selection box, its handles and cursors, and the drags started from the handles: resize, rotate,
// corner radius and line ends.

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "editor/Editor.h"
#include "edits/Edits.h"
#include "interaction/Interaction.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pelto {

namespace {

constexpr double cornerZone = 6;     // view points around a corner that resize
constexpr double edgeZone = 4;       // view points either side of an edge
constexpr double rotateInner = 5;    // rotation zone: beyond this many view points from a corner
constexpr double rotateOuter = 16;   // ... and up to this many
constexpr double lineEndZone = 7;    // view points around a line's end
constexpr double minRadiusSide = 64; // view points a layer needs on each side to show radius dots
constexpr double minSize = 0.01;     // page units: nothing is resized below this
constexpr double minArcSide = 48;    // view points an ellipse needs on each side to show arc handles
constexpr double arcInset = 14;      // view points the angle handles sit inside the outline
constexpr double arcSnap = 0.02;     // radians from closing at which an arc becomes a full circle

bool isFullCircle(const ArcData& arc) {
    return std::abs(std::abs(arc.end - arc.start) - 2 * std::numbers::pi) < 1e-6;
}

double columnLength(const AffineTransform& t) {
    return std::max(std::hypot(t.a, t.b), 1e-9);
}
double rowLength(const AffineTransform& t) {
    return std::max(std::hypot(t.c, t.d), 1e-9);
}

} // namespace

bool SelectionBox::isAxisAligned() const {
    return std::abs(transform.b) < 1e-6 && std::abs(transform.c) < 1e-6 && transform.a > 0 && transform.d > 0;
}

std::optional<SelectionBox> Interaction::selectionBox() const {
    const std::vector<NodeID>& selection = editor_.selection();
    if (selection.empty())
        return std::nullopt;
    const Document& doc = editor_.document();
    if (selection.size() == 1)
        if (const Node* n = doc.find(selection.front()))
            return SelectionBox{doc.absoluteTransform(n->id), n->size};
    const Rect b = doc.absoluteBounds(selection);
    if (b.isNull())
        return std::nullopt;
    return SelectionBox{AffineTransform::translation(b.minX(), b.minY()), {b.width(), b.height()}};
}

bool Interaction::selectionResizable() const {
    const Document& doc = editor_.document();
    return std::none_of(editor_.selection().begin(), editor_.selection().end(),
                        [&](NodeID id) { return Components::enclosingInstance(doc, id).has_value(); });
}

std::optional<std::vector<Point>> Interaction::radiusHandles() const {
    if (!editor_.canEdit() || vectorEdit_)
        return std::nullopt;
    const std::optional<Node> n = editor_.singleSelection();
    if (!n || (n->kind != NodeKind::rectangle && !isFrameLike(n->kind)))
        return std::nullopt;
    if (n->kind != NodeKind::instance && Components::enclosingInstance(editor_.document(), n->id))
        return std::nullopt;
    const double s = editor_.viewport().zoom * std::max(std::hypot(n->transform.a, n->transform.b), 1e-4);
    const double w = n->size.width;
    const double h = n->size.height;
    if (w * s < minRadiusSide || h * s < minRadiusSide)
        return std::nullopt;
    const double u = std::min(w, h) * 0.5;
    const double m = 16 / s;
    const auto inset = [&](double r) { return std::min(u, std::max(r, m)); };
    const double tl = inset(n->corners.topLeft);
    const double tr = inset(n->corners.topRight);
    const double br = inset(n->corners.bottomRight);
    const double bl = inset(n->corners.bottomLeft);
    return std::vector<Point>{{tl, tl}, {w - tr, tr}, {w - br, h - br}, {bl, h - bl}};
}

AffineTransform Interaction::boxToView(const SelectionBox& box) const {
    return box.transform.concatenating(editor_.viewport().transform());
}

std::optional<Handle> Interaction::handle(Point p) const {
    const Tool tool = editor_.tool();
    if (!editor_.canEdit() || (tool != Tool::move && tool != Tool::scale) || vectorEdit_)
        return std::nullopt;
    const std::optional<SelectionBox> box = selectionBox();
    if (!box)
        return std::nullopt;
    const double w = box->size.width;
    const double h = box->size.height;
    const AffineTransform m = boxToView(*box);
    const bool resizable = selectionResizable();
    const Document& doc = editor_.document();
    const std::vector<NodeID>& selection = editor_.selection();
    if (selection.size() == 1)
        if (const Node* n = doc.find(selection.front()); n && n->kind == NodeKind::line) {
            if (!resizable)
                return std::nullopt;
            if (m.apply(Point{0, 0}).distance(p) <= lineEndZone)
                return Handle{Handle::Kind::lineEnd, 0, 0, 0};
            if (m.apply(Point{w, 0}).distance(p) <= lineEndZone)
                return Handle{Handle::Kind::lineEnd, 0, 0, 1};
            return std::nullopt;
        }
    if (std::any_of(selection.begin(), selection.end(), [&](NodeID id) {
            const Node* n = doc.find(id);
            return n && n->locked;
        }))
        return std::nullopt;
    static constexpr std::array<std::array<int, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    const auto cornerPoint = [&](int hx, int hy) { return m.apply(Point{hx <= 0 ? 0 : w, hy <= 0 ? 0 : h}); };
    if (resizable)
        for (const auto& [hx, hy] : corners)
            if (cornerPoint(hx, hy).distance(p) <= cornerZone)
                return Handle{Handle::Kind::resize, hx, hy, 0};
    if (const auto dots = radiusHandles()) {
        const AffineTransform layerToView =
            doc.absoluteTransform(selection.front()).concatenating(editor_.viewport().transform());
        for (int i = 0; i < 4; ++i)
            if (layerToView.apply((*dots)[static_cast<std::size_t>(i)]).distance(p) <= cornerZone)
                return Handle{Handle::Kind::radius, 0, 0, i};
    }
    if (const std::optional<ArcHandle> arc = arcHandle(p))
        return Handle{Handle::Kind::arc, 0, 0, 0, *arc};
    if (!resizable)
        return std::nullopt;
    const Point local = m.inverted().apply(p);
    const double ex = edgeZone / columnLength(m);
    const double ey = edgeZone / rowLength(m);
    if (local.x >= -ex && local.x <= w + ex && local.y >= -ey && local.y <= h + ey) {
        if (std::abs(local.y) <= ey)
            return Handle{Handle::Kind::resize, 0, -1, 0};
        if (std::abs(local.y - h) <= ey)
            return Handle{Handle::Kind::resize, 0, 1, 0};
        if (std::abs(local.x) <= ex)
            return Handle{Handle::Kind::resize, -1, 0, 0};
        if (std::abs(local.x - w) <= ex)
            return Handle{Handle::Kind::resize, 1, 0, 0};
    }
    for (const auto& [hx, hy] : corners) {
        const bool beyondX = hx < 0 ? local.x < 0 : local.x > w;
        const bool beyondY = hy < 0 ? local.y < 0 : local.y > h;
        const double distance = cornerPoint(hx, hy).distance(p);
        if (beyondX && beyondY && distance > rotateInner && distance <= rotateOuter)
            return Handle{Handle::Kind::rotate, hx, hy, 0};
    }
    return std::nullopt;
}

Cursor Interaction::cursor(const Handle& handle) const {
    const std::optional<SelectionBox> box = selectionBox();
    if (!box)
        return {};
    switch (handle.kind) {
    case Handle::Kind::lineEnd:
        return {CursorKind::crosshair, 0};
    case Handle::Kind::radius:
    case Handle::Kind::arc:
        return {};
    case Handle::Kind::resize:
    case Handle::Kind::rotate:
        break;
    }
    const AffineTransform m = boxToView(*box);
    const double w = box->size.width;
    const double h = box->size.height;
    const Point c = m.apply(Point{w * 0.5, h * 0.5});
    const Point at = m.apply(Point{w * (handle.hx + 1) / 2.0, h * (handle.hy + 1) / 2.0});
    double angle = 0;
    if (handle.hx == 0 || handle.hy == 0) {
        angle = std::atan2(at.y - c.y, at.x - c.x);
    } else {
        const double la = columnLength(m);
        const double lc = rowLength(m);
        angle = std::atan2(m.b * handle.hx / la + m.d * handle.hy / lc,
                           m.a * handle.hx / la + m.c * handle.hy / lc);
    }
    return {handle.kind == Handle::Kind::resize ? CursorKind::resize : CursorKind::rotate, angle};
}

void Interaction::startHandleDrag(const Handle& handle) {
    const std::optional<SelectionBox> box = selectionBox();
    if (!box)
        return;
    const Document& doc = editor_.document();
    const std::vector<NodeID> top = doc.topLevel(editor_.selection());
    const bool single = editor_.selection().size() == 1;
    switch (handle.kind) {
    case Handle::Kind::resize: {
        ResizeState state;
        state.hx = handle.hx;
        state.hy = handle.hy;
        state.ids = top;
        state.box = *box;
        state.single = single;
        for (const NodeID id : top) {
            state.startBounds[id] = doc.absoluteBounds(id);
            const Node* n = doc.find(id);
            state.startSizes[id] = n ? n->size : Size{};
        }
        if (!top.empty())
            if (const auto parent = doc.parent(top.front()))
                state.snapper = makeSnapper(*parent, std::set<NodeID>(top.begin(), top.end()));
        drag_ = std::move(state);
        break;
    }
    case Handle::Kind::rotate:
        drag_ =
            Rotate{top, box->center(), single ? std::atan2(box->transform.b, box->transform.a) : 0, single};
        break;
    case Handle::Kind::radius:
        drag_ = Radius{editor_.selection().front(), handle.index};
        break;
    case Handle::Kind::arc:
        drag_ = ArcDrag{editor_.selection().front(), handle.arc};
        break;
    case Handle::Kind::lineEnd:
        drag_ = LineEnd{editor_.selection().front(), handle.index,
                        box->transform.apply(handle.index == 0 ? Point{box->size.width, 0} : Point{0, 0})};
        break;
    }
    setCursor(cursor(handle));
}

void Interaction::updateResize(const ResizeState& state, Point q, Modifiers modifiers) {
    std::vector<SnapGuide> guides;
    if (state.box.isAxisAligned()) {
        bool snappedX = false;
        bool snappedY = false;
        if ((editor_.snapToObjects() || snapsToLayoutGrids()) && !modifiers.contains(Modifiers::control) &&
            state.snapper) {
            std::vector<double> xs;
            std::vector<double> ys;
            if (state.hx != 0)
                xs.push_back(q.x);
            if (state.hy != 0)
                ys.push_back(q.y);
            Snapper::Result r = state.snapper->snap({q, {0, 0}}, 5 / editor_.viewport().zoom, xs, ys);
            snappedX = r.delta.x != 0;
            snappedY = r.delta.y != 0;
            q = q + r.delta;
            guides = std::move(r.guides);
        }
        if (editor_.snapToPixelGrid()) {
            if (state.hx != 0 && !snappedX)
                q.x = std::round(q.x);
            if (state.hy != 0 && !snappedY)
                q.y = std::round(q.y);
        }
    }
    const bool option = modifiers.contains(Modifiers::option);
    const Point p = state.box.transform.inverted().apply(q);
    const double W = state.box.size.width;
    const double H = state.box.size.height;
    const auto edges = [option](int handle, double at, double extent, double& lo, double& hi) {
        lo = 0;
        hi = extent;
        if (handle < 0) {
            lo = at;
            hi = option ? extent - at : extent;
        } else if (handle > 0) {
            lo = option ? extent - at : 0;
            hi = at;
        }
    };
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    edges(state.hx, p.x, W, minX, maxX);
    edges(state.hy, p.y, H, minY, maxY);
    const Document& doc = editor_.document();
    const bool aspectLocked = state.single && !state.ids.empty() && doc.find(state.ids.front()) &&
                              doc.find(state.ids.front())->aspectLocked;
    const bool proportional =
        (modifiers.contains(Modifiers::shift) || aspectLocked || editor_.tool() == Tool::scale) && W > 0 &&
        H > 0;
    if (proportional) {
        const double sx = (maxX - minX) / W;
        const double sy = (maxY - minY) / H;
        if (state.hx != 0 && state.hy != 0) {
            const double m = std::max(std::abs(sx), std::abs(sy));
            const double nw = std::copysign(W * m, sx);
            const double nh = std::copysign(H * m, sy);
            if (option) {
                minX = W / 2 - nw / 2;
                maxX = W / 2 + nw / 2;
                minY = H / 2 - nh / 2;
                maxY = H / 2 + nh / 2;
            } else {
                if (state.hx <= 0)
                    minX = maxX - nw;
                else
                    maxX = minX + nw;
                if (state.hy <= 0)
                    minY = maxY - nh;
                else
                    maxY = minY + nh;
            }
        } else if (state.hx != 0) {
            const double nh = H * std::abs(sx);
            minY = option ? H / 2 - nh / 2 : 0;
            maxY = option ? H / 2 + nh / 2 : nh;
        } else {
            const double nw = W * std::abs(sy);
            minX = option ? W / 2 - nw / 2 : 0;
            maxX = option ? W / 2 + nw / 2 : nw;
        }
    }
    if (!preferences.flipWhileResizing) {
        if (maxY < minY) {
            if (state.hy <= 0)
                minY = maxY - minSize;
            else
                maxY = minY + minSize;
        }
        if (maxX < minX) {
            if (state.hx <= 0)
                minX = maxX - minSize;
            else
                maxX = minX + minSize;
        }
    }
    const double newW = std::max(std::abs(maxX - minX), minSize);
    const double newH = std::max(std::abs(maxY - minY), minSize);
    const double left = std::min(minX, maxX);
    const double top = std::min(minY, maxY);
    const bool flipX = maxX < minX;
    const bool flipY = maxY < minY;
    const LayoutContext& context = editor_.layoutContext();
    step([&](Document& doc) {
        const Node* only = state.single && !state.ids.empty() ? doc.find(state.ids.front()) : nullptr;
        if (only) {
            const NodeID id = only->id;
            const double height = only->kind == NodeKind::line ? 0 : newH;
            const double width = only->kind == NodeKind::text && state.hx == 0 ? only->size.width : newW;
            const Point origin{flipX ? maxX + newW : minX, flipY ? maxY + newH : minY};
            const AffineTransform absolute =
                AffineTransform::scale(flipX ? -1 : 1, flipY ? -1 : 1)
                    .concatenating(AffineTransform::translation(origin.x, origin.y))
                    .concatenating(state.box.transform);
            LayoutEngine::resize(doc, id, {width, height}, context);
            const AffineTransform placed = absolute.concatenating(doc.parentAbsoluteTransform(id).inverted());
            doc.mutate(id, [&](Node& n) { n.transform = placed; });
            return;
        }
        const Rect box{state.box.transform.translation(), state.box.size};
        const double rx = W == 0 ? 1 : newW / W;
        const double ry = H == 0 ? 1 : newH / H;
        for (const NodeID id : state.ids) {
            const auto b = state.startBounds.find(id);
            const auto s = state.startSizes.find(id);
            if (b == state.startBounds.end() || s == state.startSizes.end() || !doc.contains(id))
                continue;
            double ox = rx * (b->second.minX() - box.minX());
            double oy = ry * (b->second.minY() - box.minY());
            if (flipX)
                ox = newW - ox - rx * b->second.width();
            if (flipY)
                oy = newH - oy - ry * b->second.height();
            LayoutEngine::resize(
                doc, id, {std::max(rx * s->second.width, minSize), std::max(ry * s->second.height, minSize)},
                context);
            const Rect now = doc.absoluteBounds(id);
            const Point d{box.minX() + left + ox - now.minX(), box.minY() + top + oy - now.minY()};
            if (d.x != 0 || d.y != 0) {
                const AffineTransform parent = doc.parentAbsoluteTransform(id);
                const AffineTransform linear{parent.a, parent.b, parent.c, parent.d, 0, 0};
                edits::translate(doc, id, linear.inverted().apply(d));
            }
        }
    });
    snapGuides_ = std::move(guides);
    Q_EMIT editor_.overlayChanged();
}

void Interaction::updateRotate(const Rotate& state, Point q, Modifiers modifiers) {
    const double turn = std::atan2(q.y - state.center.y, q.x - state.center.x) -
                        std::atan2(downPage_.y - state.center.y, downPage_.x - state.center.x);
    const bool shift = modifiers.contains(Modifiers::shift);
    const double stepAngle = shift ? std::numbers::pi / 12 : std::numbers::pi / 180;
    double angle = turn;
    if (state.single)
        angle = std::round((state.baseRotation + turn) / stepAngle) * stepAngle - state.baseRotation;
    else if (shift)
        angle = std::round(turn / stepAngle) * stepAngle;
    const AffineTransform t = AffineTransform::rotation(angle, state.center);
    step([&](Document& doc) {
        for (const NodeID id : state.ids)
            edits::transform(doc, id, t);
    });
}

void Interaction::updateRadius(const Radius& state, Point q, Modifiers modifiers) {
    const Document& doc = editor_.document();
    const Node* n = doc.find(state.id);
    if (!n)
        return;
    const AffineTransform absolute = doc.absoluteTransform(state.id);
    const Point p = absolute.inverted().apply(q);
    const double w = n->size.width;
    const double h = n->size.height;
    const double limit = std::floor(std::min(w, h) * 0.5);
    double raw = 0;
    switch (state.corner) {
    case 0:
        raw = std::min(p.y, p.x);
        break;
    case 1:
        raw = std::min(p.y, w - p.x);
        break;
    case 2:
        raw = std::min(h - p.y, w - p.x);
        break;
    default:
        raw = std::min(h - p.y, p.x);
        break;
    }
    const double r = std::min(std::max(std::round(raw), 0.0), limit);
    dragLabel_ =
        DragLabel{"Radius " + std::to_string(static_cast<long long>(r)), absolute.apply(Point{w * 0.5, 0})};
    const bool one = modifiers.contains(Modifiers::option);
    const int corner = state.corner;
    step([&](Document& d) {
        d.mutate(state.id, [&](Node& m) {
            if (!one)
                m.corners = CornerRadii::all(r);
            else if (corner == 0)
                m.corners.topLeft = r;
            else if (corner == 1)
                m.corners.topRight = r;
            else if (corner == 2)
                m.corners.bottomRight = r;
            else
                m.corners.bottomLeft = r;
            m.bindings.write().erase(std::string(BindKey::cornerRadius));
        });
    });
    Q_EMIT editor_.overlayChanged();
}

void Interaction::updateLineEnd(const LineEnd& state, Point q, Modifiers modifiers) {
    const Document& doc = editor_.document();
    const std::optional<NodeID> parent = doc.parent(state.id);
    const NodeID container = parent && doc.contains(state.id) ? *parent : editor_.currentPage();
    const std::optional<Snapper> snapper = makeSnapper(container, {state.id});
    q = snapPoint(q, snapper, modifiers, nullptr);
    if (modifiers.contains(Modifiers::shift)) {
        const double stepAngle = std::numbers::pi / 4;
        const Point d = q - state.fixed;
        const double angle = std::round(std::atan2(d.y, d.x) / stepAngle) * stepAngle;
        q = state.fixed + Point{std::cos(angle), std::sin(angle)} * d.length();
    }
    step([&](Document& d) {
        if (state.end == 1)
            edits::setLine(d, state.id, state.fixed, q);
        else
            edits::setLine(d, state.id, q, state.fixed);
    });
}

std::optional<std::vector<std::pair<ArcHandle, Point>>> Interaction::arcHandles() const {
    if (!editor_.canEdit() || textEdit_ || vectorEdit_)
        return std::nullopt;
    const std::optional<Node> n = editor_.singleSelection();
    if (!n || n->kind != NodeKind::ellipse || n->locked)
        return std::nullopt;
    const double s = editor_.viewport().zoom * std::max(std::hypot(n->transform.a, n->transform.b), 1e-4);
    if (n->size.width * s < minArcSide || n->size.height * s < minArcSide)
        return std::nullopt;
    const double rx = n->size.width / 2;
    const double ry = n->size.height / 2;
    const double k = 1 - std::min(arcInset / (std::min(rx, ry) * s), 0.4);
    const auto at = [&](double angle, double f) {
        return Point{rx + rx * f * std::cos(angle), ry + ry * f * std::sin(angle)};
    };
    const ArcData& arc = n->arc;
    const bool full = isFullCircle(arc);
    std::vector<std::pair<ArcHandle, Point>> out{{ArcHandle::end, at(arc.end, k)}};
    if (!full)
        out.emplace_back(ArcHandle::start, at(arc.start, k));
    out.emplace_back(ArcHandle::ratio,
                     at(full ? arc.start : (arc.start + arc.end) / 2, std::max(arc.innerRatio, 0.0)));
    return out;
}

std::optional<ArcHandle> Interaction::arcHandle(Point p) const {
    const auto handles = arcHandles();
    if (!handles)
        return std::nullopt;
    const AffineTransform m = editor_.document()
                                  .absoluteTransform(editor_.selection().front())
                                  .concatenating(editor_.viewport().transform());
    for (const auto& [kind, at] : *handles)
        if (m.apply(at).distance(p) <= cornerZone)
            return kind;
    return std::nullopt;
}

void Interaction::updateArc(const ArcDrag& state, Point q, Modifiers modifiers) {
    const Document& doc = editor_.document();
    const Node* n = doc.find(state.id);
    if (!n)
        return;
    const Point p = doc.absoluteTransform(state.id).inverted().apply(q);
    const double rx = std::max(n->size.width * 0.5, 1e-6);
    const double ry = std::max(n->size.height * 0.5, 1e-6);
    const double u = (p.x - rx) / rx;
    const double v = (p.y - ry) / ry;
    const bool shift = modifiers.contains(Modifiers::shift);
    double angle = std::atan2(v, u);
    if (shift)
        angle = std::round(angle / (std::numbers::pi / 12)) * (std::numbers::pi / 12);
    const ArcHandle handle = state.handle;
    step([&](Document& d) {
        d.mutate(state.id, [&](Node& m) {
            ArcData& arc = m.arc;
            constexpr double turn = 2 * std::numbers::pi;
            switch (handle) {
            case ArcHandle::end: {
                double sweep = std::fmod(angle - arc.start, turn);
                if (sweep <= 0)
                    sweep += turn;
                // Within 0.02 rad of closing, the arc snaps shut into a full circle.
                if (sweep > turn - arcSnap || sweep < arcSnap)
                    sweep = turn;
                arc.end = arc.start + sweep;
                break;
            }
            case ArcHandle::start:
                arc.end = arc.end - arc.start + angle;
                arc.start = angle;
                break;
            case ArcHandle::ratio: {
                const double middle = isFullCircle(arc) ? arc.start : (arc.start + arc.end) / 2;
                double r = std::clamp(u * std::cos(middle) + v * std::sin(middle), 0.0, 0.99);
                if (shift)
                    r = std::round(r * 20) / 20;
                arc.innerRatio = r;
                break;
            }
            }
        });
    });
}

} // namespace pelto
