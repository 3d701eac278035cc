#include "render/scene/Pass.h"

#include "render/geometry/StrokeOutline.h"
#include "render/path/Stroker.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto {

namespace {

bool isArrowhead(StrokeCap cap) {
    return cap == StrokeCap::lineArrow || cap == StrokeCap::triangleArrow ||
           cap == StrokeCap::reversedTriangle || cap == StrokeCap::circleArrow ||
           cap == StrokeCap::diamondArrow;
}

// The dash lengths Cairo can take: every one finite and not negative, and some above 0. Anything else
// (a negative or non-finite length, or only zeros) is drawn as a solid stroke.
bool isUsableDash(const std::vector<double>& dashes) {
    bool some = false;
    for (double d : dashes) {
        if (!std::isfinite(d) || d < 0)
            return false;
        some = some || d > 0;
    }
    return some;
}

struct OpenEnd {
    Point point;
    Point direction; ///< outwards, unit length (or zero)
    StrokeCap cap = StrokeCap::none;
};

Point normalised(Point v) {
    const double length = v.length();
    return length <= 1e-12 ? Point{} : v * (1 / length);
}

// The open ends of a line or of a vector network's chains, with their caps.
std::vector<OpenEnd> openEnds(const Node& node) {
    std::vector<OpenEnd> ends;
    if (node.kind == NodeKind::line) {
        ends.push_back({{0, 0}, {-1, 0}, node.stroke.startCap});
        ends.push_back({{node.size.width, 0}, {1, 0}, node.stroke.endCap});
        return ends;
    }
    if (!node.vector)
        return ends;
    const VectorNetwork& network = **node.vector;
    const auto count = static_cast<std::int64_t>(network.vertices.size());
    auto valid = [&](const VectorSegment& s) {
        return s.start >= 0 && s.start < count && s.end >= 0 && s.end < count;
    };
    std::vector<int> degree(network.vertices.size(), 0);
    for (const VectorSegment& s : network.segments)
        if (valid(s)) {
            ++degree[static_cast<std::size_t>(s.start)];
            ++degree[static_cast<std::size_t>(s.end)];
        }
    for (const VectorSegment& s : network.segments) {
        if (!valid(s))
            continue;
        const VectorVertex& a = network.vertices[static_cast<std::size_t>(s.start)];
        const VectorVertex& b = network.vertices[static_cast<std::size_t>(s.end)];
        const Point zero{};
        if (degree[static_cast<std::size_t>(s.start)] == 1) {
            const Point near = s.tangentStart != zero ? a.position + s.tangentStart
                               : s.tangentEnd != zero ? b.position + s.tangentEnd
                                                      : b.position;
            const StrokeCap cap = a.cap ? *a.cap : ends.empty() ? node.stroke.startCap : node.stroke.endCap;
            ends.push_back({a.position, normalised(a.position - near), cap});
        }
        if (degree[static_cast<std::size_t>(s.end)] == 1) {
            const Point near = s.tangentEnd != zero     ? b.position + s.tangentEnd
                               : s.tangentStart != zero ? a.position + s.tangentStart
                                                        : a.position;
            ends.push_back({b.position, normalised(b.position - near), b.cap ? *b.cap : node.stroke.endCap});
        }
    }
    return ends;
}

Path polygon(std::initializer_list<Point> points) {
    Path path;
    for (const Point& p : points) {
        if (path.isEmpty())
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.close();
    return path;
}

} // namespace

void Pass::stroke(const Node& node, const ShapePath& shape, double alpha, double localScale) const {
    const StrokeProps& st = node.stroke;
    const Rect frame{{0, 0}, node.size};
    if (st.sides &&
        (node.kind == NodeKind::rectangle || node.kind == NodeKind::section || isFrameLike(node.kind))) {
        strokeSides(node, *st.sides, alpha, localScale);
        return;
    }

    if (st.hasVariableWidth() && !shape.stroke.isEmpty()) {
        const Path outline = Geometry::variableWidthOutline(shape.stroke, st);
        fillWithPaints(*node.strokes, &outline, FillRule::nonZero, frame, alpha, localScale, false);
        return;
    }

    if (!(st.weight > 0) || !std::isfinite(st.weight) || shape.stroke.isEmpty())
        return;
    save();
    const bool aligned = shape.closed && st.align != StrokeAlign::center;
    if (aligned && st.align == StrokeAlign::inside) {
        canvas->clipToPath(shape.fill, shape.fillRule());
    } else if (aligned) {
        // Everything outside the shape: the clip's box, grown past the stroke, minus the fill.
        const Rect around = RectMath::grown(canvas->clipBounds(), 2 * st.weight + 4);
        if (around.isNull()) {
            restore();
            return;
        }
        Path outside = Path::rect(around);
        outside.addPath(shape.fill);
        canvas->clipToPath(outside, FillRule::evenOdd);
    }
    // An aligned stroke is drawn twice as wide and half of it clipped away.
    cairo_set_line_width(ctx, aligned ? 2 * st.weight : st.weight);
    const StrokeCap cap = st.endCap != StrokeCap::none ? st.endCap : st.startCap;
    cairo_set_line_cap(ctx, cap == StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                            : cap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(ctx, st.join == StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : st.join == StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(ctx, std::isfinite(st.miterLimit) ? st.miterLimit : 10);
    // Dashed by the geometry's own dasher rather than Cairo's: Cairo joins a dash that ends exactly on
    // a corner to the next side, where the stroke outlines (and the GPU path) end it there.
    std::optional<Path> dashedStroke;
    if (isUsableDash(st.dashes))
        dashedStroke = Geometry::dashed(shape.stroke, st.dashes, 0);
    const Path& centre = dashedStroke ? *dashedStroke : shape.stroke;

    for (const Paint& paint : *node.strokes) {
        if (!isVisiblePaint(paint))
            continue;
        const bool blended = !isNormal(paint.blendMode);
        if (blended) {
            save();
            canvas->setBlendMode(paint.blendMode);
        }
        if (paint.kind == PaintKind::solid) {
            const RGBA color = paint.color.withAlpha(alpha * paint.opacity * paint.color.a);
            canvas->strokePath(centre, color);
            if (!shape.closed)
                drawCaps(node, color);
        } else {
            canvas->strokePathWith(centre, [&] {
                save();
                this->paint(paint, frame, alpha, localScale);
                restore();
            });
        }
        if (blended)
            restore();
    }
    restore();
}

void Pass::strokeSides(const Node& node, const EdgeInsets4& widths, double alpha, double localScale) const {
    const SideStroke sides = Geometry::sideStroke(node, widths);
    if (sides.band.isEmpty())
        return;
    const FillRule rule = sides.evenOdd ? FillRule::evenOdd : FillRule::nonZero;
    const Rect frame{{0, 0}, node.size};
    save();
    if (sides.clip)
        canvas->clipToPath(*sides.clip, FillRule::nonZero);
    fillWithPaints(*node.strokes, &sides.band, rule, frame, alpha, localScale, false);
    restore();
}

void Pass::drawCaps(const Node& node, const RGBA& color) const {
    if (!isArrowhead(node.stroke.startCap) && !isArrowhead(node.stroke.endCap))
        return;
    const std::vector<OpenEnd> ends = openEnds(node);
    const double m = std::max(node.stroke.weight, 0.5);
    save();
    cairo_set_dash(ctx, nullptr, 0, 0);
    for (const OpenEnd& end : ends) {
        const Point tip = end.point, d = end.direction;
        const Point n{-d.y, d.x};
        const Point base = tip - d * (4 * m);
        switch (end.cap) {
        case StrokeCap::lineArrow: {
            save();
            cairo_set_line_width(ctx, m);
            cairo_set_line_cap(ctx, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(ctx, CAIRO_LINE_JOIN_ROUND);
            Path chevron;
            chevron.moveTo(base + n * (3 * m));
            chevron.lineTo(tip);
            chevron.lineTo(base - n * (3 * m));
            canvas->strokePath(chevron, color);
            restore();
            break;
        }
        case StrokeCap::triangleArrow:
            canvas->fillPath(polygon({tip + d * m, base + n * (2.5 * m), base - n * (2.5 * m)}),
                             FillRule::nonZero, color);
            break;
        case StrokeCap::reversedTriangle:
            canvas->fillPath(polygon({base, tip + n * (2.5 * m), tip - n * (2.5 * m)}), FillRule::nonZero,
                             color);
            break;
        case StrokeCap::circleArrow:
            canvas->fillPath(Path::ellipse({{tip.x - 2.5 * m, tip.y - 2.5 * m}, {5 * m, 5 * m}}),
                             FillRule::nonZero, color);
            break;
        case StrokeCap::diamondArrow:
            canvas->fillPath(
                polygon({tip + d * (3 * m), tip + n * (3 * m), tip - d * (3 * m), tip - n * (3 * m)}),
                FillRule::nonZero, color);
            break;
        case StrokeCap::none:
        case StrokeCap::round:
        case StrokeCap::square:
            break;
        }
    }
    restore();
}

} // namespace pelto
