#pragma once

// The prototype connections of the current page, shown and edited on the canvas while the editor is
// in prototype mode: every interaction as a cubic curve from its source to its destination frame with
// an open arrowhead (strong with a start dot when the source or one of its ancestors is selected,
// faint otherwise), a badge with the flow's name and a play button left of every flow-starting frame,
// and a round handle on the right edge of the selected layer under the pointer.
//
// Presses become editor commands: dragging from the handle to a frame adds an interaction; dragging
// a selected connection's arrowhead retargets it, or removes it when dropped on no frame; clicking a
// connection opens its interaction editor; clicking a badge selects its frame, or presents the flow
// from its play button. The two requests that other parts of the program carry out travel through
// `PrototypeCenter`.
//
// `update` rebuilds the display list and the hit targets from the editor, so hit testing always
// matches what was drawn last. Points are view points (y down) unless called page points.
//
//     PrototypeOverlay proto(fonts);
//     proto.setIndex(std::make_unique<PrototypeIndex>(editor));
//     proto.update(editor, {{0, 0}, {width, height}});
//     if (proto.mouseDown(v, editor)) ... send the drags and the release to it
//     paintPrototypeOverlay(painter, proto, dark);

#include "app/canvas/OverlayDisplay.h"
#include "interaction/PrototypeConnections.h"

#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

class QPainter;

namespace pelto {

class Editor;

/// The shape layers of the prototype overlay, bottom to top.
enum class PrototypeLayerId : std::uint8_t {
    faintLines,
    targetOutline,
    lines,
    startDots,
    badges,
    badgeIcons,
    badgeGlyphs,
    handle,
    handlePlus,
    count
};

class PrototypeOverlay {
public:
    static constexpr const char* presentFlowNotification = "PeltoPresentFlow";
    static constexpr const char* openInteractionNotification = "PeltoOpenInteraction";
    /// Flow-name widths kept before the cache is emptied whole.
    static constexpr std::size_t textWidthCacheLimit = 500;
    /// A flow badge's height, the room kept between two badges, and the width of a badge that shows
    /// only its play button.
    static constexpr double badgeHeight = 24;
    static constexpr double badgeGap = 4;
    static constexpr double compactWidth = 24;
    /// Rows down its frame's left edge a badge may move to find room.
    static constexpr int badgeRows = 4;
    /// Selected layers looked at for the handle under the pointer.
    static constexpr std::size_t maxHandleCandidates = 200;

    struct Route {
        PrototypeConnection connection;
        ConnectionRoute route;
        bool selected = false;
    };
    struct BadgeHit {
        Rect rect;
        /// The play button: the badge's rightmost 24 × 24 points.
        Rect play;
        NodeID frame;
    };

    /// Dragging a new connection out of the handle.
    struct NewDrag {
        NodeID source;
        Point from;
        Point current;
        std::optional<NodeID> target;
    };
    /// Dragging the arrowhead of a selected connection.
    struct EndDrag {
        PrototypeConnection connection;
        Point start;
        Point current;
        std::optional<NodeID> target;
        /// The pointer has left the 3-point dead zone around the press.
        bool moved = false;
    };
    /// A press on a curve: the release opens its interaction editor.
    struct LineDrag {
        PrototypeConnection connection;
    };
    using Drag = std::variant<NewDrag, EndDrag, LineDrag>;

    /// Maps a view point to the anchor rectangle handed to the interaction editor (screen coordinates).
    using ToScreen = std::function<Rect(Point)>;

    explicit PrototypeOverlay(std::shared_ptr<const OverlayFonts> fonts);

    /// The page's connections and flow starts; nothing is drawn while there is none.
    void setIndex(std::unique_ptr<PrototypeIndex> index) { index_ = std::move(index); }

    /// Redraws everything for `viewRect` (the view's bounds). Texts are painted at the painter's own
    /// resolution, so no backing scale is needed.
    void update(Editor& editor, const Rect& viewRect);

    /// A press at `p`; true when the overlay takes it (the drags and the release then come here).
    bool mouseDown(Point p, Editor& editor);
    void mouseDragged(Point p, Editor& editor);
    void mouseUp(Point p, Editor& editor, const ToScreen& toScreen);
    /// Hover; true when the handle changed and the overlay must be updated.
    bool mouseMoved(Point p, Editor& editor);

    [[nodiscard]] bool shown() const { return shown_; }
    [[nodiscard]] const OverlayLayer& layer(PrototypeLayerId id) const {
        return layers_[static_cast<std::size_t>(id)];
    }
    [[nodiscard]] const std::array<OverlayLayer, static_cast<std::size_t>(PrototypeLayerId::count)>&
    layers() const {
        return layers_;
    }
    /// The flow names on the badges, in drawing order.
    [[nodiscard]] const std::vector<OverlayText>& badgeTexts() const { return badgeTexts_; }
    [[nodiscard]] const std::vector<Route>& routes() const { return routes_; }
    [[nodiscard]] const std::vector<BadgeHit>& badgeHits() const { return badgeHits_; }
    [[nodiscard]] const std::optional<Drag>& drag() const { return drag_; }
    [[nodiscard]] std::optional<NodeID> handleSource() const { return handleSource_; }
    [[nodiscard]] bool handleHovered() const { return handleHovered_; }
    [[nodiscard]] std::optional<Point> handleCenter() const { return handleCenter_; }
    [[nodiscard]] std::size_t cachedTextWidths() const { return textWidths_.size(); }

private:
    OverlayLayer& at(PrototypeLayerId id) { return layers_[static_cast<std::size_t>(id)]; }
    void hide();
    void updateBadges(const Editor& editor, const std::vector<NodeID>& flows, const Rect& viewRect);
    void updateHandle(const Editor& editor);
    [[nodiscard]] double textWidth(const std::string& text);
    /// The longest start of `name` that, with an ellipsis, is at most `room` points wide; empty when
    /// not even one character fits.
    [[nodiscard]] std::string shortened(const std::string& name, double room) const;
    void openInteraction(Editor& editor, NodeID source, std::int64_t index, NodeID destination,
                         const ToScreen& toScreen) const;

    std::shared_ptr<const OverlayFonts> fonts_;
    std::array<OverlayLayer, static_cast<std::size_t>(PrototypeLayerId::count)> layers_;
    bool shown_ = false;
    std::vector<OverlayText> badgeTexts_;
    std::unordered_map<std::string, double> textWidths_;
    std::unique_ptr<PrototypeIndex> index_;
    std::optional<Drag> drag_;
    std::optional<NodeID> handleSource_;
    bool handleHovered_ = false;
    std::optional<Point> handleCenter_;
    std::vector<Route> routes_;
    std::vector<BadgeHit> badgeHits_;
};

/// Paints the overlay's layers and badge texts, in view points; nothing outside prototype mode.
void paintPrototypeOverlay(QPainter& painter, const PrototypeOverlay& overlay, bool dark);

} // namespace pelto
