#pragma once

// The document canvas: one widget that shows the editor's current page through a tile cache and
// composites its own retained scene (three generations of tile sprites) in paintEvent.
//
// Handlers only mark what is stale and ask for one layout pass; the pass runs once per turn of the
// event loop (a zero timer, however many handlers asked), lays out the tiles and schedules a paint.

#include <QWidget>

class QTimer;

#include <memory>

namespace pelto {

class Editor;
class TileCache;
class TileRenderer;
class TileExecutor;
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void needsLayout();
    void syncSnapshot();
    void documentChanged(const DocumentChange& change);
    void viewportChanged();
    void compose(QPainter& painter, double deviceScale) const;

    Editor& editor_;
    std::unique_ptr<TileCache> tiles_;
    QTimer* layoutTimer_;
    QTimer* zoomSettle_ = nullptr;
    double backingOverride_ = 0;
    bool tilesDirty_ = true;
    int zoomSettleTicket_ = 0;
};

} // namespace pelto
