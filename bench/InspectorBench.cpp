// The inspector's costs a person feels: folding a select-all of a 100,000-layer page into the design
// snapshot, refreshing the column with 1,000 layers selected, one live step of a colour drag written
// to 1,000 fills (a frame at 60 fps leaves 16.7 ms), and the memory the thumbnail table holds after
// 1,000 images.
//
//     build/release/bench/bench_inspector

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "render/image/ImageCodec.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/paint/ImageOptions.h"
#include "ui/paint/PaintAccess.h"

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

/// `layers` rectangles with one solid fill, in frames of 1,000 (a page of 100,000 direct children would
/// spend the set-up re-keying siblings).
Document pageOf(int layers, std::vector<NodeID>& ids) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID frame;
    for (int i = 0; i < layers; ++i) {
        if (i % 1000 == 0) {
            frame = doc.create(NodeKind::frame, std::string("Board"), page);
        }
        ids.push_back(
            doc.create(NodeKind::rectangle, std::string("Layer"), frame, std::nullopt, [i](Node& n) {
                n.setX(i % 40 * 20);
                n.setY(i / 40 % 25 * 20);
                n.fills.write() = {Paint::solid({0.2, 0.4, 0.6, 1}, 1)};
            }));
    }
    return doc;
}

void SnapshotSelectAll100k(benchmark::State& state) {
    std::vector<NodeID> ids;
    const Document doc = pageOf(100000, ids);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DesignSnapshot::make(doc, ids, doc.pages().front(), std::nullopt));
    }
}
BENCHMARK(SnapshotSelectAll100k)->Unit(benchmark::kMillisecond);

void ColumnRefresh1000(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(pageOf(1000, ids), clock);
    editor.select(ids);
    InspectorPanel panel(editor, clock, {});
    panel.resize(240, 900);
    panel.show();
    double opacity = 1;
    for (auto _ : state) {
        state.PauseTiming();
        opacity = opacity > 0.5 ? opacity - 0.01 : 1;
        editor.update("Opacity", std::vector<NodeID>{ids[0]}, [opacity](Node& n) { n.opacity = opacity; });
        state.ResumeTiming();
        const DesignSnapshot s = DesignSnapshot::make(editor);
        panel.designTab().show(s, false, true);
    }
}
BENCHMARK(ColumnRefresh1000)->Unit(benchmark::kMillisecond);

void LiveColourStep1000Fills(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(pageOf(1000, ids), clock);
    editor.select(ids);
    double g = 0;
    for (auto _ : state) {
        g = g >= 1 ? 0 : g + 0.001;
        const RGBA c{0.9, g, 0.1, 1};
        editor.updateLive(std::nullopt, [&](Node& n) {
            if (!n.fills->empty()) {
                Paint& p = n.fills.write()[0];
                p.color = c;
                p.colorVariable = std::nullopt;
            }
        });
    }
    editor.commit("Fill", false);
}
BENCHMARK(LiveColourStep1000Fills)->Unit(benchmark::kMillisecond);

void ThumbnailMemory1000Images(benchmark::State& state) {
    Document doc;
    std::vector<std::string> hashes;
    for (int i = 0; i < 1000; ++i) {
        std::shared_ptr<Bitmap> bitmap = Bitmap::create(512, 384);
        auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap->data());
        for (int p = 0; p < 512 * 384; ++p) {
            pixels[p] = 0xFF000000u | std::uint32_t(i * 2654435761u + p);
        }
        hashes.push_back(doc.addImage(*ImageCodec::encodePNG(*bitmap))->hash());
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        ImageThumbs thumbs;
        for (const std::string& h : hashes) {
            benchmark::DoNotOptimize(thumbs.thumb(h, doc));
        }
        bytes = thumbs.bytes();
    }
    state.counters["thumbnail_bytes"] = double(bytes);
    state.counters["bytes_per_image"] = double(bytes) / 1000;
}
BENCHMARK(ThumbnailMemory1000Images)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
