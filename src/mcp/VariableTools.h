#pragma once

// The design-token tools: get_variables lists every collection with its modes and variables (each
// value per mode) and the local styles; set_variables creates or changes the variables of one
// collection, made when missing, in one undo step, and re-resolves every bound layer so the canvas
// shows the new values at once.

#include "mcp/MCPTool.h"

#include "core/model/VariableValue.h"

#include <vector>

namespace pelto {

class Document;
class Editor;

namespace ToolBodies {

/// The records of get_variables and set_variables, in that order.
[[nodiscard]] std::vector<MCPTool> variableTools();

/// {"collections": [...], "styles": [...]} of the document.
[[nodiscard]] Json variablesInfo(const Document& doc);
/// Runs one set_variables call as the undo step "Agent: Set variables"; throws `ToolError`.
ToolResult setVariables(Editor& editor, const Args& args);

/// The type a value written by an agent suggests: booleans, JSON numbers, "#…" or "rgb…" colours that
/// read, aliases to existing variables (their type); anything else is a string.
[[nodiscard]] VariableType inferType(const Json& value, const Document& doc);
/// An agent's value read as `type`, or an alias {"alias": id or name}; throws `ToolError` with the
/// value's text when it does not read.
[[nodiscard]] VariableValue variableValue(const Json& value, VariableType type, const Document& doc);
/// The variable an agent names: an id the document holds, else the first variable (in id order)
/// whose name equals the reference ignoring letter case.
[[nodiscard]] std::optional<std::string> variableID(const std::string& reference, const Document& doc);

} // namespace ToolBodies

} // namespace pelto
