#include "app/prototype/ProtoTransitions.h"

#include <algorithm>

namespace pelto::ProtoTransitions {

Point vector(TransitionDirection direction) {
    switch (direction) {
    case TransitionDirection::left:
        return {-1, 0};
    case TransitionDirection::right:
        return {1, 0};
    case TransitionDirection::top:
        return {0, -1};
    case TransitionDirection::bottom:
        return {0, 1};
    }
    return {};
}

Point displacement(TransitionDirection direction, Size screen) {
    const Point v = vector(direction);
    return {v.x * screen.width, v.y * screen.height};
}

Transition reversed(const Transition& transition) {
    Transition back = transition;
    switch (transition.kind) {
    case TransitionKind::moveIn:
        back.kind = TransitionKind::moveOut;
        break;
    case TransitionKind::moveOut:
        back.kind = TransitionKind::moveIn;
        break;
    case TransitionKind::slideIn:
        back.kind = TransitionKind::slideOut;
        break;
    case TransitionKind::slideOut:
        back.kind = TransitionKind::slideIn;
        break;
    case TransitionKind::push:
        break;
    case TransitionKind::instant:
    case TransitionKind::dissolve:
    case TransitionKind::smartAnimate:
        return back;
    }
    switch (transition.direction) {
    case TransitionDirection::left:
        back.direction = TransitionDirection::right;
        break;
    case TransitionDirection::right:
        back.direction = TransitionDirection::left;
        break;
    case TransitionDirection::top:
        back.direction = TransitionDirection::bottom;
        break;
    case TransitionDirection::bottom:
        back.direction = TransitionDirection::top;
        break;
    }
    return back;
}

double clamped(double p) {
    return std::clamp(p, 0.0, 1.0);
}

ScreenState screenState(TransitionKind kind, double p, Point place, Point start, Point d) {
    const double pc = clamped(p);
    ScreenState state{place, start, 1, 0, false};
    switch (kind) {
    case TransitionKind::dissolve:
        state.arrivingOpacity = pc;
        break;
    case TransitionKind::moveIn:
        state.arriving = place - d * (1 - p);
        break;
    case TransitionKind::moveOut:
        state.leaving = start + d * p;
        state.arrivingBelow = true;
        break;
    case TransitionKind::push:
        state.arriving = place - d * (1 - p);
        state.leaving = start + d * p;
        break;
    case TransitionKind::slideIn:
        state.arriving = place - d * (1 - p);
        state.leaving = start + d * (0.3 * p);
        state.dimOpacity = 0.3 * pc;
        break;
    case TransitionKind::slideOut:
        state.arriving = place - d * (0.3 * (1 - p));
        state.leaving = start + d * p;
        state.dimOpacity = 0.3 * (1 - pc);
        state.arrivingBelow = true;
        break;
    case TransitionKind::instant:
    case TransitionKind::smartAnimate:
        break;
    }
    return state;
}

OverlayState overlayState(TransitionKind kind, double p, Point place, Point d) {
    const double pc = clamped(p);
    OverlayState state{place, 1, pc};
    if (kind == TransitionKind::moveIn || kind == TransitionKind::push || kind == TransitionKind::slideIn)
        state.position = place - d * (1 - p);
    else
        state.opacity = pc;
    return state;
}

} // namespace pelto::ProtoTransitions
