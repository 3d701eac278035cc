#pragma once

// The bodies of the tools whose records the catalogue builds (ToolCatalogue.cpp), and the two makers
// every tool record is written with.

#include "mcp/MCPTool.h"
#include "mcp/ToolValues.h"

namespace pelto {

class Document;
class Editor;
class MCPHost;

namespace ToolBodies {

/// A schema property: its JSON type and its description.
Json prop(const char* type, const char* description);
/// A tool record with its input schema; `readOnly` tools never change a document.
MCPTool record(const char* name, const char* title, const char* description, Json schema, bool readOnly);

// Layer reading tools (ReadingTools.cpp).
ToolResult getSelection(Editor& editor, const Args& args);
ToolResult getTree(Editor& editor, const Args& args);
ToolResult getNode(Editor& editor, const Args& args);
ToolResult findNodes(Editor& editor, const Args& args);
ToolResult selectNodes(MCPHost* host, Editor& editor, const Args& args);
ToolResult getPages(Editor& editor, const Args& args);

// Document tools (DocumentTools.cpp).
/// The overview without the host's parts ("document" in its fallback form, no "openDocuments").
Json basicInfo(Editor& editor);
ToolResult getBasicInfo(MCPHost* host, Editor& editor, const Args& args);
ToolResult documents(MCPHost& host, const Args& args);

// Layer writing tools (WritingTools.cpp).
ToolResult createNodes(Editor& editor, const Args& args);
ToolResult updateNodes(Editor& editor, const Args& args);
ToolResult deleteNodes(Editor& editor, const Args& args);
ToolResult moveNodes(Editor& editor, const Args& args);
ToolResult duplicateNodes(Editor& editor, const Args& args);
/// Reads the image files a call's paints name, off the main thread, before the call runs.
bool prepareImageFiles(Args& args, const std::function<void(Args)>& ready);
/// create_nodes, update_nodes, delete_nodes, move_nodes and duplicate_nodes, in that order.
std::vector<MCPTool> layerWritingTools();

// Comment tools (CommentTools.cpp).
/// The agent starts (or keeps) reading a thread that the local user asked it about.
void noteCommentReading(const MCPHost& host, const Document& doc, const std::string& thread,
                        const std::string& mention, double now);

} // namespace ToolBodies

} // namespace pelto
