#include "ui/prototype/ProtoLabels.h"

namespace pelto::ProtoLabels {

QString title(EasingKind kind) {
    switch (kind) {
    case EasingKind::linear: return QStringLiteral("Linear");
    case EasingKind::easeIn: return QStringLiteral("Ease in");
    case EasingKind::easeOut: return QStringLiteral("Ease out");
    case EasingKind::easeInAndOut: return QStringLiteral("Ease in and out");
    case EasingKind::easeInBack: return QStringLiteral("Ease in back");
    case EasingKind::easeOutBack: return QStringLiteral("Ease out back");
    case EasingKind::easeInAndOutBack: return QStringLiteral("Ease in and out back");
    case EasingKind::customBezier: return QStringLiteral("Custom bezier");
    case EasingKind::gentle: return QStringLiteral("Gentle");
    case EasingKind::quick: return QStringLiteral("Quick");
    case EasingKind::bouncy: return QStringLiteral("Bouncy");
    case EasingKind::slow: return QStringLiteral("Slow");
    case EasingKind::customSpring: return QStringLiteral("Custom spring");
    }
    return {};
}

QString title(TriggerKind kind) {
    switch (kind) {
    case TriggerKind::onClick: return QStringLiteral("On click");
    case TriggerKind::onDrag: return QStringLiteral("On drag");
    case TriggerKind::onHover: return QStringLiteral("While hovering");
    case TriggerKind::onPress: return QStringLiteral("While pressing");
    case TriggerKind::keyDown: return QStringLiteral("Key/Gamepad");
    case TriggerKind::mouseEnter: return QStringLiteral("Mouse enter");
    case TriggerKind::mouseLeave: return QStringLiteral("Mouse leave");
    case TriggerKind::mouseDown: return QStringLiteral("Mouse down");
    case TriggerKind::mouseUp: return QStringLiteral("Mouse up");
    case TriggerKind::afterDelay: return QStringLiteral("After delay");
    }
    return {};
}

QString shortTitle(TriggerKind kind) {
    switch (kind) {
    case TriggerKind::onClick: return QStringLiteral("Click");
    case TriggerKind::onDrag: return QStringLiteral("Drag");
    case TriggerKind::onHover: return QStringLiteral("Hover");
    case TriggerKind::onPress: return QStringLiteral("Press");
    case TriggerKind::keyDown: return QStringLiteral("Key");
    case TriggerKind::mouseEnter: return QStringLiteral("Mouse enter");
    case TriggerKind::mouseLeave: return QStringLiteral("Mouse leave");
    case TriggerKind::mouseDown: return QStringLiteral("Mouse down");
    case TriggerKind::mouseUp: return QStringLiteral("Mouse up");
    case TriggerKind::afterDelay: return QStringLiteral("Delay");
    }
    return {};
}

QString title(ActionKind kind) {
    switch (kind) {
    case ActionKind::navigate: return QStringLiteral("Navigate to");
    case ActionKind::changeTo: return QStringLiteral("Change to");
    case ActionKind::back: return QStringLiteral("Back");
    case ActionKind::scrollTo: return QStringLiteral("Scroll to");
    case ActionKind::openURL: return QStringLiteral("Open link");
    case ActionKind::openOverlay: return QStringLiteral("Open overlay");
    case ActionKind::swapOverlay: return QStringLiteral("Swap overlay");
    case ActionKind::closeOverlay: return QStringLiteral("Close overlay");
    case ActionKind::setVariable: return QStringLiteral("Set token");
    case ActionKind::setVariableMode: return QStringLiteral("Set theme mode");
    case ActionKind::conditional: return QStringLiteral("Conditional");
    }
    return {};
}

QString title(TransitionKind kind) {
    switch (kind) {
    case TransitionKind::instant: return QStringLiteral("Instant");
    case TransitionKind::dissolve: return QStringLiteral("Dissolve");
    case TransitionKind::smartAnimate: return QStringLiteral("Smart animate");
    case TransitionKind::moveIn: return QStringLiteral("Move in");
    case TransitionKind::moveOut: return QStringLiteral("Move out");
    case TransitionKind::push: return QStringLiteral("Push");
    case TransitionKind::slideIn: return QStringLiteral("Slide in");
    case TransitionKind::slideOut: return QStringLiteral("Slide out");
    }
    return {};
}

QString symbol(TriggerKind kind) {
    switch (kind) {
    case TriggerKind::onClick: return QStringLiteral("cursor-click");
    case TriggerKind::onDrag: return QStringLiteral("hand-5-finger");
    case TriggerKind::onHover: return QStringLiteral("pointer");
    case TriggerKind::onPress: return QStringLiteral("touch");
    case TriggerKind::keyDown: return QStringLiteral("keyboard-up");
    case TriggerKind::mouseEnter: return QStringLiteral("square-arrow-in-top-left");
    case TriggerKind::mouseLeave: return QStringLiteral("square-arrow-out-top-left");
    case TriggerKind::mouseDown: return QStringLiteral("arrow-wall-down");
    case TriggerKind::mouseUp: return QStringLiteral("arrow-wall-up");
    case TriggerKind::afterDelay: return QStringLiteral("hourglass");
    }
    return {};
}

QString symbol(ActionKind kind) {
    switch (kind) {
    case ActionKind::navigate: return QStringLiteral("arrow-right");
    case ActionKind::changeTo: return QStringLiteral("arrows-repeat");
    case ActionKind::back: return QStringLiteral("arrow-left");
    case ActionKind::scrollTo: return QStringLiteral("arrow-wall-down");
    case ActionKind::openURL: return QStringLiteral("chain-link-1");
    case ActionKind::openOverlay: return QStringLiteral("square-behind-square-6");
    case ActionKind::swapOverlay: return QStringLiteral("arrow-rotate-right-left");
    case ActionKind::closeOverlay: return QStringLiteral("square-x");
    case ActionKind::setVariable: return QStringLiteral("variables");
    case ActionKind::setVariableMode: return QStringLiteral("moon");
    case ActionKind::conditional: return QStringLiteral("arrow-split");
    }
    return {};
}

const std::vector<std::vector<EasingKind>>& easingGroups() {
    using E = EasingKind;
    static const std::vector<std::vector<EasingKind>> groups{
        {E::linear},
        {E::easeIn, E::easeOut, E::easeInAndOut, E::easeInBack, E::easeOutBack, E::easeInAndOutBack,
         E::customBezier},
        {E::gentle, E::quick, E::bouncy, E::slow, E::customSpring}};
    return groups;
}

const std::vector<std::vector<TriggerKind>>& triggerGroups() {
    using T = TriggerKind;
    static const std::vector<std::vector<TriggerKind>> groups{
        {T::onClick, T::onDrag, T::onHover, T::onPress, T::keyDown},
        {T::mouseEnter, T::mouseLeave, T::mouseDown, T::mouseUp},
        {T::afterDelay}};
    return groups;
}

const std::vector<std::vector<ActionKind>>& actionGroups() {
    using A = ActionKind;
    static const std::vector<std::vector<ActionKind>> groups{
        {A::navigate, A::changeTo, A::back, A::scrollTo, A::openURL},
        {A::openOverlay, A::swapOverlay, A::closeOverlay},
        {A::setVariable, A::setVariableMode, A::conditional}};
    return groups;
}

const std::vector<std::vector<TransitionKind>>& transitionGroups() {
    using K = TransitionKind;
    static const std::vector<std::vector<TransitionKind>> groups{
        {K::instant, K::dissolve, K::smartAnimate}, {K::moveIn, K::moveOut, K::push, K::slideIn, K::slideOut}};
    return groups;
}

const std::vector<TriggerKind>& allTriggers() {
    static const std::vector<TriggerKind> all = [] {
        std::vector<TriggerKind> out;
        for (std::size_t i = 0; i < EnumNames<TriggerKind>::names.size(); ++i)
            out.push_back(static_cast<TriggerKind>(i));
        return out;
    }();
    return all;
}

const std::vector<ActionKind>& allActions() {
    static const std::vector<ActionKind> all = [] {
        std::vector<ActionKind> out;
        for (std::size_t i = 0; i < EnumNames<ActionKind>::names.size(); ++i)
            out.push_back(static_cast<ActionKind>(i));
        return out;
    }();
    return all;
}

} // namespace pelto::ProtoLabels

namespace pelto::PrototypeSym {

const std::vector<QString>& all() {
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (TriggerKind t : ProtoLabels::allTriggers())
            out.push_back(ProtoLabels::symbol(t));
        for (ActionKind a : ProtoLabels::allActions())
            out.push_back(ProtoLabels::symbol(a));
        for (const char* name : {"stopwatch", "circle-info", "page-text", "circle-ban-sign", "iphone",
                                 "iphone.landscape", "play-circle"})
            out.push_back(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

} // namespace pelto::PrototypeSym
