#include "mcp/MCPToolbox.h"

#include "mcp/BriefingTools.h"
#include "mcp/CommentActivity.h"
#include "mcp/MCPHost.h"

#include "core/document/styles/Comments.h"
#include "editor/Editor.h"

#include <QMetaObject>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

namespace pelto {

namespace {

constexpr int maxAttempts = 100;
constexpr double retryInterval = 0.05;

const char* const documentText =
    "Document to work on: id (\"doc-2\"), file path or name, see get_basic_info. Default: the document in "
    "front. Pass it whenever several documents are open; the user may switch tabs at any time.";

void collectLooked(const Args& args, const std::string& key, const Json& value, std::vector<NodeID>& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            collectLooked(args, it.key(), it.value(), out);
    } else if (value.is_array()) {
        for (const Json& e : value)
            collectLooked(args, key, e, out);
    } else if (key == "id" || key == "ids") {
        if (auto id = JSONValue::nodeID(value))
            out.push_back(args.followed(*id));
    }
}

/// Whether the answers write ids under `key`: "id" and "ids", a key that ends in "Id", "ID", "Ids" or
/// "IDs" (parentId, pageId, componentId and the raw forms' componentID, sourceID), and the fields and
/// lists the answers and the raw forms give only ids in. Every other value is something a person or
/// an agent wrote or a measure, whatever digits it holds: a layer's name, a comment's text, a size.
bool namesIDs(std::string_view key) {
    static constexpr std::string_view lists[] = {
        "children", "copies", "currentPage", "deleted",       "destination", "hidden",   "layer",
        "nodes",    "page",   "parent",      "patternSource", "preferred",   "selected",
    };
    if (key == "id" || key == "ids")
        return true;
    for (const std::string_view end : {"Id", "ID", "Ids", "IDs"})
        if (key.size() > end.size() && key.ends_with(end))
            return true;
    return std::find(std::begin(lists), std::end(lists), key) != std::end(lists);
}

/// The ids `value` gives: the numbers and the strings of digits alone under a key that `namesIDs`;
/// an array's elements stand under the key of the array.
void noteShownIDs(GivenIDs& given, const std::string& holder, const Json& value, bool underIDKey) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            noteShownIDs(given, holder, it.value(), namesIDs(it.key()));
    } else if (value.is_array()) {
        for (const Json& e : value)
            noteShownIDs(given, holder, e, underIDKey);
    } else if (!underIDKey) {
        return;
    } else if (value.is_number_unsigned() || value.is_number_integer()) {
        if (auto id = JSONValue::nodeID(value))
            given.shown(holder, *id);
    } else if (value.is_string()) {
        // An id is written as a string of its digits alone.
        const std::string& text = value.get_ref<const std::string&>();
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
            if (auto id = JSONValue::nodeID(value))
                given.shown(holder, *id);
    }
}

/// Records the ids `result` shows `holder`: in an answer written as JSON, the values of its id keys
/// (`namesIDs`); in a sentence, every number in it.
void noteShownIDs(GivenIDs& given, const std::string& holder, const ToolResult& result) {
    for (const Json& item : result.content) {
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string())
            continue;
        const std::string& body = text->get_ref<const std::string&>();
        const Json parsed = Json::parse(body, nullptr, false);
        if (parsed.is_structured())
            noteShownIDs(given, holder, parsed, false);
        else
            given.shown(holder, std::string_view(body));
    }
}

} // namespace

Json MCPTool::descriptor() const {
    Json input = schema;
    if (needsDocument) {
        if (!input.contains("properties"))
            input["properties"] = Json::object();
        input["properties"]["document"] = {{"type", "string"}, {"description", documentText}};
    }
    return {{"name", name},
            {"title", title},
            {"description", description},
            {"inputSchema", std::move(input)},
            {"annotations",
             {{"title", title},
              {"readOnlyHint", readOnly},
              {"destructiveHint", destructive},
              {"idempotentHint", readOnly},
              {"openWorldHint", false}}}};
}

MCPToolbox::MCPToolbox(MCPHost* host, QObject* parent)
    : QObject(parent), host_(host), tools_(makeTools(host)) {
    for (MCPTool& t : ToolBodies::briefingTools())
        tools_.push_back(std::move(t));
    for (MCPTool& t : commentTools(host))
        tools_.push_back(std::move(t));
}

const MCPTool* MCPToolbox::tool(const std::string& name) const {
    for (const MCPTool& t : tools_)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::string MCPToolbox::client(const Args& args) {
    return args.string("_client").value_or("MCP client");
}

std::string MCPToolbox::idHolder(const Args& args) {
    // A headless run is an agent of its own, whatever client name it shares with the person's agent.
    if (auto scope = args.string("_scope"))
        return "scope " + *scope;
    return "client " + client(args);
}

std::string MCPToolbox::mentionName(const std::string& client) {
    std::string out;
    for (unsigned char c : client) {
        if (!std::isalnum(c))
            break;
        out += char(std::tolower(c));
    }
    return out.empty() ? "agent" : out;
}

std::string MCPToolbox::displayName(const std::string& mention) {
    static const std::pair<const char*, const char*> known[] = {
        {"claude", "Claude"},           {"codex", "Codex"},
        {"cursor", "Cursor"},           {"opencode", "OpenCode"},
        {"antigravity", "Antigravity"}, {"copilot", "GitHub Copilot"},
        {"vscode", "VS Code"}};
    for (const auto& [id, title] : known)
        if (mention.rfind(id, 0) == 0)
            return title;
    if (mention == "mcp")
        return "Agent";
    std::string out = mention;
    if (!out.empty())
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::vector<NodeID> MCPToolbox::lookedAt(const Args& args) {
    std::vector<NodeID> out;
    for (auto it = args.raw().begin(); it != args.raw().end(); ++it)
        if (it.key().rfind('_', 0) != 0)
            collectLooked(args, it.key(), it.value(), out);
    try {
        for (NodeID id : args.nodeIDs("parentId"))
            out.push_back(id);
    } catch (const ToolError&) {
    }
    return out;
}

void MCPToolbox::transaction(Editor& editor, const std::string& name,
                             const std::function<void(Document&)>& body) {
    bool ran = false;
    const bool userWasEditing = editor.isEditing();
    // The open transaction is the user's: committing it here would file the user's own change under
    // the agent's name.
    if (userWasEditing && editor.canEdit())
        throw ToolError("The user is editing right now; try again in a moment.");
    try {
        editor.edit([&](Document& d) {
            ran = true;
            body(d);
        });
    } catch (...) {
        // A transaction the user held open before the call is the user's: only our own is cancelled.
        if (editor.isEditing() && !userWasEditing)
            editor.cancel();
        throw;
    }
    if (!ran)
        throw ToolError("This file is view only: nothing in it can be changed.");
    editor.commit("Agent: " + name, false);
}

void MCPToolbox::call(const std::string& name, Args args, int attempt, Reply reply) {
    if (const MCPTool* tool = this->tool(name); tool && tool->prepare) {
        QPointer<MCPToolbox> self(this);
        auto ready = [self, name, attempt, reply](Args prepared) {
            if (self)
                self->dispatch(name, std::move(prepared), attempt, reply);
        };
        if (tool->prepare(args, ready))
            return;
    }
    dispatch(name, std::move(args), attempt, std::move(reply));
}

void MCPToolbox::dispatch(const std::string& name, Args args, int attempt, Reply reply) {
    const MCPTool* tool = this->tool(name);
    MCPHost* host = host_.data();
    if (!tool || !host)
        return reply(ToolResult::error("Unknown tool " + name));

    Editor* editor = nullptr;
    if (auto scope = args.string("_scope")) {
        editor = host->scopedEditor(*scope);
        if (!editor)
            return reply(ToolResult::error("This automatic answer has ended."));
        const std::string id = host->documentID(editor);
        if (!tool->needsDocument)
            return reply(ToolResult::error(
                name + " isn't available while answering a comment. Work in document " + id + " only."));
        if (auto named = args.string("document"); named && host->findDocument(*named) != editor)
            return reply(
                ToolResult::error("Only document " + id + " can be used while answering this comment."));
    } else if (!tool->needsDocument && tool->runAsync) {
        QPointer<MCPToolbox> self(this);
        tool->runAsync(*host, args, [self, name, args, reply](ToolResult result) {
            if (self)
                self->notify(name, args, result);
            reply(std::move(result));
        });
        return;
    } else if (!tool->needsDocument && tool->runHost) {
        ToolResult result;
        try {
            result = tool->runHost(*host, args);
        } catch (const std::exception& e) {
            result = ToolResult::error(e.what());
        }
        notify(name, args, result);
        return reply(std::move(result));
    }
    // Every reply from here on may carry the mention notice.
    auto answer = [this, &name, &args, &reply](ToolResult result) {
        notify(name, args, result);
        reply(std::move(result));
    };

    if (!editor) {
        if (auto named = args.string("document")) {
            editor = host->findDocument(*named);
            if (!editor) {
                std::string list;
                for (Editor* e : host->documents())
                    list +=
                        (list.empty() ? "" : ", ") + host->documentID(e) + " \"" + e->document().name + "\"";
                return answer(ToolResult::error("No open document \"" + *named +
                                                "\". Open documents: " + (list.empty() ? "none" : list) +
                                                ". Use the documents tool to open or create one."));
            }
        } else {
            editor = host->activeDocument();
            if (!editor && !tool->readOnly && host->newDocument)
                editor = host->newDocument();
            if (!editor)
                return answer(ToolResult::error(
                    "No document is open in Pelto. Use the documents tool to open or create one."));
        }
    }

    // A page that get_pages adds waits like any write: committed in the middle of the user's drag it
    // would carry the drag into the agent's undo step.
    const bool writes = !tool->readOnly || (tool->writesWith && tool->writesWith(args));
    if (editor->isEditing() && writes) {
        if (attempt >= maxAttempts)
            return answer(ToolResult::error("The user is editing right now; try again in a moment."));
        QPointer<MCPToolbox> self(this);
        editor->clock().schedule(retryInterval, this, [self, name, args, attempt, reply] {
            if (self)
                self->dispatch(name, args, attempt + 1, reply);
        });
        return;
    }
    if (writes && !editor->canEdit())
        return answer(
            ToolResult::error("This file is view only: it is shared with this user without the right to "
                              "edit, so nothing in it can be changed. Reading tools still work."));
    if (writes && editor->writesHeld())
        return answer(ToolResult::error(*editor->writesHeld()));
    runDocumentTool(*tool, *editor, args, reply);
}

void MCPToolbox::notify(const std::string& tool, const Args& args, ToolResult& result) {
    if (args["_scope"] || tool == "wait_for_comments" || tool == "get_comments" || !host_)
        return;
    if (auto notice = mentionNotice(*host_, client(args)))
        result.appendText(*notice);
}

void MCPToolbox::runDocumentTool(const MCPTool& tool, Editor& editor, const Args& given, const Reply& reply) {
    // An id the agent was given before its document moved to another client number names the layer
    // it was given as; the agent is told the new ids by the answers that show them.
    const std::string holder = idHolder(given);
    editor.givenIDs().meet(holder);
    const std::map<NodeID, NodeID> follows = editor.givenIDs().followedBy(holder);
    const Args args = given.following(follows);
    const std::string mention = mentionName(client(args));
    const std::optional<std::string> step = CommentActivity::Steps::step(tool.name);
    {
        std::vector<std::string> open;
        for (const auto& [id, thread] : editor.document().comments)
            if (!thread.resolved)
                open.push_back(id);
        // The records share one timebase, the host's clock, whichever document touches them.
        CommentActivity::shared().touch(mention, open, step,
                                        host_ ? host_->clock().now() : editor.clock().now());
    }
    const Document before = editor.document();
    std::set<NodeID> changed;
    const bool userWasEditing = editor.isEditing();
    QPointer<Editor> guard(&editor);
    const QMetaObject::Connection watch =
        connect(&editor, &Editor::documentChanged, this,
                [&changed](const DocumentChange& c) { changed.insert(c.ids.begin(), c.ids.end()); });
    ToolResult result;
    try {
        result = tool.run ? tool.run(editor, args) : ToolResult::error("not available");
        Json doc = host_ ? host_->describeDocument(&editor) : Json::object();
        std::string line =
            "Document: \"" + editor.document().name + "\" (" + doc.value("id", std::string()) + ")";
        if (editor.filePath())
            line += ", " + *editor.filePath();
        result.appendText(line);
    } catch (const std::exception& e) {
        if (guard && editor.isEditing() && !userWasEditing)
            editor.cancel();
        result = ToolResult::error(e.what());
    }
    disconnect(watch);
    // Before the mention notice, which quotes what people wrote.
    if (guard && !editor.givenIDs().empty())
        noteShownIDs(editor.givenIDs(), holder, result);
    notify(tool.name, args, result);
    reply(std::move(result));
    if (!guard)
        return;
    const std::vector<NodeID> looked = lookedAt(args);
    std::set<NodeID> shown;
    for (NodeID id : changed)
        if (!before.contains(id) || std::find(looked.begin(), looked.end(), id) != looked.end())
            shown.insert(shown.end(), id); // `changed` ascends: each goes last
    // A call about a comment puts the agent's pointer at the comment's pin.
    std::optional<Editor::AgentPoint> point;
    const std::optional<std::string> thread =
        args.string("comment") ? args.string("comment") : args.string("thread");
    if (thread)
        if (auto it = editor.document().comments.find(*thread); it != editor.document().comments.end())
            point = Editor::AgentPoint{it->second.page, pinPoint(editor.document(), it->second)};
    editor.agentWorked(mention, displayName(mention), step, &before, shown, looked, point,
                       editor.clock().now());
}

Json MCPToolbox::obj(Json properties, const std::vector<std::string>& required) {
    Json out = {{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.empty())
        out["required"] = required;
    return out;
}

Json MCPToolbox::str(const std::string& description, const std::vector<std::string>& values) {
    Json out = {{"type", "string"}, {"description", description}};
    if (!values.empty())
        out["enum"] = values;
    return out;
}

Json MCPToolbox::ids(const std::string& description) {
    return {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", description}};
}

} // namespace pelto
