// The prototype player: a click to the first moving frame between two 1440 × 1024 frames of a
// 5,000-layer page (the destination's picture missing from the cache, and found there), the paint of
// one tick of push and of smart animate at 1280 × 800 and pixel ratios 1 and 2, the smart-animate
// build of 200 matched layers with the bytes its pictures take, and the resident memory after
// showing 100 frames.

#include "OffscreenBenchMain.h"

#include "app/prototype/ProtoRenderCache.h"
#include "app/prototype/PrototypePlayerView.h"
#include "app/prototype/SmartAnimate.h"

#include "core/model/Node.h"
#include "editor/EditorClock.h"
#include "render/scene/SceneRenderer.h"

#include <QCoreApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <deque>
#include <fstream>
#include <random>
#include <unistd.h>

namespace pelto::bench {

namespace {

struct Flow {
    Document doc;
    NodeID page;
    std::vector<NodeID> frames;
};

/// `frameCount` frames of `size`, `layers` layers in all as cards of 10, each frame's button leading
/// to the next with `kind`.
Flow makeFlow(int frameCount, Size size, int layers, TransitionKind kind) {
    Flow flow;
    flow.page = flow.doc.pages().front();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto colour = [&] { return RGBA{unit(rng), unit(rng), unit(rng), 1}; };
    for (int f = 0; f < frameCount; ++f)
        flow.frames.push_back(flow.doc.create(
            NodeKind::frame, "Frame " + std::to_string(f), flow.page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(f * (size.width + 100), 0);
                n.size = size;
                n.clipsContent = true;
                n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)};
            }));
    const int cardsPerFrame = std::max(layers / 10 / frameCount, 1);
    for (int f = 0; f < frameCount; ++f)
        for (int card = 0; card < cardsPerFrame; ++card) {
            const double x = std::fmod(card * 130.0, size.width - 120);
            const double y =
                std::fmod(std::floor(card * 130.0 / (size.width - 120)) * 100, size.height - 100);
            const NodeID frame = flow.doc.create(NodeKind::frame, "Card " + std::to_string(card),
                                                 flow.frames[f], std::nullopt, [&](Node& n) {
                                                     n.transform = AffineTransform::translation(x, y);
                                                     n.size = {110, 90};
                                                     n.corners = CornerRadii::all(8);
                                                     n.fills = std::vector<Paint>{Paint::solid(colour(), 1)};
                                                 });
            for (int i = 0; i < 9; ++i)
                flow.doc.create(i % 2 ? NodeKind::ellipse : NodeKind::rectangle, "Shape " + std::to_string(i),
                                frame, std::nullopt, [&](Node& n) {
                                    n.transform =
                                        AffineTransform::translation(6 + (i % 3) * 34, 6 + (i / 3) * 27);
                                    n.size = {28, 22};
                                    n.fills = std::vector<Paint>{Paint::solid(colour(), 1)};
                                });
        }
    for (int f = 0; f + 1 < frameCount; ++f)
        flow.doc.mutate(flow.frames[f], [&](Node& n) {
            Reaction reaction;
            ProtoAction go;
            go.destination = flow.frames[f + 1];
            go.transition.kind = kind;
            go.transition.duration = 0.3;
            reaction.actions = {go};
            n.reactions.write().push_back(reaction);
        });
    return flow;
}

/// Renders on the caller's thread, delivered by the next event processing.
struct Inline {
    std::deque<std::function<void()>> jobs;
    std::function<void(std::function<void()>)> runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    /// Until nothing more is waiting: a delivered picture may start a smart-animate build.
    void run() {
        do {
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            QCoreApplication::processEvents();
        } while (!jobs.empty());
    }
};

PrototypePlayer::Services services(ProtoRenderCache& cache, std::shared_ptr<EditorClock> clock,
                                   std::function<void(std::function<void()>)> runner) {
    return {cache,
            std::move(clock),
            std::move(runner),
            SmartAnimate::sceneRenderer(),
            std::size_t{512} << 20,
            [](const QUrl&) { return false; },
            {},
            {}};
}

const Flow& bigFlow() {
    static const Flow flow = makeFlow(2, {1440, 1024}, 5000, TransitionKind::push);
    return flow;
}

void BM_ClickToFirstMovingFrame(benchmark::State& state) {
    const bool hit = state.range(0) == 1;
    const Flow& flow = bigFlow();
    auto clock = std::make_shared<FakeClock>();
    Inline renders;
    ProtoRenderCache cache(ProtoRenderCache::sceneRenderer(), renders.runner());
    for (auto _ : state) {
        state.PauseTiming();
        PrototypePlayer player(nullptr, flow.doc, flow.page, flow.frames[0],
                               services(cache, clock, renders.runner()));
        player.setBackingScale(1);
        player.setViewSize({1440, 1024});
        player.show(flow.frames[0]);
        renders.run();
        if (!hit) {
            // Cold all the way down: the scene renderer's own caches of subtree pictures too.
            SceneRenderer::shared().purgeCaches();
            state.ResumeTiming();
            // A fresh cache: the destination's picture must be rendered.
            ProtoRenderCache cold(ProtoRenderCache::sceneRenderer(), renders.runner());
            PrototypePlayer fresh(nullptr, flow.doc, flow.page, flow.frames[0],
                                  services(cold, clock, renders.runner()));
            fresh.setBackingScale(1);
            fresh.setViewSize({1440, 1024});
            fresh.simulateClick({100, 100});
            renders.run();
            benchmark::DoNotOptimize(fresh.isAnimating());
            state.PauseTiming();
            state.ResumeTiming();
            continue;
        }
        player.simulateClick({100, 100});
        renders.run();
        player.restart();
        renders.run();
        state.ResumeTiming();
        player.simulateClick({100, 100});
        renders.run();
        benchmark::DoNotOptimize(player.isAnimating());
    }
    state.SetLabel(hit ? "cache hit" : "cache miss");
}
BENCHMARK(BM_ClickToFirstMovingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintTick(benchmark::State& state) {
    const bool smart = state.range(0) == 1;
    const double ratio = static_cast<double>(state.range(1));
    static const Flow pushFlow = makeFlow(2, {1280, 800}, 2000, TransitionKind::push);
    static const Flow smartFlow = makeFlow(2, {1280, 800}, 2000, TransitionKind::smartAnimate);
    const Flow& flow = smart ? smartFlow : pushFlow;
    auto clock = std::make_shared<FakeClock>();
    Inline renders;
    ProtoRenderCache cache(ProtoRenderCache::sceneRenderer(), renders.runner());
    PrototypePlayerView view(nullptr, flow.doc, flow.page, flow.frames[0],
                             services(cache, clock, renders.runner()));
    view.pixelRatio = ratio;
    view.player().freezeTransitions = true;
    view.resize(1280, 800);
    view.begin();
    renders.run();
    view.player().simulateClick({100, 100});
    renders.run();
    view.player().driveAnimation(0.5);
    QImage target(static_cast<int>(1280 * ratio), static_cast<int>(800 * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&target);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(std::string(smart ? "smart animate" : "push") + " at ratio " +
                   std::to_string(state.range(1)) + (view.player().isAnimating() ? "" : " (not moving)"));
}
BENCHMARK(BM_PaintTick)
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

void BM_SmartAnimateBuild(benchmark::State& state) {
    Flow flow;
    flow.page = flow.doc.pages().front();
    const auto frame = [&](double x) {
        return flow.doc.create(NodeKind::frame, "Frame", flow.page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(x, 0);
            n.size = {1280, 800};
        });
    };
    const NodeID from = frame(0);
    const NodeID to = frame(2000);
    for (int i = 0; i < 200; ++i)
        for (const auto& [parent, shift] : {std::pair{from, 0.0}, std::pair{to, 40.0}})
            flow.doc.create(
                NodeKind::rectangle, "Layer " + std::to_string(i), parent, std::nullopt, [&](Node& n) {
                    n.transform = AffineTransform::translation((i % 20) * 60 + shift, (i / 20) * 70);
                    n.size = {50, 60};
                    n.fills = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.8, 1}, 1)};
                });
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto sprites = SmartAnimate::build(flow.doc, from, flow.doc, to, 2,
                                                 SmartAnimate::sceneRenderer(), std::size_t{1} << 30);
        bytes = 0;
        for (const Sprite& s : *sprites)
            bytes += static_cast<std::size_t>(s.image.sizeInBytes() + s.dstImage.sizeInBytes());
    }
    state.counters["picture_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_SmartAnimateBuild)->Unit(benchmark::kMillisecond);

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_ResidentAfter100Frames(benchmark::State& state) {
    static const Flow flow = makeFlow(100, {1280, 800}, 5000, TransitionKind::instant);
    auto clock = std::make_shared<FakeClock>();
    Inline renders;
    for (auto _ : state) {
        ProtoRenderCache cache(ProtoRenderCache::sceneRenderer(), renders.runner());
        PrototypePlayer player(nullptr, flow.doc, flow.page, flow.frames[0],
                               services(cache, clock, renders.runner()));
        player.setBackingScale(2);
        player.setViewSize({1280, 800});
        player.show(flow.frames[0]);
        renders.run();
        for (int i = 1; i < 100; ++i) {
            player.step(1);
            renders.run();
        }
        state.counters["resident_MiB"] = residentMiB();
        state.counters["cached_MiB"] = static_cast<double>(cache.bytes()) / (1 << 20);
        state.counters["pictures"] = static_cast<double>(cache.count());
    }
}
BENCHMARK(BM_ResidentAfter100Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace pelto::bench

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
