#pragma once

// The widget that plays a prototype: it paints the player's retained list of pictures inside the
// screen area (or the drawn device) and hands pointer and key events to the player in view points.
// Keys the prototype does not use go to `onKey`, then to the parent.

#include "app/prototype/PrototypePlayer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;

namespace pelto {

class ToastView;

/// The windows' cancel operation: Escape, or Ctrl with the full stop.
[[nodiscard]] bool isCancelKey(const QKeyEvent& key);

class PrototypePlayerView final : public QWidget {
    Q_OBJECT
public:
    PrototypePlayerView(Editor* editor, Document document, NodeID page, NodeID start,
                        PrototypePlayer::Services services, QWidget* parent = nullptr);
    ~PrototypePlayerView() override;

    [[nodiscard]] PrototypePlayer& player() const { return *player_; }
    /// Offered every key the prototype did not use; true when it handled the key.
    std::function<bool(QKeyEvent&)> onKey;

    /// Shows the loading indicator and asks for the current frame's picture.
    void begin();
    /// Renders frames for this many device pixels per point whatever the screen's ratio (pictures of
    /// the view taken at another ratio); the screen's when none.
    std::optional<double> pixelRatio;
    /// The pill that tells the user about a link that was not opened; hidden otherwise.
    [[nodiscard]] const ToastView& notice() const { return *notice_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintDevice(QPainter& painter, const PrototypePlayer::Geometry& g, bool front);
    void paintLoading(QPainter& painter);
    void syncScale();
    void placeNotice();

    std::unique_ptr<PrototypePlayer> player_;
    ToastView* notice_;
    QPointF lastDrag_;
    bool pressed_ = false;
    QImage body_;
    QImage front_;
    double devicePixels_ = 0;
    std::string deviceKey_;
};

} // namespace pelto
