#pragma once

// One action of a prototype reaction: a move through the prototype or a change of variables.

#include "core/coding/CompiledCoder.h"
#include "core/model/NodeID.h"
#include "core/model/Transition.h"
#include "core/model/VariableValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

/// What an action does. Each kind reads only some fields of `ProtoAction`: navigate (destination,
/// transition, preserveScroll), changeTo, openOverlay and swapOverlay (destination, transition),
/// scrollTo (destination), openURL (url), setVariable (variable, value); back and closeOverlay read
/// none. What setVariableMode and conditional read is up to the player.
enum class ActionKind {
    navigate,
    changeTo,
    back,
    scrollTo,
    openURL,
    openOverlay,
    swapOverlay,
    closeOverlay,
    setVariable,
    setVariableMode,
    conditional,
};

template <> struct EnumNames<ActionKind> {
    static constexpr std::string_view typeName = "ActionKind";
    static constexpr std::array<std::string_view, 11> names{
        "navigate",    "changeTo",     "back",        "scrollTo",        "openURL",    "openOverlay",
        "swapOverlay", "closeOverlay", "setVariable", "setVariableMode", "conditional"};
};

struct ProtoAction {
    ActionKind kind = ActionKind::navigate;
    /// The target layer; may name a layer that no longer exists, which the player must tolerate.
    std::optional<NodeID> destination;
    /// The address of openURL, as written by the user; the player decides which schemes it opens.
    std::optional<std::string> url;
    Transition transition;
    bool preserveScroll = false;
    /// The id of the variable that setVariable changes.
    std::optional<std::string> variable;
    std::optional<VariableValue> value;

    bool operator==(const ProtoAction&) const = default;
    static ProtoAction schemaDefault() { return {}; }
    template <class Self = ProtoAction> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("destination", &Self::destination),
                          field("url", &Self::url),
                          field("transition", &Self::transition),
                          field("preserveScroll", &Self::preserveScroll),
                          field("variable", &Self::variable),
                          field("value", &Self::value)};
    }
};
template <> struct Coder<ProtoAction> : CompiledCoder<ProtoAction> {};
extern template struct CompiledCoder<ProtoAction>;

} // namespace pelto
