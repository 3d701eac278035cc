// Moodboards at their largest: a 500-picture are.na board served from loopback, synced into a document
// of 5,000 layers (time until every picture is placed and coloured, and the longest the main thread
// went without turning its event loop, against the 16 ms of a frame), and the colour pass over 500
// pictures that arrived without colours.
//
//     bench_moodboard --benchmark_counters_tabular=true

#include "CoreBenchMain.h"
#include "LoopbackServer.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardItems.h"
#include "moodboards/MoodboardSyncer.h"
#include "moodboards/MoodboardWebFetcher.h"
#include "render/image/ImageCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace pelto::bench {
namespace {

using moodboardstest::LoopbackServer;

constexpr int pictures = 500;
constexpr int layers = 5000;

/// A 400 × 300 picture in a colour of its own, a gradient so it does not compress to nothing.
std::vector<std::uint8_t> picture(int i, bool jpeg) {
    const auto bitmap = Bitmap::create(400, 300);
    const std::uint32_t r = std::uint32_t(i * 37 % 256), g = std::uint32_t(i * 91 % 256),
                        b = std::uint32_t(i * 53 % 256);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            bitmap->row32(y)[x] =
                packARGB(255, (r + std::uint32_t(x) / 4) % 256, g, (b + std::uint32_t(y) / 3) % 256);
    return jpeg ? *ImageCodec::encodeJPEG(*bitmap, 0.85) : *ImageCodec::encodePNG(*bitmap);
}

/// 50 frames of 99 rectangles each.
Document bigDocument() {
    Document doc;
    const NodeID page = doc.pages().front();
    for (int f = 0; f < layers / 100; ++f) {
        const NodeID frame =
            doc.create(NodeKind::frame, "Frame " + std::to_string(f), page, std::nullopt, [&](Node& n) {
                n.setX(f * 1200.0);
                n.setY(5000);
                n.size = {1000, 800};
            });
        for (int r = 0; r < 99; ++r)
            doc.create(NodeKind::rectangle, "Box", frame, std::nullopt, [&](Node& n) {
                n.setX(r % 10 * 90.0);
                n.setY(r / 10 * 70.0);
                n.size = {80, 60};
            });
    }
    return doc;
}

/// The longest gap between two turns of the main thread's event loop, seen by a 1 ms timer.
struct StallWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start(1);
    }
};

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void BM_ArenaBoardIntoFiveThousandLayers(benchmark::State& state) {
    LoopbackServer server;
    nlohmann::json blocks = nlohmann::json::array();
    for (int i = 0; i < pictures; ++i) {
        const std::string path = "/img/" + std::to_string(i) + ".jpg";
        const std::vector<std::uint8_t> bytes = picture(i, true);
        server.route(path, {200, std::string(bytes.begin(), bytes.end()), {}, false});
        blocks.push_back({{"id", i},
                          {"title", "Picture " + std::to_string(i)},
                          {"image", {{"large", {{"src", server.base() + path}}}}}});
    }
    server.route("/v3/channels/walls", {200, nlohmann::json{{"title", "Walls"}}.dump(), {}, false});
    for (int p = 0; p < pictures / 100; ++p) {
        const nlohmann::json page{{"data", nlohmann::json(std::vector<nlohmann::json>(
                                               blocks.begin() + p * 100, blocks.begin() + (p + 1) * 100))},
                                  {"meta", {{"has_more_pages", p + 1 < pictures / 100}}}};
        server.route("/v3/channels/walls/contents?per=100&page=" + std::to_string(p + 1),
                     {200, page.dump(), {}, false});
    }
    MoodboardWebFetcher::Settings settings;
    settings.arena.api = server.base();
    settings.arena.site = server.base();
    auto fetcher = std::make_shared<MoodboardWebFetcher>(settings);
    const Document base = bigDocument();
    double longestStall = 0;
    for (auto _ : state) {
        Editor editor(base, EditorClock::system());
        MoodboardSyncer syncer(editor, fetcher);
        StallWatch watch;
        const std::optional<NodeID> frame = MoodboardCommands::insertMoodboard(
            editor, syncer, MoodboardLink(MoodboardService::arena, "walls"), Point{0, 0});
        spinUntil([&] { return syncer.isIdle() && syncer.readingColors().empty(); });
        longestStall = std::max(longestStall, double(watch.longest) / 1e6);
        const std::size_t placed = editor.document().find(*frame)->children->size();
        if (placed != std::size_t(pictures))
            state.SkipWithError(("placed " + std::to_string(placed) + " pictures").c_str());
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_ArenaBoardIntoFiveThousandLayers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ColourPassOverFiveHundredPictures(benchmark::State& state) {
    Document doc;
    const NodeID page = doc.pages().front();
    const NodeID frame = doc.create(NodeKind::frame, "Board", page, std::nullopt, [](Node& n) {
        n.size = {1600, 304};
        n.moodboard = MoodboardSource(MoodboardLink(MoodboardService::arena, "walls"), "Walls", {}, 1, {});
    });
    for (int i = 0; i < pictures; ++i) {
        const std::vector<std::uint8_t> bytes = picture(i, true);
        addMoodboardItem({std::to_string(i), "Picture", "", ""}, bytes, std::nullopt, frame, i, doc);
    }
    double longestStall = 0;
    for (auto _ : state) {
        Editor editor(doc, EditorClock::system());
        MoodboardSyncer syncer(editor,
                               std::make_shared<MoodboardWebFetcher>(MoodboardWebFetcher::Settings{}));
        StallWatch watch;
        syncer.readColors(frame);
        // The pass starts on the next turn and is over when its one change is written.
        const auto coloured = [&] {
            const Node* last = editor.document().find(editor.document().find(frame)->children->back());
            return last->moodboardItem && last->moodboardItem->colors.has_value();
        };
        spinUntil([&] { return coloured() && syncer.readingColors().empty(); });
        longestStall = std::max(longestStall, double(watch.longest) / 1e6);
    }
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_ColourPassOverFiveHundredPictures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace pelto::bench

int main(int argc, char** argv) {
    return pelto::bench::runWithEventLoop(argc, argv);
}
