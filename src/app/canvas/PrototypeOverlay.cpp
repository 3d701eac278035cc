#include "app/canvas/PrototypeOverlay.h"

#include "app/canvas/OverlayPainter.h"

#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"
#include "render/path/Path.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace pelto {

namespace {

using ProtoLayer = PrototypeLayerId;

constexpr double routeMinHandle = 30;
constexpr double protoHandleReach = 8;
constexpr double protoArrowReach = 7;
constexpr double protoLineReach = 5;
constexpr double protoDeadZone = 3;
constexpr int protoLineSamples = 32;

/// Half-open, as the platform's rectangles test points.
bool inHalfOpen(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

Rect nodeViewRect(const Editor& editor, NodeID id) {
    return editor.viewport().toView(editor.document().absoluteBounds(id));
}

Point rightEdgeMiddle(const Rect& r) {
    return {r.maxX(), r.midY()};
}

/// The route's curve and its open arrowhead.
void addConnectionRoute(Path& path, const ConnectionRoute& r) {
    path.moveTo(r.start);
    path.curveTo(r.c1, r.c2, r.end);
    // Two 6-point barbs at ±0.6 rad from the arrival direction.
    const Point d = r.endDirection();
    constexpr double c = 0.8253356149096783;
    constexpr double s = 0.5646424733950354;
    path.moveTo(r.end - Point{d.x * c - d.y * s, d.x * s + d.y * c} * 6);
    path.lineTo(r.end);
    path.moveTo(r.end - Point{d.x * c + d.y * s, d.y * c - d.x * s} * 6);
    path.lineTo(r.end);
}

void setLayerPath(OverlayLayer& layer, Path path) {
    layer.path.clear();
    if (!path.isEmpty()) {
        layer.path.push_back(OverlayShape::outline(std::move(path)));
    }
}

bool isOnlySelection(const Editor& editor, NodeID id) {
    return editor.selection().size() == 1 && editor.selection().front() == id;
}

const Interaction* canvasInteraction(const Editor& editor) {
    return dynamic_cast<const Interaction*>(editor.interaction());
}

} // namespace

PrototypeOverlay::PrototypeOverlay(std::shared_ptr<const OverlayFonts> fonts) : fonts_(std::move(fonts)) {
    const auto style = [&](ProtoLayer id, OverlayColor stroke, OverlayColor fill, double width,
                           double alpha = 1) {
        OverlayLayer& l = at(id);
        l.stroke = stroke;
        l.fill = fill;
        l.lineWidth = width;
        l.alpha = alpha;
        l.round = true;
    };
    style(ProtoLayer::faintLines, OverlayColor::accent, OverlayColor::none, 1, 0.35);
    style(ProtoLayer::targetOutline, OverlayColor::accent, OverlayColor::none, 2);
    style(ProtoLayer::lines, OverlayColor::accent, OverlayColor::none, 1.5);
    style(ProtoLayer::startDots, OverlayColor::accent, OverlayColor::textOnAccent, 1.5);
    style(ProtoLayer::badges, OverlayColor::none, OverlayColor::accent, 1);
    style(ProtoLayer::badgeIcons, OverlayColor::textOnAccent, OverlayColor::none, 1);
    style(ProtoLayer::badgeGlyphs, OverlayColor::none, OverlayColor::textOnAccent, 1);
    style(ProtoLayer::handle, OverlayColor::accent, OverlayColor::textOnAccent, 1.5);
    style(ProtoLayer::handlePlus, OverlayColor::accent, OverlayColor::none, 1.5);
}

void PrototypeOverlay::hide() {
    shown_ = false;
    for (OverlayLayer& l : layers_) {
        l.path.clear();
    }
    badgeTexts_.clear();
    routes_.clear();
    badgeHits_.clear();
    handleSource_.reset();
    handleCenter_.reset();
    handleHovered_ = false;
    drag_.reset();
}

void PrototypeOverlay::update(Editor& editor, const Rect& viewRect) {
    if (!editor.prototypeMode() || !index_) {
        hide();
        return;
    }
    shown_ = true;
    const Document& doc = editor.document();
    const std::set<NodeID> selection(editor.selection().begin(), editor.selection().end());
    const auto isSelected = [&](const PrototypeConnection& c) {
        if (selection.empty()) {
            return false;
        }
        if (selection.contains(c.source)) {
            return true;
        }
        const std::vector<NodeID> up = doc.ancestors(c.source);
        return std::any_of(up.begin(), up.end(), [&](NodeID a) { return selection.contains(a); });
    };
    Path faint;
    Path strong;
    std::vector<OverlayShape> dots;
    std::vector<OverlayShape> target;
    routes_.clear();

    // While an arrowhead is dragged out of its dead zone, the preview stands in for its connection.
    std::optional<PrototypeConnection> lifted;
    if (const auto* end = drag_ ? std::get_if<EndDrag>(&*drag_) : nullptr; end != nullptr && end->moved) {
        lifted = end->connection;
    }

    for (const PrototypeConnection& c : index_->connections()) {
        if (lifted && c == *lifted) {
            continue;
        }
        const ConnectionRoute route = ConnectionRoute::between(
            nodeViewRect(editor, c.source), nodeViewRect(editor, c.destination), routeMinHandle);
        Rect box = RectAlgebra::fromEdges(route.start.x, route.start.y, route.start.x, route.start.y);
        for (const Point p : {route.c1, route.c2, route.end}) {
            box = RectAlgebra::united(box, p);
        }
        if (!RectAlgebra::intersects(RectAlgebra::grown(box, 8), viewRect)) {
            continue;
        }
        const bool selected = isSelected(c);
        routes_.push_back({c, route, selected});
        addConnectionRoute(selected ? strong : faint, route);
        if (selected) {
            dots.push_back(OverlayShape::dot(route.start));
        }
    }

    if (drag_) {
        std::optional<ConnectionRoute> preview;
        std::optional<NodeID> to;
        if (const auto* d = std::get_if<NewDrag>(&*drag_)) {
            to = d->target;
            preview = to ? ConnectionRoute::between(nodeViewRect(editor, d->source),
                                                    nodeViewRect(editor, *to), routeMinHandle)
                         : ConnectionRoute::toPoint(d->from, ConnectionRoute::Side::right, d->current,
                                                    routeMinHandle);
        } else if (const auto* e = std::get_if<EndDrag>(&*drag_); e != nullptr && e->moved) {
            to = e->target;
            const Rect source = nodeViewRect(editor, e->connection.source);
            if (to) {
                preview = ConnectionRoute::between(source, nodeViewRect(editor, *to), routeMinHandle);
            } else if (e->current.x >= source.midX()) {
                preview = ConnectionRoute::toPoint(rightEdgeMiddle(source), ConnectionRoute::Side::right,
                                                   e->current, routeMinHandle);
            } else {
                preview = ConnectionRoute::toPoint({source.minX(), source.midY()},
                                                   ConnectionRoute::Side::left, e->current, routeMinHandle);
            }
        }
        if (preview) {
            addConnectionRoute(strong, *preview);
            dots.push_back(OverlayShape::dot(preview->start));
            if (to) {
                const Rect r = RectAlgebra::grown(nodeViewRect(editor, *to), 1);
                const auto corners = r.corners();
                target.push_back(OverlayShape::polyline({corners.begin(), corners.end()}, true));
            }
        }
    }

    setLayerPath(at(ProtoLayer::faintLines), std::move(faint));
    setLayerPath(at(ProtoLayer::lines), std::move(strong));
    at(ProtoLayer::startDots).path = std::move(dots);
    at(ProtoLayer::targetOutline).path = std::move(target);
    updateBadges(editor, index_->flowStarts(), viewRect);
    updateHandle(editor);
}

double PrototypeOverlay::textWidth(const std::string& text) {
    if (const auto it = textWidths_.find(text); it != textWidths_.end()) {
        return it->second;
    }
    if (textWidths_.size() > textWidthCacheLimit) {
        textWidths_.clear();
    }
    const double w = std::ceil(fonts_->width(text, OverlayFont::bodyMedium));
    textWidths_.emplace(text, w);
    return w;
}

std::string PrototypeOverlay::shortened(const std::string& name, double room) const {
    // Whole characters (grapheme clusters) only, then an ellipsis; nothing when not one fits.
    static const std::string ellipsis = "\u2026";
    const QString text = QString::fromStdString(name);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    std::vector<qsizetype> ends;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.push_back(at);
    // The longest start that fits, found by halving: widths grow with the start's length.
    std::size_t lo = 1;
    std::size_t hi = ends.size();
    std::string best;
    while (lo <= hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        std::string candidate =
            QStringView(text).left(ends[mid - 1]).trimmed().toString().toStdString() + ellipsis;
        if (std::ceil(fonts_->width(candidate, OverlayFont::bodyMedium)) <= room) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

void PrototypeOverlay::updateBadges(const Editor& editor, const std::vector<NodeID>& flows,
                                    const Rect& viewRect) {
    badgeHits_.clear();
    badgeTexts_.clear();
    std::vector<OverlayShape> badges;
    std::vector<OverlayShape> icons;
    std::vector<OverlayShape> glyphs;
    struct Badge {
        NodeID id;
        Rect frame;
        std::string text;
        double textWidth = 0;
        bool compact = false;
        std::optional<Rect> rect;
    };
    std::vector<Badge> all;
    for (const NodeID id : flows) {
        const Node* node = editor.document().find(id);
        if (node == nullptr || !node->flowName) {
            continue;
        }
        const Rect f = nodeViewRect(editor, id);
        const double tw = textWidth(*node->flowName);
        // 8 left padding, the text, an 8 gap, the 16-point button, 4 right padding; the badge's right
        // edge on the frame's left edge, its top on the frame's top.
        const Rect natural{{std::round(f.minX() - (tw + 36)), std::round(f.minY())}, {tw + 36, badgeHeight}};
        if (!RectAlgebra::intersects(natural, viewRect) && !RectAlgebra::intersects(f, viewRect)) {
            continue;
        }
        all.push_back({id, f, *node->flowName, tw, false, std::nullopt});
    }
    // Badges are laid out from the left: one whose frame lies further right gives way to those
    // already placed, shortening its name, then keeping only its play button, then moving down
    // the frame's left edge; one with no room left is not drawn. Each stays inside the view, sliding
    // over its frame when the frame's left edge is out of sight.
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Rect& fa = all[a].frame;
        const Rect& fb = all[b].frame;
        return fa.minX() != fb.minX() ? fa.minX() < fb.minX() : fa.minY() < fb.minY();
    });
    std::vector<Rect> placed;
    const auto clear = [&placed](const Rect& r) {
        return std::none_of(placed.begin(), placed.end(), [&](const Rect& p) {
            return RectAlgebra::intersects(RectAlgebra::grown(p, badgeGap / 2),
                                           RectAlgebra::grown(r, badgeGap / 2));
        });
    };
    for (const std::size_t i : order) {
        Badge& badge = all[i];
        const Rect& f = badge.frame;
        const double anchor = std::round(f.minX());
        const auto at = [&](double width, double y) {
            const double x = std::clamp(anchor - width, viewRect.minX(),
                                        std::max(viewRect.minX(), viewRect.maxX() - width));
            return Rect{{x, y}, {width, badgeHeight}};
        };
        const double top = std::round(f.minY());
        const double lowest = std::max(viewRect.minY(), std::min(f.maxY(), viewRect.maxY()) - badgeHeight);
        double y = std::clamp(top, std::min(viewRect.minY(), lowest), lowest);
        // A few rows down at most: past them the frame's edge is crowded enough to leave it out.
        for (int row = 0; row < badgeRows && y <= lowest && !badge.rect; ++row, y += badgeHeight + badgeGap) {
            if (const Rect whole = at(badge.textWidth + 36, y); clear(whole)) {
                badge.rect = whole;
                break;
            }
            // The room left of the frame up to the nearest badge on this row.
            double left = viewRect.minX();
            for (const Rect& p : placed)
                if (p.maxY() + badgeGap > y && p.minY() < y + badgeHeight + badgeGap && p.maxX() <= anchor)
                    left = std::max(left, p.maxX() + badgeGap);
            const double room = anchor - left - 36;
            if (const std::string shortText = room > 0 ? shortened(badge.text, room) : std::string();
                !shortText.empty()) {
                const double tw = std::ceil(fonts_->width(shortText, OverlayFont::bodyMedium));
                if (const Rect r = at(tw + 36, y); clear(r)) {
                    badge.text = shortText;
                    badge.textWidth = tw;
                    badge.rect = r;
                    break;
                }
            }
            if (const Rect r = at(compactWidth, y); clear(r)) {
                badge.compact = true;
                badge.rect = r;
                break;
            }
        }
        if (badge.rect)
            placed.push_back(*badge.rect);
    }
    for (const Badge& badge : all) {
        if (!badge.rect) {
            continue;
        }
        const Rect b = *badge.rect;
        badges.push_back(OverlayShape::roundedRect(b, 4));
        const Rect s{{b.maxX() - 20, b.midY() - 8}, {16, 16}};
        icons.push_back(OverlayShape::roundedRect(RectAlgebra::inset(s, 0.5, 0.5), 2));
        glyphs.push_back(OverlayShape::polyline(
            {{s.minX() + 6, s.minY() + 4}, {s.minX() + 11, s.midY()}, {s.minX() + 6, s.maxY() - 4}}, true));
        if (!badge.compact) {
            badgeTexts_.push_back(OverlayText{badge.text,
                                              Rect{{b.minX() + 8, b.minY() + 4}, {badge.textWidth + 2, 16}},
                                              OverlayColor::textOnAccent, OverlayFont::bodyMedium, true});
        }
        badgeHits_.push_back({b, Rect{{s.minX() - 4, b.minY()}, {b.maxX() - s.minX() + 4, 24}}, badge.id});
    }
    at(ProtoLayer::badges).path = std::move(badges);
    at(ProtoLayer::badgeIcons).path = std::move(icons);
    at(ProtoLayer::badgeGlyphs).path = std::move(glyphs);
}

void PrototypeOverlay::updateHandle(const Editor& editor) {
    handleCenter_.reset();
    std::vector<OverlayShape> circle;
    std::vector<OverlayShape> plus;
    const Interaction* interaction = canvasInteraction(editor);
    if (!drag_ && handleSource_ && editor.document().find(*handleSource_) != nullptr &&
        editor.isSelected(*handleSource_) && !(interaction != nullptr && interaction->isDragging())) {
        const Point c = rightEdgeMiddle(nodeViewRect(editor, *handleSource_));
        handleCenter_ = c;
        const double r = handleHovered_ ? 7 : 5;
        circle.push_back(
            {OverlayShape::Kind::ellipse, {}, false, {{c.x - r, c.y - r}, {2 * r, 2 * r}}, 0, {}});
        if (handleHovered_) {
            plus.push_back(OverlayShape::segment({c.x - 3.5, c.y}, {c.x + 3.5, c.y}));
            plus.push_back(OverlayShape::segment({c.x, c.y - 3.5}, {c.x, c.y + 3.5}));
        }
    }
    at(ProtoLayer::handle).path = std::move(circle);
    at(ProtoLayer::handlePlus).path = std::move(plus);
}

bool PrototypeOverlay::mouseMoved(Point p, Editor& editor) {
    if (!editor.prototypeMode() || drag_) {
        return false;
    }
    std::optional<NodeID> candidate;
    const Interaction* interaction = canvasInteraction(editor);
    if (!(interaction != nullptr && (interaction->isDragging() || interaction->textEdit()))) {
        double best = std::numeric_limits<double>::infinity();
        const std::vector<NodeID>& selection = editor.selection();
        const std::size_t n = std::min(selection.size(), maxHandleCandidates);
        for (std::size_t i = 0; i < n; ++i) {
            const Node* node = editor.document().find(selection[i]);
            if (node == nullptr || node->kind == NodeKind::page) {
                continue;
            }
            const Rect r = nodeViewRect(editor, selection[i]);
            if (!inHalfOpen(RectAlgebra::grown(r, protoHandleReach), p)) {
                continue;
            }
            const double area = r.width() * r.height();
            if (area < best) {
                best = area;
                candidate = selection[i];
            }
        }
    }
    if (candidate) {
        const bool hovered =
            p.distance(rightEdgeMiddle(nodeViewRect(editor, *candidate))) <= protoHandleReach;
        if (handleSource_ == candidate && handleHovered_ == hovered) {
            return false;
        }
        handleSource_ = candidate;
        handleHovered_ = hovered;
        return true;
    }
    if (!handleSource_ && !handleHovered_) {
        return false;
    }
    handleSource_.reset();
    handleHovered_ = false;
    return true;
}

bool PrototypeOverlay::mouseDown(Point p, Editor& editor) {
    if (!editor.prototypeMode() || editor.tool() != Tool::move) {
        return false;
    }
    for (auto it = badgeHits_.rbegin(); it != badgeHits_.rend(); ++it) {
        if (!inHalfOpen(it->rect, p)) {
            continue;
        }
        if (inHalfOpen(it->play, p)) {
            Q_EMIT PrototypeCenter::instance().presentFlow(&editor,
                                                           FlowRequest{.frame = it->frame, .mode = {}});
        } else {
            editor.select(std::optional(it->frame));
        }
        return true;
    }
    mouseMoved(p, editor);
    if (handleSource_) {
        const Point centre =
            handleCenter_ ? *handleCenter_ : rightEdgeMiddle(nodeViewRect(editor, *handleSource_));
        if (p.distance(centre) <= protoHandleReach) {
            drag_ = NewDrag{*handleSource_, centre, p, std::nullopt};
            handleHovered_ = false;
            return true;
        }
    }
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        if (it->selected && p.distance(it->route.end) <= protoArrowReach) {
            drag_ = EndDrag{it->connection, p, p, it->connection.destination, false};
            return true;
        }
    }
    // The nearest curve within reach; a selected one is favoured by a point.
    const Route* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Route& r : routes_) {
        const double d = r.route.distance(p, protoLineSamples);
        if (d > protoLineReach) {
            continue;
        }
        const double score = r.selected ? d - 1 : d;
        if (score < bestScore) {
            bestScore = score;
            best = &r;
        }
    }
    if (best == nullptr) {
        return false;
    }
    drag_ = LineDrag{best->connection};
    return true;
}

void PrototypeOverlay::mouseDragged(Point p, Editor& editor) {
    if (!drag_) {
        return;
    }
    const Point q = editor.viewport().toPage(p);
    if (auto* d = std::get_if<NewDrag>(&*drag_)) {
        d->target = prototype::prototypeTarget(editor, q, d->source);
        d->current = p;
    } else if (auto* e = std::get_if<EndDrag>(&*drag_)) {
        if (e->moved || p.distance(e->start) > protoDeadZone) {
            e->target = prototype::prototypeTarget(editor, q, e->connection.source);
            e->moved = true;
        }
        e->current = p;
    }
}

void PrototypeOverlay::openInteraction(Editor& editor, NodeID source, std::int64_t index, NodeID destination,
                                       const ToScreen& toScreen) const {
    const ConnectionRoute route = ConnectionRoute::between(nodeViewRect(editor, source),
                                                           nodeViewRect(editor, destination), routeMinHandle);
    const Rect anchor = toScreen(route.end);
    Q_EMIT PrototypeCenter::instance().openInteraction(
        &editor, source, index, QRectF(anchor.minX(), anchor.minY(), anchor.width(), anchor.height()));
}

void PrototypeOverlay::mouseUp(Point p, Editor& editor, const ToScreen& toScreen) {
    if (!drag_) {
        return;
    }
    const Drag drag = std::move(*drag_);
    drag_.reset();
    const Point q = editor.viewport().toPage(p);
    if (const auto* d = std::get_if<NewDrag>(&drag)) {
        const std::optional<NodeID> target = prototype::prototypeTarget(editor, q, d->source);
        if (!target) {
            return;
        }
        const std::optional<std::int64_t> index =
            prototype::addPrototypeConnection(editor, d->source, *target);
        if (!index) {
            return;
        }
        if (!isOnlySelection(editor, d->source)) {
            editor.select(std::optional(d->source));
        }
        openInteraction(editor, d->source, *index, *target, toScreen);
        return;
    }
    const PrototypeConnection connection = std::holds_alternative<EndDrag>(drag)
                                               ? std::get<EndDrag>(drag).connection
                                               : std::get<LineDrag>(drag).connection;
    if (const auto* e = std::get_if<EndDrag>(&drag); e != nullptr && e->moved) {
        const std::optional<NodeID> target = prototype::prototypeTarget(editor, q, connection.source);
        if (!target) {
            prototype::removePrototypeReaction(editor, connection.source, connection.reaction);
        } else if (*target != connection.destination) {
            prototype::retargetPrototypeConnection(editor, connection.source, connection.reaction,
                                                   connection.action, *target);
        }
        return;
    }
    // A click on a curve or an arrowhead.
    if (!isOnlySelection(editor, connection.source)) {
        editor.select(std::optional(connection.source));
    }
    openInteraction(editor, connection.source, connection.reaction, connection.destination, toScreen);
}

void paintPrototypeOverlay(QPainter& painter, const PrototypeOverlay& overlay, bool dark) {
    if (!overlay.shown()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const OverlayLayer& layer : overlay.layers()) {
        paintOverlayLayer(painter, layer, dark);
    }
    for (const OverlayText& text : overlay.badgeTexts()) {
        paintOverlayText(painter, text, dark);
    }
    painter.restore();
}

} // namespace pelto
