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

#include <QWidget>

class QTimer;

#include "core/model/Geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace pelto {

class Editor;
class TileCache;
class TileRenderer;
class TileExecutor;
class OverlayController;
class RulerView;
class CommentLayer;
class ShaderAnimation;
class PeerCursors;
class PrototypeOverlay;
struct DocumentChange;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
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
    std::unique_ptr<PeerCursors> peerCursors_;
    std::unique_ptr<PrototypeOverlay> prototypeOverlay_;
    bool glideFrameQueued_ = false;
};

} // namespace pelto
