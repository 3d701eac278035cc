// get_screenshot of a 5,000-layer page through the tool dispatch, as an agent's call runs it on the main
// thread: the exporter's render at the scale that fits 1600 pixels, the PNG encoding and the Base64 text.
// Beside it, the exporter's PNG alone at the same scale, to show what the tool adds.

#include "CoreBenchMain.h"
#include "GeneratedPage.h"

#include "editor/Editor.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "render/export/Exporter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

struct Desk {
    Editor editor;
    MCPHost host;
    Desk() : editor(bench::generated().doc) {
        host.documents = [this] { return std::vector<Editor*>{&editor}; };
        host.activeDocument = [this] { return &editor; };
    }
};

void BM_ScreenshotCall(benchmark::State& state) {
    Desk desk;
    const Args args(Json{{"maxSize", state.range(0)}});
    std::size_t bytes = 0;
    for (auto _ : state) {
        desk.host.endpoint().toolbox().call("get_screenshot", args, 0, [&](ToolResult r) {
            if (r.isError)
                state.SkipWithError(r.content.dump().c_str());
            bytes = r.content[0].value("data", std::string()).size();
        });
    }
    state.counters["base64_bytes"] = double(bytes);
}
BENCHMARK(BM_ScreenshotCall)->Arg(1600)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ExporterPNG(benchmark::State& state) {
    const bench::Page& p = bench::generated();
    // The scale the tool picks: the largest side of the page's content fits the longest side, at most 2.
    const std::vector<NodeID> children = p.doc.children(p.page);
    const Rect bounds = p.doc.absoluteBounds(std::span<const NodeID>(children));
    const double scale = std::min(2.0, double(state.range(0)) / std::max(bounds.width(), bounds.height()));
    const RGBA background = p.doc.find(p.page)->background;
    for (auto _ : state)
        benchmark::DoNotOptimize(Exporter::bitmap(p.doc, p.page, scale, ExportFormat::png, background));
}
BENCHMARK(BM_ExporterPNG)->Arg(1600)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runWithEventLoop(argc, argv);
}
