#include "ui/paint/GradientBar.h"

#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/paint/PaintDrawing.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelto {
namespace {

std::vector<GradientStop> sortedStops(const std::vector<GradientStop>& stops) {
    std::vector<GradientStop> sorted = stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    return sorted;
}

QColor qcolor(const RGBA& c, double alpha) {
    return QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)), float(std::clamp(c.g, 0.0, 1.0)),
                            float(std::clamp(c.b, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

GradientBar::GradientBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
}

void GradientBar::setStops(std::vector<GradientStop> stops, int selected) {
    if (stops == stops_ && selected == selected_) {
        return;
    }
    stops_ = std::move(stops);
    selected_ = selected;
    update();
}

RGBA GradientBar::colorAt(double t, const std::vector<GradientStop>& stops) {
    if (stops.empty()) {
        return RGBA::black();
    }
    const std::vector<GradientStop> s = sortedStops(stops);
    if (t <= s.front().position) {
        return s.front().color;
    }
    if (t >= s.back().position) {
        return s.back().color;
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (t <= s[i].position) {
            const double p0 = s[i - 1].position;
            const double p1 = s[i].position;
            const double f = p1 == p0 ? 0 : (t - p0) / (p1 - p0);
            return s[i - 1].color.mixed(s[i].color, f);
        }
    }
    return s.back().color;
}

double GradientBar::barWidth() const {
    return std::max(0, width() - 2 * inset);
}

QRectF GradientBar::handleRect(int i) const {
    const double x = inset + stops_[std::size_t(i)].position * barWidth() - 7;
    return {x, 0, 16, 16};
}

double GradientBar::positionAt(double x) const {
    const double w = barWidth();
    return w <= 0 ? 0 : std::clamp((x - inset) / w, 0.0, 1.0);
}

void GradientBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QRectF bar(inset, 16, barWidth(), 16);
    QPainterPath shape;
    shape.addRoundedRect(bar, 8, 8);
    p.save();
    p.setClipPath(shape);
    Swatch::paintCheckerboard(p, bar, 4, look);
    QLinearGradient g(bar.topLeft(), bar.topRight());
    for (const GradientStop& stop : sortedStops(stops_)) {
        g.setColorAt(std::clamp(stop.position, 0.0, 1.0), qcolor(stop.color, stop.color.a));
    }
    if (stops_.empty()) {
        g.setColorAt(0, Qt::black);
    }
    p.fillRect(bar, g);
    p.restore();
    PaintDrawing::innerBorder(p, shape, DS::Color::outline.resolve(look), 0.5);
    for (int i = 0; i < int(stops_.size()); ++i) {
        const QColor border =
            i == selected_ ? DS::Color::accent.resolve(look) : DS::Color::textOnAccent.resolve(look);
        PaintDrawing::knob(p, handleRect(i), 8, qcolor(stops_[std::size_t(i)].color, 1), border);
    }
}

void GradientBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position();
    // Later handles are drawn on top, so they take the press first.
    for (int i = int(stops_.size()) - 1; i >= 0; --i) {
        if (handleRect(i).contains(at)) {
            dragged_ = i;
            pressX_ = at.x();
            if (onSelect) {
                onSelect(i);
            }
            return;
        }
    }
    barPress_ = at.y() >= 16;
}

void GradientBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragged_ < 0) {
        return;
    }
    if (onSelect) {
        onSelect(dragged_);
    }
    if (std::abs(event->position().x() - pressX_) > 1 && onMove) {
        onMove(dragged_, positionAt(event->position().x()), NumberEdit::Phase::live);
    }
}

void GradientBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (dragged_ >= 0) {
        const int i = dragged_;
        dragged_ = -1;
        if (std::abs(event->position().x() - pressX_) > 1 && onMove) {
            onMove(i, positionAt(event->position().x()), NumberEdit::Phase::commit);
        }
        return;
    }
    if (barPress_ && rect().contains(event->position().toPoint()) && event->position().y() >= 16 && onAdd) {
        onAdd(positionAt(event->position().x()));
    }
    barPress_ = false;
}

} // namespace pelto
