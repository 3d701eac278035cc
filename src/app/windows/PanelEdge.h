#pragma once

// The thin invisible strip over a panel's inner border by which the width of the panel is dragged:
// 8 points wide, centred on the border. It never changes a width itself; its callbacks clamp,
// rubber-band and spring. Scrolling over it scrolls the view underneath.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace pelto {

class PanelEdge final : public QWidget {
    Q_OBJECT
public:
    enum class Side { left, right };
    static constexpr int width = 8;

    PanelEdge(Side side, std::function<void(double)> onResize, std::function<void(double)> onEnd,
              std::function<void()> onReset, QWidget* parent = nullptr);

    [[nodiscard]] Side side() const { return side_; }
    /// The widget whose width this edge drags.
    void setPanel(QWidget* panel) { panel_ = panel; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] double proposed(const QMouseEvent& event) const;

    Side side_;
    QPointer<QWidget> panel_;
    std::function<void(double)> onResize_;
    std::function<void(double)> onEnd_;
    std::function<void()> onReset_;
    double startWidth_ = 0;
    double startX_ = 0;
    bool resetting_ = false;
    bool pressed_ = false;
};

} // namespace pelto
