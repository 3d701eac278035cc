#pragma once

// Keeping instances in step with their components.
//
// An instance takes its component's look but keeps its own name, place and size policy; its layers
// are matched to the component's layers by `sourceID`, new component layers get new mirrors, mirrors
// whose source left are removed, and the groups the user overrode (`overrides`) keep their values.
// Then the property values chosen on the instance reach the layers bound to them, and the variable
// bindings of the instance's layers are resolved again.
//
//     NodeID button = *makeComponent(doc, frame);
//     NodeID copy = *createInstance(doc, button, page);
//     doc.mutate(label, [](Node& n) { n.opacity = 0.5; });        // a layer inside the component
//     syncInstances(doc, componentsContaining(doc, std::vector{label}));   // `copy` follows
//
// Each operation writes with override recording off (what synchronisation writes is never the user's
// override) and restores the previous setting at its end, also when it throws. A layer is written only
// when it differs from its stored value. Ids that do not resolve make a step do nothing.
//
// A component that contains an instance of itself, directly or through nested instances, cannot be
// expanded to the end. The expansion keeps the components it is inside, from the outermost instance
// down and through the nested instances that properties choose, and stops at one that repeats; it
// never fills a layer from a source that contains that layer, and it builds no more than
// `maxExpansionDepth` levels of nested instances. The instance or mirrored layer where it stopped
// keeps its own look but shows no layers, so that every peer ends with the same copy whatever the
// order in which the loop closed there and however many synchronisations ran.

#include "core/document/tree/Document.h"
#include "core/model/OverrideKey.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// The most levels of nested instances an expansion builds below an outermost instance: a nested
/// instance that many levels down keeps its own look but shows no layers. Far beyond any design that
/// does not contain itself; a design that does stops where a component repeats, well before it.
inline constexpr std::int64_t maxExpansionDepth = 64;

/// The override key a nested instance carries once it was swapped to another component, as the
/// override set stores it.
inline const std::string componentOverrideKey{OverrideKey::component};

/// The root form of the instance rule: the instance takes its component's look (`Node::adopt` with
/// `isRoot`), but keeps its own property bindings (`propRefs`). Those bind the instance's fields to
/// properties of the component around the instance, where a nested instance's "mainComponent" is
/// chosen; the component's own bindings name the properties of whatever is around the component.
void adoptAsInstance(Node& instance, const Node& component);

/// Whether an instance takes the sync group from its component rather than holding a value of its own:
/// a group the root form takes unless the instance overrides it (an override key of the same name),
/// while it does not, and the groups it always takes ("vector", "mask", "guides"). Every peer works
/// such values out for itself from the component.
[[nodiscard]] bool instanceTakes(std::string_view group, const Node& instance);
/// The sync groups the root form takes from the component unless the instance overrides them.
[[nodiscard]] const std::set<std::string_view>& groupsTakenUnlessOverridden();

/// The value of each property `defs` defines: the instance's own (`own`), else the definition's
/// default. Values of properties no longer defined are left out.
[[nodiscard]] std::map<std::string, PropValue> propertyValues(const std::vector<ComponentPropertyDef>& defs,
                                                              const std::map<std::string, PropValue>& own);

/// Makes the children of `target` (an instance or a layer inside one) mirror the children of
/// `source`, the layer it mirrors, recursively: matched by `sourceID`, adopted in the inner form, new
/// mirrors for new source layers, removal of mirrors whose source left and of layers without a
/// source, and the children in the source's order. Never changes `target` itself.
void syncChildren(Document& doc, NodeID target, NodeID source);

/// Applies the instance's property values (its own, else the definitions' defaults) to the layers
/// bound to them through `propRefs`: "visible" (a Boolean), "characters" (a text, which also drops
/// the styled runs) and "mainComponent" (a component for a nested instance, which also marks the
/// nested instance as swapped). Layers inside nested instances follow their own instance. A
/// component that would come to contain an instance of itself is not applied.
void applyProps(Document& doc, NodeID instance);

/// Brings one instance up to date with its component: the root adopts the component (keeping its
/// overrides), the children follow, the properties apply and the variable bindings of the whole
/// subtree are resolved again. A swapped nested instance is built as its outermost instance's
/// expansion builds it, with the components around it on the chain. Nothing for an instance whose
/// component does not resolve to a component.
void syncInstance(Document& doc, NodeID instance);

/// Synchronises the instances of the components, then the instances of every component that
/// contains one of those instances. A component synchronised before an instance inside it changed is
/// synchronised again, so that its instances never keep the old copy; components that contain each
/// other go round a bounded number of times. An instance is synchronised for a component when it is a
/// top-level instance of it or a nested instance swapped to it; the other nested instances follow
/// their outer instance.
void syncInstances(Document& doc, const std::set<NodeID>& components);

/// The same, for a caller that took the document's change log while the step ran (the editor's
/// transaction settles layouts and bindings as it goes): `stepBefore` holds the boxes the step's
/// layers held before its first write, so that a step which changed nothing the choices of properties
/// inside components depend on does not weigh them again.
void syncInstances(Document& doc, const std::set<NodeID>& components,
                   const std::map<NodeID, NodeBox::Ptr>& stepBefore);

/// A new instance of `component` under `parent` at `index` (the end when none), named after the
/// component set when the component is a variant, at the identity transform (callers place it),
/// with the component's size, its sizing modes (fill becomes fixed) and the properties' defaults,
/// filled in and resolved. Nothing when the component is not a component, when the parent does not
/// resolve, or when the instance would make a component contain an instance of itself
/// (`instanceCycle` says why). Throws `TreeError` (and stores nothing) when the mirrored subtree
/// would nest too deep.
std::optional<NodeID> createInstance(Document& doc, NodeID component, NodeID parent,
                                     std::optional<std::int64_t> index = std::nullopt);

} // namespace pelto
