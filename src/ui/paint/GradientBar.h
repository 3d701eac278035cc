#pragma once

// The stop editor of a gradient paint: a preview bar over a checkerboard with one handle per stop
// above it. It shows and reports; the host owns the stops and the selected index. Indices are
// positions in the host's list, not in position order.

#include "core/model/Paint.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace pelto {

class GradientBar final : public QWidget {
public:
    static constexpr int height = 32;
    static constexpr int inset = 8;

    explicit GradientBar(QWidget* parent = nullptr);
    void setStops(std::vector<GradientStop> stops, int selected);

    /// The colour of a gradient at `t`: stops sorted stably by position, straight interpolation of
    /// r, g, b and a; opaque black without stops.
    [[nodiscard]] static RGBA colorAt(double t, const std::vector<GradientStop>& stops);

    /// W, the width of the bar inside the insets.
    [[nodiscard]] double barWidth() const;
    /// Handle `i`'s rectangle in widget coordinates.
    [[nodiscard]] QRectF handleRect(int i) const;

    std::function<void(int)> onSelect;
    std::function<void(int, double, NumberEdit::Phase)> onMove;
    std::function<void(double)> onAdd;

    [[nodiscard]] QSize sizeHint() const override { return {208, height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] double positionAt(double x) const;

    std::vector<GradientStop> stops_;
    int selected_ = 0;
    int dragged_ = -1;
    double pressX_ = 0;
    bool barPress_ = false;
};

} // namespace pelto
