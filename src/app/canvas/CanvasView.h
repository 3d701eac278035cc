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
class QMimeData;
class QUrl;

#include "app/canvas/JobOwner.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Editor;
class TileCache;
class TileRenderer;
class TileExecutor;
class CanvasOverlay;
class RulerView;
class CommentLayer;
class ShaderAnimation;
class InlineEditTextField;
class Interaction;
class PeerCursors;
class PrototypeOverlay;
class Document;
struct CanvasLift;
struct CanvasFlowLift;
struct CanvasFlowSettling;
struct CanvasFlowPiece;
struct RegionPixels;
struct DocumentChange;
struct Modifiers;
struct MoodboardLink;
class Preferences;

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
    [[nodiscard]] CanvasOverlay& overlay() { return *overlay_; }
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
    /// The moving layers shown from an image of their own instead of the tiles; none when no move is
    /// lifted (or its image is still being drawn).
    [[nodiscard]] const CanvasLift* lift() const { return lift_.get(); }
    [[nodiscard]] bool liftPending() const { return liftPending_; }
    /// How long each render of a live lift's region took, in milliseconds, oldest first.
    [[nodiscard]] const std::vector<double>& liveRegionMillis() const { return liveRegionMillis_; }
    /// The lifted children of an auto-layout frame while some are dragged; none otherwise.
    [[nodiscard]] const CanvasFlowLift* flowLift() const { return flowLift_.get(); }
    /// The pieces of an ended flow lift still gliding home (their layers still hidden from the tiles).
    [[nodiscard]] const CanvasFlowSettling* flowSettling() const { return flowSettling_.get(); }
    /// Pieces kept on screen until the tiles that draw their layers again are in.
    [[nodiscard]] std::size_t flowLeftovers() const;
    /// The user's preference for the size pill under the selection (on by default).
    void setShowDimensions(bool show);
    /// The user's preference for animated shaders (on by default).
    void setAnimatesShaders(bool animate);
    /// Sets the cursor the interaction asks for, when the pointer is over the canvas of the active
    /// window and no other view there shows its own.
    void updateCursor();

    // ---- Input (CanvasInput.cpp, CanvasTextInput.cpp)

    /// The user's preferences the pointer and the keys follow, with their stored defaults.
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
        /// The zoom keys zoom about the selection's centre when something is selected.
        bool keyboardZoomsIntoSelection = true;
    };
    InputPreferences inputPreferences;

    /// Takes the input preferences, the size pill and shader animation from `preferences` now and
    /// whenever one of them changes, for as long as both live.
    void followPreferences(const Preferences& preferences);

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

    // ---- Clipboard and drops (CanvasClipboard.cpp)
    //
    // The Edit menu and the context menu call these while this canvas is the one in front. Copied
    // layers travel on the system clipboard under `commands::clipboardMimeType`; images, SVG, text,
    // files and board links from other programs are placed as layers.

    /// Copies the selected text of an edited text layer, else the selected layers (and their texts
    /// as plain text for other programs). Leaves the clipboard alone when there is nothing to copy.
    void copy();
    /// Copies, then deletes the selected text or the selected layers.
    void cut();
    /// Pastes the first usable kind on the clipboard: text into an edited text layer, else copied
    /// layers (removing the top-level selection afterwards with `replacing`), files, a board link,
    /// an image, SVG, text. SVG the import refuses, pictures the codec cannot read, and text too long
    /// for a layer paste nothing and go to `onRefused`.
    void paste(bool replacing = false);
    /// Hears why a paste, a drop or typing changed nothing: SVG the import refused, a picture or file
    /// that could not be placed, or text too long for a text layer (the sentence to show). The tab
    /// shows it as a toast.
    std::function<void(const std::string& message)> onRefused;
    /// The sentence that names the files (their names) or pictures that could not be placed.
    [[nodiscard]] static QString unplacedMessage(const QStringList& unplaced);
    /// The sentence that says the picture `what` names ("The picture on the clipboard") is none the
    /// program can read.
    [[nodiscard]] static QString unplacedPictureMessage(const QString& what);
    void pasteToReplace() { paste(true); }
    /// Deletes the selected points of an edited path, else the selected layers.
    void deleteSelection();
    /// Selects all the text of an edited text layer, else all layers.
    void selectAll();
    void undo();
    void redo();

    /// Places files dropped or pasted (`at` a page point; the centre of the view when none): Figma
    /// files start an import (`placeHooks.importFigma`), folders become moodboards, SVG files and
    /// images follow left to right, 40 points apart. True when something was placed on the canvas,
    /// or when only Figma files were given and their import started. The names of the files that
    /// placed nothing are added to `unplaced`, when given, in the order tried.
    bool placeFiles(const QList<QUrl>& urls, std::optional<Point> at = std::nullopt,
                    QStringList* unplaced = nullptr);
    /// Places the image files among `urls` left to right, 40 points apart, as one undo step joined
    /// to `joining`; selects them when more than one. A file is an image by its name or, failing
    /// that, by its first bytes. The new layers, in order; the names of the others go to `unplaced`.
    std::vector<NodeID> placeImages(const QList<QUrl>& urls, std::optional<Point> at = std::nullopt,
                                    std::optional<std::int64_t> joining = std::nullopt,
                                    QStringList* unplaced = nullptr);
    /// The board a clipboard or a drag names: its first link that is no file, else its text.
    [[nodiscard]] static std::optional<MoodboardLink> moodboardLink(const QMimeData& data);

    /// Placements that belong to other parts of the program; an empty hook places nothing.
    struct PlaceHooks {
        /// Reads and converts a Figma file in the background and opens it as a document of its own.
        std::function<void(const QString& path)> importFigma;
        /// Places a moodboard frame for `link` at a page point (where the editor chooses when none),
        /// joining undo step `joining`; the frame, or none.
        std::function<std::optional<NodeID>(const MoodboardLink& link, std::optional<Point> at,
                                            std::optional<std::int64_t> joining)>
            insertMoodboard;
    };
    PlaceHooks placeHooks;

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void needsLayout();
    void syncSnapshot();
    /// The colour behind the page's content: the page's own, or the theme's canvas colour while the
    /// page follows the appearance.
    [[nodiscard]] RGBA canvasBackground() const;
    /// Forgets the pointer and stops publishing it to collaborators.
    void withdrawPointer();
    /// Sets the caret's blink opacity for now and keeps it going while a caret shows.
    void followCaret();
    std::optional<double> caretSince_;
    bool caretTicking_ = false;
    void documentChanged(const DocumentChange& change);
    void viewportChanged();
    void compose(QPainter& painter, double deviceScale) const;
    /// Paints `paint` over `area` (device pixels, from the origin) into a frame of its own, filled
    /// with `background` first, in bands of rows on the executor's helpers, then copies the frame
    /// through `painter`; false (nothing painted) when `painter` is not a raster painter or no frame
    /// could be made.
    bool composeInBands(QPainter& painter, const QRectF& area, const QColor& background,
                        const std::function<void(QPainter&)>& paint) const;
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
    /// Says `why` (through `onRefused`) when there is something to say.
    void refuse(const std::optional<std::string>& why);
    [[nodiscard]] std::optional<Point> labelTextTopLeft(NodeID id) const;

    // Layer lifting (CanvasLift.cpp).
    /// The layers being moved: this user's drag, else a peer's live preview.
    [[nodiscard]] std::optional<std::vector<NodeID>> liftMovers() const;
    [[nodiscard]] bool localMove() const;
    /// Ends a lift whose move changed or stopped and begins one for a new move.
    void liftBookkeeping();
    void beginLift(const std::vector<NodeID>& ids, const Document& document, bool remote);
    void liftRendered(const std::vector<NodeID>& ids, bool remote, const Rect& area, double scale,
                      std::optional<RegionPixels> pixels);
    void beginLiveLift(const std::vector<NodeID>& ids, const Document& document);
    /// The page rectangle `area` grown to whole device pixels of the view, so that a region drawn
    /// for it lies on the tiles' pixel grid.
    [[nodiscard]] Rect liveRegionRect(const Rect& area) const;
    /// The page under `rect` with everything on it, lifted layers included, drawn now on the GPU;
    /// none when the GPU renderer is off or declines.
    [[nodiscard]] std::optional<RegionPixels> liveRegion(const Rect& rect);
    /// Draws a live lift's region again when what it shows changed; false when it cannot be drawn.
    bool refreshLiveLift(const Rect& area);
    void positionLift();
    void endLift();
    void paintLift(QPainter& painter, double deviceScale) const;
    void paintFlowPieces(QPainter& painter, double deviceScale) const;
    /// Whether a lift or flow piece moves by itself at `now` and needs another frame.
    [[nodiscard]] bool liftAnimating(double now) const;
    void flowBookkeeping();
    void beginFlowLift(NodeID container, const std::vector<NodeID>& movers);
    void updateFlowLift(bool animated);
    void endFlowLift(bool leftFrame);
    void finishFlowSettling();
    /// The Edit keys (copy, cut, paste, select all, undo, redo) when no window shortcut took them.
    bool clipboardKey(const QKeyEvent& event);
    /// Places what a drop carries at page point `page`; false when nothing was placed.
    bool drop(const QMimeData& data, Point page);
    /// Places `bytes` as an image layer; `decodes`: they are known to decode within the codec's limits
    /// (`imageBytes` answered them), else that is checked.
    std::optional<NodeID> placeImageBytes(std::vector<std::uint8_t> bytes, const std::string& name,
                                          std::optional<Point> at, std::optional<std::int64_t> joining,
                                          bool decodes = false);
    /// Image bytes of a clipboard or a drag as they came: PNG, else TIFF, else another type the codec
    /// reads, else an image another Qt program put (as PNG); each decodes within the codec's limits.
    /// Empty when a picture was offered that the codec cannot read; nothing when none was offered.
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>> imageBytes(const QMimeData& data);

    Editor& editor_;
    TileExecutor& executor_;
    // Drops this canvas's queued lift images when it closes.
    JobOwner jobs_;
    std::unique_ptr<TileCache> tiles_;
    QTimer* layoutTimer_;
    QTimer* zoomSettle_ = nullptr;
    double backingOverride_ = 0;
    bool tilesDirty_ = true;
    int zoomSettleTicket_ = 0;
    std::unique_ptr<CanvasOverlay> overlay_;
    bool overlayDirty_ = true;
    bool showDimensions_ = true;
    bool animatesShaders_ = true;
    std::optional<Point> pointer_;
    std::vector<RulerView*> rulers_;
    CommentLayer* commentLayer_;
    std::unique_ptr<ShaderAnimation> shaderAnimation_;

    // Input state.
    Qt::MouseButton pressed_ = Qt::NoButton;
    /// A press the prototype overlay took: its drags and its release go to the overlay alone.
    bool protoGesture_ = false;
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
    std::unique_ptr<CanvasLift> lift_;
    bool liftPending_ = false;
    std::vector<double> liveRegionMillis_;
    std::unique_ptr<CanvasFlowLift> flowLift_;
    std::unique_ptr<CanvasFlowSettling> flowSettling_;
    /// Pieces of settled flow lifts, by settle, until their tiles are in.
    std::map<int, std::vector<CanvasFlowPiece>> flowLeftovers_;
    int flowSettleTicket_ = 0;
    bool flowLiftFailed_ = false;
    /// A document change arrived since the last layout pass (it ends a running settle early).
    bool documentChangedSinceLayout_ = false;
};

} // namespace pelto
