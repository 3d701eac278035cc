#pragma once

// The design variables of a document: collections with their modes, the variables in them, and the
// resolution of a variable's value for a choice of modes, following aliases.
//
//     std::string c = addCollection(doc, "Theme");
//     std::string dark = *addMode(doc, c, "Dark");
//     std::string v = *addVariable(doc, "bg", c, VariableType::color,
//     VariableValue::makeColor(RGBA::white())); resolveColor(doc, v, {{c, dark}});    // the value in Dark,
//     else in the default mode
//
// None of these re-resolve layers; callers follow a change with `applyAllBindings` (Bindings.h).
// Ids that match nothing make an operation do nothing.

#include "core/document/tree/Document.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

/// A mode choice: collection id → mode id.
using ModeChoice = std::map<std::string, std::string>;

/// The deepest alias step still read: a value reached through 15 aliases resolves, 16 do not.
inline constexpr int maxAliasDepth = 15;

// ---- Collections and modes

/// The first collection with the id, or null; valid until `collections` changes.
[[nodiscard]] const VariableCollection* collection(const Document& doc, std::string_view id);
/// Appends a collection with one mode, "Mode 1", and returns its id ("C:…").
std::string addCollection(Document& doc, std::string name);
/// Applies `change` to the first collection with the id; keeping it consistent is the caller's part.
void updateCollection(Document& doc, std::string_view id,
                      const std::function<void(VariableCollection&)>& change);
/// Removes every listed variable (as `removeVariable` does), then every collection with the id.
void removeCollection(Document& doc, std::string_view id);
/// Appends a mode; every variable of the collection copies its default-mode value (an alias stays an
/// alias) to it. Returns the mode id ("M:…"), or nothing when the collection does not exist.
std::optional<std::string> addMode(Document& doc, std::string_view collectionID, std::string name);
/// Removes a mode and the variables' values for it; never the last mode. A removed default mode
/// passes to the first remaining one.
void removeMode(Document& doc, std::string_view modeID, std::string_view collectionID);

// ---- Variables

/// Adds a variable holding `value` (the type's default when none) in every mode of the collection.
/// Returns its id ("V:…"), or nothing when the collection does not exist. A text longer than
/// `TextLimit::maxCharacters` throws `TextLimitError` and adds nothing.
std::optional<std::string> addVariable(Document& doc, std::string name, std::string_view collectionID,
                                       VariableType type, std::optional<VariableValue> value = std::nullopt);
/// Removes a variable: aliases of it in other variables become their holder's type default, and
/// layers that refer to it lose the reference (through the write path) but keep their values.
void removeVariable(Document& doc, std::string_view id);
/// Stores `value` for `modeID` in the variable. An alias is refused (false, nothing stored) when it
/// names the variable itself, when the variable can be reached from its target through aliases in
/// any mode, or when it would make some alias chain longer than `maxAliasDepth`: each of these
/// would leave a value that never resolves. False as well for a variable that does not exist. A text
/// that would grow past `TextLimit::maxCharacters` (counted against the mode's stored text) throws
/// `TextLimitError` and stores nothing.
bool setVariableValue(Document& doc, std::string_view variableID, const std::string& modeID,
                      VariableValue value);

namespace Variables {

// ---- Resolution (read only)

/// The modes in force at a layer: its own `explicitModes`, then each ancestor's up to the page, the
/// nearer choice winning per collection.
[[nodiscard]] ModeChoice effectiveModes(const Document& doc, NodeID id);
/// The variable's value for the choice, aliases followed (each target in its own collection), or
/// nothing: past `maxAliasDepth`, for a missing variable or collection, or a variable without values.
/// The result is never an alias.
[[nodiscard]] std::optional<VariableValue> resolve(const Document& doc, std::string_view id,
                                                   const ModeChoice& modes, int depth = 0);
/// The colour `resolve` yields, or nothing for any other outcome.
[[nodiscard]] std::optional<RGBA> resolveColor(const Document& doc, std::string_view id,
                                               const ModeChoice& modes);
/// The number `resolve` yields, or nothing for any other outcome.
[[nodiscard]] std::optional<double> resolveNumber(const Document& doc, std::string_view id,
                                                  const ModeChoice& modes);

} // namespace Variables

} // namespace pelto
