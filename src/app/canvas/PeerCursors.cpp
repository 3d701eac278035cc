#include "app/canvas/PeerCursors.h"

#include "app/canvas/OverlayPainter.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DisplayName.h"
#include "ui/foundation/Sym.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelto {

double timingCurveValue(const TimingCurve& c, double x) {
    const auto at = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    const auto slope = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = at(c.x1, c.x2, t) - x;
        const double d = slope(c.x1, c.x2, t);
        if (std::fabs(err) < 1e-7 || std::fabs(d) < 1e-6) {
            break;
        }
        t -= err / d;
    }
    if (!(t >= 0 && t <= 1) || std::fabs(at(c.x1, c.x2, t) - x) > 1e-6) {
        // Newton left the interval or stalled: bisect, x(t) rises monotonically for x1, x2 in 0…1.
        double lo = 0;
        double hi = 1;
        for (int i = 0; i < 40; ++i) {
            t = (lo + hi) / 2;
            (at(c.x1, c.x2, t) < x ? lo : hi) = t;
        }
    }
    return at(c.y1, c.y2, t);
}

namespace {

QPainterPath closedPolygon(const Point* points, std::size_t n) {
    QPainterPath path;
    path.moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < n; ++i) {
        path.lineTo(points[i].x, points[i].y);
    }
    path.closeSubpath();
    return path;
}

} // namespace

const DSColor& peerColor(const Peer& peer) {
    const int n = static_cast<int>(DS::Color::peers.size());
    return DS::Color::peers[static_cast<std::size_t>(((peer.slot % n) + n) % n)];
}

const DSColor& agentColor(const AgentPeer& agent) {
    return agent.key.starts_with("claude") ? DS::Color::agentClaude : DS::Color::agentNeutral;
}

PeerCursors::PeerCursors(std::shared_ptr<const OverlayFonts> fonts) : fonts_(std::move(fonts)) {}

const PeerCursors::Cursor* PeerCursors::cursor(std::uint32_t id) const {
    const auto it =
        std::find_if(cursors_.begin(), cursors_.end(), [&](const Cursor& c) { return c.id == id; });
    return it == cursors_.end() ? nullptr : &*it;
}

PeerCursors::Cursor& PeerCursors::take(std::uint32_t id) {
    const auto it =
        std::find_if(cursors_.begin(), cursors_.end(), [&](const Cursor& c) { return c.id == id; });
    if (it != cursors_.end()) {
        return *it;
    }
    Cursor& made = cursors_.emplace_back();
    made.id = id;
    return made;
}

double PeerCursors::lineHeight() const {
    return fonts_->ascender(OverlayFont::bodyMedium) - fonts_->descender(OverlayFont::bodyMedium) +
           fonts_->leading(OverlayFont::bodyMedium);
}

void PeerCursors::setLabel(Cursor& cursor, const std::string& name, bool agent) {
    cursor.name = name;
    cursor.text = DisplayName::shown(name).toStdString();
    const double width = std::ceil(fonts_->width(cursor.text, OverlayFont::bodyMedium)) + 16;
    const double room = agent ? markRoom : 0;
    cursor.pill = Rect{{16, 16}, {width + room, 24}};
    const double lh = lineHeight();
    cursor.label = Rect{{16 + room, 28 - lh / 2}, {width, lh}};
    cursor.mark =
        agent ? std::optional(Rect{{16 + 8, 28 - markSide / 2}, {markSide, markSide}}) : std::nullopt;
}

Point PeerCursors::presented(const Cursor& cursor, double now) {
    if (!cursor.glide) {
        return cursor.position;
    }
    const Glide& g = *cursor.glide;
    if (!(g.duration > 0) || now >= g.start + g.duration) {
        return g.to;
    }
    const double x = std::max(0.0, (now - g.start) / g.duration);
    const double k = g.curve ? timingCurveValue(*g.curve, x) : x;
    return g.from + (g.to - g.from) * k;
}

bool PeerCursors::gliding(double now) const {
    return std::any_of(cursors_.begin(), cursors_.end(), [&](const Cursor& c) {
        return !c.cursorHidden && c.glide && now < c.glide->start + c.glide->duration;
    });
}

void PeerCursors::moveTo(Cursor& cursor, Point p, double now, double duration,
                         std::optional<TimingCurve> curve) {
    if (cursor.target && *cursor.target == p) {
        return;
    }
    // A glide starts where the cursor is on screen now, so quick successive moves chain smoothly.
    const Point start = presented(cursor, now);
    const bool wasShown = cursor.target.has_value() && !cursor.cursorHidden;
    cursor.position = p;
    cursor.target = p;
    if (wasShown) {
        cursor.glide = Glide{start, p, now, duration, curve};
    } else {
        cursor.glide.reset();
    }
}

void PeerCursors::outline(Cursor& cursor, const Document& document, const std::vector<NodeID>& ids) {
    cursor.outline.clear();
    const std::size_t n = std::min(ids.size(), maxOutlined);
    for (std::size_t i = 0; i < n; ++i) {
        const Node* node = document.find(ids[i]);
        if (node == nullptr) {
            continue;
        }
        const AffineTransform t = document.absoluteTransform(ids[i]).concatenating(space_);
        const double w = node->size.width;
        const double h = node->size.height;
        cursor.outline.push_back(
            {t.apply(Point{0, 0}), t.apply(Point{w, 0}), t.apply(Point{w, h}), t.apply(Point{0, h})});
    }
    cursor.outlineHidden = cursor.outline.empty();
}

void PeerCursors::update(const Editor& editor, Size viewSize, Appearance appearance) {
    viewSize_ = viewSize;
    const Viewport& vp = editor.viewport();
    space_ = AffineTransform{vp.zoom, 0, 0, vp.zoom, -vp.origin.x * vp.zoom, -vp.origin.y * vp.zoom};
    const Document& document = editor.document();
    const double now = editor.clock().now();
    const NodeID page = editor.currentPage();
    const Presence& presence = editor.presence();

    updateFollow(editor, appearance);

    std::vector<std::uint32_t> seen;
    for (const Peer& peer : presence.peers()) {
        const PresenceState state = presence.state(peer);
        if (state.page && *state.page != page) {
            continue;
        }
        const bool viaLive = presence.live().contains(peer.id);
        seen.push_back(peer.id);
        Cursor& item = take(peer.id);
        item.color = peerColor(peer).resolve(appearance);
        outline(item, document, state.selection);
        if (!state.cursor) {
            item.cursorHidden = true;
            item.target.reset();
            item.glide.reset();
            continue;
        }
        if (item.name != state.name) {
            setLabel(item, state.name);
        }
        double duration = DS::Motion::peerGlideDuration;
        if (viaLive) {
            const auto path = presence.paths().find(peer.id);
            const bool relayed = path != presence.paths().end() && path->second.member.has_value();
            duration = relayed ? DS::Motion::peerRelayGlideDuration : DS::Motion::peerLiveGlideDuration;
        }
        moveTo(item, *state.cursor, now, duration, std::nullopt);
        item.cursorHidden = false;
    }

    for (const AgentPeer& agent : presence.agents()) {
        if (!agent.page || *agent.page != page || !agent.cursor) {
            continue;
        }
        seen.push_back(agent.id);
        Cursor& item = take(agent.id);
        item.color = agentColor(agent).resolve(appearance);
        outline(item, document, agent.outline);
        const std::string label = agent.label();
        if (item.name != label || !item.mark) {
            setLabel(item, label, true);
        }
        moveTo(item, *agent.cursor, now, DS::Motion::agentGlideDuration, DS::Motion::glideCurve);
        item.cursorHidden = false;
    }

    // A participant no longer drawn loses its cursor; coming back it starts afresh, without a glide.
    std::erase_if(cursors_,
                  [&](const Cursor& c) { return std::find(seen.begin(), seen.end(), c.id) == seen.end(); });
}

void PeerCursors::updateFollow(const Editor& editor, Appearance appearance) {
    const Presence& presence = editor.presence();
    const std::optional<std::uint32_t> f = presence.following();
    std::optional<std::string> name;
    const DSColor* color = nullptr;
    if (f) {
        const auto& peers = presence.peers();
        const auto peer = std::find_if(peers.begin(), peers.end(), [&](const Peer& p) { return p.id == *f; });
        if (peer != peers.end()) {
            name = peer->state.name;
            color = &peerColor(*peer);
        } else if (const auto agent = presence.agent(f)) {
            name = agent->name;
            color = &agentColor(*agent);
        }
    }
    if (!name) {
        follow_.hidden = true;
        return;
    }
    const QColor c = color->resolve(appearance);
    const double half = followLineWidth / 2;
    follow_.frame = Rect{{half, half}, {viewSize_.width - 2 * half, viewSize_.height - 2 * half}};
    follow_.color = c;
    follow_.text = "Following " + DisplayName::shown(*name).toStdString();
    const double w = std::ceil(fonts_->width(follow_.text, OverlayFont::bodyMedium)) + 32;
    const double x = std::round((viewSize_.width - w) / 2);
    follow_.pill = Rect{{x, 0}, {w, 24}};
    const double lh = lineHeight();
    follow_.textFrame = Rect{{x, 12 - lh / 2}, {w, lh}};
    follow_.hidden = false;
}

void paintPeerCursors(QPainter& painter, const PeerCursors& peers, double now) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const PeerCursors::Cursor& c : peers.cursors()) {
        if (c.outlineHidden) {
            continue;
        }
        QPainterPath path;
        for (const auto& quad : c.outline) {
            path.addPath(closedPolygon(quad.data(), quad.size()));
        }
        painter.strokePath(path, QPen(c.color, 1));
    }

    const QPainterPath arrow = closedPolygon(PeerCursors::arrow.data(), PeerCursors::arrow.size());
    const QColor rim = DS::Color::textOnAccent.resolve(Appearance::light);
    QColor shadow = DS::Color::outline.resolve(Appearance::light);
    shadow.setAlphaF(static_cast<float>(DS::Shadow::lifted.key.opacity));
    for (const PeerCursors::Cursor& c : peers.cursors()) {
        if (c.cursorHidden) {
            continue;
        }
        const Point at = peers.space().apply(PeerCursors::presented(c, now));
        painter.save();
        painter.translate(at.x, at.y);
        // A soft shadow straight down, about as wide as its blur radius.
        painter.save();
        painter.translate(0, DS::Shadow::lifted.key.y);
        painter.strokePath(arrow, QPen(shadow, DS::Shadow::lifted.key.radius * 2, Qt::SolidLine, Qt::RoundCap,
                                       Qt::RoundJoin));
        painter.restore();
        painter.fillPath(arrow, c.color);
        painter.strokePath(arrow, QPen(rim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (c.pill) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(c.pill->minX(), c.pill->minY(), c.pill->width(), c.pill->height()), 4,
                                4);
            painter.fillPath(pill, c.color);
            if (c.mark)
                AppIcons::paint(painter, Sym::sparkle,
                                QRectF(c.mark->minX(), c.mark->minY(), c.mark->width(), c.mark->height()),
                                rim);
            paintOverlayText(
                painter, OverlayText{c.text, c.label, OverlayColor::textOnAccent, OverlayFont::bodyMedium},
                false);
        }
        painter.restore();
    }

    const PeerCursors::Follow& f = peers.follow();
    if (!f.hidden) {
        painter.strokePath(
            [&] {
                QPainterPath p;
                p.addRect(QRectF(f.frame.minX(), f.frame.minY(), f.frame.width(), f.frame.height()));
                return p;
            }(),
            QPen(f.color, PeerCursors::followLineWidth));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(f.pill.minX(), f.pill.minY(), f.pill.width(), f.pill.height()), 4, 4);
        painter.fillPath(pill, f.color);
        paintOverlayText(
            painter, OverlayText{f.text, f.textFrame, OverlayColor::textOnAccent, OverlayFont::bodyMedium},
            false);
    }
    painter.restore();
}

} // namespace pelto
