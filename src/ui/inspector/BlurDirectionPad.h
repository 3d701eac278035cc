#pragma once

// The square on which a progressive blur's start and end points are dragged: a gradient from the
// start to the end, a line between them, a light start handle and an accent end handle. A press
// moves the nearer handle to the pointer at once (the end handle on a tie) and the drag keeps that
// handle until it ends, crossing the other or not; positions are clamped to the square. It reports
// live pairs during the drag and one commit at the release, and shows only what its owner passes.

#include "core/model/Geometry.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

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

} // namespace pelto
