#include "ui/controls/PaintSwatch.h"

#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto {

namespace {

constexpr double swatchCell = 4;
constexpr double radialRadius = 12;
constexpr double splitBelow = 0.995;

QColor srgb(const RGBA& c, double alpha) {
    return QColor::fromRgbF(
        static_cast<float>(std::clamp(c.r, 0.0, 1.0)), static_cast<float>(std::clamp(c.g, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.b, 0.0, 1.0)), static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

/// A gradient with `stops` in their order. Qt keeps one stop per position (a second one replaces the
/// first), so a stop at the position of the one before it moves on by the smallest step: a hard edge
/// between the two, as drawn, instead of a lost colour.
void setStopsInOrder(QGradient& gradient, const QGradientStops& stops) {
    std::vector<double> at;
    for (const QGradientStop& s : stops) {
        at.push_back(at.empty() ? s.first : std::max(s.first, std::nextafter(at.back(), 2.0)));
    }
    for (std::size_t i = at.size(); i-- > 0;) {
        const double limit = i + 1 == at.size() ? 1.0 : std::nextafter(at[i + 1], -1.0);
        at[i] = std::min(at[i], limit);
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
        gradient.setColorAt(at[i], stops[static_cast<qsizetype>(i)].second);
    }
}

/// The placeholder of an image paint without a decoded image (the platform's faintest label grey).
QColor placeholderGrey(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
}

} // namespace

namespace Swatch {

void paintCheckerboard(QPainter& painter, const QRectF& rect, double cell, Appearance appearance) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, DS::Color::previewPaper.resolve(appearance));
    if (cell > 0) {
        const QColor checker = DS::Color::previewChecker.resolve(appearance);
        for (int row = 0; row * cell < rect.height(); ++row) {
            for (double x = (row % 2) ? cell : 0; x < rect.width(); x += 2 * cell) {
                painter.fillRect(QRectF(rect.x() + x, rect.y() + row * cell, cell, cell), checker);
            }
        }
    }
    painter.restore();
}

QGradientStops stops(const Paint& paint) {
    std::vector<GradientStop> sorted = paint.stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    QGradientStops out;
    for (const GradientStop& s : sorted) {
        out.append({std::clamp(s.position, 0.0, 1.0), srgb(s.color, paint.opacity * s.color.a)});
    }
    return out;
}

bool isSplit(const Paint& paint) {
    return paint.kind == PaintKind::solid && paint.opacity * paint.color.a < splitBelow;
}

void paintSwatch(QPainter& painter, const QRectF& rect, const Paint& paint, const QImage* image,
                 Appearance appearance) {
    paintCheckerboard(painter, rect, swatchCell, appearance);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    const QPointF centre = rect.center();
    switch (paint.kind) {
    case PaintKind::solid: {
        const double alpha = paint.opacity * paint.color.a;
        if (alpha < splitBelow) {
            const double half = rect.width() / 2;
            painter.fillRect(QRectF(rect.x(), rect.y(), half, rect.height()), srgb(paint.color, 1));
            painter.fillRect(QRectF(rect.x() + half, rect.y(), rect.width() - half, rect.height()),
                             srgb(paint.color, alpha));
        } else {
            painter.fillRect(rect, srgb(paint.color, 1));
        }
        break;
    }
    case PaintKind::linearGradient: {
        QLinearGradient g(QPointF(centre.x(), rect.top()), QPointF(centre.x(), rect.bottom()));
        setStopsInOrder(g, stops(paint));
        painter.fillRect(rect, g);
        break;
    }
    case PaintKind::radialGradient:
    case PaintKind::diamondGradient: {
        // The same 12-point radius at every swatch size; beyond it the last stop's colour pads out.
        QRadialGradient g(centre, radialRadius);
        setStopsInOrder(g, stops(paint));
        painter.fillRect(rect, g);
        break;
    }
    case PaintKind::angularGradient: {
        // Clockwise from the right-hand side: Qt's conical gradient turns the other way, so the stops
        // are mirrored.
        QGradientStops mirrored;
        const QGradientStops s = stops(paint);
        for (auto it = s.rbegin(); it != s.rend(); ++it) {
            mirrored.append({1 - it->first, it->second});
        }
        QConicalGradient g(centre, 0);
        setStopsInOrder(g, mirrored);
        painter.fillRect(rect, g);
        break;
    }
    case PaintKind::image:
    case PaintKind::pattern:
        if (image && !image->isNull()) {
            const QSizeF scaled = QSizeF(image->size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(centre.x() - scaled.width() / 2, centre.y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *image);
        } else {
            painter.fillRect(rect, placeholderGrey(appearance));
            const double side = AppIcons::side(DS::Icon::sm().size());
            AppIcons::paint(painter, "images-2",
                            QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                            DS::Color::textSecondary.resolve(appearance));
        }
        break;
    }
    painter.restore();
}

} // namespace Swatch

Checkerboard::Checkerboard(double cell, QWidget* parent) : QWidget(parent), cell_(cell) {}

void Checkerboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Swatch::paintCheckerboard(painter, QRectF(rect()), cell_, appearanceOf(palette()));
}

PaintSwatch::PaintSwatch(Paint paint, std::optional<QImage> image, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), image_(std::move(image)) {}

void PaintSwatch::setPaint(Paint paint, std::optional<QImage> image) {
    paint_ = std::move(paint);
    image_ = std::move(image);
    update();
}

void PaintSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Swatch::paintSwatch(painter, QRectF(rect()), paint_, image_ ? &*image_ : nullptr,
                        appearanceOf(palette()));
}

ColorChip::ColorChip(Paint paint, double size, bool round, std::optional<QImage> image, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), image_(std::move(image)), size_(size), round_(round) {
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
}

void ColorChip::setPaint(Paint paint, std::optional<QImage> image) {
    paint_ = std::move(paint);
    image_ = std::move(image);
    update();
}

void ColorChip::paint(QPainter& painter, const QRectF& rect, const Paint& paint, const QImage* image,
                      bool round, Appearance appearance) {
    const double radius = round ? rect.width() / 2 : 4;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    Swatch::paintSwatch(painter, rect, paint, image, appearance);
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point, but never less than one device pixel: at one pixel a point a half-covered pixel
    // halves the outline's faint opacity, and a chip of a colour near the panel's vanished into it.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const double width = std::max(0.5, 1.0 / std::max(ratio, 1.0));
    const double inset = width / 2;
    QPainterPath outline;
    outline.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                           std::max(0.0, radius - inset));
    painter.setPen(QPen(DS::Color::outline.resolve(appearance), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void ColorChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_), paint_, image_ ? &*image_ : nullptr, round_,
          appearanceOf(palette()));
}

} // namespace pelto
