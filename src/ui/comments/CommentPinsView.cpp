#include "ui/comments/CommentPinsView.h"

#include "ui/controls/AgentAppIcon.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSTokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pelto {

namespace {

/// The reply badge sits on the bubble's upper-right corner.
constexpr double badgeHeight = 16;

/// A bubble rounded on three corners; the fourth, lower left, is the pin's point.
QPainterPath bubblePath(const QRectF& r) {
    const double radius = r.width() / 2;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    path.closeSubpath();
    return path;
}

QRectF badgeRect(const QRectF& bubble, int replies, const QFont& font) {
    const double text = QFontMetricsF(font).horizontalAdvance(QString::number(replies));
    const double width = std::max(badgeHeight, text + 8);
    return {bubble.right() - width / 2 - 2, bubble.top() - 4, width, badgeHeight};
}

} // namespace

CommentPinsView::CommentPinsView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
}

void CommentPinsView::setPins(std::vector<Pin> pins) {
    if (pins == pins_)
        return;
    pins_ = std::move(pins);
    // A drag in flight keeps its pin only while the pin is still shown.
    if (press_ && std::none_of(pins_.begin(), pins_.end(), [&](const Pin& p) { return p.id == press_->id; }))
        press_.reset();
    update();
}

QRectF CommentPinsView::bubbleRect(QPointF at) {
    return {at.x(), at.y() - side, side, side};
}

QRegion CommentPinsView::hitRegion() const {
    QRegion region;
    for (const Pin& pin : pins_) {
        QRectF r = bubbleRect(pin.at);
        if (pin.replies > 0)
            r = r.united(badgeRect(r, pin.replies, DS::Font::micro().font()));
        region += r.adjusted(-2, -2, 2, 2).toAlignedRect();
    }
    return region;
}

std::optional<std::size_t> CommentPinsView::pinAt(QPointF point) const {
    for (std::size_t i = pins_.size(); i-- > 0;) {
        QRectF r = bubbleRect(pins_[i].at);
        if (pins_[i].replies > 0)
            r = r.united(badgeRect(r, pins_[i].replies, DS::Font::micro().font()));
        if (r.adjusted(-2, -2, 2, 2).contains(point))
            return i;
    }
    return std::nullopt;
}

void CommentPinsView::paintPin(QPainter& painter, const Pin& pin) const {
    const QRectF bubble = bubbleRect(pin.at);
    const QPainterPath shape = bubblePath(bubble);
    painter.save();
    if (pin.resolved)
        painter.setOpacity(0.55);
    paintShadow(painter, bubble, side / 2, DS::Shadow::floating);
    painter.fillPath(shape, tokenColor(pin.draft ? DS::Color::accent : DS::Color::panel, *this));
    if (pin.open && !pin.draft) {
        painter.setPen(QPen(tokenColor(DS::Color::accent, *this), 2));
        painter.drawPath(bubblePath(bubble.adjusted(1, 1, -1, -1)));
    } else if (!pin.draft) {
        painter.setPen(QPen(tokenColor(DS::Color::outline, *this), 1));
        painter.drawPath(bubblePath(bubble.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    const double inset = (side - face) / 2;
    const QRectF faceRect = bubble.adjusted(inset, inset, -inset, -inset);
    if (pin.draft) {
        // A ring where the face will be once the comment is posted.
        painter.setPen(QPen(tokenColor(DS::Color::textOnAccent, *this), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(faceRect.adjusted(5, 5, -5, -5));
    } else if (pin.agent && *pin.agent != AgentSetup::Agent::other) {
        QPainterPath circle;
        circle.addEllipse(faceRect);
        painter.save();
        painter.setClipPath(circle);
        AgentAppIcon::paint(painter, faceRect, *pin.agent, *this);
        painter.restore();
    } else {
        const QColor fill = pin.color ? tokenColor(*pin.color, *this) : tokenColor(DS::Color::field, *this);
        const QColor text = pin.color ? tokenColor(DS::Color::textOnAccent, *this)
                                      : tokenColor(DS::Color::textSecondary, *this);
        AvatarImage::paint(painter, faceRect, pin.initial, pin.photo, fill, text,
                           DS::Font::bodyMedium().font());
    }
    if (pin.replies > 0) {
        const QFont font = DS::Font::micro().font();
        const QRectF badge = badgeRect(bubble, pin.replies, font);
        fillRounded(painter, badge, badgeHeight / 2, tokenColor(DS::Color::text, *this));
        painter.setPen(tokenColor(DS::Color::panel, *this));
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, QString::number(pin.replies));
    }
    if (pin.resolved) {
        painter.setOpacity(1);
        const QRectF tick(bubble.right() - 10, bubble.bottom() - 10, 14, 14);
        QPainterPath disc;
        disc.addEllipse(tick);
        painter.fillPath(disc, tokenColor(DS::Color::success, *this));
        paintIconAt(painter, "checkmark-1", 10, tick.center(), tokenColor(DS::Color::textOnAccent, *this));
    }
    painter.restore();
}

void CommentPinsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The open pin and the draft on top of the others.
    for (int pass = 0; pass < 2; ++pass)
        for (const Pin& pin : pins_)
            if ((pin.open || pin.draft) == (pass == 1))
                paintPin(painter, pin);
}

void CommentPinsView::mousePressEvent(QMouseEvent* event) {
    const std::optional<std::size_t> hit = pinAt(event->position());
    if (event->button() != Qt::LeftButton || !hit || pins_[*hit].draft) {
        event->ignore();
        return;
    }
    press_ = Press{pins_[*hit].id, event->position(), pins_[*hit].at};
}

void CommentPinsView::mouseMoveEvent(QMouseEvent* event) {
    if (!press_)
        return;
    const QPointF delta = event->position() - press_->start;
    if (!press_->dragging && std::hypot(delta.x(), delta.y()) < dragThreshold)
        return;
    press_->dragging = true;
    for (Pin& pin : pins_)
        if (pin.id == press_->id)
            pin.at = press_->pinStart + delta;
    update();
}

void CommentPinsView::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_ || event->button() != Qt::LeftButton)
        return;
    const Press press = *press_;
    press_.reset();
    // The callbacks may rebuild the pins (or the whole layer): nothing of this view is read after.
    if (press.dragging) {
        if (onMove)
            onMove(press.id, press.pinStart + (event->position() - press.start));
    } else if (onOpen) {
        onOpen(press.id);
    }
}

} // namespace pelto
