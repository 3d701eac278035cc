#pragma once

// Binding layer fields to variables, choosing a collection's mode for layers, and running a change
// to the variables as one step after which every binding shows its variable's value again.

#include "commands/CommandFrame.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto::commands {

/// Binds each key of the targets to the variable ("Apply token"), or unbinds it, the field keeping
/// its value ("Detach token"). Without `ids` the targets are the selection, and binding "width" or
/// "height" makes that axis's sizing fixed (a text layer's auto-resize follows) and lays the layers
/// out again; with `ids` exactly those layers are bound and nothing else changes.
void bindVariable(Editor& editor, const std::optional<std::string>& variableID,
                  const std::vector<std::string>& keys,
                  const std::optional<std::vector<NodeID>>& ids = std::nullopt);

/// Applies `change` to the document, then re-applies every variable binding; one step named `name`.
void editVariables(Editor& editor, const std::string& name, const std::function<void(Document&)>& change);

/// Pins the collection to `modeID` on the selected layers, or on the current page when nothing is
/// selected; without a mode, removes the pin ("Change mode").
void setMode(Editor& editor, const std::optional<std::string>& modeID, const std::string& collectionID);

} // namespace pelto::commands
