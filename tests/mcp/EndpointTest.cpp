// The JSON-RPC endpoint and the host's request handling, called directly on the main thread.

#include "McpTestSupport.h"

#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"

#include <gtest/gtest.h>

namespace endpointtest {

using namespace pelto;
using namespace pelto::test;

// The answer to one body, or null for none.
Json answer(MCPHost& host, const std::string& body) {
    std::optional<QByteArray> got;
    bool replied = false;
    host.endpoint().handle(QByteArray::fromStdString(body), [&](std::optional<QByteArray> a) {
        replied = true;
        got = std::move(a);
    });
    EXPECT_TRUE(replied);
    return got ? Json::parse(got->toStdString()) : Json(nullptr);
}

TEST(Endpoint, AnswersTheProtocolsMessagesAndFaults) {
    ensureApp();
    MCPHost host;
    struct Case {
        const char* name;
        std::string body;
        Json expected; ///< null: no answer
    };
    const Json noID = nullptr;
    const Case cases[] = {
        {"not JSON", "{nope", MCPEndpoint::error(noID, -32700, "Parse error")},
        {"a bare string", "\"hi\"", MCPEndpoint::error(noID, -32700, "Parse error")},
        {"an empty batch", "[]", MCPEndpoint::error(noID, -32600, "Empty batch")},
        {"ping keeps a number id",
         R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
         {{"jsonrpc", "2.0"}, {"id", 7}, {"result", Json::object()}}},
        {"ping keeps a null id",
         R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         {{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", Json::object()}}},
        {"a notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr},
        {"a client response", R"({"jsonrpc":"2.0","id":1,"result":{}})", nullptr},
        {"a batch of notifications", R"([{"method":"a"},{"method":"b"}])", nullptr},
        {"a bare number in a batch", "[1]",
         Json::array({MCPEndpoint::error(noID, -32600, "Invalid request")})},
        {"an unknown method", R"({"id":"x","method":"logging/setLevel"})",
         MCPEndpoint::error("x", -32601, "Method not found: logging/setLevel")},
        {"a call without a name", R"({"id":2,"method":"tools/call","params":{}})",
         MCPEndpoint::error(2, -32602, "Missing tool name")},
        {"a call of an unknown tool", R"({"id":3,"method":"tools/call","params":{"name":"nope"}})",
         MCPEndpoint::error(3, -32602, "Unknown tool: nope")},
        {"resources",
         R"({"id":4,"method":"resources/list"})",
         {{"jsonrpc", "2.0"}, {"id", 4}, {"result", {{"resources", Json::array()}}}}},
        {"resource templates",
         R"({"id":5,"method":"resources/templates/list"})",
         {{"jsonrpc", "2.0"}, {"id", 5}, {"result", {{"resourceTemplates", Json::array()}}}}},
        {"prompts",
         R"({"id":6,"method":"prompts/list"})",
         {{"jsonrpc", "2.0"}, {"id", 6}, {"result", {{"prompts", Json::array()}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(host, c.body), c.expected);
    }
    const Json batch = answer(host, R"([{"id":1,"method":"ping"},{"method":"n"},{"id":2,"method":"ping"}])");
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["id"], 1);
    EXPECT_EQ(batch[1]["id"], 2);
}

TEST(Endpoint, InitializeAnswersOnlyVersionsItSpeaks) {
    ensureApp();
    MCPHost host;
    struct Case {
        Json requested;
        std::string answered;
    };
    for (const Case& c : std::vector<Case>{{"2025-03-26", "2025-03-26"},
                                           {"2024-11-05", "2024-11-05"},
                                           {"2025-06-18", "2025-06-18"},
                                           {"2024-01-01", "2025-11-25"},
                                           {"2099-01-01", "2025-11-25"},
                                           {"", "2025-11-25"},
                                           {42, "2025-11-25"}}) {
        SCOPED_TRACE(c.requested.dump());
        const Json a = answer(
            host, Json{{"id", 1},
                       {"method", "initialize"},
                       {"params", {{"protocolVersion", c.requested}, {"clientInfo", {{"name", "probe"}}}}}}
                      .dump());
        EXPECT_EQ(a["result"]["protocolVersion"], c.answered);
        EXPECT_EQ(a["result"]["capabilities"], Json({{"tools", {{"listChanged", false}}}}));
        EXPECT_EQ(a["result"]["serverInfo"],
                  Json({{"name", "pelto"}, {"title", "Pelto"}, {"version", "0.1.0"}}));
        EXPECT_EQ(std::count(MCPEndpoint::instructions().begin(), MCPEndpoint::instructions().end(), '\n'),
                  9);
    }
    EXPECT_TRUE(host.clients().contains("probe"));
}

TEST(Endpoint, TheHostOpensSessionsAndNamesTheClientOfEachCall) {
    ensureApp();
    MCPHost host;
    std::string seenClient, seenScope;
    MCPTool probe;
    probe.name = "probe";
    probe.needsDocument = false;
    probe.readOnly = true;
    probe.runHost = [&](MCPHost&, const Args& a) {
        seenClient = a.string("_client").value_or("");
        seenScope = a.string("_scope").value_or("(none)");
        return ToolResult::text("ok");
    };
    host.endpoint().toolbox().addTool(probe);

    auto send = [&](const std::string& body, std::map<std::string, std::string> headers) {
        std::vector<std::pair<std::string, std::string>> extra;
        host.handle(QByteArray::fromStdString(body), headers,
                    [&](std::optional<QByteArray>, std::vector<std::pair<std::string, std::string>> e) {
                        extra = e;
                    });
        return extra;
    };
    const auto opened = send(R"({"id":1,"method":"initialize","params":{}})", {});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "Mcp-Session-Id");
    const std::string session = opened[0].second;
    EXPECT_EQ(session.size(), 36u);
    // An initialize without an id still opens a session; one inside a batch does not.
    EXPECT_EQ(send(R"({"method":"initialize","params":{"clientInfo":{"name":"Claude Code"}}})", {}).size(),
              1u);
    EXPECT_TRUE(send(R"([{"id":1,"method":"initialize"}])", {}).empty());

    const std::string call =
        R"({"id":9,"method":"tools/call","params":{"name":"probe","arguments":{"_client":"forged","_scope":"forged"}}})";
    send(call, {{"mcp-session-id", session}});
    EXPECT_EQ(seenClient, "MCP client");
    EXPECT_EQ(seenScope, "(none)");
    send(call, {{"mcp-session-id", "unknown"}, {"x-pelto-scope", "s-1"}});
    EXPECT_EQ(seenClient, "MCP client");
    // A scope the host never issued grants nothing: the call is refused.
    std::optional<QByteArray> refused;
    host.handle(QByteArray::fromStdString(call), {{"x-pelto-scope", "s-1"}},
                [&](std::optional<QByteArray> a, auto) { refused = a; });
    ASSERT_TRUE(refused);
    const Json result = Json::parse(refused->toStdString())["result"];
    EXPECT_TRUE(result["isError"].get<bool>());
    EXPECT_EQ(result["content"][0]["text"], "This automatic answer has ended.");
}

TEST(Endpoint, NumbersAndFindsDocuments) {
    ensureApp();
    MCPHost host;
    Document alpha, beta;
    alpha.name = "Alpha";
    beta.name = "Beta";
    auto a = std::make_unique<Editor>(alpha);
    auto b = std::make_unique<Editor>(beta);
    std::vector<Editor*> open{a.get(), b.get()};
    host.documents = [&] { return open; };
    host.activeDocument = [&] { return open.empty() ? nullptr : open.front(); };
    EXPECT_EQ(host.documentID(b.get()), "doc-1");
    EXPECT_EQ(host.documentID(a.get()), "doc-2");
    b.reset();
    open = {a.get()};
    EXPECT_EQ(host.documentID(a.get()), "doc-2");
    auto c = std::make_unique<Editor>(Document{});
    EXPECT_EQ(host.documentID(c.get()), "doc-3");
    open = {a.get(), c.get()};
    EXPECT_EQ(host.findDocument("  doc-3 "), c.get());
    EXPECT_EQ(host.findDocument("DOC-3"), nullptr);
    EXPECT_EQ(host.findDocument("alpha"), a.get());
    EXPECT_EQ(host.findDocument("nothing"), nullptr);
    EXPECT_EQ(host.describeDocument(a.get()), Json({{"id", "doc-2"}, {"name", "Alpha"}, {"active", true}}));
    EXPECT_EQ(MCPHost::port(nullptr), 29331);
    EXPECT_EQ(MCPHost::endpointURL(29331), "http://127.0.0.1:29331/mcp");
}

TEST(Endpoint, ToolListDescribesEveryRecord) {
    ensureApp();
    MCPHost host;
    const Json tools = answer(host, R"({"id":1,"method":"tools/list"})")["result"]["tools"];
    ASSERT_FALSE(tools.empty());
    EXPECT_EQ(tools.front()["name"], "get_basic_info");
    EXPECT_EQ(tools.back()["name"], "wait_for_comments");
    for (const Json& t : tools) {
        SCOPED_TRACE(t["name"].get<std::string>());
        const Json& a = t["annotations"];
        EXPECT_EQ(a["idempotentHint"], a["readOnlyHint"]);
        EXPECT_EQ(a["openWorldHint"], false);
        EXPECT_EQ(t["inputSchema"]["type"], "object");
        // The two tools that work without a document take none.
        EXPECT_EQ(t["inputSchema"]["properties"].contains("document"),
                  t["name"] != "documents" && t["name"] != "wait_for_comments");
    }
    const Json selection =
        *std::find_if(tools.begin(), tools.end(), [](const Json& t) { return t["name"] == "get_selection"; });
    EXPECT_EQ(selection["inputSchema"].size(), 2u);
    EXPECT_EQ(selection["inputSchema"]["properties"].size(), 1u);
    // An agent learns from the list, not from a failed call, that a group is made around children.
    const Json create =
        *std::find_if(tools.begin(), tools.end(), [](const Json& t) { return t["name"] == "create_nodes"; });
    EXPECT_NE(create["description"].get<std::string>().find("group"), std::string::npos);
    EXPECT_NE(create["inputSchema"]["properties"]["nodes"]["items"]["properties"]["children"]["description"]
                  .get<std::string>()
                  .find("a group needs at least one"),
              std::string::npos);
    const Json spec = MCPToolbox::createSpecSchema();
    EXPECT_EQ(spec["properties"].size(), 49u);
    EXPECT_EQ(spec["required"], Json::array({"type"}));
    EXPECT_EQ(MCPToolbox::nodeProperties()["strokeAlign"]["enum"],
              Json::array({"inside", "center", "outside"}));
    EXPECT_FALSE(MCPToolbox::nodeProperties()["layout"].contains("required"));
    EXPECT_FALSE(MCPToolbox::nodeProperties()["fill"].contains("type"));
}

} // namespace endpointtest
