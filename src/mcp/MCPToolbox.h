#pragma once

// The tool table and the dispatch that runs one tool call at a time on the main thread: it picks the
// target document, keeps headless comment agents inside their own document, waits while the user is
// mid-edit (a writing call retries every 0.05 s on the editor's clock, 100 times at most), refuses
// writes on view-only documents, runs the body, turns failures into error results, adds the document
// line and finally shows the agent on the canvas as a peer over the layers it touched.
//
// A writing body makes its whole change through `transaction`: one editor transaction committed as
// the undo step "Agent: <name>", never merged into an earlier step; a failure cancels it and the
// document is as it was.

#include "mcp/MCPTool.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class Document;
struct CommentMessage;
struct CommentThread;

class MCPToolbox final : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(ToolResult)>;

    explicit MCPToolbox(MCPHost* host, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<MCPTool>& tools() const { return tools_; }
    [[nodiscard]] const MCPTool* tool(const std::string& name) const;
    /// Appends a record to the table (tools built outside the catalogue).
    void addTool(MCPTool tool) { tools_.push_back(std::move(tool)); }
    /// Runs the call; `reply` gets exactly one result, now or later on the main thread.
    void call(const std::string& name, Args args, int attempt, Reply reply);

    /// Runs `body` as one editor transaction committed as "Agent: <name>"; cancels and rethrows on
    /// failure; throws the view-only message when the editor refuses to run it.
    static void transaction(Editor& editor, const std::string& name,
                            const std::function<void(Document&)>& body);

    [[nodiscard]] static std::string client(const Args& args);
    /// Who holds the ids a call's answers give out: the headless run, else the client by name, so an
    /// agent that reconnects keeps the ids it was given.
    [[nodiscard]] static std::string idHolder(const Args& args);
    [[nodiscard]] static std::string mentionName(const std::string& client);
    /// The name an agent is shown under ("Claude", "GitHub Copilot", "Agent" for "mcp").
    [[nodiscard]] static std::string displayName(const std::string& mentionName);
    /// The layer ids a call names under "id" or "ids" (any depth, keys not beginning with "_"), then
    /// those of "parentId".
    [[nodiscard]] static std::vector<NodeID> lookedAt(const Args& args);

    // Schema builders.
    [[nodiscard]] static Json obj(Json properties, const std::vector<std::string>& required = {});
    [[nodiscard]] static Json str(const std::string& description,
                                  const std::vector<std::string>& values = {});
    [[nodiscard]] static Json ids(const std::string& description);
    /// The 46 layer properties agents may send (built once).
    [[nodiscard]] static const Json& nodeProperties();
    /// The schema of one layer to create.
    [[nodiscard]] static Json createSpecSchema();

    /// The core tool records whose bodies exist.
    [[nodiscard]] static std::vector<MCPTool> makeTools(MCPHost* host);
    /// get_comments, reply_comment, create_comment, resolve_comment and wait_for_comments.
    [[nodiscard]] static std::vector<MCPTool> commentTools(MCPHost* host);

    /// Once per mention: the notice naming the threads of open documents with new messages that mention
    /// this client (marked delivered), or none when there is nothing new.
    [[nodiscard]] static std::optional<std::string> mentionNotice(MCPHost& host, const std::string& client);
    /// The open mentions of `mentionName` in the thread written by the local user (none while the local
    /// user is unknown).
    [[nodiscard]] static std::vector<CommentMessage>
    ownOpenMentions(const MCPHost& host, const CommentThread& thread, const std::string& mentionName);

private:
    /// `call` after the tool's preparation.
    void dispatch(const std::string& name, Args args, int attempt, Reply reply);
    void runDocumentTool(const MCPTool& tool, Editor& editor, const Args& given, const Reply& reply);
    /// Adds the mention notice to a reply when the call may carry one.
    void notify(const std::string& tool, const Args& args, ToolResult& result);

    QPointer<MCPHost> host_;
    std::vector<MCPTool> tools_;
};

} // namespace pelto
