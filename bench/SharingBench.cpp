// Shared documents end to end, in one process: share controllers of two or more people on one
// embedded SQLite sharing store (one file, one account each), with real live links on loopback, real
// timers and the store's calls on worker pools, as the application wires them. Each benchmark runs
// once for its whole scenario and reports what it measured as counters; the time Google Benchmark
// prints is the scenario's, not a figure of interest.
//
// Anchors, what each one measures:
// - CommitToPeer/<road>: from `Editor::update` committing a one-layer move in one editor until the
//   other editor emits `documentChanged` with that layer at its new place (the signal the canvas
//   redraws from), p50 and p99. "link": both roads on, the live link's event arrives first; "store":
//   no live link, the batch comes through the store's transport and its 1-second poll; "store
//   PostgreSQL" (with PELTO_BENCH_PGHOST): the same on PostgreSQL, whose announcements wake the poll.
//   "link, canvas drawn" also gives "drawn": until the peer's canvas (offscreen, looking at the layer)
//   has drawn its invalidated tiles again, seen by a 1-millisecond check.
// - DragPreview/<what>: a 2-second drag at 60 steps a second watched by 8 peers: bytes a second the
//   dragging side's link sent, and the longest gap between two preview refreshes at any peer (from
//   the first to the last refresh of the drag; with no preview at all, the whole drag).
// - PresenceMainThread16Peers: 16 peers moving their pointers 60 times a second at one person; the
//   CPU time that person's main thread spends per second (thread CPU clock), and the same with the
//   peers connected but still; their difference is what the moving pointers cost.
// - QuitWithStoreHanging/<order>: quitting with three shared documents while every store call hangs,
//   from the first presence removal until quitting may go on. "together": `disconnectAll`, the
//   removals started at once under one time limit; "one by one": each document's `stopForQuit` in
//   turn, its own limit each, as quitting did before. "QuitWithStoreStopped/PostgreSQL" (with
//   PELTO_BENCH_PGHOST and PELTO_BENCH_PGSTOP): the same after a real server was stopped.
// - Join5000Layers: from pasting the share link until the joined document is decoded into an editor
//   and connected to its project (the first copy written from the snapshot), p50 over fresh projects.

#include "OffscreenBenchMain.h"
#include "SharingWorld.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileRenderer.h"
#include "cloud/Background.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <fstream>

namespace {

using namespace pelto;
using namespace pelto::sharingbench;

// ---- Commit to the peer's canvas

enum class Canvas { none, drawn };

void commitToPeer(benchmark::State& state, Links links, Store store, Canvas canvas) {
    Meeting m(makeDocument(1000, 1), 1, links, store);
    if (!m.meet(links)) {
        state.SkipWithError("the two copies never met");
        return;
    }
    Editor& from = *m.editors[0];
    Editor& to = *m.editors[1];
    const std::vector<NodeID> layers = from.document().allNodeIDs();
    const NodeID moved = layers.back();
    // The peer's canvas, shown offscreen and looking at the moved layer, its tiles drawn.
    std::unique_ptr<CanvasView> view;
    if (canvas == Canvas::drawn) {
        view = std::make_unique<CanvasView>(to, makeSceneTileRenderer(nullptr), threadExecutor());
        view->resize(1200, 800);
        view->show();
        const Rect bounds = to.document().absoluteBounds(moved);
        to.zoomToFit({bounds.minX() - 200, bounds.minY() - 200, 400 + bounds.width(), 400 + bounds.height()},
                     1, 0);
        waitUntil([&] { return view->tiles().tilesRendered() > 0 && view->tiles().isIdle(); });
    }
    double target = 0;
    Clock::time_point committed;
    std::optional<Clock::time_point> arrived;
    QObject::connect(&to, &Editor::documentChanged, &to, [&](const DocumentChange& change) {
        if (!arrived && change.ids.contains(moved) && to.node(moved) && to.node(moved)->x() == target)
            arrived = Clock::now();
    });
    std::vector<double> millis, drawnMillis;
    int missed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            // Back and forth, so the layer stays in the peer's view.
            target = (i % 2 == 0) ? from.node(moved)->x() + 8 : from.node(moved)->x() - 8;
            arrived.reset();
            const int drawnBefore = view ? view->tiles().tilesRendered() : 0;
            committed = Clock::now();
            from.update("Move", std::vector<NodeID>{moved}, [&](Node& n) { n.setX(target); });
            if (waitUntil([&] { return arrived.has_value(); }, 10))
                millis.push_back(seconds(*arrived - committed) * 1000);
            else
                ++missed;
            if (view &&
                waitUntil(
                    [&] { return view->tiles().tilesRendered() > drawnBefore && view->tiles().isIdle(); },
                    10))
                drawnMillis.push_back(seconds(Clock::now() - committed) * 1000);
            // Spread over the store's 1-second poll, so the edits meet it at every phase.
            runFor(0.02 + std::fmod(0.37 * i, 1.0));
        }
    }
    state.counters["p50 ms"] = percentile(millis, 0.5);
    state.counters["p99 ms"] = percentile(millis, 0.99);
    state.counters["max ms"] = percentile(millis, 1.0);
    state.counters["missed"] = missed;
    if (view) {
        state.counters["drawn p50 ms"] = percentile(drawnMillis, 0.5);
        state.counters["drawn p99 ms"] = percentile(drawnMillis, 0.99);
    }
}

// ---- A drag previewed to 8 peers

enum class Dragged { layers200, layers50, frameOf200 };

void dragPreview(benchmark::State& state, Dragged dragged) {
    // Frames of 99 rectangles, and one frame holding 200 rectangles of its own.
    Document doc = makeDocument(1000, 1);
    const NodeID page = doc.pages().front();
    const NodeID big = doc.create(NodeKind::frame, "Big", page);
    for (int i = 0; i < 200; ++i)
        doc.mutate(doc.create(NodeKind::rectangle, "Rectangle", big), [&](Node& n) { n.setX(12.0 * i); });
    (void)doc.takeChanges();
    Meeting m(doc, 8, Links::on);
    if (!m.meet(Links::on)) {
        state.SkipWithError("the nine copies never met");
        return;
    }
    Editor& from = *m.editors[0];
    std::vector<NodeID> moving;
    if (dragged == Dragged::frameOf200) {
        moving = {big};
    } else {
        moving = from.document().children(big);
        moving.resize(dragged == Dragged::layers200 ? 200 : 50);
    }
    // Refreshes of the dragged layers' preview at each peer.
    std::vector<std::vector<Clock::time_point>> shown(m.editors.size());
    for (std::size_t i = 1; i < m.editors.size(); ++i) {
        Editor& e = *m.editors[i];
        QObject::connect(&e, &Editor::documentChanged, &e, [&, i, first = moving.front()](const DocumentChange& c) {
            if (c.ids.contains(first) && !m.editors[i]->previewingClients().empty())
                shown[i].push_back(Clock::now());
        });
    }
    LiveLink& link = *m.presence(0).link();
    const LiveLink::Counters before = link.counters();
    Clock::time_point start, end;
    std::size_t previewLayers = 0, previewBytes = 0;
    for (auto _ : state) {
        start = Clock::now();
        std::vector<Point> origins;
        for (NodeID id : moving)
            origins.push_back({from.node(id)->x(), from.node(id)->y()});
        for (int step = 1; step <= 120; ++step) {
            from.editFromBaseline([&](Document& d) {
                for (std::size_t k = 0; k < moving.size(); ++k)
                    d.mutate(moving[k], [&](Node& n) { n.setX(origins[k].x + step * 3.0); });
            });
            if (step == 60)
                if (auto preview = from.gesturePreview()) {
                    previewLayers = preview->size();
                    previewBytes = writeJson(encodeJson(*preview)).size();
                }
            runFor(1.0 / 60);
        }
        end = Clock::now();
        from.commit("Move", false);
    }
    const LiveLink::Counters after = link.counters();
    double longest = 0;
    std::size_t least = SIZE_MAX;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        std::vector<Clock::time_point> at;
        for (auto t : shown[i])
            if (t >= start && t <= end + std::chrono::milliseconds(200))
                at.push_back(t);
        least = std::min(least, at.size());
        if (at.empty()) {
            longest = std::max(longest, seconds(end - start));
            continue;
        }
        longest = std::max(longest, seconds(at.front() - start));
        for (std::size_t k = 1; k < at.size(); ++k)
            longest = std::max(longest, seconds(at[k] - at[k - 1]));
    }
    const double span = seconds(end - start);
    state.counters["sent B/s"] = static_cast<double>(after.bytes - before.bytes) / span;
    state.counters["packets/s"] = static_cast<double>(after.packets - before.packets) / span;
    state.counters["longest gap ms"] = longest * 1000;
    state.counters["fewest refreshes"] = static_cast<double>(least);
    state.counters["preview layers"] = static_cast<double>(previewLayers);
    state.counters["preview B"] = static_cast<double>(previewBytes);
}

// ---- The main thread's cost of 16 peers' pointers

void presenceMainThread(benchmark::State& state) {
    World world;
    const Document doc = makeDocument(1000, 1);
    auto [ref, url] = world.project(doc);
    Person owner(world, "alice", "Alice", Links::on);
    Editor editor(doc);
    editor.setViewSize({1200, 800});
    owner.controller->connect(editor, ref, false);
    PresenceSync& sync = *owner.controller->presence(editor);

    // The owner's live endpoint, as its presence record carries it.
    std::optional<LiveEndpoint> ownerEndpoint;
    waitUntil([&] {
        auto found = world.owner->fetchRecords(cloud::Scope::privateDatabase,
                                               {{"presence-1", CloudSharing::zoneID(ref)}});
        if (found.size() == 1 && found[0].ok() && found[0].record)
            if (auto entry = CloudTransport::decodePresence(*found[0].record))
                ownerEndpoint = entry->state.live;
        if (!ownerEndpoint)
            runFor(0.1);
        return ownerEndpoint.has_value();
    });
    if (!ownerEndpoint) {
        state.SkipWithError("no endpoint");
        return;
    }

    // The 16 peers: bare links on a thread of their own, so nothing of theirs runs on the main thread.
    QThread peersThread;
    peersThread.start();
    QObject context;
    context.moveToThread(&peersThread);
    std::mutex mutex;
    std::map<std::uint32_t, LiveEndpoint> endpoints;
    std::vector<std::unique_ptr<LiveLink>> peers;
    std::atomic<bool> moving{true};
    QTimer* mover = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            for (std::uint32_t c = 2; c <= 17; ++c) {
                LiveLink::TestSeams seams;
                seams.loopbackPeers = true;
                auto link = std::make_unique<LiveLink>(c, LiveLink::currentVersion, seams);
                link->mapPorts = false;
                link->onEndpoint = [&, c](const LiveEndpoint& e) {
                    std::lock_guard lock(mutex);
                    endpoints[c] = e;
                };
                link->start();
                peers.push_back(std::move(link));
            }
            mover = new QTimer(&context);
            mover->setTimerType(Qt::PreciseTimer);
            mover->setInterval(16);
            QObject::connect(mover, &QTimer::timeout, &context, [&, step = 0]() mutable {
                // Still peers send nothing: the link itself keeps them connected.
                if (!moving)
                    return;
                ++step;
                for (std::size_t k = 0; k < peers.size(); ++k) {
                    PresenceState s;
                    s.name = "Peer " + std::to_string(k + 2);
                    s.page = doc.pages().front();
                    s.cursor = Point{double(step % 600), double(k * 20)};
                    s.view = ViewState{{600, 400}, 1, {1200, 800}};
                    peers[k]->update(s);
                }
            });
            mover->start();
        },
        Qt::BlockingQueuedConnection);
    const bool announced = waitUntil([&] {
        std::lock_guard lock(mutex);
        return endpoints.size() == 16 && std::all_of(endpoints.begin(), endpoints.end(), [](const auto& e) {
                   return !e.second.candidates.empty();
               });
    });
    if (!announced) {
        state.SkipWithError("peers without endpoints");
    } else {
        std::vector<CloudPresenceEntry> records;
        {
            std::lock_guard lock(mutex);
            for (const auto& [c, e] : endpoints) {
                PresenceState s;
                s.name = "Peer " + std::to_string(c);
                s.page = doc.pages().front();
                s.live = e;
                records.push_back({c, s, wallSeconds(), world.owner->currentUserRecordName()});
            }
        }
        QMetaObject::invokeMethod(
            &context,
            [&] {
                for (auto& p : peers)
                    p->setRemote(1, *ownerEndpoint, false);
            },
            Qt::BlockingQueuedConnection);
        sync.received(records, {});
        std::int64_t updates = 0;
        QObject::connect(&editor.presence(), &Presence::liveChanged, &editor, [&](std::uint32_t) { ++updates; });
        const bool connected = waitUntil([&] { return editor.presence().live().size() == 16; }, 60);
        if (!connected)
            state.SkipWithError("the peers never reached the owner");
        for (auto _ : state) {
            if (!connected)
                break;
            // Still pointers first: what the main thread spends with 16 peers present but quiet.
            moving = false;
            runFor(1);
            std::int64_t u0 = updates;
            double t0 = threadCPUSeconds();
            auto w0 = Clock::now();
            runFor(5);
            const double still = (threadCPUSeconds() - t0) / seconds(Clock::now() - w0);
            state.counters["live states/s still"] = static_cast<double>(updates - u0) / 5;
            moving = true;
            runFor(1);
            const std::size_t peersBefore = editor.presence().live().size();
            u0 = updates;
            t0 = threadCPUSeconds();
            w0 = Clock::now();
            runFor(5);
            const double busy = (threadCPUSeconds() - t0) / seconds(Clock::now() - w0);
            state.counters["live states/s moving"] = static_cast<double>(updates - u0) / 5;
            state.counters["main ms/s moving"] = busy * 1000;
            state.counters["main ms/s still"] = still * 1000;
            state.counters["pointers ms/s"] = (busy - still) * 1000;
            state.counters["live peers"] = static_cast<double>(peersBefore);
        }
    }
    QMetaObject::invokeMethod(
        &context,
        [&] {
            delete mover;
            for (auto& p : peers)
                p->stop();
            peers.clear();
        },
        Qt::BlockingQueuedConnection);
    peersThread.quit();
    peersThread.wait();
    owner.controller->disconnect(editor);
}

// ---- Quitting while the store hangs

enum class QuitOrder { together, oneByOne };

/// The one limit a quit gives every shared document's presence removals together, counted from now.
Clock::time_point quitLimitFromNow() {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(PresenceSync::quitTimeout));
}

void quitWithStoreHanging(benchmark::State& state, QuitOrder order) {
    World world;
    const Document doc = makeDocument(100, 1);
    auto hanging = std::make_shared<HangingStore>(world.owner);
    std::vector<double> quits;
    for (auto _ : state) {
        state.PauseTiming();
        Person owner(world, "alice", "Alice", Links::off);
        owner.store = hanging;
        owner.controller.reset();
        owner.sharing = std::make_unique<CloudSharing>(hanging);
        owner.sharing->setExecutor([&owner](std::function<void()> job) { owner.pool.start(std::move(job)); });
        CloudShareController::Environment env{*owner.sharing, *owner.projects, *owner.settings};
        env.now = wallSeconds;
        env.profileName = [] { return std::string("Alice"); };
        env.makeTransport = [&owner](const CloudProjectRef& ref) {
            auto transport = std::make_shared<CloudTransport>(owner.store, ref);
            transport->setExecutor([&owner](std::function<void()> job) { owner.pool.start(std::move(job)); });
            return transport;
        };
        owner.controller = std::make_unique<CloudShareController>(std::move(env));
        std::vector<std::unique_ptr<Editor>> editors;
        for (int i = 0; i < 3; ++i) {
            editors.push_back(std::make_unique<Editor>(doc));
            owner.controller->connect(*editors.back(), world.project(doc).first, false);
        }
        runFor(0.5);
        owner.pool.waitForDone();
        hanging->hang();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        if (order == QuitOrder::together) {
            owner.controller->disconnectAll(quitLimitFromNow());
        } else {
            for (auto& e : editors) {
                QuitWork quit;
                owner.controller->presence(*e)->stopForQuit(quit);
                quit.waitAtMost(PresenceSync::quitTimeout);
            }
        }
        quits.push_back(seconds(Clock::now() - t0) * 1000);
        state.PauseTiming();
        hanging->release();
        owner.pool.waitForDone();
        owner.controller.reset();
        state.ResumeTiming();
    }
    state.counters["quit ms"] = percentile(quits, 0.5);
}

/// The same with a real PostgreSQL server stopped under three connected documents: the command in
/// PELTO_BENCH_PGSTOP stops the server of PELTO_BENCH_PGHOST (run this benchmark alone, and last).
void quitWithServerStopped(benchmark::State& state) {
    World world(Store::postgres);
    const Document doc = makeDocument(100, 1);
    std::vector<double> quits;
    for (auto _ : state) {
        Person owner(world, "alice", "Alice", Links::off);
        std::vector<std::unique_ptr<Editor>> editors;
        for (int i = 0; i < 3; ++i) {
            editors.push_back(std::make_unique<Editor>(doc));
            owner.controller->connect(*editors.back(), world.project(doc).first, false);
        }
        runFor(0.5);
        owner.pool.waitForDone();
        if (std::system(std::getenv("PELTO_BENCH_PGSTOP")) != 0) {
            state.SkipWithError("the server did not stop");
            break;
        }
        const auto t0 = Clock::now();
        owner.controller->disconnectAll(quitLimitFromNow());
        quits.push_back(seconds(Clock::now() - t0) * 1000);
    }
    state.counters["quit ms"] = percentile(quits, 0.5);
}

// ---- Joining a 5,000-layer shared file

void join5000(benchmark::State& state) {
    World world;
    const Document doc = makeDocument(5000, 1);
    Person joiner(world, "carol", "Carol", Links::off);
    std::unique_ptr<Editor> joined;
    std::optional<Clock::time_point> open;
    joiner.opened = [&](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Document document = DocumentFile::document(bytes);
        document.setClientID(2);
        joined = std::make_unique<Editor>(std::move(document));
        joined->setFilePath(file.string());
        if (auto ref = joiner.projects->ref(file))
            joiner.controller->connect(*joined, *ref, false);
        open = Clock::now();
    };
    std::vector<double> millis;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto [ref, url] = world.project(doc);
        bytes = DocumentFile::containerData(doc).size();
        if (joined) {
            joiner.controller->disconnect(*joined);
            joined.reset();
        }
        open.reset();
        state.ResumeTiming();
        const auto pasted = Clock::now();
        joiner.controller->openLink(url);
        if (!waitUntil([&] { return open.has_value(); }, 60)) {
            state.SkipWithError("the shared file never opened");
            break;
        }
        millis.push_back(seconds(*open - pasted) * 1000);
    }
    if (joined)
        joiner.controller->disconnect(*joined);
    state.counters["p50 ms"] = percentile(millis, 0.5);
    state.counters["max ms"] = percentile(millis, 1.0);
    state.counters["snapshot kB"] = static_cast<double>(bytes) / 1000;
    state.counters["layers"] = static_cast<double>(doc.nodeCount());
}

void registerAll() {
    benchmark::RegisterBenchmark("CommitToPeer/link", commitToPeer, Links::on, Store::sqlite, Canvas::none)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CommitToPeer/link, canvas drawn", commitToPeer, Links::on, Store::sqlite,
                                 Canvas::drawn)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("CommitToPeer/store", commitToPeer, Links::off, Store::sqlite, Canvas::none)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    if (!pgHost().empty())
        benchmark::RegisterBenchmark("CommitToPeer/store PostgreSQL", commitToPeer, Links::off,
                                     Store::postgres, Canvas::none)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    for (auto [name, what] : {std::pair{"DragPreview/200 layers", Dragged::layers200},
                              std::pair{"DragPreview/50 layers", Dragged::layers50},
                              std::pair{"DragPreview/frame of 200", Dragged::frameOf200}})
        benchmark::RegisterBenchmark(name, dragPreview, what)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::RegisterBenchmark("PresenceMainThread16Peers", presenceMainThread)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QuitWithStoreHanging/together", quitWithStoreHanging, QuitOrder::together)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QuitWithStoreHanging/one by one", quitWithStoreHanging, QuitOrder::oneByOne)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (!pgHost().empty() && std::getenv("PELTO_BENCH_PGSTOP"))
        benchmark::RegisterBenchmark("QuitWithStoreStopped/PostgreSQL", quitWithServerStopped)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("Join5000Layers", join5000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    return pelto::bench::runOffscreen(argc, argv);
}
