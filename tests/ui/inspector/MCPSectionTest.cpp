// The agents block of the Design tab with nothing selected: the MCP server's state and address as
// the host publishes them, and the switches that let the agent runner answer comment mentions, also
// in a view-only document.

#include "ui/inspector/MCPSection.h"

#include "InspectorColumn.h"
#include "core/document/styles/Comments.h"
#include "mcp/AgentRunner.h"
#include "mcp/MCPHost.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/Toggles.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>

namespace inspectortest {

using namespace pelto;
using pelto::test::InspectorColumn;
using Agent = AgentSetup::Agent;

namespace {

/// A runner that can start Claude (a program every machine has stands in for its tool) and nothing
/// else.
struct OneToolRunner {
    AgentRunner runner;
    OneToolRunner() {
        runner.launcher = [](const AgentRunner::RunRequest& request) -> std::optional<AgentRunner::Launch> {
            if (request.agent != Agent::claude)
                return std::nullopt;
            return AgentRunner::Launch{QStringLiteral("/bin/sh"), {}};
        };
    }
};

} // namespace

TEST(MCPSection, ShowsTheServersStateAddressAndClients) {
    InspectorColumn c;
    MCPHost host;
    OneToolRunner tools;
    c.panel->setAgents(&host, &tools.runner);
    c.settle();
    MCPSection& agents = c.panel->agents();
    ASSERT_TRUE(agents.isVisible()) << "nothing selected";
    EXPECT_EQ(agents.statusLabel().text(), QStringLiteral("MCP server not running"));
    EXPECT_FALSE(agents.addressLabel().isVisible());

    host.start(std::uint16_t(0), std::string("agentpanels-token"));
    ASSERT_EQ(host.state(), MCPHost::State::running);
    const QString address = QStringLiteral("http://127.0.0.1:%1/mcp").arg(host.listeningPort());
    EXPECT_EQ(agents.statusLabel().text(), QStringLiteral("MCP server running"));
    EXPECT_TRUE(agents.addressLabel().isVisible());
    EXPECT_EQ(agents.addressLabel().text(), address);
    EXPECT_EQ(agents.clientsLabel().text(), QStringLiteral("No agent has connected yet."));

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(&agents.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);

    host.noteClient("Claude Code");
    EXPECT_EQ(agents.clientsLabel().text(), QStringLiteral("Connected: Claude Code"));
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    c.panel->grab(QRect(0, 0, c.panel->width(), 1000))
        .save(QStringLiteral(PELTO_UI_PICTURES "/agents-section.png"));

    host.stop();
    EXPECT_EQ(agents.statusLabel().text(), QStringLiteral("MCP server not running"));
    EXPECT_FALSE(agents.addressLabel().isVisible());
}

TEST(MCPSection, AnAgentsSwitchTurnsItsAnsweringOnAndOffEvenInAViewOnlyDocument) {
    InspectorColumn c;
    OneToolRunner tools;
    c.panel->setAgents(nullptr, &tools.runner);
    c.editor.setCanEdit(false);
    c.settle();
    MCPSection& agents = c.panel->agents();
    ASSERT_TRUE(agents.isVisible());

    struct Case {
        const char* label;
        Agent agent;
        bool available;
    };
    const Case cases[] = {{"a tool on this machine", Agent::claude, true},
                          {"a tool that is not", Agent::codex, false}};
    for (const Case& k : cases) {
        MiniSwitch* toggle = agents.answerSwitch(k.agent);
        ASSERT_NE(toggle, nullptr) << k.label;
        EXPECT_EQ(toggle->isEnabled(), k.available) << k.label;
        EXPECT_EQ(agents.detailLabel(k.agent)->isVisible(), !k.available) << k.label;
        if (!k.available) {
            EXPECT_EQ(agents.detailLabel(k.agent)->text(), QStringLiteral("Not installed")) << k.label;
        }

        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(tools.runner.isAnswering(k.agent), k.available) << k.label;
        EXPECT_EQ(toggle->isOn(), k.available) << k.label;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_FALSE(tools.runner.isAnswering(k.agent)) << k.label;
        EXPECT_FALSE(toggle->isOn()) << k.label;
    }
    EXPECT_EQ(agents.answerSwitch(Agent::other), nullptr) << "an unknown agent has no @name to answer to";
    EXPECT_EQ(c.editor.refusals(), 0);

    // A runner that knows no way to start any tool cannot answer by itself; the rows say how
    // mentions get answered instead of calling every tool missing.
    AgentRunner bare;
    c.panel->setAgents(nullptr, &bare);
    c.settle();
    for (const Agent agent : {Agent::claude, Agent::codex}) {
        EXPECT_FALSE(agents.answerSwitch(agent)->isEnabled());
        EXPECT_EQ(agents.detailLabel(agent)->text(), QStringLiteral("Answers mentions while connected"));
    }
}

TEST(MCPSection, TheRunnersWorkForAnAgentShowsUnderItsRow) {
    InspectorColumn c;
    MCPHost host;
    host.setClock(c.clock);
    host.localAuthorID = "user:me";
    host.documents = [&c] { return std::vector<Editor*>{&c.editor}; };
    OneToolRunner tools;
    tools.runner.start(&host);
    c.panel->setAgents(&host, &tools.runner);
    c.settle();
    MCPSection& agents = c.panel->agents();
    QTest::mouseClick(agents.answerSwitch(Agent::claude), Qt::LeftButton);
    ASSERT_TRUE(tools.runner.isAnswering(Agent::claude));
    EXPECT_FALSE(agents.detailLabel(Agent::claude)->isVisible()) << "nothing to do yet";

    c.editor.perform("Comment", [&](Document& d) {
        (void)addComment(d, {10, 10}, d.pages().front(),
                         CommentMessage(makeUUIDString(), "me", "user:me", false, "@claude make it blue",
                                        Date::fromUnixTime(100)));
    });
    tools.runner.tick();
    EXPECT_EQ(agents.detailLabel(Agent::claude)->text(), QStringLiteral("1 waiting"));
    EXPECT_TRUE(agents.detailLabel(Agent::claude)->isVisible());
    tools.runner.stop();
    EXPECT_FALSE(agents.detailLabel(Agent::claude)->isVisible()) << "the work was dropped";
}

} // namespace inspectortest
