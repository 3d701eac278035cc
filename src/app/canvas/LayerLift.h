#pragma once

// The rules that decide when the canvas lifts moving layers out of its tiles into an image of their
// own, and how a lift of a collaborator's drag glides between the peer's updates. They read a
// document snapshot and numbers and draw nothing, so the view and the tests ask the same questions.
//
// A lift is worth its one background render only for content that is large in device pixels (small
// selections re-render in the tiles as fast) and not so large that the image would not fit in memory.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "editor/Viewport.h"

#include <optional>
#include <span>

namespace pelto {

class Document;

namespace LayerLift {

/// Largest side of a lift image, device pixels.
inline constexpr double maxSide = 8192;
/// Largest pixel area of a lift image.
inline constexpr double maxArea = 24'000'000;
/// Smallest pixel area of a local lift; smaller moves re-render in the tiles.
inline constexpr double minLocalArea = 262'144;
/// Largest summed pixel area of the children of one flow lift.
inline constexpr double maxFlowArea = 48'000'000;
/// Most children an auto-layout frame may have for its children to be lifted one by one.
inline constexpr std::size_t maxFlowChildren = 200;

/// Whose drag is lifted: this user's, or a peer's live preview.
enum class Origin { local, remote };

enum class Plan {
    none,     ///< the tiles render the moving layers as usual
    lift,     ///< one image rendered once, moved with the layers
    liveLift, ///< a layer shows a backdrop: the page under it is rendered again as it changes
};

struct Decision {
    Plan plan = Plan::none;
    /// Page rectangle the image covers: the union of the layers' render bounds.
    Rect area = Rect::null();
    /// Device pixels of the image (lift only).
    int pixelWidth = 0;
    int pixelHeight = 0;
};

/// The union of the layers' render bounds in `document`; null when none has any.
[[nodiscard]] Rect renderArea(const Document& document, std::span<const NodeID> ids);

/// Whether layer `id`, or anything drawn inside it, shows a visible background blur or glass effect.
[[nodiscard]] bool showsBackdrop(NodeID id, const Document& document);

/// What to lift for a move of `ids` on `page` of `document`: only top-level layers of the page with a
/// pass-through or normal blend mode are lifted; any backdrop makes it a live lift; otherwise the
/// image of `scale` device pixels per page unit must fit the size limits, and a peer's drag must lie
/// within half a screen of `visible` (the page rectangle the view shows).
[[nodiscard]] Decision plan(const Document& document, NodeID page, std::span<const NodeID> ids, Origin origin,
                            double scale, const Rect& visible, bool outlineMode);

/// The auto-layout frame whose automatically placed children `movers` are, when its children may be
/// lifted one by one: at most 200 children, normal blending all the way up, full opacity, no visible
/// effect but drop shadows on the way up, and no clipping frame that cuts a child.
[[nodiscard]] std::optional<NodeID> flowContainer(std::span<const NodeID> movers, const Document& document);

/// Smooths a peer's drag: the lift glides from one reported position to the next over 1.5 times the
/// smoothed interval between the reports, and jumps when the local view changed or nothing moved.
class RemoteGlide {
public:
    /// The layers' page origin is `origin` under `viewport` at media time `now` (seconds). Returns the
    /// duration of the glide to the new place, or none to place it without animation; nothing at all
    /// changes when neither the origin nor the viewport moved (then none as well).
    std::optional<double> place(Point origin, const Viewport& viewport, double now);
    /// The smoothed interval between the peer's updates, seconds.
    [[nodiscard]] std::optional<double> step() const { return step_; }

private:
    struct Placed {
        Point origin;
        Viewport viewport;
        double time = 0;
    };
    std::optional<Placed> placed_;
    std::optional<double> step_;
};

} // namespace LayerLift
} // namespace pelto
