// Ids an agent was given before its document moved to a fresh client number. Another writer under the
// old number (a copied profile) makes its own layers under the very ids the agent's layers had; the
// move gives the agent's layers new ones. A later call that names an old id reaches the layer the
// agent was given it as: its own layer for an agent given the id before the move, the other writer's
// for an agent that met the document after it or was shown the id since. The agents call through the
// host's JSON-RPC road, each in its own session, as the HTTP server hands their requests over.

#include "McpTestSupport.h"

#include "core/model/Node.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/LocalSyncHub.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"

#include <gtest/gtest.h>

namespace movedidstest {

using namespace pelto;
using namespace pelto::test;

// The agent's editor and another writer with the same client number, joined by a hub that delivers
// only when asked, as a store that refused the agent's first batch would.
struct Writers {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::unique_ptr<Editor> agent;
    std::unique_ptr<Editor> other;
    std::shared_ptr<LocalTransport> agentLink;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    std::vector<SyncBatch> sent;
    MCPHost host;
    std::map<std::string, std::string> agentSessions;

    Writers() {
        ensureApp();
        hub.automatic = false;
        Document doc;
        doc.name = "Shared";
        doc.addPage("Page 1");
        doc.setClientID(7);
        Document copy = doc;
        agent = std::make_unique<Editor>(std::move(doc), clock);
        other = std::make_unique<Editor>(std::move(copy), clock);
        agentLink = hub.connect(7);
        sessions.push_back(std::make_unique<CollaborationSession>(*agent, agentLink));
        sessions.push_back(std::make_unique<CollaborationSession>(*other, hub.connect(7)));
        for (auto& s : sessions)
            s->start();
        QObject::connect(agent.get(), &Editor::outgoing, [this](const SyncBatch& b) { sent.push_back(b); });
        host.documents = [this] { return std::vector<Editor*>{agent.get()}; };
        host.activeDocument = [this] { return agent.get(); };
    }
    /// The session of the agent named `client`, opened by its first call.
    std::string session(const std::string& client) {
        if (auto it = agentSessions.find(client); it != agentSessions.end())
            return it->second;
        const Json hello = {{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"method", "initialize"},
                            {"params", {{"clientInfo", {{"name", client}}}}}};
        std::string opened;
        host.handle(QByteArray::fromStdString(hello.dump()), {},
                    [&](std::optional<QByteArray>, std::vector<std::pair<std::string, std::string>> extra) {
                        for (const auto& [name, value] : extra)
                            if (name == "Mcp-Session-Id")
                                opened = value;
                    });
        EXPECT_TRUE(spinUntil([&] { return !opened.empty(); }));
        return agentSessions[client] = opened;
    }
    /// The result of `tool` (its "content" and "isError"), called by the agent named `client`.
    /// `scope`: the credential of a headless run the agent's program started.
    Json result(const std::string& tool, Json args, const std::string& client = "claude-code",
                const std::string& scope = {}) {
        const Json call = {{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", std::move(args)}}}};
        std::optional<Json> out;
        std::map<std::string, std::string> headers = {{"mcp-session-id", session(client)}};
        if (!scope.empty())
            headers["x-pelto-scope"] = scope;
        host.handle(QByteArray::fromStdString(call.dump()), headers,
                    [&](std::optional<QByteArray> body, auto) {
                        out = body ? Json::parse(body->toStdString()) : Json();
                    });
        EXPECT_TRUE(spinUntil([&] { return out.has_value(); }));
        if (!out || !out->contains("result"))
            return Json();
        EXPECT_FALSE((*out)["result"]["isError"].get<bool>()) << tool << " " << (*out)["result"].dump();
        return (*out)["result"];
    }
    /// The JSON answer of `tool`, called by the agent named `client`.
    Json json(const std::string& tool, Json args, const std::string& client = "claude-code",
              const std::string& scope = {}) {
        const Json answer = result(tool, std::move(args), client, scope);
        if (!answer.is_object() || answer["isError"].get<bool>())
            return Json();
        return Json::parse(answer["content"][0]["text"].get<std::string>());
    }
    // What the sharing does when the store refuses the agent's batch by its name: the agent's copy
    // moves, its batches go again under the new number, and the other writer's batch arrives.
    void moveAgent() {
        const std::optional<std::vector<SyncBatch>> moved = agent->moveUnconfirmed(sent);
        ASSERT_TRUE(moved);
        for (std::size_t i = 0; i < sent.size(); ++i)
            sessions[0]->resent(sent[i].stamp, (*moved)[i].stamp);
        for (const auto& peer : hub.peers)
            if (peer != agentLink)
                peer->inbox.clear(); // the refused batches never reach anyone
        // Over the link of the new number: a peer takes a batch only from the number it is stamped with.
        const std::shared_ptr<LocalTransport> link = hub.connect(agent->document().clientID());
        for (const SyncBatch& batch : *moved)
            hub.publish(batch, *link);
        hub.deliver(false);
        // Nothing confirms them here: a later move takes them again.
        sent = *moved;
    }
    [[nodiscard]] NodeID named(const Editor& editor, const std::string& name) const {
        for (NodeID id : editor.document().allNodeIDs())
            if (editor.document().find(id)->name == name)
                return id;
        return {};
    }
};

NodeID idOf(const Json& text) {
    return NodeID(std::stoull(text.get<std::string>()));
}

/// A click that goes to `destination`, as the file format writes a layer's reactions.
Json link(NodeID destination) {
    return Json::array(
        {{{"trigger", "onClick"}, {"actions", {{{"kind", "navigate"}, {"destination", destination.raw}}}}}});
}

/// Where the click of the agent's layer `name` goes.
std::optional<NodeID> linkOf(const Writers& w, const std::string& name) {
    const Node* node = w.agent->document().find(w.named(*w.agent, name));
    if (!node || node->reactions->empty() || node->reactions->front().actions.empty())
        return std::nullopt;
    return node->reactions->front().actions.front().destination;
}

TEST(MovedIDs, AnAgentsOldIDsReachItsOwnLayersAfterAMove) {
    struct Road {
        const char* label;
        std::function<void(Writers&, NodeID given)> call;
        // What the call did to the agent's own layer (`mine`, its id now); the other writer's is checked
        // to be untouched by every road.
        std::function<bool(Writers&, NodeID mine)> reached;
    };
    const auto text = [](NodeID id) { return std::to_string(id.raw); };
    const auto anything = [](Writers&, NodeID) { return true; };
    const auto children = [](Writers& w, NodeID mine) {
        return w.agent->document().find(mine)->children->size();
    };
    const std::vector<Road> roads = {
        {"update_nodes with updates[].id",
         [&](Writers& w, NodeID given) {
             w.json("update_nodes", {{"updates", {{{"id", text(given)}, {"opacity", 0.25}}}}});
         },
         [](Writers& w, NodeID mine) { return w.agent->document().find(mine)->opacity == 0.25; }},
        {"update_nodes with ids and properties",
         [&](Writers& w, NodeID given) {
             w.json("update_nodes",
                    {{"ids", Json::array({text(given)})}, {"properties", {{"name", "Renamed"}}}});
         },
         [](Writers& w, NodeID mine) { return w.agent->document().find(mine)->name == "Renamed"; }},
        {"create_nodes with parentId",
         [&](Writers& w, NodeID given) {
             w.json("create_nodes",
                    {{"parentId", text(given)}, {"nodes", {{{"type", "rect"}, {"name", "Inside"}}}}});
         },
         [&](Writers& w, NodeID mine) { return children(w, mine) == 1; }},
        {"get_node, then select_nodes",
         [&](Writers& w, NodeID given) {
             Json got = w.json("get_node", {{"ids", text(given)}});
             EXPECT_EQ(got["nodes"][0]["name"], "Mine");
             w.json("select_nodes", {{"ids", text(given)}});
         },
         [](Writers& w, NodeID mine) { return w.agent->selection() == std::vector<NodeID>{mine}; }},
        {"get_tree with id",
         [&](Writers& w, NodeID given) {
             const std::string tree = w.json("get_tree", {{"id", text(given)}}).dump();
             EXPECT_NE(tree.find("\"Mine\""), std::string::npos) << tree;
             EXPECT_EQ(tree.find("\"Theirs\""), std::string::npos) << tree;
         },
         anything},
        {"find_nodes within",
         [&](Writers& w, NodeID given) {
             const NodeID mine = w.named(*w.agent, "Mine");
             w.agent->perform("Inside", [&](Document& d) { d.create(NodeKind::rectangle, "Inside", mine); });
             Json found = w.json("find_nodes", {{"within", text(given)}, {"name", "inside"}});
             EXPECT_EQ(found["nodes"].size(), 1u) << found.dump();
         },
         anything},
        {"move_nodes with parentId",
         [&](Writers& w, NodeID given) {
             NodeID loose;
             w.agent->perform("Loose", [&](Document& d) {
                 loose = d.create(NodeKind::rectangle, "Loose", w.agent->currentPage());
             });
             w.json("move_nodes", {{"ids", Json::array({text(loose)})}, {"parentId", text(given)}});
         },
         [&](Writers& w, NodeID mine) { return children(w, mine) == 1; }},
        {"duplicate_nodes",
         [&](Writers& w, NodeID given) {
             w.json("duplicate_nodes", {{"ids", Json::array({text(given)})}});
         },
         [](Writers& w, NodeID) {
             int copies = 0;
             for (NodeID id : w.agent->document().allNodeIDs())
                 copies += w.agent->document().find(id)->name.starts_with("Mine") ? 1 : 0;
             return copies == 2;
         }},
        {"delete_nodes",
         [&](Writers& w, NodeID given) {
             w.json("delete_nodes", {{"ids", Json::array({text(given)})}});
         },
         [](Writers& w, NodeID mine) { return !w.agent->document().contains(mine); }},
        {"create_comment with nodes",
         [&](Writers& w, NodeID given) {
             w.json("create_comment",
                    {{"text", "Look here"}, {"x", 500}, {"y", 500}, {"nodes", Json::array({text(given)})}});
         },
         [](Writers& w, NodeID mine) {
             for (const auto& [id, thread] : w.agent->document().comments)
                 if (thread.messages.front().nodes == std::vector<NodeID>{mine})
                     return true;
             return false;
         }},
        {"update_nodes with a raw form that links to a layer",
         [&](Writers& w, NodeID given) {
             NodeID button;
             w.agent->perform("Button", [&](Document& d) {
                 button = d.create(NodeKind::rectangle, "Button", w.agent->currentPage());
             });
             w.json("update_nodes", {{"updates", {{{"id", text(button)}, {"raw", {{"reactions", link(given)}}}}}}});
         },
         [&](Writers& w, NodeID mine) { return linkOf(w, "Button") == mine; }},
        {"create_nodes with a raw form that links to a layer",
         [&](Writers& w, NodeID given) {
             w.json("create_nodes",
                    {{"nodes", {{{"type", "rect"}, {"name", "Button"}, {"raw", {{"reactions", link(given)}}}}}}});
         },
         [&](Writers& w, NodeID mine) { return linkOf(w, "Button") == mine; }},
        {"get_screenshot with id",
         [&](Writers& w, NodeID given) {
             const Json result = w.result("get_screenshot", {{"id", text(given)}});
             EXPECT_NE(result.dump().find("Mine ("), std::string::npos) << result.dump().substr(0, 400);
         },
         anything},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.label);
        Writers w;
        const NodeID given = idOf(
            w.json("create_nodes", {{"nodes", {{{"type", "frame"}, {"name", "Mine"}}}}})["created"][0]["id"]);
        NodeID theirs;
        w.other->perform(
            "Add", [&](Document& d) { theirs = d.create(NodeKind::frame, "Theirs", d.pages().front()); });
        ASSERT_EQ(theirs, given) << "the other writer draws the same id under the same number";
        w.moveAgent();
        const NodeID mine = w.named(*w.agent, "Mine");
        ASSERT_TRUE(w.agent->document().contains(mine));
        ASSERT_NE(mine, given);
        ASSERT_TRUE(w.agent->document().contains(given)) << "the other writer's layer arrives";
        ASSERT_EQ(w.agent->document().find(given)->name, "Theirs") << "the old id is the other writer's";

        road.call(w, given);
        EXPECT_TRUE(road.reached(w, mine)) << "the agent's own layer";
        if (!w.agent->document().contains(given)) {
            ADD_FAILURE() << "the other writer's layer is gone";
            continue;
        }
        const Node& untouched = *w.agent->document().find(given);
        EXPECT_EQ(untouched.name, "Theirs");
        EXPECT_EQ(untouched.opacity, 1);
        EXPECT_TRUE(untouched.children->empty());
        int theirsCount = 0;
        for (NodeID id : w.agent->document().allNodeIDs())
            theirsCount += w.agent->document().find(id)->name == "Theirs" ? 1 : 0;
        EXPECT_EQ(theirsCount, 1) << "the other writer's layer was copied";
    }
}

// A copy can move more than once in a session (the fresh number clashes again): an id given before the
// first move follows both.
TEST(MovedIDs, AnIDFollowsEveryMoveOfTheSession) {
    Writers w;
    const NodeID given = idOf(
        w.json("create_nodes", {{"nodes", {{{"type", "frame"}, {"name", "Mine"}}}}})["created"][0]["id"]);
    w.moveAgent();
    const NodeID first = w.named(*w.agent, "Mine");
    w.json("update_nodes", {{"updates", {{{"id", std::to_string(given.raw)}, {"opacity", 0.5}}}}});
    w.moveAgent();
    const NodeID now = w.named(*w.agent, "Mine");
    ASSERT_NE(now, first);
    ASSERT_NE(now, given);
    Json got =
        w.json("get_node", {{"ids", Json::array({std::to_string(given.raw), std::to_string(first.raw)})}});
    ASSERT_EQ(got["nodes"].size(), 2u);
    for (const Json& node : got["nodes"]) {
        EXPECT_EQ(node["name"], "Mine");
        EXPECT_EQ(idOf(node["id"]), now);
    }
}

// A raw form merges into the layer as it stands: the ids it gives are the agent's and follow, while a
// link the layer holds already, to a layer whose id was the agent's once, stays where it goes.
TEST(MovedIDs, ARawFormFollowsOnlyTheIDsItGives) {
    Writers w;
    const NodeID given = idOf(
        w.json("create_nodes", {{"nodes", {{{"type", "frame"}, {"name", "Mine"}}}}})["created"][0]["id"]);
    NodeID theirs, button;
    w.other->perform("Add", [&](Document& d) {
        theirs = d.create(NodeKind::frame, "Theirs", d.pages().front());
        button = d.create(NodeKind::rectangle, "Button", d.pages().front());
        d.mutate(button, [&](Node& n) {
            Reaction click;
            ProtoAction go;
            go.kind = ActionKind::navigate;
            go.destination = theirs;
            click.actions.push_back(go);
            n.reactions = std::vector<Reaction>{click};
        });
    });
    ASSERT_EQ(theirs, given);
    w.moveAgent();
    ASSERT_EQ(linkOf(w, "Button"), given) << "the other writer's link arrives";
    const NodeID mine = w.named(*w.agent, "Mine");
    const std::string buttonID = std::to_string(button.raw);

    w.json("update_nodes", {{"updates", {{{"id", buttonID}, {"raw", {{"name", "Button (raw)"}}}}}}});
    EXPECT_EQ(linkOf(w, "Button (raw)"), given) << "the link the layer held goes where it went";
    w.json("update_nodes",
           {{"updates", {{{"id", buttonID}, {"raw", {{"name", "Button"}, {"reactions", link(given)}}}}}}});
    EXPECT_EQ(linkOf(w, "Button"), mine) << "the link the agent gives goes to its own layer";
}

// After the move the old ids name the other writer's layers. An agent that meets the document only now,
// and the first agent once an answer showed it an old id, name the other writer's layer by it; an old
// id no answer showed since still reaches the first agent's own layer.
TEST(MovedIDs, AnOldIDNamesTheLayerItsHolderWasLastShownAs) {
    Writers w;
    const Json made = w.json(
        "create_nodes",
        {{"nodes", {{{"type", "frame"}, {"name", "Mine"}}, {{"type", "frame"}, {"name", "Mine too"}}}}});
    const NodeID given = idOf(made["created"][0]["id"]), alsoGiven = idOf(made["created"][1]["id"]);
    NodeID sun, moon;
    w.other->perform("Add", [&](Document& d) {
        sun = d.create(NodeKind::frame, "Sun", d.pages().front());
        moon = d.create(NodeKind::frame, "Moon", d.pages().front());
    });
    ASSERT_EQ(sun, given);
    ASSERT_EQ(moon, alsoGiven);
    w.moveAgent();
    const NodeID mine = w.named(*w.agent, "Mine"), mineToo = w.named(*w.agent, "Mine too");
    ASSERT_EQ(w.agent->document().find(given)->name, "Sun");
    const auto name = [&](NodeID id) { return w.agent->document().find(id)->name; };
    const auto rename = [&](NodeID id, const std::string& to, const std::string& client) {
        w.json("update_nodes", {{"updates", {{{"id", std::to_string(id.raw)}, {"name", to}}}}}, client);
    };

    // A second agent's first call comes after the move: it can only have been given the ids as they
    // are now. So can a headless run started now, under the first agent's very client name.
    rename(given, "Sun (seen by codex)", "codex");
    EXPECT_EQ(name(given), "Sun (seen by codex)");
    EXPECT_EQ(name(mine), "Mine");
    const std::string run = w.host.openScope(w.agent.get());
    w.json("update_nodes", {{"updates", {{{"id", std::to_string(given.raw)}, {"opacity", 0.5}}}}},
           "claude-code", run);
    EXPECT_EQ(w.agent->document().find(given)->opacity, 0.5);
    EXPECT_EQ(w.agent->document().find(mine)->opacity, 1);

    // The first agent finds the other writer's layer under its old id, and names it by that id since.
    Json found = w.json("find_nodes", {{"name", "sun"}});
    ASSERT_EQ(found["nodes"].size(), 1u);
    EXPECT_EQ(idOf(found["nodes"][0]["id"]), given);
    rename(given, "Sun (found)", "claude-code");
    EXPECT_EQ(name(given), "Sun (found)");
    EXPECT_EQ(name(mine), "Mine");
    // A name that holds the other old id's digits is what somebody wrote, not an id an answer gave.
    w.other->perform("Note", [&](Document& d) {
        d.create(NodeKind::frame, "note " + std::to_string(alsoGiven.raw), d.pages().front());
    });
    w.hub.deliver(false);
    Json notes = w.json("find_nodes", {{"name", "note"}});
    ASSERT_EQ(notes["nodes"].size(), 1u) << "the other writer's note reached the agent's copy";
    // No answer showed it the other old id: that one is still its own layer's.
    rename(alsoGiven, "Mine too (renamed)", "claude-code");
    EXPECT_EQ(name(mineToo), "Mine too (renamed)");
    EXPECT_EQ(name(moon), "Moon");

    // A listing of the page shows it every layer as it is named now.
    (void)w.json("get_tree", {});
    rename(alsoGiven, "Moon (listed)", "claude-code");
    EXPECT_EQ(name(moon), "Moon (listed)");
    EXPECT_EQ(name(mineToo), "Mine too (renamed)");
}

// Only an id an answer gives shows an old id to the agent: the values of the keys the answers write ids
// under. A layer's name, a comment's text or a text layer's characters that are the old id's digits
// alone are what somebody wrote, and the old id still reaches the agent's own layer after them.
TEST(MovedIDs, OnlyTheValuesOfIDKeysShowAnOldID) {
    struct Answer {
        const char* label;
        std::function<void(Writers&, NodeID given)> show;
        bool showsTheID;
    };
    const auto digits = [](NodeID id) { return std::to_string(id.raw); };
    const std::vector<Answer> answers = {
        {"find_nodes finds a layer named with the digits alone",
         [&](Writers& w, NodeID given) {
             w.other->perform(
                 "Name", [&](Document& d) { d.create(NodeKind::frame, digits(given), d.pages().front()); });
             w.hub.deliver(false);
             const Json found = w.json("find_nodes", {{"name", digits(given)}});
             ASSERT_EQ(found["nodes"].size(), 1u) << found.dump();
             EXPECT_EQ(found["nodes"][0]["name"], digits(given));
         },
         false},
        {"get_comments reads a comment that says the digits alone",
         [&](Writers& w, NodeID given) {
             w.json("create_comment", {{"text", digits(given)}, {"x", 500}, {"y", 500}});
             const Json read = w.json("get_comments", Json::object());
             EXPECT_NE(read.dump().find("\"" + digits(given) + "\""), std::string::npos) << read.dump();
         },
         false},
        {"get_node shows a text layer whose characters are the digits alone",
         [&](Writers& w, NodeID given) {
             const Json made = w.json(
                 "create_nodes",
                 {{"nodes",
                   {{{"type", "text"}, {"name", "Count 🎨 cafe\u0301"}, {"characters", digits(given)}}}}});
             const Json got = w.json("get_node", {{"ids", made["created"][0]["id"]}});
             EXPECT_NE(got.dump().find("\"characters\":\"" + digits(given) + "\""), std::string::npos)
                 << got.dump();
         },
         false},
        {"get_node shows the layer as a child's parentId",
         [&](Writers& w, NodeID given) {
             NodeID ray;
             w.other->perform("Ray", [&](Document& d) { ray = d.create(NodeKind::frame, "Ray", given); });
             w.hub.deliver(false);
             const Json got = w.json("get_node", {{"ids", digits(ray)}});
             EXPECT_NE(got.dump().find("\"parentId\":\"" + digits(given) + "\""), std::string::npos)
                 << got.dump();
         },
         true},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.label);
        Writers w;
        const NodeID given = idOf(
            w.json("create_nodes", {{"nodes", {{{"type", "frame"}, {"name", "Mine"}}}}})["created"][0]["id"]);
        NodeID theirs;
        w.other->perform(
            "Add", [&](Document& d) { theirs = d.create(NodeKind::frame, "Theirs", d.pages().front()); });
        ASSERT_EQ(theirs, given);
        w.moveAgent();
        const NodeID mine = w.named(*w.agent, "Mine");
        ASSERT_NE(mine, given);

        answer.show(w, given);
        w.json("update_nodes", {{"updates", {{{"id", digits(given)}, {"name", "Renamed"}}}}});
        const NodeID renamed = answer.showsTheID ? given : mine;
        const NodeID kept = answer.showsTheID ? mine : given;
        EXPECT_EQ(w.agent->document().find(renamed)->name, "Renamed");
        EXPECT_EQ(w.agent->document().find(kept)->name, answer.showsTheID ? "Mine" : "Theirs");
    }
}

} // namespace movedidstest
