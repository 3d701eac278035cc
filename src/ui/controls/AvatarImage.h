#pragma once

// People's pictures:
//
// - AvatarImage: a round face: the person's photo cropped to a circle (aspect-fill, centred), or their
//   initial on a coloured disc when there is no usable photo.
// - AvatarPhotos: the process-wide cache of decoded photos, keyed by their exact bytes and emptied whole
//   when it reaches 64 entries. Photos come from other people: only PNG, JPEG and WebP recognised by
//   their first bytes are decoded, within a size cap; anything else is no photo. Safe from any thread.
// - AvatarCropper: the cropper in which a person positions a picture in a circle before it becomes their
//   photo: drag to move, pinch, scroll or use the slider to zoom (1 to 4). It edits a zoom and a
//   normalised offset; `cropRect` turns them into the square that is cut, so the circle shows exactly
//   the picture that is kept.

#include "ui/foundation/DSColor.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class DSFont;
class MiniSlider;

namespace AvatarPhotos {
inline constexpr std::size_t capacity = 64;
/// The longest side a photo may have to be decoded.
inline constexpr int maximumSide = 4096;
/// The decoded photo of `photo`; none for no bytes, an unrecognised format, an oversized or undecodable
/// picture. Failures are not remembered.
[[nodiscard]] std::optional<QImage> image(const std::optional<QByteArray>& photo);
/// How many photos the cache holds now.
[[nodiscard]] std::size_t cachedCount();
} // namespace AvatarPhotos

class AvatarImage final : public QWidget {
public:
    AvatarImage(QString initial, std::optional<QByteArray> photo, DSColor fill, DSColor textColor,
                double side, const DSFont& font, QWidget* parent = nullptr);
    /// Whether the photo is drawn (a usable photo was given).
    [[nodiscard]] bool showsPhoto() const;

    /// Draws an avatar into the square `rect` (for views that draw their own rows).
    static void paint(QPainter& painter, const QRectF& rect, const QString& initial,
                      const std::optional<QByteArray>& photo, const QColor& fill, const QColor& text,
                      const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
    std::optional<QByteArray> photo_;
    DSColor fill_;
    DSColor text_;
    const DSFont& font_;
};

class AvatarCropper final : public QWidget {
public:
    static constexpr double minimumZoom = 1;
    static constexpr double maximumZoom = 4;

    /// The crop square in image pixels for an image of `size`, a zoom and a normalised offset.
    [[nodiscard]] static QRectF cropRect(QSizeF size, double zoom, QPointF offset);
    /// The zoom after a scroll of `dy`: ×(1 + dy/100), within 1…4.
    [[nodiscard]] static double scrolled(double zoom, double dy);

    AvatarCropper(QImage image, double zoom, QPointF offset, double side, QWidget* parent = nullptr);

    [[nodiscard]] double zoom() const { return zoom_; }
    [[nodiscard]] QPointF offset() const { return offset_; }
    void setZoom(double zoom);
    void setOffset(QPointF offset);
    [[nodiscard]] MiniSlider& slider() const { return *slider_; }
    /// The picture's circle in this widget's coordinates.
    [[nodiscard]] QRectF circle() const;

    /// The bindings: told every change the person makes.
    std::function<void(double)> onZoom;
    std::function<void(QPointF)> onOffset;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void writeZoom(double zoom);
    void writeOffset(QPointF offset);

    QImage image_;
    double zoom_;
    QPointF offset_;
    double side_;
    MiniSlider* slider_;
    std::optional<QPointF> press_;
    std::optional<QPointF> dragStart_;
    std::optional<double> pinchStart_;
    double pinchScale_ = 1;
};

} // namespace pelto
