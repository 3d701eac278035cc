#pragma once

// The words and icons the prototype panels show for the model's prototype enumerations, and the
// groups in which their menus list them (a menu puts a divider before the first option of every group
// but the first). Also the icon names the prototype panels use (`PrototypeSym::all`).

#include "core/model/ProtoAction.h"
#include "core/model/Reaction.h"
#include "core/model/Scrolling.h"
#include "core/model/Transition.h"

#include <QString>

#include <vector>

namespace pelto {

namespace ProtoLabels {

/// "Linear", "Ease in", ... "Custom spring".
[[nodiscard]] QString title(EasingKind kind);
/// The closed trigger field's words: "On click" ... "After delay".
[[nodiscard]] QString title(TriggerKind kind);
/// The interaction rows' short words: "Click" ... "Delay".
[[nodiscard]] QString shortTitle(TriggerKind kind);
/// "Navigate to" ... "Conditional".
[[nodiscard]] QString title(ActionKind kind);
/// "Instant" ... "Slide out".
[[nodiscard]] QString title(TransitionKind kind);

[[nodiscard]] QString symbol(TriggerKind kind);
[[nodiscard]] QString symbol(ActionKind kind);

[[nodiscard]] const std::vector<std::vector<EasingKind>>& easingGroups();
[[nodiscard]] const std::vector<std::vector<TriggerKind>>& triggerGroups();
[[nodiscard]] const std::vector<std::vector<ActionKind>>& actionGroups();
[[nodiscard]] const std::vector<std::vector<TransitionKind>>& transitionGroups();

/// Every case, in declaration order.
[[nodiscard]] const std::vector<TriggerKind>& allTriggers();
[[nodiscard]] const std::vector<ActionKind>& allActions();

} // namespace ProtoLabels

namespace PrototypeSym {
/// One icon per trigger, one per action (both in case order), then the seven the panels add: 28
/// names, "arrow-wall-down" twice.
[[nodiscard]] const std::vector<QString>& all();
} // namespace PrototypeSym

} // namespace pelto
