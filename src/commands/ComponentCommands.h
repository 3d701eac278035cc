#pragma once

// Main components, variants and instances from the selection: making components, combining them
// into a set of variants, placing, detaching, resetting and swapping instances, setting component
// properties, and jumping to an instance's main component. The structure is the document core's
// (Components.h, ComponentLinks.h, InstanceSync.h, InstanceSwap.h); these commands choose the layers,
// make one undo step and set the selection.
//
// A component never comes to contain an instance of itself: placing or swapping an instance where it
// would (inside its own component, or inside a component that its design shows through nested
// instances) is refused before any step is made.

#include "commands/CommandFrame.h"

#include <optional>
#include <string>

namespace pelto {
struct PropValue;
}

namespace pelto::commands {

/// Turns each top-level selected layer into a main component ("Create component"): a component
/// stays, a frame changes kind in place, any other layer is wrapped in a new component; layers inside
/// instances are skipped. Selects the components (nothing when none resulted or editing was refused).
void createComponent(Editor& editor);

/// With one top-level selected layer, `createComponent`. With more, wraps them in a new frame
/// ("Create component") and turns that frame into a component in a second step of the same name;
/// selects it.
void createComponentFromSelection(Editor& editor);

/// Puts the top-level selected components (other layers ignored; one is enough) into a new component
/// set of variants ("Combine as variants"); selects the set (nothing when none was made).
void combineAsVariants(Editor& editor);

/// Places an instance of `component` centred on `at` (page coordinates; the centre of the view when
/// none), in the container that takes drops there, on top of its children, at whole units and
/// without the component's rotation ("Insert instance"); selects it. None, and no step, for an id that
/// is no component or a container where the instance would sit inside a component its design shows.
std::optional<NodeID> insertInstance(Editor& editor, NodeID component,
                                     std::optional<Point> at = std::nullopt);

/// Makes the outermost instance around each selected layer a plain frame, once each ("Detach
/// instance"). The selection stays.
void detachInstances(Editor& editor);

/// Clears the overrides of each selected layer inside an instance (or instance) and of its subtree
/// ("Reset all changes"). The selection stays.
void resetOverrides(Editor& editor);

/// Makes each selected instance show `component` ("Swap instance"), carrying overrides by layer
/// names. Instances that would then show a component they lie inside (directly or through nested
/// instances) are left as they are; no step when none is left.
void swapInstance(Editor& editor, NodeID component);

/// Sets a component property on each selected instance ("Change property"); a variant property given
/// a text picks the variant of the set that carries it.
void setComponentProperty(Editor& editor, const std::string& propertyID, const PropValue& value);

/// Shows the main component of the first selected instance (the layer itself, else its outermost
/// instance): switches to its page, selects it and zooms to it. No undo step.
void goToMainComponent(Editor& editor);

} // namespace pelto::commands
