#pragma once

// The document canvas: one widget that shows the editor's current page through a tile cache and
// composites its own retained scene (three generations of tile sprites) in paintEvent.
//
// Handlers only mark what is stale and ask for one layout pass; the pass runs once per turn of the
// event loop (a zero timer, however many handlers asked), lays out the tiles, rebuilds the overlay
// when it is stale, places the rulers and schedules a paint.
//
// Hosting it: make it a child of the window's central area and give it the editor, a renderer and an
// executor; the view follows the editor by itself. The host passes the user's preferences in
// (`setShowDimensions`, `setAnimatesShaders`), reads `overlay().labelHits()` for label clicks, and
// calls `updateCursor()` when a view floating over the canvas (a panel edge) hands the pointer back.
// A panel edge marks itself with the dynamic property "peltoPanelEdge" so the canvas leaves its
// cursor alone.
//
//     CanvasView* canvas = new CanvasView(editor, makeSceneTileRenderer(gpu), threadExecutor(), host);

#include <QPointer>
#include <QWidget>

class QTimer;
class QNativeGestureEvent;

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;
class TileCache;
class TileRenderer;
class TileExecutor;
inline namespace canvasoverlay {
class OverlayController;
}
class RulerView;
class CommentLayer;
class ShaderAnimation;
class InlineEditTextField;
class Interaction;
class PeerCursors;
class PrototypeOverlay;
struct DocumentChange;
struct Modifiers;

class CanvasView final : public QWidget {
    Q_OBJECT
public:
    /// A canvas showing `editor`'s page, drawing with `renderer` on `executor`.
    CanvasView(Editor& editor, std::shared_ptr<TileRenderer> renderer, TileExecutor& executor,
               QWidget* parent = nullptr);
    ~CanvasView() override;

    [[nodiscard]] TileCache& tiles() { return *tiles_; }
    /// Device pixels per view point the tiles are drawn at; the widget's own ratio unless a test or
    /// an off-screen composition sets one (0 to follow the widget again).
    void setBackingScale(double scale);
    [[nodiscard]] double backingScale() const;
    /// Draws the retained scene into `image`, whose device pixel ratio should be `backingScale()`.
    void compose(QImage& image) const;
    /// Runs the pending layout pass now.
    void layoutNow();

    /// What is drawn over the tiles, as of the last layout pass.
    [[nodiscard]] OverlayController& overlay() { return *overlay_; }
    /// Rebuilds the overlay at the next layout pass.
    void overlayNeedsUpdate();
    /// The top, left and corner rulers, made when the editor first shows rulers (empty before).
    [[nodiscard]] const std::vector<RulerView*>& rulers() const { return rulers_; }
    [[nodiscard]] CommentLayer& commentLayer() { return *commentLayer_; }
    [[nodiscard]] ShaderAnimation& shaderAnimation() { return *shaderAnimation_; }
    /// The other participants' cursors, outlines and follow frame, as of the last layout pass.
    [[nodiscard]] const PeerCursors& peerCursors() const { return *peerCursors_; }
    /// The prototype connections, badges and connection handle, as of the last layout pass.
    [[nodiscard]] PrototypeOverlay& prototypeOverlay() { return *prototypeOverlay_; }
    /// The user's preference for the size pill under the selection (on by default).
    void setShowDimensions(bool show);
    /// The user's preference for animated shaders (on by default).
    void setAnimatesShaders(bool animate);
    /// Sets the cursor the interaction asks for, when the pointer is over the canvas of the active
    /// window and no other view there shows its own.
    void updateCursor();

    // ---- Input (CanvasInput.cpp, CanvasTextInput.cpp)

    /// The user's preferences the pointer and the keys follow; the host keeps them in step.
    struct InputPreferences {
        /// Points an arrow key moves the selection by, and with shift held.
        double smallNudge = 1;
        double bigNudge = 10;
        bool useNumberKeysForOpacity = true;
        /// A notched mouse wheel zooms instead of panning (a touchpad always pans).
        bool scrollWheelZoom = false;
        bool invertZoomDirection = false;
        /// Ctrl-click (the Meta key here) opens the context menu instead of clicking with control.
        bool ctrlClickOpensContextMenu = false;
        bool highlightLayersOnHover = true;
    };
    InputPreferences inputPreferences;

    /// Editing commands the keys reach that live above the canvas; an empty one leaves its key
    /// without effect.
    struct KeyCommands {
        std::function<void()> selectParent;
        /// +1 the next sibling, -1 the previous one.
        std::function<void(int)> selectSibling;
        std::function<void()> addAutoLayout;
        /// Zooms to the next power of two in `direction`; the editor's own step when empty.
        std::function<void(int)> zoomStepFromKeyboard;
    };
    KeyCommands keyCommands;

    /// Asked for the context menu of a right click at `page` (page point) and `at` (view point),
    /// after the layer under the pointer was selected; `onEmpty` when no layer was hit.
    std::function<void(Point page, bool onEmpty, QPoint at)> onContextMenu;

    /// Puts an inline field over the name label of frame `id` to rename it; ends a running rename
    /// first, committing it. Nothing when the frame has no label or is gone.
    void beginLabelRename(NodeID id);
    /// Ends a running label rename; with `commit` a changed, non-empty name becomes one "Rename" step.
    void endLabelRename(bool commit);
    [[nodiscard]] InlineEditTextField* renameField() const;
    [[nodiscard]] std::optional<NodeID> renameNode() const { return renameNode_; }
    /// The edited text layer's text, selection and caret for the input method, in UTF-16 offsets.
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void needsLayout();
    void syncSnapshot();
    void documentChanged(const DocumentChange& change);
    void viewportChanged();
    void compose(QPainter& painter, double deviceScale) const;
    void layoutRulers();

    // Input (CanvasInput.cpp, CanvasTextInput.cpp).
    [[nodiscard]] Interaction* interaction() const;
    /// Marks the overlay stale and updates the cursor: what every handler does after the interaction.
    void refreshOverlay();
    [[nodiscard]] Point pageOf(Point view) const;
    void press(QMouseEvent* event, bool doubleClick);
    void leftDown(QMouseEvent* event, Modifiers modifiers, int clickCount);
    void rightDown(QMouseEvent* event);
    void magnify(const QNativeGestureEvent& event);
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    /// The pointer's position in view points now, when it is over this widget's window.
    [[nodiscard]] std::optional<Point> pointerNow() const;
    bool commandKey(const QKeyEvent& event, Modifiers modifiers);
    bool plainKey(const QKeyEvent& event, Modifiers modifiers);
    bool characterKey(const QKeyEvent& event, Modifiers modifiers);
    void arrowKey(int dx, int dy, Modifiers modifiers);
    void selectNextFrame(int step);
    void typeOpacity(int digit);
    /// A key while text is edited: an editing command or typed text; false when neither.
    bool textKey(const QKeyEvent& event);
    [[nodiscard]] std::optional<Point> labelTextTopLeft(NodeID id) const;

    Editor& editor_;
    std::unique_ptr<TileCache> tiles_;
    QTimer* layoutTimer_;
    QTimer* zoomSettle_ = nullptr;
    double backingOverride_ = 0;
    bool tilesDirty_ = true;
    int zoomSettleTicket_ = 0;
    std::unique_ptr<OverlayController> overlay_;
    bool overlayDirty_ = true;
    bool showDimensions_ = true;
    bool animatesShaders_ = true;
    std::optional<Point> pointer_;
    std::vector<RulerView*> rulers_;
    CommentLayer* commentLayer_;
    std::unique_ptr<ShaderAnimation> shaderAnimation_;

    // Input state.
    Qt::MouseButton pressed_ = Qt::NoButton;
    int clickCount_ = 0;
    std::uint64_t lastPressTime_ = 0;
    Point lastPressAt_;
    Point middleLast_;
    std::string opacityDigits_;
    double opacityStamp_ = -1e9;
    int lastModifiers_ = 0;
    QPointer<InlineEditTextField> renameField_;
    std::optional<NodeID> renameNode_;
    QObject* renameMonitor_ = nullptr;
    std::unique_ptr<PeerCursors> peerCursors_;
    std::unique_ptr<PrototypeOverlay> prototypeOverlay_;
    bool glideFrameQueued_ = false;
};

} // namespace pelto
