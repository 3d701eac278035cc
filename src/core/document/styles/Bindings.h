#pragma once

// Writing the values of variables into the layer fields that refer to them. A layer keeps both the
// reference and the value last resolved; renderers, layout and export read only the value, so every
// change of a reference, a variable or a mode is followed by one of the apply operations here.
//
// Units of the numbers variables deliver: opacity in percent; prototype delays and durations in
// milliseconds; line height and letter spacing in percent when the variable's token category says so,
// else in points; everything else in the field's own unit.
//
// The apply operations write with override recording off (resolved values are never the user's
// instance overrides) and write only layers whose value changed.

#include "core/document/styles/Variables.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelto {

/// Binds (or, without a variable, unbinds) one place of a layer through the write path, then
/// re-resolves the layer. Timing keys go to the reaction records, every other key to `bindings`.
/// Unbinding leaves the field at its last value. (Not named `bind`: with std::string arguments an
/// unqualified call would find std::bind by argument-dependent lookup and silently do nothing.)
void bindVariable(Document& doc, NodeID id, std::string_view key, std::optional<std::string> variableID);

/// Writes every resolved reference of `node` into its fields: paint, stop, effect and text-fill
/// colours, timing, then each `bindings` entry. A reference that does not resolve to a value of the
/// place's kind leaves the field as it was.
void resolveBindings(const Document& doc, Node& node, const ModeChoice& modes);
/// Writes the resolved shader colours of an effect: red, green and blue from the variable, alpha
/// from the colour stored before (or the variable's when there was none).
void resolveShader(const Document& doc, Effect& effect, const ModeChoice& modes);

/// Re-resolves the listed layers that use variables, each in the modes in force at it.
void applyBindings(Document& doc, std::span<const NodeID> ids);
/// Re-resolves a layer and its whole subtree (after its modes changed).
void applyBindingsUnder(Document& doc, NodeID id);
/// Re-resolves every layer, then the colours of every shared style in the default modes.
void applyAllBindings(Document& doc);

} // namespace pelto
