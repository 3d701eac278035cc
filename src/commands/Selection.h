#pragma once

// Commands that change which layers are selected and nothing else: select all, invert, step to the
// children, the parents or a sibling, select every layer like the selected one, and select the layers
// at the same place in the other top-level layers. None makes an undo step; each hands its ids to
// `Editor::select`, which keeps existing non-page layers, once each.

#include "commands/CommandFrame.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace pelto {
struct Node;
} // namespace pelto

namespace pelto::commands {

/// What "Select all with" compares between the reference layer and each candidate.
enum class SelectAllCriterion { fill, stroke, effect, textProperties, font, instance, properties };

/// Every criterion, in menu order.
inline constexpr std::array<SelectAllCriterion, 7> allSelectAllCriteria{
    SelectAllCriterion::fill,           SelectAllCriterion::stroke, SelectAllCriterion::effect,
    SelectAllCriterion::textProperties, SelectAllCriterion::font,   SelectAllCriterion::instance,
    SelectAllCriterion::properties};

/// The stored spelling: "fill", "stroke", "effect", "textProperties", "font", "instance", "properties".
[[nodiscard]] std::string_view rawValue(SelectAllCriterion criterion);
/// The criterion spelled exactly `raw` (case matters), or none.
[[nodiscard]] std::optional<SelectAllCriterion> selectAllCriterion(std::string_view raw);
/// The menu title: "Same fill", "Same stroke", "Same effect", "Same text properties", "Same font",
/// "Same instance", "Same properties".
[[nodiscard]] std::string_view title(SelectAllCriterion criterion);
/// Whether `candidate` matches `reference` under the criterion.
[[nodiscard]] bool matches(SelectAllCriterion criterion, const Node& reference, const Node& candidate);

/// The visible, unlocked children of the selection's container (the first selected layer's parent,
/// else the current page).
void selectAll(Editor& editor);
/// The visible, unlocked children of the selection's container that are not selected; may be none.
void selectInverse(Editor& editor);
/// The children of every selected layer, in selection order; nothing when there are none.
void selectChildren(Editor& editor);
/// The parents of the selected layers that are no pages; nothing when there are none.
void selectParent(Editor& editor);
/// The sibling `step` places towards the back (1) or the front (-1) of the last selected layer,
/// wrapping around at both ends; hidden and locked siblings count.
void selectSibling(Editor& editor, std::int64_t step);

/// Every visible, unlocked layer of the current page, however deep, matching the reference layer (the
/// first selected layer that exists) under `criterion`; may be none.
void selectAll(Editor& editor, SelectAllCriterion criterion);
/// As above with any predicate over (reference, candidate).
void selectMatching(Editor& editor, const std::function<bool(const Node&, const Node&)>& predicate);
/// For each selected layer, the layers of the same kind at the same name path below every top-level
/// layer of its page (unlocked; hidden ones included). Nothing without a selection.
void selectMatchingLayers(Editor& editor);

} // namespace pelto::commands
