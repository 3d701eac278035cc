#include "app/prototype/PrototypePlayerView.h"

#include "app/windows/ToastView.h"
#include "core/model/Node.h"
#include "ui/controls/ControlPaint.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>

namespace pelto {

bool isCancelKey(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape)
        return true;
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return key.key() == Qt::Key_Period && mods == Qt::ControlModifier;
}

namespace playerview {

QTransform toQt(const AffineTransform& t) {
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

QRectF toQt(const Rect& r) {
    return {r.minX(), r.minY(), r.width(), r.height()};
}

Point toPoint(const QPointF& p) {
    return {p.x(), p.y()};
}

} // namespace playerview

PrototypePlayerView::PrototypePlayerView(Editor* editor, Document document, NodeID page, NodeID start,
                                         PrototypePlayer::Services services, QWidget* parent)
    : QWidget(parent), player_(std::make_unique<PrototypePlayer>(editor, std::move(document), page, start,
                                                                 std::move(services))) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(800, 600);
    connect(player_.get(), &PrototypePlayer::sceneChanged, this, qOverload<>(&QWidget::update));
    connect(player_.get(), &PrototypePlayer::stateChanged, this, [this] { unsetCursor(); });
    player_->isVisible = [this] { return isVisible() && !window()->isMinimized(); };
    notice_ = new ToastView(player_->clock(), this);
    connect(player_.get(), &PrototypePlayer::linkRefused, this, [this](const QString& reason) {
        notice_->present(reason);
        placeNotice();
    });
}

void PrototypePlayerView::placeNotice() {
    // At the foot of the view, never wider than the view less a margin on each side.
    const QSize pill =
        notice_->sizeHint().boundedTo(QSize(std::max(width() - 32, 1), notice_->sizeHint().height()));
    notice_->setGeometry((width() - pill.width()) / 2, height() - 24 - pill.height(), pill.width(),
                         pill.height());
}

PrototypePlayerView::~PrototypePlayerView() = default;

void PrototypePlayerView::begin() {
    syncScale();
    player_->setViewSize({static_cast<double>(width()), static_cast<double>(height())});
    player_->relayout();
    player_->showLoading(true);
    player_->show(player_->current());
}

void PrototypePlayerView::syncScale() {
    player_->setBackingScale(pixelRatio.value_or(devicePixelRatioF()));
}

void PrototypePlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncScale();
    player_->setViewSize({static_cast<double>(width()), static_cast<double>(height())});
    if (notice_->isVisible())
        placeNotice();
}

void PrototypePlayerView::paintDevice(QPainter& painter, const PrototypePlayer::Geometry& g, bool front) {
    const std::optional<DeviceMockup>& mockup = player_->mockup();
    if (!mockup || g.body.width() <= 0)
        return;
    // Redrawn only when the device or the pixel scale moves by more than a quarter.
    const double pixels = devicePixelRatioF() * g.deviceScale;
    const std::string key = std::to_string(static_cast<int>(mockup->family)) + "|" +
                            std::to_string(mockup->bodySize.width) + "|" +
                            std::to_string(mockup->bodySize.height) + (mockup->dark ? "|dark" : "|light") +
                            (mockup->landscape ? "|l" : "|p");
    if (key != deviceKey_ || std::abs(pixels - devicePixels_) > 0.25) {
        deviceKey_ = key;
        devicePixels_ = pixels;
        body_ = mockup->bodyImage(pixels);
        front_ = mockup->frontImage(pixels);
    }
    const QImage& picture = front ? front_ : body_;
    if (!picture.isNull())
        painter.drawImage(playerview::toQt(g.body), picture);
}

void PrototypePlayerView::paintLoading(QPainter& painter) {
    painter.fillRect(rect(), Qt::black);
    const Rect a = player_->available();
    const QRectF track(a.midX() - 74, a.midY() - 2, 148, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Color::menuBorder.dark());
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(DS::Color::menuText.dark());
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * player_->loadingProgress(), 4)), 2,
                            2);
}

void PrototypePlayerView::paintEvent(QPaintEvent*) {
    // A move to a screen of another pixel ratio re-renders the frame at its scale.
    syncScale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const PrototypePlayer& player = *player_;
    QColor background = Qt::black;
    if (player.showsDevice)
        if (const Node* page = player.document().find(player.page());
            page && page->prototypeDevice.has_value()) {
            const RGBA c = (*page->prototypeDevice)->background;
            background = QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g),
                                          static_cast<float>(c.b), static_cast<float>(c.a));
        }
    if (player.isLoading() || !player.hasShownFrame()) {
        painter.fillRect(rect(), background);
        paintLoading(painter);
        return;
    }
    const PrototypePlayer::Geometry g = player.geometry(player.current());
    const std::vector<PrototypePlayer::Layer> layers = player.scene();
    // An opaque picture over the whole view at the bottom of the scene hides what would be cleared
    // under it: two passes over every pixel saved on each display frame.
    const bool covered = !player.mockup() && !layers.empty() && layers.front().opacity >= 1 &&
                         layers.front().image.format() == QImage::Format_RGB32 &&
                         playerview::toQt(g.screen).contains(QRectF(rect())) &&
                         playerview::toQt(layers.front().transform)
                             .mapRect(QRectF(0, 0, layers.front().bounds.width, layers.front().bounds.height))
                             .translated(g.screen.minX(), g.screen.minY())
                             .contains(QRectF(rect()));
    if (!covered)
        painter.fillRect(rect(), background);
    paintDevice(painter, g, false);

    painter.save();
    const QRectF screen = playerview::toQt(g.screen);
    const double radius = player.mockup() ? player.mockup()->screenRadius * g.deviceScale : 0;
    // A rectangular clip keeps Qt's fast image paths; only a device's rounded screen needs a path.
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(screen, radius, radius);
        painter.setClipPath(clip);
    } else {
        painter.setClipRect(screen);
    }
    // A device's screen is lit: white beside a landscape frame and below a short one.
    if (!covered)
        painter.fillRect(screen, player.mockup() ? Qt::white : Qt::black);
    // Pictures are drawn pixel for pixel or smoothly scaled; antialiased edges only cost time here.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform toView = QTransform::fromTranslate(screen.left(), screen.top());
    for (const PrototypePlayer::Layer& layer : layers) {
        if (layer.opacity <= 0)
            continue;
        painter.setOpacity(layer.opacity);
        if (layer.image.isNull()) {
            if (layer.fill.isValid()) {
                painter.setTransform(QTransform());
                painter.fillRect(screen, layer.fill);
            }
            continue;
        }
        painter.setTransform(playerview::toQt(layer.transform) * toView);
        const QRectF target(0, 0, layer.bounds.width, layer.bounds.height);
        // A picture that lands pixel for pixel on whole device pixels is copied, not resampled: the
        // many pieces of a smart animate would otherwise each take the filtering path.
        const QTransform device = painter.deviceTransform();
        const double sx = device.m11() * target.width() / layer.image.width();
        const double sy = device.m22() * target.height() / layer.image.height();
        const bool exact = device.m12() == 0 && device.m21() == 0 && std::abs(sx - 1) < 1e-9 &&
                           std::abs(sy - 1) < 1e-9 &&
                           std::abs(device.dx() - std::round(device.dx())) < 1e-6 &&
                           std::abs(device.dy() - std::round(device.dy())) < 1e-6;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        if (layer.shadow)
            paintShadow(painter, target, 0, DSShadow{DS::Shadow::overlay.key, std::nullopt});
        painter.drawImage(target, layer.image);
    }
    painter.setTransform(QTransform());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(player.flashOpacity());
    if (painter.opacity() > 0) {
        QColor fill = DS::Color::accent.light();
        fill.setAlphaF(0.22f);
        QColor edge = DS::Color::accent.light();
        edge.setAlphaF(0.9f);
        painter.setPen(QPen(edge, 1.5));
        painter.setBrush(fill);
        for (const Rect& r : player.flashRects()) {
            const QRectF box = playerview::toQt(r).translated(screen.topLeft());
            const double k = std::min(std::min(box.width(), box.height()) / 2, 4.0);
            painter.drawRoundedRect(box, k, k);
        }
    }
    painter.restore();
    paintDevice(painter, g, true);

    if (const std::optional<Point> touch = player.touchPoint()) {
        const double size = player.touchPressed() ? 30 * 0.88 : 30;
        const QRectF circle(touch->x - size / 2, touch->y - size / 2, size, size);
        paintShadow(painter, circle, size / 2, DSShadow{{.opacity = 0.25, .radius = 3, .y = 0}, std::nullopt});
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1));
        painter.setBrush(player.touchPressed() ? QColor::fromRgbF(0.72f, 0.72f, 0.72f, 0.9f)
                                               : QColor::fromRgbF(0.88f, 0.88f, 0.88f, 0.85f));
        painter.drawEllipse(QPointF(touch->x, touch->y), size / 2, size / 2);
    }
}

void PrototypePlayerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    lastDrag_ = event->position();
    player_->press(playerview::toPoint(event->position()));
}

void PrototypePlayerView::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) {
        const QPointF delta = event->position() - lastDrag_;
        lastDrag_ = event->position();
        player_->drag(playerview::toPoint(event->position()), {delta.x(), delta.y()});
        return;
    }
    player_->move(playerview::toPoint(event->position()));
    // Over a device screen only the drawn touch cursor shows.
    const PrototypePlayer::Geometry g = player_->geometry(player_->current());
    const bool overScreen = player_->deviceActive() && playerview::toQt(g.screen).contains(event->position());
    setCursor(overScreen ? Qt::BlankCursor : Qt::ArrowCursor);
}

void PrototypePlayerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    player_->release(playerview::toPoint(event->position()));
}

void PrototypePlayerView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    player_->leave();
}

void PrototypePlayerView::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        player_->wheel({static_cast<double>(pixels.x()), static_cast<double>(pixels.y())}, true);
    } else {
        // One notch of 120 eighths of a degree is one line.
        const QPoint angle = event->angleDelta();
        player_->wheel({angle.x() / 120.0, angle.y() / 120.0}, false);
    }
    event->accept();
}

void PrototypePlayerView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    const PrototypePlayer::Modifiers held{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                                          m.testFlag(Qt::AltModifier), m.testFlag(Qt::MetaModifier)};
    if (const std::optional<int> code = PrototypePlayer::webKeyCode(event->key());
        code && player_->handleKey(*code, held)) {
        event->accept();
        return;
    }
    if (onKey && onKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pelto
