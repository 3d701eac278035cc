// The tool dispatch on editors with a fake clock: the target document, waiting for the user, view-only
// documents, the tool transaction and the agent's presence.

#include "McpTestSupport.h"

#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"

#include <gtest/gtest.h>

namespace dispatchtest {

using namespace pelto;
using namespace pelto::test;

struct Desk {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::vector<std::unique_ptr<Editor>> editors;
    MCPHost host;
    MCPToolbox& toolbox;
    std::vector<ToolResult> replies;

    Desk() : toolbox((ensureApp(), host.endpoint().toolbox())) {
        host.documents = [this] {
            std::vector<Editor*> out;
            for (auto& e : editors)
                out.push_back(e.get());
            return out;
        };
        host.activeDocument = [this] { return editors.empty() ? nullptr : editors.front().get(); };
        MCPTool write;
        write.name = "test_write";
        write.run = [](Editor& e, const Args& a) {
            MCPToolbox::transaction(e, "Rename", [&](Document& d) {
                d.mutate(e.document().children(e.currentPage()).front(),
                         [&](Node& n) { n.name = "Renamed"; });
                if (a.boolean("fail").value_or(false))
                    throw ToolError("The body failed halfway.");
            });
            return ToolResult::text("done");
        };
        toolbox.addTool(write);
    }
    Editor& open(Document doc) {
        editors.push_back(std::make_unique<Editor>(std::move(doc), clock));
        return *editors.back();
    }
    void call(const std::string& tool, Json args = Json::object()) {
        toolbox.call(tool, Args(std::move(args)), 0,
                     [this](ToolResult r) { replies.push_back(std::move(r)); });
    }
    std::string lastText() const { return replies.back().content[0]["text"].get<std::string>(); }
};

TEST(Dispatch, AWritingCallWaitsForTheUserAndIsOneNamedStep) {
    Desk s;
    Editor& e = s.open(fixtureDocument());
    const NodeID card = e.document().children(e.currentPage()).front();
    e.edit([&](Document& d) { d.mutate(card, [](Node& n) { n.setX(5); }); }); // the user's drag, still open
    s.call("test_write");
    EXPECT_TRUE(s.replies.empty());
    s.call("get_tree"); // reading runs at once
    ASSERT_EQ(s.replies.size(), 1u);
    EXPECT_FALSE(s.replies[0].isError);
    s.clock->advance(0.5);
    EXPECT_EQ(s.replies.size(), 1u);
    e.commit("Move", false);
    s.clock->advance(0.05);
    ASSERT_EQ(s.replies.size(), 2u);
    EXPECT_FALSE(s.replies[1].isError);
    EXPECT_EQ(e.document().find(card)->name, "Renamed");
    EXPECT_EQ(e.undoName(), "Agent: Rename");
    EXPECT_EQ(e.undoStack().size(), 2u);
    EXPECT_EQ(s.replies[1].content.back()["text"], "Document: \"Fixture\" (doc-1)");
    // The agent shows as a peer over the layer it changed.
    ASSERT_EQ(e.presence().agents().size(), 1u);
    EXPECT_EQ(e.presence().agents()[0].name, "Agent");
    e.undo();
    EXPECT_EQ(e.document().find(card)->name, "Card");
}

TEST(Dispatch, AWritingCallGivesUpAfterAHundredRetries) {
    Desk s;
    Editor& e = s.open(fixtureDocument());
    e.edit([](Document&) {});
    e.edit([&](Document& d) { d.mutate(d.children(e.currentPage()).front(), [](Node& n) { n.setX(9); }); });
    s.call("test_write");
    s.clock->advance(0.05 * 99);
    EXPECT_TRUE(s.replies.empty());
    s.clock->advance(0.05 * 3);
    ASSERT_EQ(s.replies.size(), 1u);
    EXPECT_TRUE(s.replies[0].isError);
    EXPECT_EQ(s.lastText(), "The user is editing right now; try again in a moment.");
    EXPECT_TRUE(e.isEditing());
}

// get_pages is announced read-only, but a page it adds must not be committed inside the user's drag.
TEST(Dispatch, APageAddedByGetPagesWaitsForTheUsersEdit) {
    Desk s;
    Editor& e = s.open(fixtureDocument());
    const NodeID card = e.document().children(e.currentPage()).front();
    e.edit([&](Document& d) { d.mutate(card, [](Node& n) { n.setX(5); }); });
    s.call("get_pages"); // listing runs at once
    ASSERT_EQ(s.replies.size(), 1u);
    s.call("get_pages", {{"create", "Later"}});
    EXPECT_EQ(s.replies.size(), 1u);
    e.commit("Move", false);
    s.clock->advance(0.05);
    ASSERT_EQ(s.replies.size(), 2u);
    EXPECT_FALSE(s.replies[1].isError) << s.lastText();
    ASSERT_EQ(e.undoStack().size(), 2u);
    EXPECT_EQ(e.undoName(), "Agent: Add page");
    e.undo();
    EXPECT_EQ(e.document().pages().size(), 2u);
    EXPECT_EQ(e.document().find(card)->x(), 5) << "the user's move is its own step";

    // Called directly in the middle of an edit, the transaction refuses rather than take the user's.
    e.edit([&](Document& d) { d.mutate(card, [](Node& n) { n.setX(7); }); });
    EXPECT_THROW(MCPToolbox::transaction(e, "Add page", [](Document& d) { d.addPage("X"); }), ToolError);
    EXPECT_TRUE(e.isEditing());
    EXPECT_EQ(e.document().pages().size(), 2u);
}

TEST(Dispatch, RefusesWritesOnViewOnlyDocumentsButReads) {
    Desk s;
    Editor& e = s.open(fixtureDocument());
    e.setCanEdit(false);
    s.call("test_write");
    EXPECT_EQ(s.lastText(),
              "This file is view only: it is shared with this user without the right to edit, so "
              "nothing in it can be changed. Reading tools still work.");
    // get_pages is announced read-only, but a call that adds a page is a write and is refused as one.
    s.call("get_pages", {{"create", "New"}});
    EXPECT_TRUE(s.replies.back().isError);
    EXPECT_EQ(s.lastText(),
              "This file is view only: it is shared with this user without the right to edit, so "
              "nothing in it can be changed. Reading tools still work.");
    s.call("get_pages");
    EXPECT_FALSE(s.replies.back().isError);
    s.call("get_basic_info");
    EXPECT_FALSE(s.replies.back().isError);
    EXPECT_EQ(e.document().pages().size(), 2u);
}

// A body that throws inside the transaction: cancelling must restore every layer it had written.
TEST(Dispatch, AFailingBodyLeavesTheDocumentAsItWas) {
    Desk s;
    Editor& e = s.open(fixtureDocument());
    const Document before = e.document();
    const NodeID card = before.children(before.pages().front()).front();
    s.call("test_write", {{"fail", true}});
    ASSERT_EQ(s.replies.size(), 1u);
    EXPECT_TRUE(s.replies[0].isError);
    EXPECT_EQ(s.lastText(), "The body failed halfway.");
    EXPECT_FALSE(e.isEditing());
    EXPECT_TRUE(e.undoStack().empty());
    EXPECT_EQ(e.document().find(card)->name, "Card");
    for (NodeID id : before.allNodeIDs())
        EXPECT_TRUE(*e.document().find(id) == *before.find(id)) << "layer " << id.raw << " changed";
}

TEST(Dispatch, ResolvesTheTargetDocument) {
    Desk s;
    s.call("get_tree");
    EXPECT_EQ(s.lastText(), "No document is open in Pelto. Use the documents tool to open or create one.");
    s.call("get_tree", {{"document", "doc-9"}});
    EXPECT_EQ(
        s.lastText(),
        "No open document \"doc-9\". Open documents: none. Use the documents tool to open or create one.");
    s.host.newDocument = [&]() -> Editor* { return &s.open(fixtureDocument()); };
    s.call("test_write"); // a writing call makes a document to work in
    EXPECT_FALSE(s.replies.back().isError);
    ASSERT_EQ(s.editors.size(), 1u);
    Editor& second = s.open(Document{});
    s.call("get_tree", {{"document", "doc-9"}});
    EXPECT_EQ(s.lastText(),
              "No open document \"doc-9\". Open documents: doc-1 \"Fixture\", doc-2 \"Untitled\". Use "
              "the documents tool to open or create one.");
    s.call("get_pages", {{"document", "Untitled"}});
    EXPECT_NE(s.replies.back().content.back()["text"].get<std::string>().find("(doc-2)"), std::string::npos);

    const std::string scope = s.host.openScope(&second);
    s.call("get_tree", {{"_scope", scope}});
    EXPECT_FALSE(s.replies.back().isError);
    s.call("get_tree", {{"_scope", scope}, {"document", "doc-1"}});
    EXPECT_EQ(s.lastText(), "Only document doc-2 can be used while answering this comment.");
    s.call("documents", {{"_scope", scope}});
    EXPECT_EQ(s.lastText(),
              "documents isn't available while answering a comment. Work in document doc-2 only.");
    s.host.closeScope(scope);
    s.call("get_tree", {{"_scope", scope}});
    EXPECT_EQ(s.lastText(), "This automatic answer has ended.");
    s.call("no_such_tool");
    EXPECT_EQ(s.lastText(), "Unknown tool no_such_tool");
}

TEST(Dispatch, DocumentsToolOpensCreatesAndSwitches) {
    Desk s;
    s.open(fixtureDocument());
    Editor* shown = nullptr;
    s.host.showDocument = [&](Editor* e) { shown = e; };
    s.call("documents", {{"open", "/tmp/readme.txt"}});
    EXPECT_EQ(s.lastText(), "open: only .pelt files");
    s.call("documents", {{"open", "/nonexistent/file.PELT"}});
    EXPECT_EQ(s.lastText(), "open: no file at /nonexistent/file.PELT");
    s.call("documents", {{"create", "Landing"}});
    EXPECT_EQ(s.lastText(), "create: Pelto could not create a document");
    s.host.newDocument = [&]() -> Editor* { return &s.open(Document{}); };
    s.call("documents", {{"create", "Landing"}});
    const Json made = Json::parse(s.lastText());
    EXPECT_EQ(made["document"]["name"], "Landing");
    EXPECT_EQ(made["openDocuments"].size(), 2u);
    EXPECT_EQ(s.editors.back()->undoName(), "Rename document");
    s.call("documents", {{"switchTo", "landing"}});
    EXPECT_EQ(shown, s.editors.back().get());
    s.call("documents", {{"switchTo", "Nope"}});
    EXPECT_EQ(s.lastText(), "switchTo: no open document \"Nope\"");
}

} // namespace dispatchtest
