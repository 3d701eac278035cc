#pragma once

// The pointer state machine behind the canvas of one open document. The canvas view turns its events
// into view points, click counts and `Modifiers` and calls the entry points here; a press chooses a
// gesture (held in `drag`), each drag step past the 3-view-point threshold applies the gesture's whole
// effect to the document as it was at the press (`Editor::editFromBaseline`), and the release commits
// the editor's transaction under the gesture's undo name. Overlay state (marquee, snap guides, drop
// target, cursor) lives in fields the canvas view reads; after changing it the interaction sends the
// editor's `overlayChanged`.
//
//     Editor editor(document);
//     Interaction interaction(editor);             // lives beside the editor, never longer
//     interaction.mouseDown({10, 10}, {}, 1);
//     interaction.mouseDragged({40, 10}, {});
//     interaction.mouseUp({40, 10}, {});           // one undo step, "Move"
//
// Everything runs on the main thread, synchronously.

#include "core/model/Geometry.h"
#include "core/model/Node.h"
#include "editor/EditorHooks.h"
#include "editor/Viewport.h"
#include "interaction/SmartSelection.h"
#include "interaction/Snapper.h"
#include "interaction/VectorEditing.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace pelto {

class Document;
class Editor;
namespace hits {
class HitIndex;
}

/// What the canvas shows under the pointer; `angle` (radians, view space, y down) is the direction
/// the resize and rotate cursors point in: 0 horizontal, pi / 2 vertical.
enum class CursorKind { resize, rotate, arrow, crosshair, openHand, closedHand, iBeam, pen };

struct Cursor {
    CursorKind kind = CursorKind::arrow;
    double angle = 0;
    bool operator==(const Cursor&) const = default;
};

/// The frame of the selection: box space spans (0, 0) to `size` and `transform` maps it to the page.
/// A single layer's box turns with the layer; a multi-selection's is its axis-aligned page bounds.
struct SelectionBox {
    AffineTransform transform;
    Size size;
    /// Neither rotated, sheared nor mirrored.
    [[nodiscard]] bool isAxisAligned() const;
    [[nodiscard]] Point center() const { return transform.apply(Point{size.width * 0.5, size.height * 0.5}); }
};

/// The handles inside a selected ellipse: its end and start angles and its inner radius ratio.
enum class ArcHandle { end, start, ratio };

/// A handle of the selection box: resize (corner or edge by `hx`, `hy` in -1, 0, +1), the rotation
/// zone outside a corner, a corner-radius dot (`index` 0 top-left to 3 bottom-left, clockwise) or one
/// end of a single line (`index` 0 start, 1 end).
struct Handle {
    enum class Kind { resize, rotate, radius, lineEnd, arc };
    Kind kind = Kind::resize;
    int hx = 0;
    int hy = 0;
    int index = 0;
    ArcHandle arc = ArcHandle::end;
    bool operator==(const Handle&) const = default;
};

/// The in-canvas editing of one text layer. Offsets count UTF-16 code units of its characters; they
/// are kept within the text's length whenever the text changes, also by a peer.
struct TextEditSession {
    NodeID node;
    std::int64_t anchor = 0;
    std::int64_t focus = 0;
    bool isNew = false;
    /// The provisional text of an input method, [first, second).
    std::optional<std::pair<std::int64_t, std::int64_t>> marked;
    std::optional<double> preferredX;
    [[nodiscard]] std::int64_t lower() const { return std::min(anchor, focus); }
    [[nodiscard]] std::int64_t upper() const { return std::max(anchor, focus); }
    [[nodiscard]] bool hasSelection() const { return anchor != focus; }
};

enum class CaretMove {
    left,
    right,
    up,
    down,
    wordLeft,
    wordRight,
    lineStart,
    lineEnd,
    documentStart,
    documentEnd
};

/// What the canvas draws for the edited text, in the layer's coordinates mapped by `transform`.
struct TextOverlay {
    AffineTransform transform;
    std::optional<Rect> caret;
    std::vector<Rect> selection;
};

/// A ruler guide being dragged: out of a ruler (no `index`), or an existing guide of `owner`.
struct GuideDrag {
    GuideAxis axis = GuideAxis::x;
    NodeID owner;
    std::optional<std::int64_t> index;
    bool duplicate = false;
    bool operator==(const GuideDrag&) const = default;
};

/// The label of the guide being dragged: its page coordinate and its offset from its owner.
struct ActiveGuide {
    GuideAxis axis = GuideAxis::x;
    double position = 0;
    double value = 0;
    bool operator==(const ActiveGuide&) const = default;
};

/// One distance line of the measurement shown while option is held; dashed lines carry no label.
struct MeasureLine {
    Point start;
    Point end;
    std::optional<std::string> label;
    bool dashed = false;
    bool operator==(const MeasureLine&) const = default;
};

/// Per-user choices the gestures follow; the owner of the interaction keeps them in step with the
/// user's preferences.
struct InteractionPreferences {
    /// A move with option gives copies a numbered name ("Frame 2" for a copy of "Frame 1").
    bool renameDuplicatedLayers = true;
    /// A creation tool stays active after making a layer (never for text).
    bool keepToolSelected = false;
    bool snapToLayoutGrids = true;
    /// Dragging an edge past the opposite one mirrors the layer instead of stopping at 0.01.
    bool flipWhileResizing = false;
    /// Hovering outlines the layer a click would select.
    bool highlightLayersOnHover = true;
    /// Gives a layer just made by a creation tool the user's default look, inside the creation's undo
    /// step. The user's preferences live above the interaction, so their owner supplies this; when it
    /// is empty new layers keep the look they are created with.
    std::function<void(Document&, NodeID)> applyDefaults;
};

class Interaction final : public EditorInteraction {
public:
    /// The gesture records: the payload of each `Drag` alternative.
    struct Pan {
        Point origin;
    };
    struct PendingMove {
        NodeID clicked;
        bool wasSelected = false;
        bool toggleOnUp = false;
    };
    struct MoveState {
        std::vector<NodeID> ids;
        std::set<NodeID> excluded;
        Rect startBounds;
        std::map<NodeID, NodeID> originalParents;
        std::optional<NodeID> snapContainer;
        std::optional<Snapper> snapper;
        std::vector<NodeID> movers;
        bool duplicated = false;
    };
    struct Marquee {
        Point start;
        std::vector<NodeID> base;
        std::optional<NodeID> clicked;
    };
    struct CreateState {
        NodeKind kind = NodeKind::rectangle;
        Tool tool = Tool::rectangle;
        Point start;
        NodeID parent;
        std::optional<NodeID> created;
        std::optional<Snapper> snapper;
    };
    struct ResizeState {
        int hx = 0;
        int hy = 0;
        std::vector<NodeID> ids;
        SelectionBox box;
        bool single = false;
        std::map<NodeID, Rect> startBounds;
        std::map<NodeID, Size> startSizes;
        std::optional<Snapper> snapper;
    };
    struct Rotate {
        std::vector<NodeID> ids;
        Point center;
        double baseRotation = 0;
        bool single = false;
    };
    struct Radius {
        NodeID id;
        int corner = 0;
    };
    struct LineEnd {
        NodeID id;
        int end = 0;
        Point fixed;
    };
    struct ArcDrag {
        NodeID id;
        ArcHandle handle = ArcHandle::end;
    };
    struct Smart {
        SmartDrag drag;
    };
    struct TextSelect {};
    struct None {};
    // Vector drawing and point editing (Pencil.cpp, Pen.cpp, VectorEditing.cpp, VectorTools.cpp).
    struct Pencil {};
    struct PenHandle {
        std::int64_t vertex = 0;
    };
    struct VertexDrag {
        std::map<std::int64_t, Point> start;
    };
    struct TangentDrag {
        std::int64_t segment = 0;
        bool atStart = true;
    };
    struct Bend {
        BendDrag drag;
    };
    struct PointMarquee {
        Point start;
        std::set<std::int64_t> base;
    };
    struct Lasso {
        std::set<std::int64_t> base;
    };
    struct BendVertex {
        std::int64_t vertex = 0;
    };
    struct Width {
        double position = 0;
        Point center;
        Point normal;
    };
    struct Erase {};
    using Drag = std::variant<None, Pan, PendingMove, MoveState, Marquee, CreateState, ResizeState, Rotate,
                              Radius, LineEnd, TextSelect, GuideDrag, ArcDrag, Smart, Pencil, PenHandle,
                              VertexDrag, TangentDrag, Bend, PointMarquee, Lasso, BendVertex, Width, Erase>;

    /// Registers itself as the editor's interaction; the editor must outlive it.
    explicit Interaction(Editor& editor);
    ~Interaction();
    Interaction(const Interaction&) = delete;
    Interaction& operator=(const Interaction&) = delete;

    // ---- Entry points (view points)
    void mouseDown(Point at, Modifiers modifiers, int clickCount);
    void mouseDragged(Point to, Modifiers modifiers);
    void mouseUp(Point at, Modifiers modifiers);
    void mouseMoved(Point to, Modifiers modifiers);
    /// A press on the name label above a frame: selects it (with shift, adds it) and grabs it for a
    /// move, whatever the tool.
    void mouseDownOnLabel(NodeID frame, Point at, Modifiers modifiers, int clickCount);
    /// Cancels the open gesture (the document returns to its state at the press), ends text editing,
    /// returns to the move tool, or climbs from the selection to its parents, the first that applies.
    void escape();
    /// Starts editing a single selected text layer with all its text selected; otherwise selects the
    /// children of the selection.
    void enter();
    [[nodiscard]] bool spaceDown() const { return spaceDown_; }
    void setSpaceDown(bool value);

    // ---- Overlay and state the canvas view reads
    [[nodiscard]] const Drag& drag() const { return drag_; }
    [[nodiscard]] bool isDragging() const override { return isDragging_; }
    [[nodiscard]] const std::optional<Rect>& marquee() const { return marquee_; }
    [[nodiscard]] const std::vector<SnapGuide>& snapGuides() const { return snapGuides_; }
    [[nodiscard]] const std::optional<NodeID>& dropTarget() const { return dropTarget_; }
    [[nodiscard]] const Cursor& cursor() const { return cursor_; }
    [[nodiscard]] Point movePointerDelta() const { return movePointerDelta_; }
    /// While a move runs: the layers it displaces; otherwise none.
    [[nodiscard]] std::optional<std::vector<NodeID>> movingNodes() const;
    [[nodiscard]] std::optional<Rect> moveStartBounds() const;
    /// The editor shows layout grids and the user snaps to them.
    [[nodiscard]] bool snapsToLayoutGrids() const;
    /// Drag steps the document refused (a write that would nest too deep); each is also announced on
    /// the editor's `editBlocked`, and the document stays as it was before the step.
    [[nodiscard]] std::int64_t refusedSteps() const { return refusedSteps_; }

    InteractionPreferences preferences;

    // ---- Smart selection and auto-layout dots
    /// The evenly spaced row or column the selection forms, as shown (the held one while it is dragged).
    [[nodiscard]] std::optional<SmartSelection> smartSelection() const;
    [[nodiscard]] std::optional<SmartDrag> smartHandle(Point view) const;
    [[nodiscard]] const std::optional<std::vector<NodeID>>& smartOrder() const { return smartOrder_; }
    [[nodiscard]] const std::optional<double>& smartGapValue() const { return smartGapValue_; }
    /// Dots on the selected children of an auto-layout frame (page points), grabbed to reorder one.
    [[nodiscard]] std::vector<std::pair<NodeID, Point>> autoLayoutDots() const;
    [[nodiscard]] std::optional<NodeID> autoLayoutDot(Point view) const;
    /// The smart-selection handle under the resting pointer: a gap (`index` into the gaps) or a dot.
    struct SmartHover {
        int index = 0;
        bool isGap = false;
        bool operator==(const SmartHover&) const = default;
    };
    [[nodiscard]] const std::optional<SmartHover>& smartHover() const { return smartHover_; }
    /// The layer whose auto-layout dot is under the resting pointer.
    [[nodiscard]] const std::optional<NodeID>& autoLayoutDotHover() const { return autoLayoutDotHover_; }

    // ---- What the editor asks of its interaction
    /// After every change of the editor's tool: ends text editing and clears the overlay.
    void toolChanged(Tool from) override;
    [[nodiscard]] bool isTextEditing() const override { return textEdit_.has_value(); }
    /// Drops the vector edit session as it stands (the editor turned view-only).
    void endVectorEditing() override;
    /// Deletes the session's selected points as "Delete points"; false without a session or points.
    [[nodiscard]] bool deleteSelectedVertices() override;

    // ---- Pencil and pen (Pencil.cpp, Pen.cpp)
    /// The pencil stroke being drawn, page coordinates.
    [[nodiscard]] const std::vector<Point>& pencilPoints() const { return pencilPoints_; }
    /// `points` thinned to within `tolerance` of the kept ones (Ramer-Douglas-Peucker with a stack).
    [[nodiscard]] static std::vector<Point> simplify(const std::vector<Point>& points, double tolerance);
    /// The open smooth path the pencil draws through `points`: a vertex per point and segments whose
    /// handles make the uniform Catmull-Rom spline through them (end points repeated).
    [[nodiscard]] static VectorNetwork pencilNetwork(const std::vector<Point>& points);
    [[nodiscard]] const std::optional<PenPreview>& penPreview() const { return penPreview_; }
    /// A press of the pen tool at page point `point`: starts a path, adds a point, closes the path on
    /// an existing point or picks the point to continue from.
    void penDown(Point point, Modifiers modifiers, int clickCount);
    /// Ends the pen's drawing: a path of fewer than 2 points is deleted, the tool returns to move.
    void finishPen();

    // ---- Vector point editing (VectorEditing.cpp)
    [[nodiscard]] const std::shared_ptr<VectorEditSession>& vectorEdit() const { return vectorEdit_; }
    /// Opens point editing of a vector layer; nothing for a missing layer, one without a network or a
    /// view-only editor.
    void beginVectorEdit(NodeID node);
    /// Turns a rectangle, ellipse, polygon, star or line outside instances into a vector layer as
    /// "Edit vector"; false for other layers.
    bool convertToVector(NodeID node);
    /// A move-tool press (page point) while a session is open; true when the session handled it.
    bool vectorEditDown(Point point, Modifiers modifiers, int clickCount);
    void endVectorEdit();
    [[nodiscard]] std::optional<VectorOverlay> vectorOverlay() const;

    // ---- Vector tools (VectorTools.cpp)
    /// The lasso outline or the eraser trail, page coordinates.
    [[nodiscard]] const std::vector<Point>& lassoPoints() const { return lassoPoints_; }
    [[nodiscard]] const std::optional<WidthHover>& widthHover() const { return widthHover_; }
    /// The points strictly between `a` and `b` at even steps of about `step`.
    [[nodiscard]] static std::vector<Point> interpolate(Point a, Point b, double step);
    void updateWidthHover(Point page);

    // ---- Rulers, guides and measurement
    /// Thickness of the rulers, view points.
    double rulerSize = 20;
    [[nodiscard]] const std::optional<ActiveGuide>& activeGuide() const { return activeGuide_; }
    [[nodiscard]] const std::vector<MeasureLine>& measurement() const { return measurement_; }
    [[nodiscard]] const std::optional<NodeID>& measureTarget() const { return measureTarget_; }
    /// The page point the rulers count from: the corner of the top-level frame or section around the
    /// first selected layer, else the page origin.
    [[nodiscard]] Point rulerOrigin() const;
    /// `y` on the top ruler, `x` on the left one; none in the corner, on the canvas or without rulers.
    [[nodiscard]] std::optional<GuideAxis> rulerAxis(Point view) const;
    struct GuideHit {
        NodeID owner;
        std::int64_t index = 0;
        GuideAxis axis = GuideAxis::x;
        bool operator==(const GuideHit&) const = default;
    };
    /// The guide within 3 view points: a top-level frame's across the frame, the page's anywhere.
    [[nodiscard]] std::optional<GuideHit> guideHit(Point view) const;
    /// The distance lines between two page rectangles.
    [[nodiscard]] static std::vector<MeasureLine> measure(const Rect& a, const Rect& b);
    /// A distance as shown: rounded to two decimals (halves away from zero), at most six significant
    /// digits ("12.13", "12345.7", "40").
    [[nodiscard]] static std::string measureLabel(double distance);

    // ---- In-canvas text editing
    [[nodiscard]] const std::optional<TextEditSession>& textEdit() const { return textEdit_; }
    /// Starts editing a text layer: the caret under `at` (page point), or everything selected. Nothing
    /// for a locked layer, a layer without text or a view-only editor.
    void beginTextEditing(NodeID id, std::optional<Point> at, bool selectAll, bool isNew);
    /// Commits what is open as "Edit text", deletes the layer when its text is empty ("Delete") and
    /// names a new or default-named layer after its first line.
    void endTextEditing(bool commit) override;
    /// The page point lies in the layer's box, grown by 4 view points.
    [[nodiscard]] bool textContains(NodeID id, Point page) const;
    void textMouseDown(Point page, int clickCount, bool shift);
    void textMouseDragged(Point page);
    void moveCaret(CaretMove move, bool extend);
    void selectAllText();
    [[nodiscard]] std::optional<std::u16string> selectedText() const;
    [[nodiscard]] std::optional<TextOverlay> textOverlay() const;
    /// Replaces the marked range or the selection; every change of the characters is a "Typing" step.
    /// A text that would grow past `TextLimit::maxCharacters` is left as it is: the answer is why
    /// (the sentence to show), else nothing.
    std::optional<std::string> insertText(std::u16string_view text);
    std::optional<std::string> setMarkedText(std::u16string_view text);
    void unmarkText();
    void deleteBackward(bool word, bool toLineStart);
    void deleteForward(bool word);
    /// The style at the caret (the character before it), at the selection's start, or the base style
    /// of the first selected text layer.
    [[nodiscard]] std::optional<TextStyle> currentTextStyle() const;
    /// Applies `change` to the selected characters, or to the whole text of the edited layer or of
    /// every selected text layer, as the step `name` (left open when `live`).
    void applyTextStyle(const std::string& name, bool live,
                        const std::function<void(TextStyle&)>& change) override;
    [[nodiscard]] std::optional<TextSelection> textSelection() const override;

    // ---- Selection box and handles (view points)
    [[nodiscard]] std::optional<SelectionBox> selectionBox() const;
    /// No selected layer lies inside an instance.
    [[nodiscard]] bool selectionResizable() const;
    /// The corner-radius dots of a single rectangle or frame at least 64 view points on each side, in
    /// the layer's own coordinates, top-left first and clockwise.
    [[nodiscard]] std::optional<std::vector<Point>> radiusHandles() const;
    [[nodiscard]] std::optional<Handle> handle(Point view) const;
    /// The arc handles of a single unlocked ellipse at least 48 view points on each side, in the
    /// ellipse's own coordinates: end, start (not for a full circle), ratio.
    [[nodiscard]] std::optional<std::vector<std::pair<ArcHandle, Point>>> arcHandles() const;
    [[nodiscard]] std::optional<ArcHandle> arcHandle(Point view) const;
    [[nodiscard]] Cursor cursor(const Handle& handle) const;
    /// A label drawn near a handle while it is dragged ("Radius 12"), anchored in page coordinates.
    struct DragLabel {
        std::string text;
        Point anchor;
    };
    [[nodiscard]] const std::optional<DragLabel>& dragLabel() const { return dragLabel_; }

    /// The snap candidates of `container` as the view shows it now, without `excluding`.
    [[nodiscard]] Snapper makeSnapper(NodeID container, const std::set<NodeID>& excluding) const;

    /// The undo name of a creation of `kind` ("Create rectangle"; "Create" for a kind without one).
    [[nodiscard]] static std::string createUndoName(NodeKind kind);

private:
    void moveToolDown(Point view, Point page, Modifiers modifiers, int clickCount);
    void startMove(const PendingMove& pending, Point page, Modifiers modifiers);
    void updateMove(MoveState& state, Point page, Modifiers modifiers);
    [[nodiscard]] std::optional<GuideDrag> guideDragStart(Point view, Modifiers modifiers) const;
    void guideDragged(const GuideDrag& drag, Point view, Point page, Modifiers modifiers);
    void updateMeasurement(Point page, Modifiers modifiers);
    void replaceText(std::int64_t lower, std::int64_t upper, std::u16string_view text);
    /// Why the edited text may not take `text` in place of `lower` to `upper`, or nothing.
    [[nodiscard]] std::optional<std::string> replacementRefusal(std::int64_t lower, std::int64_t upper,
                                                                std::u16string_view text) const;
    /// Keeps the session's offsets inside the current text; ends it when its layer is gone.
    void followDocument();
    void startHandleDrag(const Handle& handle);
    void updateResize(const ResizeState& state, Point page, Modifiers modifiers);
    void updateRotate(const Rotate& state, Point page, Modifiers modifiers);
    void updateRadius(const Radius& state, Point page, Modifiers modifiers);
    void updateLineEnd(const LineEnd& state, Point page, Modifiers modifiers);
    void updateArc(const ArcDrag& state, Point page, Modifiers modifiers);
    void smartDragged(const SmartDrag& drag, Point page);
    void smartUp(const SmartDrag& drag);
    /// Packs `order` along the axis from `start` with `gap`, leaving out `skip`.
    static void layOut(Document& doc, SmartSelection::Axis axis, const std::vector<NodeID>& order,
                       double start, double gap, std::optional<NodeID> skip);
    /// Box space to view points.
    [[nodiscard]] AffineTransform boxToView(const SelectionBox& box) const;
    void updateCreate(CreateState& state, Point page, Modifiers modifiers);
    void finishCreate(const CreateState& state);
    /// One step of a gesture through the editor; false when the step was refused.
    bool step(const std::function<void(Document&)>& body);
    void setCursor(Cursor cursor);
    /// Sets the hover marks of the dots and smart handles, announcing a change.
    void setHoverMarks(std::optional<NodeID> dot, std::optional<SmartHover> smart);
    void refreshCursor();
    [[nodiscard]] Point toPage(Point view) const;
    /// `p` snapped to the candidates (unless control is held or snapping is off) and, on each axis
    /// that did not snap, rounded to the pixel grid when the editor asks for it.
    [[nodiscard]] Point snapPoint(Point p, const std::optional<Snapper>& snapper, Modifiers modifiers,
                                  std::vector<SnapGuide>* guides) const;

    // Vector drawing and editing.
    void setVectorEdit(std::shared_ptr<VectorEditSession> session);
    /// Escape and Enter: a pen session ends as `finishPen` ends it, any other as `endVectorEdit`.
    void closeVectorSession();
    void finishPencil();
    void penHandleDrag(std::int64_t vertex, Point point, Modifiers modifiers);
    /// The step of a vector gesture held in `drag_`; false when `drag_` holds no vector gesture.
    bool vectorDragStep(Point view, Point page, Modifiers modifiers);
    /// Finishes a vector gesture taken from `drag_` at the release.
    void vectorRelease(const Drag& taken);
    void vertexDragStep(const std::map<std::int64_t, Point>& start, Point page, Modifiers modifiers);
    void tangentDragStep(std::int64_t segment, bool atStart, Point page, Modifiers modifiers);
    void bendDragged(const BendDrag& bend, Point page);
    void pointMarqueeDragged(Point start, const std::set<std::int64_t>& base, Point page);
    bool vectorToolDown(VectorEditSession& session, const VectorNetwork& network, Point page, Point local,
                        double tol, Modifiers modifiers);
    void lassoDragged(Point page, const std::set<std::int64_t>& base);
    void eraseAlong(const std::vector<Point>& points, double tol);
    void bendVertexDragged(std::int64_t vertex, Point page);
    void widthDragged(const Width& width, Point page);
    /// A vector edit as one named step (or a step of the open gesture when `name` is empty); false
    /// when it was refused (view-only, or a damaged network).
    bool vectorStep(const std::string& name, const std::function<void(Document&)>& body);
    /// 7 view points in the layer's units.
    [[nodiscard]] double pointTolerance(NodeID layer) const;

    Editor& editor_;
    Drag drag_;
    bool isDragging_ = false;
    bool spaceDown_ = false;
    bool marqueeDeep_ = false;
    bool didDrag_ = false;
    Point downView_;
    Point downPage_;
    Point lastView_;
    Point movePointerDelta_;
    std::optional<Rect> marquee_;
    std::vector<SnapGuide> snapGuides_;
    std::optional<NodeID> dropTarget_;
    Cursor cursor_;
    std::optional<DragLabel> dragLabel_;
    std::optional<TextEditSession> textEdit_;
    std::optional<ActiveGuide> activeGuide_;
    std::optional<std::vector<NodeID>> smartOrder_;
    std::optional<double> smartGapValue_;
    std::optional<SmartHover> smartHover_;
    std::optional<NodeID> autoLayoutDotHover_;
    /// Large containers' children by place, for the hit tests of hover and press.
    std::unique_ptr<hits::HitIndex> hitIndex_;
    std::vector<MeasureLine> measurement_;
    std::optional<NodeID> measureTarget_;
    QMetaObject::Connection documentWatch_;
    std::int64_t refusedSteps_ = 0;
    /// The refusal told during the gesture under way (`step`), so that its repeated steps say it once.
    std::optional<std::string> saidRefusal_;
    std::vector<Point> pencilPoints_;
    std::optional<PenPreview> penPreview_;
    std::shared_ptr<VectorEditSession> vectorEdit_;
    std::vector<Point> lassoPoints_;
    std::optional<WidthHover> widthHover_;
};

} // namespace pelto
