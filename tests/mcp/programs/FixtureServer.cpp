// A running MCP server over the fixture document, for the protocol checks that drive it from outside
// (the official SDK client under node, the stdio bridge). It writes its port into the user's settings
// as the program does, so the bridge finds it; prints "ready <port>" when it listens and runs until its
// standard input ends. Lines on standard input ask for what an outside client cannot see through MCP:
//
//     save <path>                      writes the document file; answers "saved <path>"
//     render <id> <scale> <path>       writes the exporter's PNG of a layer; answers "rendered <path>"
//
// (a failure answers "failed <what>"). With "--describe <file>" it runs no server: it opens the
// document file and prints its pages, layers and variables as one line of JSON, as a fresh process
// that never saw the document would find them.

#include "McpTestSupport.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/styles/Comments.h"
#include "core/model/Node.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/NodeDescription.h"
#include "mcp/ToolValues.h"
#include "render/export/Exporter.h"
#include "services/SettingsStore.h"

#include <QSocketNotifier>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

/// The answer to one request line.
std::string answer(const std::string& line, const pelto::Editor& editor) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    const pelto::Document document = editor.document();
    if (verb == "save") {
        std::string path;
        words >> path;
        if (!path.empty() && writeFile(path, pelto::DocumentFile::containerData(document)))
            return "saved " + path;
        return "failed save " + path;
    }
    if (verb == "render") {
        std::string id;
        double scale = 0;
        std::string path;
        words >> id >> scale >> path;
        const auto node = pelto::JSONValue::nodeID(pelto::Json(id));
        const auto png =
            node ? pelto::Exporter::bitmap(document, *node, scale, pelto::ExportFormat::png) : std::nullopt;
        if (png && !path.empty() && writeFile(path, *png))
            return "rendered " + path;
        return "failed render " + id;
    }
    return "failed " + verb;
}

/// The pages of the document file at `path`, each with its layers to the bottom, and the variables.
int describe(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    try {
        const pelto::Document document = pelto::DocumentFile::document(bytes);
        pelto::Json pages = pelto::Json::array();
        for (pelto::NodeID page : document.pages()) {
            pelto::Json layers = pelto::Json::array();
            std::int64_t budget = 100000;
            for (pelto::NodeID id : document.children(page))
                layers.push_back(pelto::NodeDescription::tree(document, id, 64, budget, false));
            pages.push_back({{"name", document.find(page)->name}, {"layers", std::move(layers)}});
        }
        pelto::Json variables = pelto::Json::object();
        for (const auto& [id, variable] : document.variables.get())
            variables[id] = variable.name;
        std::printf(
            "%s\n",
            pelto::Json{{"pages", std::move(pages)}, {"variables", std::move(variables)}}.dump().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixture server: FAIL %s does not open: %s\n", path, e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--describe")
        return describe(argv[2]);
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
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, std::size_t(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::printf("%s\n", answer(line, editor).c_str());
            std::fflush(stdout);
        }
    });
    return app.exec();
}
