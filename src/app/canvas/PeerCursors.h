#pragma once

// The other participants of a shared document, drawn over the canvas: for every remote peer and every
// AI agent shown as a peer, a cursor arrow with a name pill that glides to the participant's pointer
// and an outline around each layer the participant has selected; and, while this user follows
// someone, a frame in that participant's colour around the whole canvas with a "Following …" pill at
// the top centre.
//
// `update` rebuilds the picture from the editor's presence at every overlay update; cursors are kept
// per client id between updates so that a move glides from where the cursor is shown at that moment.
// The glides are evaluated at paint time against the editor's clock, so a test with a `FakeClock`
// reads every in-between position without waiting.
//
//     PeerCursors peers(fonts);
//     peers.update(editor, {width, height}, appearance);
//     paintPeerCursors(painter, peers, editor.clock().now());
//     if (peers.gliding(editor.clock().now())) ... schedule another frame

#include "app/canvas/OverlayDisplay.h"
#include "core/model/Geometry.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace pelto {

class Document;
class Editor;
struct AgentPeer;
struct Peer;

/// A participant's colour: the collaborator colour of the peer's slot.
[[nodiscard]] const DSColor& peerColor(const Peer& peer);
/// An agent's colour: the agent application's own for keys of that application, neutral otherwise.
[[nodiscard]] const DSColor& agentColor(const AgentPeer& agent);

/// The y of a cubic timing curve at progress `x` (0…1).
[[nodiscard]] double timingCurveValue(const TimingCurve& curve, double x);

class PeerCursors {
public:
    /// Layers outlined per participant and update.
    static constexpr std::size_t maxOutlined = 500;
    /// The arrow, in screen points from the pointer position (its tip).
    static constexpr std::array<Point, 4> arrow{Point{0, 0}, Point{0, 20}, Point{6, 14.4}, Point{14.4, 14.4}};

    /// A cursor's move from one position to the next, in page points.
    struct Glide {
        Point from;
        Point to;
        double start = 0;
        double duration = 0;
        /// A cubic timing curve; none for linear timing.
        std::optional<TimingCurve> curve;
    };

    /// One drawn participant.
    struct Cursor {
        std::uint32_t id = 0;
        QColor color;
        /// The selected layers' outlines, closed quadrilaterals in view points.
        std::vector<std::array<Point, 4>> outline;
        bool outlineHidden = true;
        bool cursorHidden = true;
        /// Where the pointer is, in page points (the end of any glide).
        Point position;
        std::optional<Glide> glide;
        /// The page point the cursor was last moved to; none at first and while the pointer is gone.
        std::optional<Point> target;
        /// The name the participant goes by, and the pill's text: that name as names from elsewhere
        /// are shown.
        std::string name;
        std::string text;
        /// The pill, in screen points from the pointer; none until a name was laid out.
        std::optional<Rect> pill;
        /// The name's frame, in screen points from the pointer.
        Rect label;
        /// An agent's glyph at the head of its pill, in screen points from the pointer: agents wear it
        /// so that their cursors never pass for a person's. None for people.
        std::optional<Rect> mark;
    };
    /// The side of an agent's glyph in its pill, and the room it takes before the name.
    static constexpr double markSide = 12;
    static constexpr double markRoom = 14;

    /// The frame around the canvas while following a participant.
    struct Follow {
        bool hidden = true;
        /// The stroked rectangle (line width `lineWidth`).
        Rect frame;
        QColor color;
        /// The pill (corner radius 4) and the text's frame, view points.
        Rect pill;
        Rect textFrame;
        std::string text;
    };
    static constexpr double followLineWidth = 4;

    explicit PeerCursors(std::shared_ptr<const OverlayFonts> fonts);

    /// Texts are drawn at paint time at the painter's own resolution, so no backing scale is needed.
    void update(const Editor& editor, Size viewSize, Appearance appearance);

    /// The drawn participants, oldest first (a newer cursor is drawn above an older one).
    [[nodiscard]] const std::vector<Cursor>& cursors() const { return cursors_; }
    [[nodiscard]] const Cursor* cursor(std::uint32_t id) const;
    [[nodiscard]] const Follow& follow() const { return follow_; }
    /// Page to view, as of the last update.
    [[nodiscard]] const AffineTransform& space() const { return space_; }
    [[nodiscard]] Size viewSize() const { return viewSize_; }

    /// Where `cursor` shows at `now`, page points: along its glide while one runs, else its position.
    [[nodiscard]] static Point presented(const Cursor& cursor, double now);
    /// A shown cursor is still gliding at `now`.
    [[nodiscard]] bool gliding(double now) const;

private:
    Cursor& take(std::uint32_t id);
    void setLabel(Cursor& cursor, const std::string& name, bool agent = false);
    void moveTo(Cursor& cursor, Point p, double now, double duration, std::optional<TimingCurve> curve);
    void outline(Cursor& cursor, const Document& document, const std::vector<NodeID>& ids);
    void updateFollow(const Editor& editor, Appearance appearance);
    [[nodiscard]] double lineHeight() const;

    std::shared_ptr<const OverlayFonts> fonts_;
    std::vector<Cursor> cursors_;
    Follow follow_;
    AffineTransform space_;
    Size viewSize_;
};

/// Paints the outlines, then the cursors oldest first, then the follow frame, in view points.
void paintPeerCursors(QPainter& painter, const PeerCursors& peers, double now);

} // namespace pelto
