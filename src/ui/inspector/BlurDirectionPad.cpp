#include "ui/inspector/BlurDirectionPad.h"

#include "ui/foundation/DSColor.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelto {

BlurDirectionPad::BlurDirectionPad(Point start, Point end, OnChange onChange, QWidget* parent)
    : QWidget(parent), start_(start), end_(end), onChange_(std::move(onChange)) {
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Drag the start and end of the blur"));
}

void BlurDirectionPad::setPoints(Point start, Point end) {
    if (start == start_ && end == end_) {
        return;
    }
    start_ = start;
    end_ = end;
    update();
}

Point BlurDirectionPad::normalised(QPointF position) const {
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    return {std::clamp(position.x() / w, 0.0, 1.0), std::clamp(position.y() / h, 0.0, 1.0)};
}

QPointF BlurDirectionPad::place(Point unit) const {
    return {unit.x * width(), unit.y * height()};
}

void BlurDirectionPad::change(QPointF position, NumberEdit::Phase phase) {
    const Point at = normalised(position);
    if (!dragging_) {
        const QPointF from = pressAt_.value_or(position);
        const QPointF toStart = from - place(start_);
        const QPointF toEnd = from - place(end_);
        const double dStart = std::hypot(toStart.x(), toStart.y());
        const double dEnd = std::hypot(toEnd.x(), toEnd.y());
        dragging_ = dStart < dEnd ? 0 : 1;
    }
    if (onChange_) {
        const auto report = onChange_;
        if (*dragging_ == 0) {
            report(at, end_, phase);
        } else {
            report(start_, at, phase);
        }
    }
}

void BlurDirectionPad::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressAt_ = event->position();
    dragging_.reset();
    change(event->position(), NumberEdit::Phase::live);
}

void BlurDirectionPad::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_) {
        change(event->position(), NumberEdit::Phase::live);
    }
}

void BlurDirectionPad::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_ || event->button() != Qt::LeftButton) {
        return;
    }
    change(event->position(), NumberEdit::Phase::commit);
    pressAt_.reset();
    dragging_.reset();
}

void BlurDirectionPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance look = appearanceOf(palette());
    const QPointF s = place(start_);
    const QPointF e = place(end_);
    QLinearGradient gradient(s, e);
    gradient.setColorAt(0, DS::Color::field.resolve(look));
    QColor secondary = DS::Color::textSecondary.resolve(look);
    secondary.setAlphaF(secondary.alphaF() * 0.5f);
    gradient.setColorAt(1, secondary);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    QPen line(DS::Color::accent.resolve(look), 1);
    line.setCapStyle(Qt::FlatCap);
    line.setJoinStyle(Qt::MiterJoin);
    p.setPen(line);
    p.drawLine(s, e);
    paintHandles(p, s, e, palette());
}

void BlurDirectionPad::paintHandles(QPainter& p, QPointF start, QPointF end, const QPalette& palette) {
    const Appearance look = appearanceOf(palette);
    // Rings are drawn inside each handle's 10-point circle.
    auto handle = [&](QPointF centre, const QColor& fill, const QColor& ring, double width) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(centre, 5, 5);
        p.setPen(QPen(ring, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 5 - width / 2, 5 - width / 2);
    };
    handle(start, DS::Color::textOnAccent.resolve(look), DS::Color::accent.resolve(look), 2);
    handle(end, DS::Color::accent.resolve(look), DS::Color::textOnAccent.resolve(look), 1.5);
}

namespace {

/// Above the pad, passing every pointer event through to it: the handles, whole.
class PadHandles final : public QWidget {
public:
    PadHandles(const BlurDirectionPad& pad, QWidget* parent) : QWidget(parent), pad_(pad) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF origin = pad_.pos();
        BlurDirectionPad::paintHandles(p, origin + pad_.place(pad_.start()), origin + pad_.place(pad_.end()),
                                       palette());
    }

private:
    const BlurDirectionPad& pad_;
};

} // namespace

BlurDirectionPadFrame::BlurDirectionPadFrame(BlurDirectionPad* pad, QWidget* parent)
    : QWidget(parent), pad_(pad) {
    pad_->setParent(this);
    pad_->move(margin, margin);
    setFixedSize(pad_->width() + 2 * margin, pad_->height() + 2 * margin);
    handles_ = new PadHandles(*pad_, this);
    handles_->setGeometry(rect());
    handles_->raise();
}

void BlurDirectionPadFrame::setPoints(Point start, Point end) {
    if (start == pad_->start() && end == pad_->end()) {
        return;
    }
    pad_->setPoints(start, end);
    handles_->update();
}

} // namespace pelto
