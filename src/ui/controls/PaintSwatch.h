#pragma once

// Paints shown small: the checkerboard behind transparent colours, a swatch that draws any paint over
// it, and the clipped, outlined colour chip of paint and token rows. The drawing functions serve views
// that draw swatches inside their own rows (lists, menus) as well as the widgets here.

#include "core/model/Paint.h"

#include <QGradientStops>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace pelto {

enum class Appearance;

namespace Swatch {

/// The paper colour over `rect`, then checker squares of side `cell` from its top-left corner: even
/// rows start at 0, odd rows at `cell`, every 2 × `cell`; squares past the edges are clipped.
void paintCheckerboard(QPainter& painter, const QRectF& rect, double cell, Appearance appearance);

/// The stops of a gradient paint, sorted by position (equal positions keep their stored order), each
/// coloured with the stop's colour at the paint's opacity times the stop's alpha.
[[nodiscard]] QGradientStops stops(const Paint& paint);

/// Whether a solid paint is drawn split: opaque on the left, at its effective alpha on the right.
[[nodiscard]] bool isSplit(const Paint& paint);

/// A checkerboard of 4-point cells and the paint over it, filling `rect`. An image or pattern paint
/// shows `image` scaled to fill (keeping its aspect ratio), or a grey placeholder with an image icon.
void paintSwatch(QPainter& painter, const QRectF& rect, const Paint& paint, const QImage* image,
                 Appearance appearance);

} // namespace Swatch

class Checkerboard final : public QWidget {
public:
    explicit Checkerboard(double cell, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cell_;
};

class PaintSwatch final : public QWidget {
public:
    explicit PaintSwatch(Paint paint, std::optional<QImage> image = std::nullopt, QWidget* parent = nullptr);
    void setPaint(Paint paint, std::optional<QImage> image = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint paint_;
    std::optional<QImage> image_;
};

/// A swatch of `size` points square, clipped to a circle (`round`) or a square of radius 4, with a
/// half-point outline inside the same shape.
class ColorChip final : public QWidget {
public:
    ColorChip(Paint paint, double size, bool round, std::optional<QImage> image = std::nullopt,
              QWidget* parent = nullptr);
    void setPaint(Paint paint, std::optional<QImage> image = std::nullopt);
    [[nodiscard]] double cornerRadius() const { return round_ ? size_ / 2 : 4; }

    /// Draws a chip into `rect` (for rows that draw their own chips).
    static void paint(QPainter& painter, const QRectF& rect, const Paint& paint, const QImage* image,
                      bool round, Appearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint paint_;
    std::optional<QImage> image_;
    double size_;
    bool round_;
};

} // namespace pelto
