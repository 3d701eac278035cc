#include "app/canvas/Cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <array>
#include <cmath>
#include <numbers>

namespace pelto::Cursors {

namespace {

/// round(angle / step) modulo 8 without converting a possibly huge quotient to an integer: fmod of
/// a whole double is exact.
std::optional<int> directionIndex(double angle, double step) {
    if (!std::isfinite(angle)) {
        return std::nullopt;
    }
    const double k = std::round(angle / step);
    if (!std::isfinite(k)) {
        return std::nullopt;
    }
    double m = std::fmod(k, 8.0);
    if (m < 0) {
        m += 8;
    }
    return static_cast<int>(m);
}

constexpr double side = 24;

/// A double-headed horizontal arrow centred on the origin.
QPainterPath resizeArrow() {
    QPainterPath p;
    p.moveTo(-9, 0);
    p.lineTo(-4.5, -4.5);
    p.lineTo(-4.5, -1.25);
    p.lineTo(4.5, -1.25);
    p.lineTo(4.5, -4.5);
    p.lineTo(9, 0);
    p.lineTo(4.5, 4.5);
    p.lineTo(4.5, 1.25);
    p.lineTo(-4.5, 1.25);
    p.lineTo(-4.5, 4.5);
    p.closeSubpath();
    return p;
}

/// Three quarters of a circle, turning clockwise, with an arrow head at its end.
QPainterPath rotateArrow() {
    QPainterPath arc;
    const QRectF circle(-6, -6, 12, 12);
    arc.arcMoveTo(circle, 180);
    arc.arcTo(circle, 180, -270); // negative sweep: clockwise on screen
    QPainterPathStroker stroker;
    stroker.setWidth(2.5);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath shape = stroker.createStroke(arc);
    // 270° clockwise from the left end the arc stops at the bottom, heading left: the head points
    // along that tangent.
    QPainterPath head;
    head.moveTo(-4.5, 6);
    head.lineTo(0.5, 1.5);
    head.lineTo(0.5, 10.5);
    head.closeSubpath();
    return shape.united(head).simplified();
}

/// A speech bubble whose tail points to the lower left, in a box of (0, 0) to (16, 16).
QPainterPath commentBubble() {
    QPainterPath p;
    p.addEllipse(QRectF(1, 0, 15, 13.5));
    QPainterPath tail;
    tail.moveTo(0, 16);
    tail.lineTo(3, 8.5);
    tail.lineTo(7.5, 12.5);
    tail.closeSubpath();
    return p.united(tail).simplified();
}

double deviceRatio() {
    const double r = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    return r > 0 ? r : 1.0;
}

/// Black art with a white outline `outline` points wide, drawn by `place` into a picture of
/// `size` points.
QPixmap picture(const QPainterPath& art, QSizeF size, double outline, const QTransform& place) {
    const double ratio = deviceRatio();
    QPixmap pixmap(static_cast<int>(std::ceil(size.width() * ratio)),
                   static_cast<int>(std::ceil(size.height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(place, true);
    painter.strokePath(art, QPen(Qt::white, 2 * outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(art, Qt::black);
    return pixmap;
}

QCursor makeTurned(const QPainterPath& art, double degrees) {
    QTransform place;
    place.translate(side / 2, side / 2);
    place.rotate(degrees); // clockwise on screen: y grows downward
    return QCursor(picture(art, {side, side}, 1, place), static_cast<int>(side / 2),
                   static_cast<int>(side / 2));
}

} // namespace

std::optional<int> resizeIndex(double angle) {
    return directionIndex(angle, std::numbers::pi / 8);
}

std::optional<int> rotateIndex(double angle) {
    return directionIndex(angle, std::numbers::pi / 4);
}

CanvasCursor fromRequest(const Cursor& request) {
    using K = CanvasCursor::Kind;
    switch (request.kind) {
    case CursorKind::resize:
        if (const auto i = resizeIndex(request.angle)) {
            return {K::resize, *i};
        }
        return {K::arrow, 0};
    case CursorKind::rotate:
        if (const auto i = rotateIndex(request.angle)) {
            return {K::rotate, *i};
        }
        return {K::arrow, 0};
    case CursorKind::arrow:
        return {K::arrow, 0};
    case CursorKind::crosshair:
    case CursorKind::pen:
        return {K::crosshair, 0};
    case CursorKind::openHand:
        return {K::openHand, 0};
    case CursorKind::closedHand:
        return {K::closedHand, 0};
    case CursorKind::iBeam:
        return {K::iBeam, 0};
    }
    return {K::arrow, 0};
}

CanvasCursor choose(const Cursor& request, bool prototypeConnectionActive, bool commentTool, bool spaceDown) {
    if (commentTool && !spaceDown) {
        return {CanvasCursor::Kind::comment, 0};
    }
    if (prototypeConnectionActive) {
        return {CanvasCursor::Kind::arrow, 0};
    }
    return fromRequest(request);
}

std::optional<CanvasCursor> toInstall(const CanvasCursor& chosen, bool windowActive, bool pointerInside,
                                      bool isDragging, UnderPointer under) {
    if (!windowActive || !pointerInside) {
        return std::nullopt;
    }
    if (isDragging) {
        return chosen;
    }
    switch (under) {
    case UnderPointer::canvas:
        return chosen;
    case UnderPointer::panelEdge:
        return std::nullopt;
    case UnderPointer::nothing:
    case UnderPointer::other:
        break;
    }
    return CanvasCursor{CanvasCursor::Kind::arrow, 0};
}

const QCursor& cursor(const CanvasCursor& c) {
    using K = CanvasCursor::Kind;
    // Filled lazily, one picture per direction, and never replaced: callers may keep references.
    // Never freed either: pixmaps must not outlive the application object, and statics would.
    struct Cache {
        QCursor arrow{Qt::ArrowCursor};
        QCursor cross{Qt::CrossCursor};
        QCursor open{Qt::OpenHandCursor};
        QCursor closed{Qt::ClosedHandCursor};
        QCursor beam{Qt::IBeamCursor};
        std::array<std::optional<QCursor>, 8> resize;
        std::array<std::optional<QCursor>, 8> rotate;
        std::optional<QCursor> comment;
    };
    static Cache* const cache = new Cache;
    const QCursor& arrow = cache->arrow;
    const QCursor& cross = cache->cross;
    const QCursor& open = cache->open;
    const QCursor& closed = cache->closed;
    const QCursor& beam = cache->beam;
    auto& resizeCache = cache->resize;
    auto& rotateCache = cache->rotate;
    auto& comment = cache->comment;
    const auto index = static_cast<std::size_t>(c.index & 7);
    switch (c.kind) {
    case K::arrow:
        return arrow;
    case K::crosshair:
        return cross;
    case K::openHand:
        return open;
    case K::closedHand:
        return closed;
    case K::iBeam:
        return beam;
    case K::resize:
        if (!resizeCache[index]) {
            resizeCache[index] = makeTurned(resizeArrow(), 22.5 * static_cast<double>(index));
        }
        return *resizeCache[index];
    case K::rotate:
        if (!rotateCache[index]) {
            rotateCache[index] = makeTurned(rotateArrow(), 45.0 * static_cast<double>(index));
        }
        return *rotateCache[index];
    case K::comment:
        if (!comment) {
            // The bubble with a 1.5-point white rim; the hot spot is the tip of its tail.
            const QSizeF size(16 + 4, 16 + 4);
            comment.emplace(picture(commentBubble(), size, 1.5, QTransform::fromTranslate(2, 2)), 2, 16 + 2);
        }
        return *comment;
    }
    return arrow;
}

} // namespace pelto::Cursors
