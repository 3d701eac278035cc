#pragma once

// Changing which component an instance shows, or what it keeps of its own: swapping an instance to
// another component while carrying the user's overrides across by layer names, setting a component
// property (a variant property picks the best-matching variant of the set and swaps to it), and
// resetting the overrides of an instance or of a part of it.
//
//     swapInstance(doc, button, iconButton);                       // overrides follow by name
//     setProp(doc, button, "Property 1", PropValue::makeString("Hover"));   // picks a variant
//     resetOverrides(doc, label);                                  // label's subtree follows again
//
// Nothing here fails: ids that do not resolve, kinds that do not fit, property ids the component does
// not define and variant values no variant carries leave the document unchanged. So does a swap or a
// property that would make a component contain an instance of itself (`instanceCycle` in
// Components.h gives the reason in words).

#include "core/document/tree/Document.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pelto {

/// Makes the instance show `component`. A top-level instance takes it as its `sourceID` too; a nested
/// instance gains the override "component" so that its outer instance keeps the swap. The name of a
/// top-level instance follows the new component (or its set) unless overridden; a nested instance
/// keeps the name of the layer it mirrors; property values the new component does
/// not define are dropped and the missing ones take their defaults. Every instance layer is then a
/// new mirror, and each takes the carried overrides (`takeOverrides`) of the old layer with the same
/// name path.
void swapInstance(Document& doc, NodeID instance, NodeID component);

/// Sets one property of an instance. A variant property of a variant swaps the instance to the
/// variant of the set that best matches the wanted values (`score`; the earlier child wins a tie),
/// and does nothing when that variant does not carry the value. Any other property stores the value
/// (recorded as the override "propValues" while the document records overrides) and applies it.
void setProp(Document& doc, NodeID instance, std::string_view propertyID, PropValue value);

/// Shows the property values an instance holds in its layers, after they were written: the instance's
/// own values applied, or, for a nested instance, its outermost instance built again.
void showPropValues(Document& doc, NodeID instance);

/// Clears the overrides of the layer and its subtree, then synchronises its outermost instance, so
/// the cleared groups take the component's values again. Nothing for a layer outside instances.
void resetOverrides(Document& doc, NodeID layer);

/// The separator of the names in a name path: the unit separator, which names do not contain.
inline constexpr char namePathSeparator = '\x1F';

/// The names of the layer and its ancestors below `instance`, from the instance's child down to the
/// layer, joined by `namePathSeparator`. When `instance` is not an ancestor, the path runs up to the
/// top of the tree.
[[nodiscard]] std::string namePath(const Document& doc, NodeID layer, NodeID instance);

/// How well a variant's values `candidate` match the `wanted` values, where they must agree on `must`:
/// -1 when they differ there (one holds it and the other not, or both with different texts), else the
/// number of wanted names the candidate holds with the same text.
[[nodiscard]] std::int64_t score(const std::map<std::string, std::string>& candidate,
                                 const std::map<std::string, std::string>& wanted, std::string_view must);

/// Carries the overrides of `earlier`, the layer that held this place before a swap, into `layer`:
/// for each of its keys among "name", "visible", "locked", "opacity", "blendMode", "fills", "strokes",
/// "stroke", "effects", "corners", "text" (text layers only), "layoutGrids", "exportSettings",
/// "clipsContent" and "reactions", the group's fields are copied and the key added. Other keys (size,
/// layout, sizing, which component, property values, bindings, arc, shape) do not carry.
void takeOverrides(Node& layer, const Node& earlier);

} // namespace pelto
