#pragma once

// The places on a layer that take their value from a design variable, and the value functions that
// read, list, test and strip those references. A reference is a variable id; the layer also keeps the
// value last resolved from it, which stays when a reference is stripped.
//
// Places: `bindings` (binding key → variable), the colour variable of every fill and stroke paint and
// of their gradient stops, the fills of the text's base style, the colour variable and shader colour
// variables of every effect, and the delay and transition-duration variables of the reactions.
// Timing places are named by key ("reactions/0/delay", "reactions/0/actions/1/duration").

#include "core/model/Node.h"
#include "core/model/Paint.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// Sets (or, with nothing, clears) the timing reference the key names; a key that names no existing
/// place changes nothing. Only the segment count and the two positions are read, not the words.
void setTimingVariable(Node& node, std::string_view key, std::optional<std::string> variableID);
/// The timing reference at the key's place, read as `setTimingVariable` reads keys.
[[nodiscard]] std::optional<std::string> timingVariable(const Node& node, std::string_view key);
/// Whether the key names an existing timing place, its words ("delay", "actions", "duration")
/// included.
[[nodiscard]] bool hasTimingSlot(const Node& node, std::string_view key);
/// Every timing reference: per reaction its delay variable, then its actions' duration variables.
[[nodiscard]] std::vector<std::string> timingVariables(const Node& node);

/// Whether the paint or one of its stops refers to a variable.
[[nodiscard]] bool usesVariables(const Paint& paint);
/// Whether the layer holds any reference, bindings and the text's base fills included.
[[nodiscard]] bool usesVariables(const Node& node);
/// The colour and timing references, duplicates kept, in a fixed order (fills, strokes, effects with
/// their shader variables by parameter name, text base fills, timing). `bindings` is not listed.
[[nodiscard]] std::vector<std::string> variableRefs(const Node& node);
/// Whether the layer refers to the variable anywhere but in its text's base fills.
[[nodiscard]] bool referencesVariable(const Node& node, std::string_view variableID);
/// Removes every reference to the variable except those in the text's base fills; resolved values
/// stay as they were.
void removeVariableReferences(Node& node, std::string_view variableID);

} // namespace pelto
