#pragma once

// The state of each layer of a screen transition or an overlay's opening at eased progress p: where
// the arriving and leaving frames stand, how opaque they and the dimming are. Positions follow p
// unclamped, so a back or spring easing overshoots; opacities use p clamped to 0...1.

#include "core/model/Geometry.h"
#include "core/model/Transition.h"

namespace pelto::ProtoTransitions {

/// left (−1, 0), right (1, 0), top (0, −1), bottom (0, 1).
[[nodiscard]] Point vector(TransitionDirection direction);
/// The displacement of a transition on a screen of `screen` size.
[[nodiscard]] Point displacement(TransitionDirection direction, Size screen);

/// The transition that plays `transition` backwards: move in and out swap, slide in and out swap, and
/// the moving kinds turn to the opposite direction.
[[nodiscard]] Transition reversed(const Transition& transition);

struct ScreenState {
    Point arriving; ///< where the new frame stands
    Point leaving;  ///< where the old frame stands
    double arrivingOpacity = 1;
    double dimOpacity = 0;      ///< the black layer between them
    bool arrivingBelow = false; ///< the old frame lies on top (move out, slide out)
};

/// The screen path of `kind` at progress `p`: `place` is where the new frame ends, `start` where the
/// old frame began, `d` the displacement.
[[nodiscard]] ScreenState screenState(TransitionKind kind, double p, Point place, Point start, Point d);

struct OverlayState {
    Point position;
    double opacity = 1;
    double dimOpacity = 1;
};

/// An overlay opening with `kind`: it slides in for move in, push and slide in, and fades in where it
/// stands for the others; the dimming fades in with it.
[[nodiscard]] OverlayState overlayState(TransitionKind kind, double p, Point place, Point d);

/// p clamped to 0...1.
[[nodiscard]] double clamped(double p);

} // namespace pelto::ProtoTransitions
