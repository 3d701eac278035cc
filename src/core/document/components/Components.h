#pragma once

// Components, component sets and instances, and the read-only questions every component operation
// asks about them. There is no component table: the state lives in layer fields.
//
// - A component (kind `component`) is the master copy of a reusable design; its subtree is the design.
// - An instance (kind `instance`) shows a live copy of the component named by its `componentID`. Its
//   descendants are ordinary layers, each naming by `sourceID` the layer it mirrors: the instance's
//   children mirror the component's children, and the children of a mirror mirror its source's
//   children. A top-level instance has `sourceID` equal to its `componentID`.
// - A nested instance is an instance layer that is itself an instance; while its `overrides` lack
//   "component" it mirrors the nested instance inside the component, after a swap it mirrors its own
//   component.
// - A component set (kind `componentSet`) holds variants: its component children, each carrying its
//   `variantProps`, and the property definitions they share.
//
// Ids that no longer resolve count as absent links everywhere; no query fails.
//
// A component must never contain an instance of itself, directly or through nested instances: its
// copy would contain a copy of itself without end. Such a document can still arrive from a peer, an
// import or an agent, so the expansion of instances stops at a repeated component, and every operation
// that points an instance at a component (`createInstance`, `swapInstance`, `setProp`) refuses one
// that would close such a loop; `instanceCycle` says why in words.

#include "core/document/tree/Document.h"

#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pelto {

namespace Components {

/// The layer itself when it is a component, else its nearest ancestor that is one.
[[nodiscard]] std::optional<NodeID> enclosingComponent(const Document& doc, NodeID id);
/// The nearest ancestor that is an instance; never the layer itself.
[[nodiscard]] std::optional<NodeID> enclosingInstance(const Document& doc, NodeID id);
/// The farthest instance among the layer itself and its ancestors.
[[nodiscard]] std::optional<NodeID> outermostInstance(const Document& doc, NodeID id);
[[nodiscard]] bool isInsideInstance(const Document& doc, NodeID id);

/// Every instance of the component anywhere in the table (on every page, inside components and inside
/// other instances), in ascending id order. Scans the whole table.
[[nodiscard]] std::vector<NodeID> instances(const Document& doc, NodeID component);
/// The components of each page in page order, each page's in `Document::descendants` order.
[[nodiscard]] std::vector<NodeID> allComponents(const Document& doc);
/// The layer's parent when that is a component set.
[[nodiscard]] std::optional<NodeID> componentSet(const Document& doc, NodeID id);

} // namespace Components

/// Adds to `out` every component on the way from the layer (itself included) up through its
/// ancestors. The form for one id of `componentsContaining`.
void addComponentsContaining(const Document& doc, NodeID id, std::set<NodeID>& out);

/// The components met from each layer (itself included) up through its ancestors: after an edit,
/// the components whose instances must follow. Takes any range of ids (a list, a set, a map's keys);
/// an id the document does not hold (a layer the step deleted) adds nothing, so a step's whole list
/// of touched layers may be passed as it is.
template <std::ranges::input_range Ids>
[[nodiscard]] std::set<NodeID> componentsContaining(const Document& doc, const Ids& ids) {
    std::set<NodeID> out;
    for (NodeID id : ids)
        addComponentsContaining(doc, id, out);
    return out;
}

/// The property definitions in force for a component: its set's (even when empty) when it is a
/// variant, else its own; empty for a missing layer.
[[nodiscard]] std::vector<ComponentPropertyDef> propDefinitions(const Document& doc, NodeID component);

/// Turns a layer into a component: a component stays, a frame changes kind in place, any other layer
/// is wrapped in a new, unfilled component the size of its bounds that takes its place in the parent.
/// Nothing (and no change) for a missing layer, a page, a layer without a parent or a layer inside an
/// instance. Throws `TreeError` (and changes nothing) when the wrapper would nest the layer too deep.
std::optional<NodeID> makeComponent(Document& doc, NodeID id);

// ---- Keeping components out of themselves

/// The component and every component whose design its copy may show: those of the instances it holds
/// as its own layers, of the layers inside them swapped by hand, and those its property values and
/// defaults name, and theirs in turn. Read from records alone, not from what nested instances show
/// now, so every peer holding the same records gets the same set. Placing an instance of `component`
/// inside any of these would make a component contain an instance of itself.
[[nodiscard]] std::set<NodeID> componentsUsedBy(const Document& doc, NodeID component);

/// Whether an instance of `component` at `target` (the new parent of an instance, or an instance that
/// would show `component`) would make a component contain an instance of itself: some component
/// enclosing the target, the target included, is among `componentsUsedBy(component)`.
[[nodiscard]] bool closesComponentLoop(const Document& doc, NodeID component, NodeID target);

/// Why an instance of `component` cannot be placed at `target` (the new parent of an instance, or an
/// instance that would show `component`), as a sentence for a person; nothing when it can.
[[nodiscard]] std::optional<std::string> instanceCycle(const Document& doc, NodeID component, NodeID target);

} // namespace pelto
