// Fifty agents read over loopback while the user keeps editing: every reply arrives, in request order
// on each connection, and readers change nothing in the document.

#include "McpTestSupport.h"

#include "mcp/MCPHTTPServer.h"
#include "mcp/MCPHost.h"
#include "mcp/ToolValues.h"

#include <gtest/gtest.h>

namespace loadtest {

using namespace pelto;
using namespace pelto::test;

TEST(Load, FiftyReadersWhileTheUserEdits) {
    ensureApp();
    constexpr int clients = 50;
    constexpr int requestsPerClient = 12;
    Document doc = fixtureDocument();
    const NodeID page = doc.pages().front();
    for (int i = 0; i < 200; ++i)
        doc.create(NodeKind::rectangle, "Tile " + std::to_string(i), page, std::nullopt, [](Node& n) {
            n.size = {8, 8};
        });
    (void)doc.takeChanges();
    Editor editor(std::move(doc), std::make_shared<FakeClock>());
    MCPHost host;
    host.documents = [&] { return std::vector<Editor*>{&editor}; };
    host.activeDocument = [&] { return &editor; };
    host.start(std::uint16_t(0), testToken);
    ASSERT_EQ(host.state(), MCPHost::State::running);

    const NodeID card = editor.document().children(page).front();
    const std::string cardID = idText(card);
    const char* calls[] = {R"({"name":"get_tree","arguments":{"depth":12}})",
                           R"({"name":"find_nodes","arguments":{"name":"tile","limit":1000}})",
                           R"({"name":"get_basic_info"})"};
    const std::string getNode = R"({"name":"get_node","arguments":{"ids":[")" + cardID + R"("]}})";

    std::vector<std::unique_ptr<RawClient>> readers;
    for (int c = 0; c < clients; ++c) {
        readers.push_back(std::make_unique<RawClient>(host.listeningPort()));
        QByteArray pipeline;
        for (int r = 0; r < requestsPerClient; ++r) {
            const std::string params = r % 4 == 3 ? getNode : calls[r % 3];
            pipeline +=
                mcpPost(QByteArray::fromStdString(R"({"jsonrpc":"2.0","id":)" + std::to_string(r) +
                                                  R"(,"method":"tools/call","params":)" + params + "}"));
        }
        readers.back()->send(pipeline);
    }

    // The user drags the card one point per turn of the event loop, each step committed, for as long
    // as the readers are being answered; changes outside those steps would be the readers'.
    bool userEditing = false;
    int userSteps = 0;
    int foreignChanges = 0;
    QObject::connect(&editor, &Editor::documentChanged, [&](const DocumentChange&) {
        if (!userEditing)
            ++foreignChanges;
    });
    auto allAnswered = [&] {
        for (auto& r : readers)
            if (r->parsed().size() < std::size_t(requestsPerClient))
                return false;
        return true;
    };
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        userEditing = true;
        editor.edit([&](Document& d) { d.mutate(card, [](Node& n) { n.setX(n.transform.tx + 1); }); });
        editor.commit("Move", false);
        userEditing = false;
        ++userSteps;
    });
    user.start(0);
    ASSERT_TRUE(spinUntil(allAnswered, 120000));
    user.stop();

    for (int c = 0; c < clients; ++c) {
        SCOPED_TRACE(c);
        const std::vector<HttpAnswer> answers = readers[c]->parsed();
        ASSERT_EQ(answers.size(), std::size_t(requestsPerClient));
        for (int r = 0; r < requestsPerClient; ++r) {
            ASSERT_EQ(answers[r].status, 200);
            const Json reply = Json::parse(answers[r].body.toStdString());
            EXPECT_EQ(reply["id"], r);
            EXPECT_EQ(reply["result"]["isError"], false);
        }
    }
    EXPECT_GT(userSteps, 0);
    EXPECT_EQ(foreignChanges, 0);
    EXPECT_EQ(editor.document().find(card)->transform.tx, double(userSteps));
    EXPECT_EQ(editor.document().nodeCount(), fixtureDocument().nodeCount() + 200);
    for (const UndoRecord& record : editor.undoStack())
        EXPECT_EQ(record.name, "Move");
}

} // namespace loadtest
