#pragma once

// The column that holds a side panel: the panel colour, a one-point border line on one side, and the
// panel's content kept at least at its minimum width. When the column is narrower than that (collapsed
// to 0, or dragged below the minimum) the content keeps its minimum, stays pinned to the window's edge
// and is cut off on the canvas side.

#include <QWidget>

namespace pelto {

class PanelHostView final : public QWidget {
    Q_OBJECT
public:
    enum class Border { none, trailing, leading };

    PanelHostView(Border border, double minWidth, QWidget* content, QWidget* parent = nullptr);

    [[nodiscard]] Border border() const { return border_; }
    [[nodiscard]] QWidget* content() const { return content_; }
    /// The border line's rectangle (empty for `none`).
    [[nodiscard]] QRectF borderRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Border border_;
    double minWidth_;
    QWidget* content_;
    QWidget* line_;
};

} // namespace pelto
