#pragma once

// The preview panel: a light panel floating on an editor window's top layer over its canvas, with a
// 36-point strip of buttons (back, forward, restart, options, open as presentation, close) and the
// player below, kept to the aspect of the frame shown. Dragged by its strip, resized from its edges;
// Escape and the Close button close it. At most one per editor (the hub keeps the count).
// The panel stays inside its window and off the canvas's toolbar, however it is dragged or resized and
// when the window shrinks. Keeping the frame's aspect takes effect at the panel's next resize, so
// navigating never makes the panel jump under the pointer.

#include "app/prototype/PlayerChrome.h"
#include "app/prototype/PrototypePlayer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <functional>
#include <optional>

namespace pelto {

namespace MenuPanel {
class Session;
}

class PrototypePlayerView;
class StripButton;

class PreviewPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double stripHeight = 36;
    static constexpr double minWidth = 224;
    static constexpr double minHeight = 200;

    PreviewPanel(Editor* editor, Document document, NodeID page, NodeID start,
                 PrototypePlayer::Services services, QWidget* window);
    ~PreviewPanel() override;

    /// Where the panel stands over a canvas of `canvas` (window coordinates; none without a window)
    /// showing a frame of `frame` size (400 × 400 when the frame is missing): half the canvas wide,
    /// the frame's height plus the strip, inside the canvas less 12 points. Never smaller than
    /// 224 × 200, however small the canvas.
    [[nodiscard]] static QRectF placement(std::optional<Size> frame, std::optional<QRectF> canvas);

    /// Sizes and places the panel over `canvas` and clear of `toolbar` (both in the window), shows
    /// it and starts the first render.
    void showOver(std::optional<QRectF> canvas, QWidget* toolbar = nullptr);
    /// Closes the panel; `onClose` runs and the panel is deleted later.
    void closePanel();

    [[nodiscard]] PrototypePlayerView& view() const { return *view_; }
    [[nodiscard]] PrototypePlayer& player() const;
    [[nodiscard]] const PlayerChromeModel& model() const { return model_; }
    [[nodiscard]] bool keepsAspect() const { return keepAspect_; }
    void showOptions(QWidget* anchor);
    void toggleAspect();
    void resizeTo100();

    std::function<void()> onClose;
    std::function<void(NodeID)> onPresent;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    /// Opens a drawn menu of `entries` under `anchor`; it replaces the one opened before.
    void popMenu(const std::vector<std::optional<PlayerMenu::Entry>>& entries, QWidget* anchor);
    void applyAspect();
    /// The panel's height at `width` for the frame whose aspect it keeps.
    [[nodiscard]] int heightFor(int width) const;
    [[nodiscard]] int widthFor(int height) const;
    /// `g` moved, and shrunk if it must be, to lie inside the window and clear of the toolbar.
    [[nodiscard]] QRect fitted(QRect g) const;
    /// The toolbar's rectangle in the window with a margin around it; none when it is not shown.
    [[nodiscard]] std::optional<QRect> keptClear() const;
    void refit();
    [[nodiscard]] Size frameSize() const;
    [[nodiscard]] Qt::Edges edgesAt(QPoint panelPoint) const;

    PlayerChromeModel model_;
    std::unique_ptr<MenuPanel::Session> menus_;
    std::unique_ptr<QMenu> menu_;
    bool keepAspect_ = true;
    /// The frame size whose aspect the next resize keeps; none after "Resize window to 100%" until
    /// the next navigation.
    std::optional<Size> aspect_;
    bool closing_ = false;
    QPointer<QWidget> toolbar_;
    QWidget* strip_;
    PrototypePlayerView* view_;
    StripButton* back_;
    StripButton* forward_;
    // Dragging and resizing
    Qt::Edges resizing_;
    bool moving_ = false;
    QPoint grab_;
    QRect startGeometry_;
};

} // namespace pelto
