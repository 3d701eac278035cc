#pragma once

// The two structural operations that end or create component relations: detaching an instance into
// an ordinary frame, and gathering components into a new component set as variants of one another.
//
//     detachInstance(doc, card);                            // a frame that no longer follows
//     NodeID set = *combineAsVariants(doc, {primary, secondary});   // "Button", two variants

#include "core/document/tree/Document.h"

#include <optional>
#include <span>
#include <string_view>

namespace pelto {

/// The id and name of the one variant property that combining gives a new set.
inline constexpr std::string_view combinedPropertyName = "Property 1";
/// The space the new set leaves around its components on each side.
inline constexpr double combinedSetMargin = 16;

/// Turns an instance into a frame whose layers keep their current values but no longer follow the
/// component; the nested instances placed directly in it become top-level instances of the
/// components they show, with their overrides, and are synchronised with those components at once.
/// Inside a component the layers become part of its design: their copies in the component's instances
/// are built afresh, without the overrides made on the old copies. Nothing for a layer that is not an
/// instance.
void detachInstance(Document& doc, NodeID instance);

/// Moves the listed components (in document order; other ids are ignored) into a new component set
/// placed where the first one was, `combinedSetMargin` outside their joint bounds, each keeping its
/// place on the canvas. The set is named after the first component's name up to its first "/"; each
/// component becomes the variant "Property 1=<value>", its value the last part of its name after a
/// "/" ("Default", "Variant2", ... when the names do not tell them apart). Returns the set, or nothing
/// (and no change) when no id is a component or the first component has no parent. Throws
/// `TreeError` (and changes nothing) when the set would nest a component's layers too deep.
std::optional<NodeID> combineAsVariants(Document& doc, std::span<const NodeID> ids);

/// Makes every component directly inside the component set `set` one of its options, for layers that
/// arrived there by a move, a duplicate or a paste: a set without a variant property gets
/// "Property 1"; a component missing a value of a variant property, or carrying the same values as a
/// component before it, gets a free "Variant<n>" value (n from 2) and is named after its values
/// ("Property 1=Variant2"); every value a component carries is among its property's options (options
/// no component carries stay, for the instances that name them). Nothing for a layer that is not a
/// component set.
void adoptVariants(Document& doc, NodeID set);

/// Grows the component set `set` until every layer in it lies at least `combinedSetMargin` inside its
/// edges, as combining leaves it: a variant placed past an edge is then seen and can be picked
/// within the set. A set never shrinks here; when it grows to the left or upwards its layers keep
/// their place on the canvas. Nothing for a set whose auto layout places and sizes it, or for a layer
/// that is not a component set.
void growSetToVariants(Document& doc, NodeID set);

} // namespace pelto
