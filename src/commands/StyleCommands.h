#pragma once

// Shared styles from the selection: applying and detaching them, creating them from a layer or from
// given values, editing and deleting them, and the two questions the style panels ask (which layers
// take a style of a slot, and what a typed style name becomes).

#include "commands/CommandFrame.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {
struct Node;
struct Style;
enum class StyleSlot;
} // namespace pelto

namespace pelto::commands {

/// Links each selected layer's slot to the style, copying its values in ("Apply style"); without a
/// style, clears the link and keeps the values ("Detach style"). A style of another kind changes
/// nothing.
void applyStyle(Editor& editor, const std::optional<std::string>& styleID, StyleSlot slot);

/// A style made from the first selected layer's values for the slot, linked to it, under `name` as
/// given ("Create style"). None without a selection, for the text slot on a layer without text, or
/// when editing was refused.
std::optional<std::string> createStyle(Editor& editor, StyleSlot slot, const std::string& name);

/// A style under the normalised `name` with `description`: made from the first selected layer that
/// supports the slot (and linked to it), with `values` copied over it when given; else from `values`
/// alone, or a fresh style of the slot's kind, linked to nothing ("Create style"). None for a name
/// that normalises to nothing.
std::optional<std::string> createStyle(Editor& editor, StyleSlot slot, const std::string& name,
                                       const std::string& description, const std::optional<Style>& values);

/// Changes a style and brings its layers up to date ("Edit style").
void updateStyle(Editor& editor, const std::string& styleID, const std::function<void(Style&)>& change);

/// Removes a style; its layers keep their values ("Delete style").
void removeStyle(Editor& editor, const std::string& styleID);

/// Whether a layer can carry a style of the slot: fills on every kind but groups, lines and slices;
/// strokes and effects on every kind but groups and slices; text on layers with text; grids on the
/// frame-like kinds.
[[nodiscard]] bool supportsStyle(const Node& node, StyleSlot slot);

/// The pieces between slashes trimmed of spaces and tabs, empty ones dropped, joined by "/".
[[nodiscard]] std::string normalizedStyleName(std::string_view name);

/// Copies into `into` the values of its own kind from `of` (paints, text, effects or grids); its id,
/// kind, name, description and order stay.
void copyStyleValues(const Style& of, Style& into);

} // namespace pelto::commands
