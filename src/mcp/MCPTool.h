#pragma once

// One record of the MCP tool table: what an agent sees in the tool list (name, title, description,
// input schema, hints) and what the dispatch needs (flags and the body).

#include "core/coding/Json.h"
#include "mcp/ToolValues.h"

#include <functional>
#include <string>

namespace pelto {

class Editor;
class MCPHost;

struct MCPTool {
    std::string name;
    std::string title;
    std::string description;
    Json schema;
    bool readOnly = false;
    bool destructive = false;
    bool needsDocument = true;
    /// For a tool announced read-only: the arguments with which it changes the document after all (it
    /// then waits for the user's edit to end like a writing tool).
    std::function<bool(const Args&)> writesWith;
    /// Work a call needs done off the main thread before it runs: may change the arguments in place
    /// and return false (run now), or return true and later call `ready` on the main thread with the
    /// arguments to run with.
    std::function<bool(Args&, const std::function<void(Args)>& ready)> prepare;
    /// A document tool's body; may throw.
    std::function<ToolResult(Editor&, const Args&)> run;
    /// A tool that works without a document; may throw.
    std::function<ToolResult(MCPHost&, const Args&)> runHost;
    /// A tool without a document that answers later, on the main thread, through `done`.
    std::function<void(MCPHost&, const Args&, std::function<void(ToolResult)> done)> runAsync;

    /// The tool's entry in "tools/list".
    [[nodiscard]] Json descriptor() const;
};

} // namespace pelto
