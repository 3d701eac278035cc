// The agents block of a document tab's inspector shows the application's own MCP server: the
// delegate hands every tab its host and agent runner.

#include "ShellTestSupport.h"
#include "app/windows/EditorWindowController.h"
#include "mcp/AgentRunner.h"
#include "mcp/MCPHost.h"
#include "ui/controls/Toggles.h"
#include "ui/inspector/MCPSection.h"

#include <QHostAddress>
#include <QLabel>
#include <QTcpServer>

namespace pelto::agentsblocktest {

struct AgentsBlock : shelltest::ShellBase {};

TEST_F(AgentsBlock, ATabsInspectorShowsTheApplicationsServerAndRunner) {
    std::uint16_t port = 0;
    {
        QTcpServer probe; // a port that was just free
        ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.serverPort();
    }
    settings.set("PeltoMCPPort", SettingValue(std::int64_t{port}));
    AppDelegate::Options options = shelltest::quietOptions(backups, clock, executor);
    options.mcpServer = true;
    AppDelegate app({"pelto"}, settings, options);
    app.start();
    ASSERT_NE(app.mcp(), nullptr);
    ASSERT_EQ(app.mcp()->state(), MCPHost::State::running) << app.mcp()->failure();

    EditorWindowController& tab = app.shell().newDocument();
    (void)tab;
    const QList<QWidget*> blocks = app.shell().host().findChildren<QWidget*>(QStringLiteral("MCPSection"));
    ASSERT_EQ(blocks.size(), 1);
    auto* agents = static_cast<MCPSection*>(blocks.front());
    EXPECT_EQ(agents->statusLabel().text(), QStringLiteral("MCP server running"));
    EXPECT_EQ(agents->addressLabel().text(), QStringLiteral("http://127.0.0.1:%1/mcp").arg(port));

    // Its switches drive the application's one runner.
    AgentRunner& runner = AgentRunner::shared();
    runner.setAnswering(AgentSetup::Agent::codex, true);
    EXPECT_TRUE(agents->answerSwitch(AgentSetup::Agent::codex)->isOn());
    runner.setAnswering(AgentSetup::Agent::codex, false);
    EXPECT_FALSE(agents->answerSwitch(AgentSetup::Agent::codex)->isOn());
}

} // namespace pelto::agentsblocktest
