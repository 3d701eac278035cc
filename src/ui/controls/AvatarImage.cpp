#include "ui/controls/AvatarImage.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/Sliders.h"
#include "ui/foundation/DSTokens.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <mutex>

namespace pelto {

// ---- AvatarPhotos ----------------------------------------------------------------------------

namespace {

std::mutex& photoLock() {
    static std::mutex lock;
    return lock;
}

std::map<QByteArray, QImage>& photoCache() {
    static std::map<QByteArray, QImage> cache;
    return cache;
}

/// The format of `bytes` by their first bytes: only the three photo formats people upload.
const char* photoFormat(const QByteArray& bytes) {
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        return "png";
    }
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) {
        return "jpeg";
    }
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return "webp";
    }
    return nullptr;
}

std::optional<QImage> decode(const QByteArray& bytes) {
    const char* format = photoFormat(bytes);
    if (format == nullptr) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    // The header's size decides before any pixel memory is taken.
    if (!size.isValid() || size.width() > AvatarPhotos::maximumSide ||
        size.height() > AvatarPhotos::maximumSide) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

std::optional<QImage> AvatarPhotos::image(const std::optional<QByteArray>& photo) {
    if (!photo) {
        return std::nullopt;
    }
    const std::lock_guard guard(photoLock());
    auto& cache = photoCache();
    if (const auto it = cache.find(*photo); it != cache.end()) {
        return it->second;
    }
    std::optional<QImage> decoded = decode(*photo);
    if (!decoded) {
        return std::nullopt;
    }
    if (cache.size() >= capacity) {
        cache.clear(); // no eviction order: the cache simply restarts
    }
    cache.emplace(*photo, *decoded);
    return decoded;
}

std::size_t AvatarPhotos::cachedCount() {
    const std::lock_guard guard(photoLock());
    return photoCache().size();
}

// ---- AvatarImage -----------------------------------------------------------------------------

AvatarImage::AvatarImage(QString initial, std::optional<QByteArray> photo, DSColor fill, DSColor textColor,
                         double side, const DSFont& font, QWidget* parent)
    : QWidget(parent), initial_(std::move(initial)), photo_(std::move(photo)), fill_(fill), text_(textColor),
      font_(font) {
    const int s = static_cast<int>(std::lround(side));
    setFixedSize(s, s);
}

bool AvatarImage::showsPhoto() const {
    return AvatarPhotos::image(photo_).has_value();
}

void AvatarImage::paint(QPainter& painter, const QRectF& rect, const QString& initial,
                        const std::optional<QByteArray>& photo, const QColor& fill, const QColor& text,
                        const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(rect);
    if (const std::optional<QImage> image = AvatarPhotos::image(photo)) {
        painter.setClipPath(circle, Qt::IntersectClip);
        const QSizeF scaled = QSizeF(image->size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(rect.center().x() - scaled.width() / 2,
                                 rect.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                          *image);
    } else {
        painter.fillPath(circle, fill);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, initial);
    }
    painter.restore();
}

void AvatarImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), initial_, photo_, tokenColor(fill_, *this), tokenColor(text_, *this),
          font_.font());
}

// ---- AvatarCropper ---------------------------------------------------------------------------

QRectF AvatarCropper::cropRect(QSizeF size, double zoom, QPointF offset) {
    const double s = std::min(size.width(), size.height()) / std::max(zoom, 1.0);
    const double sx = (size.width() - s) / 2;
    const double sy = (size.height() - s) / 2;
    return {sx + sx * std::clamp(offset.x(), -1.0, 1.0), sy + sy * std::clamp(offset.y(), -1.0, 1.0), s, s};
}

double AvatarCropper::scrolled(double zoom, double dy) {
    return std::clamp((1 + dy / 100) * zoom, minimumZoom, maximumZoom);
}

AvatarCropper::AvatarCropper(QImage image, double zoom, QPointF offset, double side, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), zoom_(zoom), offset_(offset), side_(side),
      slider_(new MiniSlider(minimumZoom, maximumZoom, zoom, this)) {
    const int s = static_cast<int>(std::lround(side));
    setFixedSize(s, s + 16 + slider_->height());
    slider_->setGeometry(0, s + 16, s, slider_->height());
    slider_->setAccessibleName(QStringLiteral("Zoom"));
    slider_->onChange = [this](double value, bool) { writeZoom(value); };
    setAccessibleName(QStringLiteral("Picture position"));
    setToolTip(QStringLiteral("Drag to move the picture; pinch, scroll or use the slider to zoom"));
    setAttribute(Qt::WA_AcceptTouchEvents);
}

QRectF AvatarCropper::circle() const {
    return {0, 0, side_, side_};
}

void AvatarCropper::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, minimumZoom, maximumZoom);
    slider_->setValue(zoom_);
    update();
}

void AvatarCropper::setOffset(QPointF offset) {
    offset_ = offset;
    update();
}

void AvatarCropper::writeZoom(double zoom) {
    setZoom(zoom);
    if (onZoom) {
        onZoom(zoom_);
    }
}

void AvatarCropper::writeOffset(QPointF offset) {
    setOffset(offset);
    if (onOffset) {
        onOffset(offset_);
    }
}

void AvatarCropper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = circle();
    QPainterPath clip;
    clip.addEllipse(square);
    painter.save();
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        const QSizeF size(image_.size());
        const QRectF crop = cropRect(size, zoom_, offset_);
        const double k = side_ / crop.width();
        // The image at k points a pixel, with the crop's centre on the circle's centre.
        const QPointF shift(k * (size.width() / 2 - crop.center().x()),
                            k * (size.height() / 2 - crop.center().y()));
        const QSizeF drawn = size * k;
        painter.drawImage(
            QRectF(square.center() - QPointF(drawn.width() / 2, drawn.height() / 2) + shift, drawn), image_);
    }
    painter.restore();
    strokeRoundedInside(painter, square, side_ / 2, 1, tokenColor(DS::Color::outline, *this));
}

void AvatarCropper::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position() - circle().center();
    if (event->button() != Qt::LeftButton || std::hypot(p.x(), p.y()) > side_ / 2) {
        event->ignore(); // only the circle takes the drag
        return;
    }
    press_ = event->position();
    dragStart_ = offset_;
}

void AvatarCropper::mouseMoveEvent(QMouseEvent* event) {
    if (!press_ || image_.isNull()) {
        return;
    }
    const QPointF t = event->position() - *press_;
    const QSizeF size(image_.size());
    const QRectF crop = cropRect(size, zoom_, offset_);
    const double k = side_ / crop.width();
    const double sx = (size.width() - crop.width()) / 2;
    const double sy = (size.height() - crop.height()) / 2;
    // The picture follows the pointer: the crop moves the other way. An axis without slack stays.
    const double x = sx > 0 ? dragStart_->x() - (t.x() / k) / sx : dragStart_->x();
    const double y = sy > 0 ? dragStart_->y() - (t.y() / k) / sy : dragStart_->y();
    writeOffset({std::clamp(x, -1.0, 1.0), std::clamp(y, -1.0, 1.0)});
}

void AvatarCropper::mouseReleaseEvent(QMouseEvent*) {
    press_.reset();
    dragStart_.reset();
}

void AvatarCropper::wheelEvent(QWheelEvent* event) {
    const QPointF p = event->position() - circle().center();
    if (std::hypot(p.x(), p.y()) > side_ / 2) {
        event->ignore(); // elsewhere the wheel goes on to what lies behind
        return;
    }
    // Pixel deltas where the device reports them; a wheel notch (120) counts as 10.
    const double dy =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 12.0;
    writeZoom(scrolled(zoom_, dy));
    event->accept(); // nothing behind the picture scrolls
}

bool AvatarCropper::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            pinchStart_.reset();
            pinchScale_ = 1;
            return true;
        case Qt::ZoomNativeGesture:
            if (!pinchStart_) {
                pinchStart_ = zoom_;
            }
            pinchScale_ *= 1 + gesture->value();
            writeZoom(std::clamp(pinchScale_ * *pinchStart_, minimumZoom, maximumZoom));
            return true;
        case Qt::EndNativeGesture:
            pinchStart_.reset();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

} // namespace pelto
