#pragma once

// get_briefing and set_briefing: the brief on the document's briefing page (goal, audience, success,
// feel between poles, musts and must-nots, and the moodboards on the page as sources), read and
// written by agents.

#include "mcp/MCPTool.h"

#include <vector>

namespace pelto {

class Document;
class Editor;

namespace ToolBodies {

/// The records of get_briefing and set_briefing, in that order.
[[nodiscard]] std::vector<MCPTool> briefingTools();
/// The brief object of the document, or {"briefing": null, "note": ...} without one; reads only.
[[nodiscard]] Json briefingInfo(const Document& doc);
/// Runs one set_briefing call as the undo step "Agent: Briefing"; throws `ToolError`.
ToolResult setBriefing(Editor& editor, const Args& args);

} // namespace ToolBodies

} // namespace pelto
