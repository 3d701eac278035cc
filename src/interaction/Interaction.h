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
#include "editor/Viewport.h"
#include "interaction/Snapper.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace pelto {

class Document;
class Editor;

/// What the canvas shows under the pointer; `angle` (radians) turns the resize and rotate cursors.
enum class CursorKind { arrow, openHand, closedHand, crosshair, text, resize, rotate };

struct Cursor {
    CursorKind kind = CursorKind::arrow;
    double angle = 0;
    bool operator==(const Cursor&) const = default;
};

/// Per-user choices the gestures follow; the owner of the interaction keeps them in step with the
/// user's preferences.
struct InteractionPreferences {
    /// A move with option gives copies a numbered name ("Frame 2" for a copy of "Frame 1").
    bool renameDuplicatedLayers = true;
    /// A creation tool stays active after making a layer (never for text).
    bool keepToolSelected = false;
    bool snapToLayoutGrids = true;
};

class Interaction {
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
    struct None {};
    using Drag = std::variant<None, Pan, PendingMove, MoveState, Marquee, CreateState>;

    explicit Interaction(Editor& editor);
    ~Interaction();
    Interaction(const Interaction&) = delete;
    Interaction& operator=(const Interaction&) = delete;

    // ---- Entry points (view points)
    void mouseDown(Point at, Modifiers modifiers, int clickCount);
    void mouseDragged(Point to, Modifiers modifiers);
    void mouseUp(Point at, Modifiers modifiers);
    void mouseMoved(Point to, Modifiers modifiers);
    /// Cancels the open gesture (the document returns to its state at the press) or, at rest, climbs
    /// from the selection to its parent.
    void escape();
    [[nodiscard]] bool spaceDown() const { return spaceDown_; }
    void setSpaceDown(bool value);

    // ---- Overlay and state the canvas view reads
    [[nodiscard]] const Drag& drag() const { return drag_; }
    [[nodiscard]] bool isDragging() const { return isDragging_; }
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

    /// The snap candidates of `container` as the view shows it now, without `excluding`.
    [[nodiscard]] Snapper makeSnapper(NodeID container, const std::set<NodeID>& excluding) const;

    /// The undo name of a creation of `kind` ("Create rectangle"; "Create" for a kind without one).
    [[nodiscard]] static std::string createUndoName(NodeKind kind);

private:
    void moveToolDown(Point view, Point page, Modifiers modifiers, int clickCount);
    void startMove(const PendingMove& pending, Point page, Modifiers modifiers);
    void updateMove(MoveState& state, Point page, Modifiers modifiers);
    void updateCreate(CreateState& state, Point page, Modifiers modifiers);
    void finishCreate(const CreateState& state);
    /// One step of a gesture through the editor; false when the step was refused.
    bool step(const std::function<void(Document&)>& body);
    void setCursor(Cursor cursor);
    void refreshCursor();
    [[nodiscard]] Point toPage(Point view) const;
    [[nodiscard]] std::optional<Point> snapPoint(Point p, const std::optional<Snapper>& snapper,
                                                 Modifiers modifiers, std::vector<SnapGuide>* guides) const;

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
    std::int64_t refusedSteps_ = 0;
};

} // namespace pelto
