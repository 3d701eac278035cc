// The editor's cost per step on a large document: one edit step with its commit (settle pass, undo
// record, outgoing batch) and the undo of that step, on 100,000 layers with 1,000 variables and
// 1,000 styles. Both should cost the same whatever the number of layers, since a step copies the
// document in O(1) and touches only what it changed. Also the bare copy of such a document, and the
// heap each undo record holds when its step changed one entry of a large style or variable table.

#include "base/Slab.h"
#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"
#include "editor/Editor.h"
#include "editor/Presence.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <iterator>
#include <memory>
#include <string>

namespace pelto {
namespace {

Document largeDocument(std::int64_t layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    const std::int64_t perFrame = 1000;
    for (std::int64_t made = 0; made < layers;) {
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.setX(static_cast<double>(made) * 2);
            n.size = {1000, 1000};
        });
        ++made;
        for (std::int64_t i = 0; i < perFrame - 1 && made < layers; ++i, ++made)
            doc.create(NodeKind::rectangle, "r", frame, std::nullopt, [&](Node& n) {
                n.setX(static_cast<double>(i % 40) * 25);
                n.setY(static_cast<double>(i / 40) * 25);
                n.size = {20, 20};
            });
    }
    const std::string collection = addCollection(doc, "Theme");
    for (int i = 0; i < 1000; ++i)
        (void)addVariable(doc, "v" + std::to_string(i), collection, VariableType::number,
                          VariableValue::makeNumber(i));
    for (int i = 0; i < 1000; ++i) {
        (void)addStyle(doc, Style("S:" + std::to_string(i), StyleKind::paint, "Style " + std::to_string(i)));
    }
    (void)doc.takeChanges();
    return doc;
}

struct Setup {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    NodeID target;
    std::int64_t batches = 0;

    explicit Setup(std::int64_t layers) : editor(std::make_unique<Editor>(largeDocument(layers), clock)) {
        editor->setLayoutContext(LayoutContext::approximate());
        editor->setCollaborating(true);
        QObject::connect(editor.get(), &Editor::outgoing, [this](const SyncBatch&) { ++batches; });
        const NodeID frame = editor->document().children(editor->currentPage()).front();
        target = editor->document().children(frame).front();
    }
    void step() {
        editor->edit([&](Document& d) { d.mutate(target, [](Node& n) { n.setX(n.transform.tx + 1); }); });
        (void)editor->commit("Move", false);
        clock->advance(2); // outside the coalescing window
    }
};

void BM_EditStepWithCommit(benchmark::State& state) {
    Setup setup(state.range(0));
    for (auto _ : state)
        setup.step();
    state.counters["batches"] = static_cast<double>(setup.batches);
}
BENCHMARK(BM_EditStepWithCommit)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_UndoStep(benchmark::State& state) {
    Setup setup(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        setup.step();
        state.ResumeTiming();
        setup.editor->undo();
    }
}
BENCHMARK(BM_UndoStep)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_DocumentCopy(benchmark::State& state) {
    const Document doc = largeDocument(state.range(0));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DocumentCopy)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kNanosecond);

/// The bytes allocated from the heap, counting blocks the allocator maps on their own and the slabs
/// that layers read on several threads are kept in.
std::size_t heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + Slab::bytesInUse();
}

enum class TableStep { renameStyle, setVariable };

// A user's steps, each made and committed alone, that change one entry of the 1,000 styles or the
// 1,000 variables: the undo stack fills to its limit, and the heap it grew by is divided among the
// records. A record should hold what its step changed, not a copy of the table.
void BM_UndoRecordHeap(benchmark::State& state) {
    const auto kind = static_cast<TableStep>(state.range(0));
    constexpr int steps = static_cast<int>(Editor::undoLimit);
    double perRecord = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto clock = std::make_shared<FakeClock>();
        Editor editor(largeDocument(1000), clock);
        editor.setLayoutContext(LayoutContext::approximate());
        const Document& doc = editor.document();
        const std::string style = std::next(doc.styles.begin(), 500)->first;
        const std::string variable = std::next(doc.variables.begin(), 500)->first;
        const std::string mode = doc.collections->front().defaultMode;
        const std::size_t before = heapBytes();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i) {
            if (kind == TableStep::renameStyle)
                editor.perform("Rename Style", [&](Document& d) {
                    updateStyle(d, style, [&](Style& s) { s.name = "Renamed " + std::to_string(i); });
                });
            else
                editor.perform("Set Variable", [&](Document& d) {
                    (void)setVariableValue(d, variable, mode, VariableValue::makeNumber(i));
                });
            clock->advance(2); // outside the coalescing window
        }
        state.PauseTiming();
        const std::size_t after = heapBytes();
        total = static_cast<double>(after - before);
        perRecord = total / static_cast<double>(editor.undoStack().size());
        state.ResumeTiming();
    }
    state.counters["KiBPerRecord"] = perRecord / 1024;
    state.counters["MiBAfterSteps"] = total / (1024 * 1024);
}
BENCHMARK(BM_UndoRecordHeap)
    ->ArgName("step")
    ->Arg(static_cast<int>(TableStep::renameStyle))
    ->Arg(static_cast<int>(TableStep::setVariable))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One presence update, as the presence sync makes at each record and heartbeat, with 100 members
// and 10 of them present, whose logins are of the given length: the colour keys are measured once,
// so an update costs about the same whatever their length (a store keeps logins of 63 bytes).
void BM_PresenceUpdate(benchmark::State& state) {
    Presence presence;
    presence.setOwnID(7);
    std::set<std::string> members;
    std::vector<Peer> peers;
    for (int i = 0; i < 100; ++i) {
        std::string user = std::to_string(i) + std::string(static_cast<std::size_t>(state.range(0)), 'u');
        if (i < 10) {
            PresenceState s{"Member", {}, {}, {}, {}, {}, {}, {}, {}};
            s.user = user;
            peers.push_back(Peer{static_cast<std::uint32_t>(100 + i), s, 0, 0});
        }
        members.insert(std::move(user));
    }
    presence.setMemberUsers(members);
    double seen = 0;
    for (auto _ : state) {
        for (Peer& p : peers)
            p.seen = ++seen;
        presence.update(peers);
    }
}
BENCHMARK(BM_PresenceUpdate)->Arg(63)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The largest presence one account can still push at a member: a record under each of the 1,024
// client numbers it may bind, each as large as the store takes (64 KiB: a selection of about 4,000
// layers), all refreshed at once as a heartbeat would.
void BM_PresenceUpdateLargest(benchmark::State& state) {
    Presence presence;
    presence.setOwnID(7);
    std::vector<Peer> peers;
    for (std::uint32_t client = 0; client < 1024; ++client) {
        PresenceState s{"Member", {}, {}, {}, {}, {}, {}, {}, {}};
        s.user = "hostile";
        for (std::uint64_t i = 0; i < 4000; ++i)
            s.selection.push_back(NodeID(client + 100, static_cast<std::uint32_t>(i + 1)));
        peers.push_back(Peer{client + 100, s, 0, 0});
    }
    double seen = 0;
    for (auto _ : state) {
        for (Peer& p : peers)
            p.seen = ++seen;
        presence.update(peers);
    }
}
BENCHMARK(BM_PresenceUpdateLargest)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
