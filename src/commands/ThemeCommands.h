#pragma once

// The theme: the document's first variable collection, whose variables are design tokens. Creating,
// duplicating, renaming and deleting tokens, setting their values (live while a value is dragged),
// the starter token set, and the theme's modes: the mode each page shows, new modes, a dark mode
// whose colour scales are mirrored from the mode shown, renaming and deleting modes.
//
// Every command re-applies all variable bindings in its step, so bound layers show the new values.
// The first token or mode added to a document without collections makes the theme: "Theme" with one
// mode, "Default".

#include "commands/CommandFrame.h"

#include <optional>
#include <string>
#include <vector>

namespace pelto {
struct VariableCollection;
struct VariableValue;
enum class TokenCategory;
} // namespace pelto

namespace pelto::commands {

// ---- Tokens

/// A copy of the theme collection, or none in a document without collections.
[[nodiscard]] std::optional<VariableCollection> themeCollection(const Editor& editor);

/// A token of the category named "<prefix>-new" (under "group/" when given), made unique among all
/// variables with "-2", "-3" ..., with the category's type, value in every mode and scopes ("Create
/// token"). Returns its id.
std::optional<std::string> createToken(Editor& editor, TokenCategory category,
                                       const std::optional<std::string>& group = std::nullopt);

/// Adds the starter tokens whose names no variable has yet ("Use starter theme").
void applyStarterTheme(Editor& editor);

/// Sets a token's value in a mode, live; with `final` the open edit is committed as one step ("Edit
/// token") that reaches back to the value before the first live call. An alias that would make the
/// token reach itself is not stored.
void setTokenValue(Editor& editor, const std::string& tokenID, const std::string& modeID,
                   const VariableValue& value, bool final);

/// Renames a token to the trimmed name ("Rename token"); an empty or unchanged name does nothing.
void renameToken(Editor& editor, const std::string& tokenID, const std::string& name);

/// A copy of the token named "<name>-copy" (made unique), listed directly after it ("Duplicate
/// token"). None for an id that names no token.
std::optional<std::string> duplicateToken(Editor& editor, const std::string& tokenID);

/// Removes the tokens ("Delete token" for one, "Delete tokens" for more); layers bound to them keep
/// their values, aliases to them become plain defaults.
void deleteTokens(Editor& editor, const std::vector<std::string>& tokenIDs);

// ---- Modes

/// The theme mode the current page shows: its own pin when it names a mode of the theme, else the
/// theme's default mode; none without a theme.
[[nodiscard]] std::optional<std::string> themeMode(const Editor& editor);

/// Shows `modeID` on the current page ("Switch theme mode"); the default mode removes the page's pin.
void setThemeMode(Editor& editor, const std::string& modeID);

/// Adds a mode named `name` (" 2", " 3" ... when taken) that starts as a copy of the mode the page
/// shows, and shows it ("Add mode").
std::optional<std::string> addThemeMode(Editor& editor, const std::string& name);

/// Adds "Dark" (made unique) as `addThemeMode` does, with the colour scales mirrored (50 takes 950's
/// value, 100 takes 900's ...); a theme's only mode named "Default" or "Mode 1" becomes "Light"
/// ("Add dark mode").
std::optional<std::string> addDarkMode(Editor& editor);

/// Renames a theme mode to the trimmed name ("Rename mode"); an empty name does nothing.
void renameThemeMode(Editor& editor, const std::string& modeID, const std::string& name);

/// Deletes a theme mode, never the last one ("Delete mode"); pages and layers that showed it fall
/// back to the default mode.
void deleteThemeMode(Editor& editor, const std::string& modeID);

/// Gives each colour token of the collection named "<base>-<step>" (step one of 50, 100, 200 ... 900,
/// 950) in mode `to` the value that its partner "<base>-<950+50-step>" has in mode `from`; tokens
/// without a step or a partner keep their value.
void mirrorScales(Document& doc, const std::string& collectionID, const std::string& from,
                  const std::string& to);

} // namespace pelto::commands
