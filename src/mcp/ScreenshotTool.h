#pragma once

// get_screenshot: a layer (by default the one selected layer, else the current page) rendered as a PNG
// for the agent to look at, within a longest side in pixels, with one line naming what was rendered.

#include "mcp/MCPTool.h"

namespace pelto {

class Editor;
class MCPHost;

namespace ToolBodies {

/// The longest side asked for: 1600 when absent, at least 64, at most 4096.
[[nodiscard]] int screenshotMaxSize(const Args& args);
/// Renders the target; a plain text answer for an empty page or a layer without size; throws
/// `ToolError` when the target is missing, cannot be rendered, or cannot fit the longest side even at
/// the smallest scale. With "comment": the comment's picture, and the calling agent shown reading the
/// thread when the local user asked it there (needs `host`).
ToolResult screenshot(MCPHost* host, Editor& editor, const Args& args);
/// The layer a comment is on (or the page around it) with a ring around the pin, within `maxSize`
/// pixels, and a line saying where the pin is; throws "Comment thread <id> not found." and the
/// failures of rendering.
ToolResult commentScreenshot(Editor& editor, const std::string& thread, int maxSize);
/// The get_screenshot record.
[[nodiscard]] MCPTool screenshotTool(MCPHost* host);

} // namespace ToolBodies

} // namespace pelto
