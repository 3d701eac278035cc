#include "ui/prototype/EasingViews.h"

#include "editor/EditorClock.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSTokens.h"
#include "ui/prototype/ProtoLabels.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pelto {

// ---- Curve icon

std::pair<double, double> EasingCurveIcon::range(EasingKind kind, const std::vector<double>& bezier,
                                                 const Spring& spring) {
    double lo = 0;
    double hi = 1;
    for (int i = 0; i <= 48; ++i) {
        const double v = Easing::value(kind, i / 48.0, bezier, spring);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

double EasingCurveIcon::levelY(double v, double lo, double hi, double h) {
    return 1.5 + h - h * (v - lo) / (hi - lo);
}

void EasingCurveIcon::paint(QPainter& painter, const QRectF& rect, EasingKind kind, const std::vector<double>& bezier,
                            const Spring& spring, const QColor& color) {
    const double w = rect.width() - 3;
    const double h = rect.height() - 3;
    double values[49];
    double lo = 0;
    double hi = 1;
    for (int i = 0; i <= 48; ++i) {
        values[i] = Easing::value(kind, i / 48.0, bezier, spring);
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    QPainterPath guide;
    guide.moveTo(1.5, levelY(1, lo, hi, h));
    guide.lineTo(1.5 + w, levelY(1, lo, hi, h));
    guide.lineTo(1.5 + w, levelY(0, lo, hi, h));
    QColor faint = color;
    faint.setAlphaF(color.alphaF() * 0.35f);
    QPen dashed(faint, 0.75, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({1 / 0.75, 1.5 / 0.75});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(guide);
    QPainterPath curve;
    for (int i = 0; i <= 48; ++i) {
        const QPointF p(1.5 + w * i / 48.0, levelY(values[i], lo, hi, h));
        if (i == 0)
            curve.moveTo(p);
        else
            curve.lineTo(p);
    }
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve);
    painter.restore();
}

// ---- Easing list

class EasingList::Row final : public QWidget {
public:
    Row(EasingKind kind, bool selected, const std::vector<double>& bezier, Spring spring,
        std::function<void(EasingKind)> onPick, QWidget* parent)
        : QWidget(parent), kind_(kind), selected_(selected), bezier_(bezier), spring_(spring),
          onPick_(std::move(onPick)) {
        setFixedHeight(rowHeight);
        setAttribute(Qt::WA_Hover);
    }
    EasingKind kind() const { return kind_; }
    void setSelected(bool selected) {
        if (selected != selected_) {
            selected_ = selected;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance look = appearanceOf(palette());
        if (selected_)
            p.fillRect(rect(), DS::Color::selection.resolve(look));
        else if (hovering_)
            p.fillRect(rect(), DS::Color::field.resolve(look));
        const QColor ink = (selected_ ? DS::Color::accent : DS::Color::text).resolve(look);
        double x = 16;
        if (kind_ == EasingKind::customBezier || kind_ == EasingKind::customSpring) {
            x += 16; // an empty square where the curve would be
        } else {
            EasingCurveIcon::paint(p, QRectF(x, (height() - 14) / 2.0, 14, 14), kind_, bezier_, spring_, ink);
            x += 14;
        }
        x += 8;
        p.setFont(DS::Font::body().font());
        p.setPen(ink);
        p.drawText(QRectF(x, 0, width() - x - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   ProtoLabels::title(kind_));
    }
    void enterEvent(QEnterEvent*) override {
        hovering_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovering_ = false;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool click = pressed_ && rect().contains(e->position().toPoint());
        pressed_ = false;
        if (click && onPick_) {
            const auto pick = onPick_;
            pick(kind_);
        }
    }

private:
    EasingKind kind_;
    bool selected_;
    std::vector<double> bezier_;
    Spring spring_;
    std::function<void(EasingKind)> onPick_;
    bool hovering_ = false;
    bool pressed_ = false;
};

EasingList::EasingList(EasingKind selection, std::vector<double> bezier, Spring spring,
                       std::function<void(EasingKind)> onPick, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OverlayHeader(QStringLiteral("Easing")));
    column->addSpacing(8);
    bool first = true;
    for (const std::vector<EasingKind>& group : ProtoLabels::easingGroups()) {
        if (!first)
            column->addSpacing(8);
        first = false;
        for (EasingKind kind : group) {
            auto* row = new Row(kind, kind == selection, bezier, spring, onPick, this);
            rows_.push_back(row);
            column->addWidget(row);
        }
    }
    column->addSpacing(8);
}

void EasingList::setSelection(EasingKind selection) {
    for (Row* row : rows_)
        row->setSelected(row->kind() == selection);
}

QRect EasingList::rowRect(EasingKind kind) const {
    for (const Row* row : rows_)
        if (row->kind() == kind)
            return row->geometry();
    return {};
}

// ---- Transition preview

namespace transitionpreview {

constexpr double screenW = 40;
constexpr double screenH = 56;

QPointF directionOffset(TransitionDirection d) {
    switch (d) {
    case TransitionDirection::left: return {-40, 0};
    case TransitionDirection::right: return {40, 0};
    case TransitionDirection::top: return {0, -56};
    case TransitionDirection::bottom: return {0, 56};
    }
    return {};
}

QPainterPath roundRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

/// The screen the transition starts from, top-left at `origin`.
void paintScreenA(QPainter& p, QPointF origin, Appearance look, bool withHeader, bool withBackground) {
    const QRectF screen(origin, QSizeF(screenW, screenH));
    if (withBackground)
        p.fillRect(screen, DS::Color::previewPaper.resolve(look));
    const double inner = screenW - 8;
    double y = origin.y() + 4;
    if (withHeader) {
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::accent.resolve(look));
        p.drawPath(roundRect(QRectF(origin.x() + 4, y, inner, 10), 4));
    }
    y += 12;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0.55f, 0.55f, 0.55f), 0.75));
    for (int i = 0; i < 2; ++i) {
        p.drawPath(roundRect(QRectF(origin.x() + 4 + 0.375, y + 0.375, inner - 0.75, 6 - 0.75), 4));
        y += 8;
    }
}

void paintScreenB(QPainter& p, QPointF origin, Appearance look) {
    p.fillRect(QRectF(origin, QSizeF(screenW, screenH)), DS::Color::accent.resolve(look));
    const double inner = screenW - 8;
    QColor on = DS::Color::textOnAccent.resolve(look);
    p.setPen(Qt::NoPen);
    on.setAlphaF(0.9f);
    p.setBrush(on);
    p.drawPath(roundRect(QRectF(origin.x() + 4, origin.y() + 4, inner, 10), 4));
    on.setAlphaF(0.45f);
    p.setBrush(on);
    p.drawPath(roundRect(QRectF(origin.x() + 4, origin.y() + 16, inner, 6), 4));
}

} // namespace transitionpreview

using namespace transitionpreview;

TransitionPreview::TransitionPreview(Transition transition, std::optional<double> time,
                                     std::shared_ptr<EditorClock> clock, QWidget* parent)
    : QWidget(parent), transition_(std::move(transition)), time_(time), clock_(std::move(clock)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TransitionPreview::setTransition(const Transition& transition) {
    if (transition == transition_)
        return;
    transition_ = transition;
    update();
}

QSize TransitionPreview::sizeHint() const {
    return {208, height};
}

double TransitionPreview::period(const Transition& t) {
    if (t.kind == TransitionKind::instant || t.duration < 0)
        return 1.3;
    return std::max(t.duration, 0.05) + leadIn + hold;
}

double TransitionPreview::progress(const Transition& t, double seconds) {
    const double length = period(t);
    double local = std::fmod(seconds, length);
    if (local < 0)
        local += length;
    local -= leadIn;
    if (local <= 0)
        local = 0;
    return t.progress(local);
}

void TransitionPreview::paintFrame(QPainter& p, const QRectF& box, const Transition& t, double progress,
                                   Appearance look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const QPointF origin(centre.x() - screenW / 2, centre.y() - screenH / 2);
    const QRectF screen(origin, QSizeF(screenW, screenH));
    QColor outline = DS::Color::textSecondary.resolve(look);
    outline.setAlphaF(outline.alphaF() * 0.8f);
    if (t.kind == TransitionKind::instant) {
        paintScreenB(p, origin, look);
        p.restore();
        return;
    }
    if (t.kind == TransitionKind::smartAnimate) {
        const double s = std::clamp(1 - progress, 0.0, 1.0);
        p.save();
        p.setOpacity(s);
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::previewPaper.resolve(look));
        p.drawPath(roundRect(screen, 4));
        paintScreenA(p, origin, look, false, false);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), 3.5));
        p.restore();
        const double w = std::max(32 - 6 * progress, 1.0);
        const double h = std::max(10 + 16 * progress, 1.0);
        const QPointF at(centre.x() - 34 * progress, centre.y() + 19 * progress - 19);
        const QRectF element(at.x() - w / 2, at.y() - h / 2, w, h);
        const double radius = 1.5 + 0.5 * progress;
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::accent.resolve(look));
        p.drawPath(roundRect(element, radius));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(0.25 * (1 - s))), 0.75));
        p.drawPath(roundRect(element.adjusted(0.375, 0.375, -0.375, -0.375), radius));
        p.restore();
        return;
    }
    p.setClipPath(roundRect(screen, 4));
    const QPointF d = directionOffset(t.direction);
    switch (t.kind) {
    case TransitionKind::dissolve:
        paintScreenA(p, origin, look, true, true);
        p.setOpacity(std::clamp(progress, 0.0, 1.0));
        paintScreenB(p, origin, look);
        p.setOpacity(1);
        break;
    case TransitionKind::moveIn:
        paintScreenA(p, origin, look, true, true);
        paintScreenB(p, origin - d * (1 - progress), look);
        break;
    case TransitionKind::moveOut:
        paintScreenB(p, origin, look);
        paintScreenA(p, origin + d * progress, look, true, true);
        break;
    case TransitionKind::push:
        paintScreenA(p, origin + d * progress, look, true, true);
        paintScreenB(p, origin - d * (1 - progress), look);
        break;
    case TransitionKind::slideIn: {
        paintScreenA(p, origin + d * (0.3 * progress), look, true, true);
        // The shade stays where screen A rests while the screen itself slides.
        const double shade = progress >= 1 ? 0.15 : 0.15 * std::max(progress, 0.0);
        p.fillRect(screen, QColor::fromRgbF(0, 0, 0, float(shade)));
        paintScreenB(p, origin - d * (1 - progress), look);
        break;
    }
    case TransitionKind::slideOut:
        paintScreenB(p, origin - d * (0.3 * (1 - progress)), look);
        paintScreenA(p, origin + d * progress, look, true, true);
        break;
    default:
        break;
    }
    p.setClipping(false);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), 3.5));
    p.restore();
}

void TransitionPreview::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QPainterPath box = roundRect(QRectF(rect()), 8);
    p.setClipPath(box);
    p.fillPath(box, DS::Color::field.resolve(look));
    const double t = time_ ? *time_ : (clock_ ? clock_->now() : 0.0);
    paintFrame(p, QRectF(rect()), transition_, progress(transition_, t), look);
}

void TransitionPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!time_ && clock_ && !ticking_) {
        ticking_ = true;
        clock_->schedule(1.0 / 60, this, [this] { tick(); });
    }
}

void TransitionPreview::tick() {
    // One repaint per display frame while shown; hidden, the loop stops until shown again.
    if (!isVisible()) {
        ticking_ = false;
        return;
    }
    update();
    clock_->schedule(1.0 / 60, this, [this] { tick(); });
}

} // namespace pelto
