// Requests nested deeper than any tool takes, sent over a real loopback connection: each is answered as
// a parse error and the server goes on answering.

#include "DeepRequests.h"
#include "McpTestSupport.h"

#include "core/coding/Json.h"
#include "mcp/MCPHost.h"

#include <gtest/gtest.h>

namespace deeprequesttest {

using namespace pelto;
using namespace pelto::test;

TEST(DeepRequest, OverHttpIsAParseErrorAndTheServerLivesOn) {
    ensureApp();
    MCPHost host;
    host.start(std::uint16_t(0), testToken);
    ASSERT_EQ(host.state(), MCPHost::State::running);
    for (const auto& [placement, hostileDepth] : deepCases()) {
        SCOPED_TRACE(std::string(placement.name) + ", " + std::to_string(hostileDepth) + " deep");
        RawClient client(host.listeningPort());
        client.send(mcpPost(QByteArray::fromStdString(placement.request(hostileDepth))));
        client.send(mcpPost(QByteArray::fromStdString(placement.request(ordinaryDepth))));
        client.send(mcpPost(R"({"jsonrpc":"2.0","id":"after","method":"ping"})"));
        const std::vector<HttpAnswer> answers = client.answers(3);
        ASSERT_EQ(answers.size(), 3u);
        const Json deep = Json::parse(answers[0].body.toStdString());
        EXPECT_EQ(deep["error"]["code"], -32700);
        EXPECT_EQ(deep["id"], nullptr);
        const Json ordinary = Json::parse(answers[1].body.toStdString());
        EXPECT_EQ(ordinary.dump().find("-32700"), std::string::npos) << ordinary.dump().substr(0, 200);
        EXPECT_EQ(Json::parse(answers[2].body.toStdString())["id"], "after");
    }
}

} // namespace deeprequesttest
