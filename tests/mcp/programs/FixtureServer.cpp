// A running MCP server over the fixture document, for the protocol checks that drive it from outside
// (the official SDK client under node, the stdio bridge). It writes its port into the user's settings
// as the program does, so the bridge finds it; prints "ready <port>" when it listens and runs until its
// standard input ends.

#include "McpTestSupport.h"

#include "core/document/styles/Comments.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "services/SettingsStore.h"

#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pelto::SettingsStore settings;
    pelto::Document document = pelto::test::fixtureDocument();
    // A request of the local user to the checking client ("sdk-check" is mentioned as "sdk").
    pelto::addComment(document, {10, 10}, document.pages().front(),
                      pelto::CommentMessage("M1", "Me", "user:me", false, "@sdk is the button big enough?",
                                            pelto::Date::fromUnixTime(1.7e9)));
    pelto::Editor editor(std::move(document));
    pelto::MCPHost host(&settings);
    host.localAuthorID = "user:me";
    host.documents = [&] { return std::vector<pelto::Editor*>{&editor}; };
    host.activeDocument = [&] { return &editor; };
    host.start(std::uint16_t(0));
    if (host.state() != pelto::MCPHost::State::running) {
        std::fprintf(stderr, "fixture server: FAIL %s\n", host.failure().c_str());
        return 1;
    }
    settings.set("PeltoMCPPort", pelto::SettingValue{std::int64_t(host.listeningPort())});
    settings.sync();
    // The layer schema that the writing tools will publish, for the outside schema check.
    const pelto::Json layers = pelto::MCPToolbox::obj(
        {{"nodes", {{"type", "array"}, {"items", pelto::MCPToolbox::createSpecSchema()}}}});
    std::printf("layer-schema %s\n", layers.dump().c_str());
    std::printf("ready %u\n", unsigned(host.listeningPort()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
