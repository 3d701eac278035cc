#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/OverlayRules_p.h"

#include "app/canvas/TileGeometry.h"

#include "core/document/tree/Document.h"
#include "editor/EditorHooks.h"
#include "layout/LayoutEngine.h"
#include "render/geometry/LayerShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <set>
#include <unordered_set>

namespace pelto {

namespace {

using L = OverlayLayerId;
using Shape = OverlayShape;

double round2(double v) {
    return std::round(v * 100) / 100;
}

Shape quad(const AffineTransform& t, double w, double h) {
    return Shape::polyline(
        {t.apply(Point{0, 0}), t.apply(Point{w, 0}), t.apply(Point{w, h}), t.apply(Point{0, h})}, true);
}

Shape rectShape(const Rect& r) {
    return Shape::polyline(
        {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}}, true);
}

/// The 8-point square centred on `p`, turned by `angle`.
Shape square(Point p, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<Point> pts;
    for (const Point q : {Point{-4, -4}, Point{4, -4}, Point{4, 4}, Point{-4, 4}}) {
        pts.push_back({p.x + q.x * c - q.y * s, p.y + q.x * s + q.y * c});
    }
    return Shape::polyline(std::move(pts), true);
}

Shape diamond(Point p) {
    return square(p, std::numbers::pi / 4);
}

bool hasShapeOutline(NodeKind k) {
    switch (k) {
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::vector:
    case NodeKind::booleanOperation:
        return true;
    default:
        return false;
    }
}

OverlayLayer styled(OverlayColor stroke, OverlayColor fill, double lineWidth, double alpha = 1,
                    std::vector<double> dashes = {}) {
    OverlayLayer l;
    l.stroke = stroke;
    l.fill = fill;
    l.lineWidth = lineWidth;
    l.alpha = alpha;
    l.dashes = std::move(dashes);
    return l;
}

} // namespace

CanvasOverlay::CanvasOverlay(std::shared_ptr<const OverlayFonts> fonts) : fonts_(std::move(fonts)) {
    using C = OverlayColor;
    at(L::pixelGrid) = styled(C::pixelGrid, C::none, 0.5);
    at(L::fillTint) = styled(C::none, C::accent, 1, 0.1);
    at(L::textSelection) = styled(C::none, C::accent, 1, 0.3);
    at(L::hover) = styled(C::accent, C::none, 2);
    at(L::outlines) = styled(C::accent, C::none, 1);
    at(L::componentOutlines) = styled(C::component, C::none, 1);
    at(L::guides) = styled(C::guide, C::none, 1);
    at(L::handles) = styled(C::accent, C::textOnAccent, 1);
    at(L::solidHandles) = styled(C::textOnAccent, C::accent, 1);
    at(L::caret) = styled(C::none, C::black, 1);
    at(L::sizePill) = styled(C::none, C::accent, 1);
    at(L::smartGaps) = styled(C::measure, C::none, 1.5);
    at(L::smartRings) = styled(C::measure, C::textOnAccent, 1.5);
    at(L::smartDots) = styled(C::textOnAccent, C::measure, 1.5);
    at(L::valuePill) = styled(C::none, C::accent, 1);
    at(L::widthLine) = styled(C::measure, C::none, 1);
    at(L::widthDot) = styled(C::textOnAccent, C::measure, 1.5);
    at(L::widthHandle) = styled(C::measure, C::textOnAccent, 1);
    at(L::widthPill) = styled(C::none, C::measure, 1);
    at(L::measureLines) = styled(C::guide, C::none, 1);
    at(L::measureDashes) = styled(C::guide, C::none, 1, 1, {3, 2});
    at(L::gridCells) = styled(C::accent, C::none, 1, 0.7, {3, 2});
    at(L::pills) = styled(C::none, C::guide, 1);
    at(L::caret).hidden = true;
    at(L::pixelGrid).hidden = true;
}

std::string CanvasOverlay::format(double value) {
    const double v = round2(value);
    // Whole values within the 64-bit range print as integers; everything else as "%g" would, but
    // without the process locale's decimal separator.
    constexpr double limit = 9223372036854775807.0;
    if (std::isfinite(v) && v == std::trunc(v) && v > -limit && v < limit) {
        return std::to_string(static_cast<long long>(v));
    }
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
    return {buffer, r.ptr};
}

void CanvasOverlay::update(const OverlayInputs& in, Size viewSize) {
    const double w = viewSize.width;
    const double h = viewSize.height;
    const Viewport& vp = in.viewport;
    const double z = vp.zoom;
    const Point o = vp.origin;
    const AffineTransform V = vp.transform();
    const auto view = [&](Point p) { return vp.toView(p); };
    static const Document emptyDocument;
    const Document& doc = in.document != nullptr ? *in.document : emptyDocument;

    // Pixel grid: from zoom 4 up its lines are at least 4 points apart. The old path stays while hidden.
    if (in.showPixelGrid && z >= 4 && std::isfinite(z)) {
        std::vector<Shape> grid;
        const Rect R = vp.toPage(Rect{{0, 0}, {w, h}});
        if (std::isfinite(R.minX()) && std::isfinite(R.maxX()) && std::isfinite(R.minY()) &&
            std::isfinite(R.maxY())) {
            for (double x = std::floor(R.minX()); x <= R.maxX(); x += 1) {
                grid.push_back(Shape::segment({(x - o.x) * z, 0}, {(x - o.x) * z, h}));
            }
            for (double y = std::floor(R.minY()); y <= R.maxY(); y += 1) {
                grid.push_back(Shape::segment({0, (y - o.y) * z}, {w, (y - o.y) * z}));
            }
        }
        at(L::pixelGrid).path = std::move(grid);
        at(L::pixelGrid).hidden = false;
    } else {
        at(L::pixelGrid).hidden = true;
    }

    for (const L id :
         {L::outlines, L::componentOutlines, L::handles, L::widthLine, L::widthDot, L::widthHandle,
          L::solidHandles, L::fillTint, L::guides, L::hover, L::textSelection, L::caret}) {
        at(id).path.clear();
    }
    auto& outlines = at(L::outlines).path;
    auto& componentOutlines = at(L::componentOutlines).path;
    auto& handles = at(L::handles).path;
    auto& solidHandles = at(L::solidHandles).path;
    auto& guides = at(L::guides).path;
    auto& hover = at(L::hover).path;
    at(L::hover).stroke = OverlayColor::accent;

    const auto nodeTransform = [&](NodeID id) { return doc.absoluteTransform(id).concatenating(V); };

    // Hover.
    if (in.hovered && !in.isDragging) {
        if (const Node* n = doc.find(*in.hovered)) {
            const AffineTransform T = nodeTransform(*in.hovered);
            if (hasShapeOutline(n->kind)) {
                if (const auto& box = doc.box(*in.hovered)) {
                    hover.push_back(Shape::outline(Geometry::shape(*box, doc)->fill.transformed(T)));
                }
            } else if (n->kind == NodeKind::line) {
                hover.push_back(Shape::segment(T.apply(Point{0, 0}), T.apply(Point{n->size.width, 0})));
            } else {
                hover.push_back(quad(T, n->size.width, n->size.height));
                if (overlay::isComponentKind(n->kind)) {
                    at(L::hover).stroke = OverlayColor::component;
                }
            }
        }
    }

    // Selection outlines.
    static const std::vector<NodeID> none;
    const std::vector<NodeID>& selection = hidesSelection ? none : in.selection;
    bool componentColour = true;
    if (!in.vectorEdit) {
        const std::size_t count = std::min(selection.size(), maxOutlines);
        for (std::size_t i = 0; i < count; ++i) {
            const Node* n = doc.find(selection[i]);
            if (n == nullptr) {
                continue;
            }
            const AffineTransform T = nodeTransform(selection[i]);
            const bool component = overlay::isComponentKind(n->kind) || n->sourceID.has_value();
            auto& target = component ? componentOutlines : outlines;
            if (!component) {
                componentColour = false;
            }
            target.push_back(n->kind == NodeKind::line
                                 ? Shape::segment(T.apply(Point{0, 0}), T.apply(Point{n->size.width, 0}))
                                 : quad(T, n->size.width, n->size.height));
        }
    }

    // Grid-layout cells of the selected grid frames and of the selection's grid parents.
    {
        std::vector<Shape> cells;
        if (!in.textEdit && !in.vectorEdit) {
            std::vector<NodeID> candidates;
            std::unordered_set<NodeID> seen;
            const auto take = [&](NodeID id) {
                if (seen.insert(id).second) {
                    candidates.push_back(id);
                }
            };
            for (std::size_t i = 0; i < std::min<std::size_t>(in.selection.size(), 50); ++i) {
                take(in.selection[i]);
                if (const Node* n = doc.find(in.selection[i]); n != nullptr && n->parent) {
                    take(*n->parent);
                }
            }
            int frames = 0;
            for (const NodeID id : candidates) {
                const Node* n = doc.find(id);
                if (n == nullptr || !isFrameLike(n->kind) || n->layout.mode != LayoutMode::grid) {
                    continue;
                }
                if (++frames > 20) {
                    break;
                }
                std::set<double> xs;
                std::set<double> ys;
                Rect U = Rect::null();
                for (std::int64_t c = 0; c < 200; ++c) {
                    if (!LayoutEngine::gridCellRect(id, c, 0, doc)) {
                        break;
                    }
                    for (std::int64_t r = 0; r < 200; ++r) {
                        const auto cell = LayoutEngine::gridCellRect(id, c, r, doc);
                        if (!cell) {
                            break;
                        }
                        xs.insert(round2(cell->minX()));
                        xs.insert(round2(cell->maxX()));
                        ys.insert(round2(cell->minY()));
                        ys.insert(round2(cell->maxY()));
                        U = U.isNull() ? *cell : unite(U, *cell);
                    }
                }
                if (U.isNull()) {
                    continue;
                }
                const AffineTransform T = nodeTransform(id);
                for (const double x : xs) {
                    cells.push_back(Shape::segment(T.apply(Point{x, U.minY()}), T.apply(Point{x, U.maxY()})));
                }
                for (const double y : ys) {
                    cells.push_back(Shape::segment(T.apply(Point{U.minX(), y}), T.apply(Point{U.maxX(), y})));
                }
            }
        }
        at(L::gridCells).hidden = cells.empty();
        at(L::gridCells).path = std::move(cells);
    }

    // Selection box, handles and size pill.
    bool pillBuilt = false;
    at(L::sizePill).path.clear();
    sizeText_.reset();
    if (in.selectionBox && !in.vectorEdit && !hidesSelection) {
        const AffineTransform Tb = in.selectionBox->transform.concatenating(V);
        const double bw = in.selectionBox->size.width;
        const double bh = in.selectionBox->size.height;
        const std::array<Point, 4> p{Tb.apply(Point{0, 0}), Tb.apply(Point{bw, 0}), Tb.apply(Point{bw, bh}),
                                     Tb.apply(Point{0, bh})};
        if (selection.size() >= 2) {
            (componentColour ? componentOutlines : outlines)
                .push_back(Shape::polyline({p.begin(), p.end()}, true));
        }
        if (!in.textEdit) {
            const Node* single = in.selection.size() == 1 ? doc.find(in.selection.front()) : nullptr;
            if (in.canEdit) {
                if (in.selectionResizable) {
                    if (single != nullptr && single->kind == NodeKind::line) {
                        handles.push_back(Shape::dot(p[0]));
                        handles.push_back(Shape::dot(p[1]));
                    } else if (std::max((p[1] - p[0]).length(), (p[2] - p[1]).length()) > 12) {
                        const double angle = std::atan2(Tb.b, Tb.a);
                        for (const Point q : p) {
                            handles.push_back(square(q, angle));
                        }
                    }
                }
                for (const Point q : in.radiusHandles) {
                    handles.push_back(Shape::dot(Tb.apply(q)));
                }
                for (const auto& [kind, q] : in.arcHandles) {
                    (kind == ArcHandle::ratio ? solidHandles : handles).push_back(Shape::dot(Tb.apply(q)));
                }
            }
            if (bw > 0 || bh > 0) {
                std::string W = format(bw);
                std::string H = format(bh);
                if (single != nullptr) {
                    const bool isText = single->kind == NodeKind::text;
                    const TextData* text = isText && single->text ? &**single->text : nullptr;
                    if (single->sizingH == SizingMode::hug ||
                        (text != nullptr && text->autoResize == TextAutoResize::widthAndHeight)) {
                        W += " Hug";
                    } else if (single->sizingH == SizingMode::fill) {
                        W += " Fill";
                    }
                    if (single->sizingV == SizingMode::hug ||
                        (isText && (text == nullptr || text->autoResize != TextAutoResize::none))) {
                        H += " Hug";
                    } else if (single->sizingV == SizingMode::fill) {
                        H += " Fill";
                    }
                }
                const std::string label = W + " \u00D7 " + H;
                const double pw = fonts_->width(label, OverlayFont::bodyMedium) + 16;
                double minX = p[0].x;
                double maxX = p[0].x;
                double maxY = p[0].y;
                for (const Point q : p) {
                    minX = std::min(minX, q.x);
                    maxX = std::max(maxX, q.x);
                    maxY = std::max(maxY, q.y);
                }
                const Rect pill{{std::round((minX + maxX) / 2 - pw / 2), std::round(maxY + 8)},
                                {std::round(pw), 24}};
                at(L::sizePill).path.push_back(Shape::roundedRect(pill, 4));
                at(L::sizePill).fill = componentColour ? OverlayColor::component : OverlayColor::accent;
                sizeText_ = OverlayText{label, {{pill.minX(), pill.minY() + 4}, {pill.width(), 16}}};
                pillBuilt = true;
            }
        }
    }
    if (!(in.showDimensions && pillBuilt)) {
        sizeText_.reset();
    }
    at(L::sizePill).hidden = !sizeText_.has_value();

    // Marquee: a tint over the exact rectangle, and its outline on pixel centres inside it.
    if (in.marquee) {
        const Rect M = vp.toView(*in.marquee);
        at(L::fillTint).path.push_back(rectShape(M));
        outlines.push_back(rectShape(inset(M, 0.5, 0.5)));
    }

    if (in.dropTarget) {
        if (const Node* n = doc.find(*in.dropTarget)) {
            hover.push_back(quad(nodeTransform(*in.dropTarget), n->size.width, n->size.height));
            at(L::hover).stroke = OverlayColor::accent;
        }
    }

    // Snapping lines with a cross at each end.
    for (const SnapGuide& g : in.snapGuides) {
        const Point s = overlay::pixelCentre(view(g.start));
        const Point e = overlay::pixelCentre(view(g.end));
        guides.push_back(Shape::segment(s, e));
        for (const Point q : {s, e}) {
            guides.push_back(Shape::segment({q.x - 3, q.y - 3}, {q.x + 3, q.y + 3}));
            guides.push_back(Shape::segment({q.x - 3, q.y + 3}, {q.x + 3, q.y - 3}));
        }
    }

    // Ruler guides of the page and of its top-level frames.
    if (in.showRulers) {
        if (const Node* page = doc.find(in.page)) {
            for (const Guide& g : *page->guides) {
                if (g.axis == GuideAxis::y) {
                    const double y = 0.5 + std::round(z * (g.offset - o.y));
                    guides.push_back(Shape::segment({0, y}, {w, y}));
                } else {
                    const double x = 0.5 + std::round(z * (g.offset - o.x));
                    guides.push_back(Shape::segment({x, 0}, {x, h}));
                }
            }
            const Rect viewRect{{0, 0}, {w, h}};
            for (const NodeID child : *page->children) {
                const Node* n = doc.find(child);
                if (n == nullptr || !n->visible || !isFrameLike(n->kind) || n->guides->empty()) {
                    continue;
                }
                const Rect B = doc.absoluteBounds(child);
                const Rect F = vp.toView(B);
                if (!intersects(F, viewRect)) {
                    continue;
                }
                for (const Guide& g : *n->guides) {
                    if (g.axis == GuideAxis::y) {
                        const double y = 0.5 + std::round(z * (B.minY() + g.offset - o.y));
                        guides.push_back(Shape::segment({F.minX(), y}, {F.maxX(), y}));
                    } else {
                        const double x = 0.5 + std::round(z * (B.minX() + g.offset - o.x));
                        guides.push_back(Shape::segment({x, F.minY()}, {x, F.maxY()}));
                    }
                }
            }
        }
    }

    // Text editing: selected ranges, a caret 1.5 points wide on screen, the text box.
    if (in.textOverlay) {
        const AffineTransform Tv = in.textOverlay->transform.concatenating(V);
        for (const Rect& r : in.textOverlay->selection) {
            at(L::textSelection)
                .path.push_back(quad(Tv.translatedBy(r.minX(), r.minY()), r.width(), r.height()));
        }
        if (const auto& c = in.textOverlay->caret) {
            const double cw = 1.5 / std::max(z * in.textOverlay->transform.scaleX(), 0.0001);
            at(L::caret).path.push_back(
                quad(Tv.translatedBy(c->minX() - cw / 2, c->minY()), cw, c->height()));
        }
        if (in.textEdit) {
            if (const Node* n = doc.find(*in.textEdit)) {
                outlines.push_back(quad(Tv, n->size.width, n->size.height));
            }
        }
    }

    // Vector editing: the outline, tangents and vertices.
    if (in.vectorOverlay && in.vectorEdit) {
        const AffineTransform Tv = in.vectorOverlay->transform.concatenating(V);
        if (const auto& box = doc.box(*in.vectorEdit); box && doc.find(*in.vectorEdit) != nullptr) {
            const auto shape = Geometry::shape(*box, doc);
            outlines.push_back(Shape::outline(shape->fill.transformed(Tv)));
            if (doc.find(*in.vectorEdit)->vector) {
                outlines.push_back(Shape::outline(shape->stroke.transformed(Tv)));
            }
        }
        for (const auto& [vertex, handle] : in.vectorOverlay->handles) {
            outlines.push_back(Shape::segment(Tv.apply(vertex), Tv.apply(handle)));
            handles.push_back(diamond(Tv.apply(handle)));
        }
        for (const auto& [point, selected] : in.vectorOverlay->vertices) {
            (selected ? solidHandles : handles).push_back(Shape::dot(Tv.apply(point)));
        }
    }

    if (in.penPreview) {
        outlines.push_back(Shape::segment(view(in.penPreview->from), view(in.penPreview->to)));
    }
    const auto trail = [&](const std::vector<Point>& points) {
        std::vector<Point> out;
        out.reserve(points.size());
        for (const Point q : points) {
            out.push_back(view(q));
        }
        return out;
    };
    if (in.pencilPoints.size() >= 2) {
        outlines.push_back(Shape::polyline(trail(in.pencilPoints), false));
    }
    if (in.lassoPoints.size() >= 2) {
        if (in.erasing) {
            guides.push_back(Shape::polyline(trail(in.lassoPoints), false));
        } else {
            outlines.push_back(Shape::polyline(trail(in.lassoPoints), true));
        }
    }

    // Variable-width handle: a cross line at least 12 points long, its centre dot, end diamonds and
    // a pill with the width.
    at(L::widthPill).path.clear();
    widthText_.reset();
    if (in.widthHover) {
        const Point c = view(in.widthHover->point);
        double half = z * in.widthHover->width / 2;
        half = std::isfinite(half) ? std::max(half, 6.0) : 6.0;
        const Point a = c + in.widthHover->normal * half;
        const Point b = c - in.widthHover->normal * half;
        at(L::widthLine).path.push_back(Shape::segment(a, b));
        at(L::widthDot).path.push_back(Shape::dot(c));
        at(L::widthHandle).path = {diamond(a), diamond(b)};
        const std::string text = format(std::round(in.widthHover->width));
        const double tw = fonts_->width(text, OverlayFont::bodyMedium);
        const Rect pill{{std::round(std::max(a.x, b.x) + 10), std::round((a.y + b.y) / 2 - 12)},
                        {std::round(tw + 10), 24}};
        at(L::widthPill).path.push_back(Shape::roundedRect(pill, 4));
        widthText_ = OverlayText{text, {{pill.minX(), pill.minY() + 4}, {pill.width(), 16}}};
    }
    at(L::widthPill).hidden = !widthText_.has_value();

    at(L::caret).hidden = at(L::caret).path.empty();

    updateSmartSelection(in);
    updateLabels(in, Rect{{0, 0}, {w, h}});
    updateMeasurement(in);
}

void CanvasOverlay::updateSmartSelection(const OverlayInputs& in) {
    const Viewport& vp = in.viewport;
    const double z = vp.zoom;
    auto& rings = at(L::smartRings).path;
    auto& dots = at(L::smartDots).path;
    auto& gaps = at(L::smartGaps).path;
    rings.clear();
    dots.clear();
    gaps.clear();
    struct Label {
        std::string text;
        OverlayColor colour;
        Point centre;
    };
    std::optional<Label> label;

    if (const auto& smart = in.smartSelection) {
        const std::vector<Point> centres = smart->dots();
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const bool hovered =
                in.smartHover && !in.smartHover->isGap && in.smartHover->index == static_cast<int>(i);
            (hovered ? dots : rings).push_back(Shape::dot(vp.toView(centres[i])));
        }
        const auto gapHandles = smart->gapHandles();
        for (std::size_t i = 0; i < gapHandles.size(); ++i) {
            const Point v = vp.toView(gapHandles[i].first);
            double half = z * gapHandles[i].second * 0.12;
            half = std::isfinite(half) ? std::clamp(half, 5.0, 10.0) : 5.0;
            if (smart->axis == SmartSelection::Axis::horizontal) {
                const double x = std::round(v.x) + 0.5;
                gaps.push_back(Shape::segment({x, v.y - half}, {x, v.y + half}));
            } else {
                const double y = std::round(v.y) + 0.5;
                gaps.push_back(Shape::segment({v.x - half, y}, {v.x + half, y}));
            }
            if (i == 0) {
                std::optional<double> value = in.smartGapValue;
                if (!value && in.smartHover && in.smartHover->isGap && in.smartHover->index == 0) {
                    value = smart->gap;
                }
                if (value) {
                    label = Label{format(*value), OverlayColor::measure, {v.x, v.y + half + 14}};
                }
            }
        }
    }
    for (const auto& [id, centre] : in.autoLayoutDots) {
        (in.autoLayoutDotHover == id ? dots : rings).push_back(Shape::dot(vp.toView(centre)));
    }
    if (in.dragLabel) {
        label = Label{in.dragLabel->text, OverlayColor::accent, vp.toView(in.dragLabel->anchor)};
    }

    at(L::valuePill).path.clear();
    valueText_.reset();
    if (label) {
        const double tw = fonts_->width(label->text, OverlayFont::bodyMedium);
        const Rect pill{{std::round(label->centre.x - (tw + 12) / 2), std::round(label->centre.y - 12)},
                        {std::round(tw + 12), 24}};
        at(L::valuePill).path.push_back(Shape::roundedRect(pill, 4));
        at(L::valuePill).fill = label->colour;
        valueText_ = OverlayText{label->text, {{pill.minX(), pill.minY() + 4}, {pill.width(), 16}}};
    }
    at(L::valuePill).hidden = !valueText_.has_value();
}

double CanvasOverlay::caretBlinkOpacity(double shownFor) {
    if (!(shownFor > 0))
        return 1;
    const double at = std::fmod(shownFor, 2 * caretBlinkHalf);
    // Forwards, then the same curve backwards.
    const double progress =
        at <= caretBlinkHalf ? at / caretBlinkHalf : (2 * caretBlinkHalf - at) / caretBlinkHalf;
    return 1 - progress * progress;
}

} // namespace pelto
