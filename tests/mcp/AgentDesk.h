#pragma once

// A desk for the tests of the writing tools: a host whose front document is the first of two editors
// of one shared document joined by a local hub (the second is another person's window), calls through
// the real dispatch, and the checks every writing call must pass: one undo step, the peer equal after
// delivery, and nothing changed by a failing call.

#include "McpTestSupport.h"

#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "editor/LocalSyncHub.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pelto::test {

/// Whether two documents hold the same layers, pages, name, tokens and styles.
inline bool sameContent(const Document& a, const Document& b) {
    if (a.allNodeIDs() != b.allNodeIDs() || a.pages() != b.pages() || a.name != b.name ||
        !(a.collections == b.collections) || !(a.variables == b.variables) || !(a.styles == b.styles))
        return false;
    for (NodeID id : a.allNodeIDs())
        if (!(*a.find(id) == *b.find(id)))
            return false;
    return true;
}

/// Everything of a document an agent can change: layers, pages, name, tables of tokens and styles.
inline void expectSameContent(const Document& a, const Document& b, const std::string& label) {
    ASSERT_EQ(a.allNodeIDs(), b.allNodeIDs()) << label;
    for (NodeID id : a.allNodeIDs())
        EXPECT_TRUE(*a.find(id) == *b.find(id)) << label << ": layer " << id.raw;
    EXPECT_EQ(a.pages(), b.pages()) << label;
    EXPECT_EQ(a.name, b.name) << label;
    EXPECT_TRUE(a.collections == b.collections) << label << ": collections";
    EXPECT_TRUE(a.variables == b.variables) << label << ": variables";
    EXPECT_TRUE(a.styles == b.styles) << label << ": styles";
}

/// The layer tree holds together: every layer but a page has a parent that lists it once, every listed
/// child names its lister as parent, the page list holds exactly the parentless pages, and no layer is
/// its own ancestor.
inline void expectTreeHolds(const Document& doc, const std::string& label) {
    std::vector<NodeID> pages;
    for (NodeID id : doc.allNodeIDs()) {
        const Node& n = *doc.find(id);
        for (NodeID child : *n.children) {
            const Node* c = doc.find(child);
            ASSERT_TRUE(c) << label << ": layer " << id.raw << " lists a missing child";
            EXPECT_EQ(c->parent, std::optional<NodeID>(id)) << label << ": child " << child.raw;
        }
        if (!n.parent) {
            EXPECT_EQ(n.kind, NodeKind::page) << label << ": parentless layer " << id.raw;
            pages.push_back(id);
            continue;
        }
        const Node* parent = doc.find(*n.parent);
        ASSERT_TRUE(parent) << label << ": layer " << id.raw << " has a missing parent";
        EXPECT_EQ(std::count(parent->children->begin(), parent->children->end(), id), 1)
            << label << ": layer " << id.raw;
        std::optional<NodeID> up = n.parent;
        for (std::size_t steps = 0; up && steps <= doc.allNodeIDs().size(); ++steps)
            up = doc.find(*up)->parent;
        EXPECT_FALSE(up) << label << ": layer " << id.raw << " is its own ancestor";
    }
    std::vector<NodeID> listed = doc.pages();
    std::sort(listed.begin(), listed.end());
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(listed, pages) << label;
}

struct AgentDesk {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::vector<std::unique_ptr<Editor>> editors; ///< [0] the agent's target, [1] the other person's
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    MCPHost host;
    MCPToolbox& toolbox;
    std::vector<ToolResult> replies;

    explicit AgentDesk(const Document& shared) : toolbox((ensureApp(), host.endpoint().toolbox())) {
        for (std::uint32_t client : {1u, 2u}) {
            Document copy = shared;
            copy.setClientID(client);
            editors.push_back(std::make_unique<Editor>(std::move(copy), clock));
            sessions.push_back(std::make_unique<CollaborationSession>(*editors.back(), hub.connect(client)));
        }
        for (auto& s : sessions)
            s->start();
        host.setClock(clock);
        host.documents = [this] { return std::vector<Editor*>{editors[0].get()}; };
        host.activeDocument = [this] { return editors[0].get(); };
    }
    Editor& agentSide() { return *editors[0]; }
    Editor& peer() { return *editors[1]; }

    ToolResult call(const std::string& tool, Json args = Json::object()) {
        args["_client"] = "Claude Code";
        const std::size_t before = replies.size();
        toolbox.call(tool, Args(std::move(args)), 0,
                     [this](ToolResult r) { replies.push_back(std::move(r)); });
        EXPECT_EQ(replies.size(), before + 1) << tool << " answered later than at once";
        return replies.back();
    }
    /// The JSON of a successful call's first text item.
    Json json(const std::string& tool, Json args = Json::object()) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_FALSE(r.isError) << tool << ": " << r.content.dump();
        for (const Json& item : r.content)
            if (item["type"] == "text")
                return Json::parse(item["text"].get<std::string>());
        return nullptr;
    }
    /// The message of a failing call.
    std::string error(const std::string& tool, Json args = Json::object()) {
        const ToolResult r = call(tool, std::move(args));
        EXPECT_TRUE(r.isError) << tool << " did not fail: " << r.content.dump();
        return r.content[0]["text"].get<std::string>();
    }
    void settle() {
        for (int round = 0; round < 20; ++round) {
            hub.deliver(false);
            clock->advance(1);
        }
    }
    /// A successful writing call: exactly one new undo step named `step`, and the other editor shows the
    /// same document once the hub delivered.
    Json write(const std::string& tool, Json args, const std::string& step) {
        const std::size_t undoBefore = agentSide().undoStack().size();
        Json out = json(tool, std::move(args));
        EXPECT_EQ(agentSide().undoStack().size(), undoBefore + 1) << tool;
        EXPECT_EQ(agentSide().undoName().value_or(""), step) << tool;
        settle();
        expectSameContent(agentSide().document(), peer().document(), tool + " seen by the peer");
        return out;
    }
    /// A failing call: its message, no undo step, the document exactly as before.
    std::string refuse(const std::string& tool, Json args) {
        const Document before = agentSide().document();
        const std::size_t undoBefore = agentSide().undoStack().size();
        std::string message = error(tool, std::move(args));
        EXPECT_EQ(agentSide().undoStack().size(), undoBefore) << tool << ": " << message;
        expectSameContent(before, agentSide().document(), tool + " failing (" + message + ")");
        return message;
    }
};

} // namespace pelto::test
