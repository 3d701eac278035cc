#pragma once

// One interaction of a layer in a prototype: a trigger and the actions it performs in order.

#include "core/coding/CompiledCoder.h"
#include "core/model/ProtoAction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// What starts a reaction.
enum class TriggerKind {
    onClick,
    onDrag,
    onHover,
    onPress,
    keyDown, ///< a key listed in `Reaction::keyCodes` is pressed
    mouseEnter,
    mouseLeave,
    mouseDown,
    mouseUp,
    afterDelay, ///< `Reaction::delay` seconds have passed
};

template <> struct EnumNames<TriggerKind> {
    static constexpr std::string_view typeName = "TriggerKind";
    static constexpr std::array<std::string_view, 10> names{
        "onClick",    "onDrag",     "onHover",   "onPress", "keyDown",
        "mouseEnter", "mouseLeave", "mouseDown", "mouseUp", "afterDelay"};
};

struct Reaction {
    TriggerKind trigger = TriggerKind::onClick;
    /// Seconds to wait for afterDelay. Stored as written, negative values included.
    double delay = 0;
    /// Id of a number variable (milliseconds) that sets `delay` when bindings are applied.
    std::optional<std::string> delayVariable;
    /// The keys of keyDown in the web (DOM) key-code numbering: 13 Return, 9 Tab, 32 Space,
    /// 8 Backspace, 27 Escape, 37...40 arrows left, up, right, down, 65...90 A...Z, 48...57 digits.
    /// Other numbers are kept as written.
    std::vector<std::int64_t> keyCodes;
    std::vector<ProtoAction> actions;

    /// The delay a bound variable of `milliseconds` gives: in seconds, never negative.
    [[nodiscard]] static double delaySeconds(double milliseconds);

    bool operator==(const Reaction&) const = default;
    static Reaction schemaDefault() { return {}; }
    template <class Self = Reaction> static constexpr auto codingFields() {
        return std::tuple{field("trigger", &Self::trigger), field("delay", &Self::delay),
                          field("delayVariable", &Self::delayVariable), field("keyCodes", &Self::keyCodes),
                          field("actions", &Self::actions)};
    }
};
template <> struct Coder<Reaction> : CompiledCoder<Reaction> {};
extern template struct CompiledCoder<Reaction>;

} // namespace pelto
