#pragma once

// The square on which a progressive blur's start and end points are dragged: a gradient from the
// start to the end, a line between them, a light start handle and an accent end handle. A press
// moves the nearer handle to the pointer at once (the end handle on a tie) and the drag keeps that
// handle until it ends, crossing the other or not; positions are clamped to the square. It reports
// live pairs during the drag and one commit at the release, and shows only what its owner passes.

#include "core/model/Geometry.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

class QPainter;

#include <functional>
#include <optional>

namespace pelto {

class BlurDirectionPad final : public QWidget {
public:
    static constexpr int side = 88;
    using OnChange = std::function<void(Point start, Point end, NumberEdit::Phase)>;

    BlurDirectionPad(Point start, Point end, OnChange onChange, QWidget* parent = nullptr);
    void setPoints(Point start, Point end);
    [[nodiscard]] Point start() const { return start_; }
    [[nodiscard]] Point end() const { return end_; }
    /// The handle of the gesture under way: 0 start, 1 end.
    [[nodiscard]] std::optional<int> dragging() const { return dragging_; }
    /// A point of the pad in unit coordinates, clamped to the square.
    [[nodiscard]] Point normalised(QPointF position) const;
    /// Centre of a unit point in the pad's coordinates.
    [[nodiscard]] QPointF place(Point unit) const;

    [[nodiscard]] QSize sizeHint() const override { return {side, side}; }
    /// The two handles for the points `start` and `end` given in the painter's coordinates.
    static void paintHandles(QPainter& painter, QPointF start, QPointF end, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void change(QPointF position, NumberEdit::Phase phase);

    Point start_;
    Point end_;
    OnChange onChange_;
    std::optional<int> dragging_;
    std::optional<QPointF> pressAt_;
};

/// The pad as the effect settings place it. A handle is centred on its point, so on an edge half of
/// it lies outside the square and the pad's own bounds would cut it; this frame keeps `margin` points
/// free on every side of the pad and draws the handles again, whole, above it.
class BlurDirectionPadFrame final : public QWidget {
public:
    static constexpr int margin = 5;

    explicit BlurDirectionPadFrame(BlurDirectionPad* pad, QWidget* parent = nullptr);
    [[nodiscard]] BlurDirectionPad& pad() const { return *pad_; }
    void setPoints(Point start, Point end);

private:
    BlurDirectionPad* pad_;
    QWidget* handles_;
};

} // namespace pelto
