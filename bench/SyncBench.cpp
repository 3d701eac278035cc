// Collaboration costs on a large document: collecting the batch of one edit, and merging a peer's
// batch of many changes. Both must follow the size of the edit, not of the document; the document is
// measured plain (made here, no stamps) and stamped (every layer carries the stamps of the batch that
// created it, as in a document built up by peers).

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync.h"
#include "core/document/sync/HeldChanges.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace {

// One page of frames, each holding 99 rectangles: `layers` layers in all.
Document makeDocument(std::int64_t layers, bool stamped) {
    Document doc;
    const Document empty = doc;
    const NodeID page = doc.pages().front();
    std::int64_t made = 1;
    while (made < layers) {
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        ++made;
        for (int i = 0; i < 99 && made < layers; ++i, ++made)
            doc.create(NodeKind::rectangle, "Rectangle", frame);
    }
    const std::set<NodeID> ids = doc.takeChanges().ids();
    if (stamped)
        (void)DocumentSync::makeBatch(doc, empty, std::vector<NodeID>(ids.begin(), ids.end()));
    return doc;
}

// The editor's step: copy the document, change one layer, collect and stamp the batch.
void BM_BatchOfOneEdit(benchmark::State& state) {
    Document doc = makeDocument(state.range(0), state.range(1) != 0);
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(7));
    std::size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        const Document before = doc;
        doc.mutate(ids[i], [&](Node& n) { n.setX(++x); });
        const std::set<NodeID> step = doc.takeChanges().ids();
        std::optional<SyncBatch> batch =
            DocumentSync::makeBatch(doc, before, std::vector<NodeID>(step.begin(), step.end()));
        benchmark::DoNotOptimize(batch);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    state.counters["layers"] = static_cast<double>(doc.nodeCount());
}
BENCHMARK(BM_BatchOfOneEdit)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

// A peer's batch of `changes` updates (moves and fills of existing layers) merged into a copy of the
// document, the copy standing for the editor's document before the merge.
void BM_MergeBatch(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0), state.range(2) != 0);
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::erase(ids, doc.pages().front());
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(11));
    ids.resize(static_cast<std::size_t>(state.range(1)));

    Document peer = doc;
    peer.setClientID(9);
    const Document before = peer;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        peer.mutate(ids[k], [&](Node& n) {
            n.setX(static_cast<double>(k));
            n.fills = std::vector<Paint>{Paint::solid({0.5, 0.25, 1, 1}, 1)};
        });
    }
    const std::set<NodeID> written = peer.takeChanges().ids();
    const std::optional<SyncBatch> batch =
        DocumentSync::makeBatch(peer, before, std::vector<NodeID>(written.begin(), written.end()));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeBatch)->Args({100000, 1000, 0})->Args({100000, 1000, 1})->Unit(benchmark::kMillisecond);

// The same batch made of creates: 1,000 new layers under existing frames.
void BM_MergeCreates(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0), false);
    const NodeID page = doc.pages().front();
    const std::vector<NodeID> frames = doc.children(page);
    Document peer = doc;
    peer.setClientID(9);
    const Document before = peer;
    for (std::int64_t k = 0; k < state.range(1); ++k)
        peer.create(NodeKind::ellipse, "New", frames[static_cast<std::size_t>(k) % frames.size()]);
    const std::set<NodeID> written = peer.takeChanges().ids();
    const std::optional<SyncBatch> batch =
        DocumentSync::makeBatch(peer, before, std::vector<NodeID>(written.begin(), written.end()));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeCreates)->Args({100000, 1000})->Unit(benchmark::kMillisecond);

// ---- Collaborating on a document with instances

// 10,000 layers as peers build them up: 10 components of 10 layers (a frame of rectangles, one of them
// bound to a property, and a nested instance of the previous component that a property chooses), 20
// instances of each on the page, and frames of rectangles for the rest; stamped as one peer's batch.
struct InstanceDocument {
    Document doc;
    std::vector<NodeID> components;
    std::vector<NodeID> componentLayers; ///< a rectangle of each component
    std::vector<NodeID> instances;
};

InstanceDocument makeInstanceDocument(std::int64_t layers, int componentCount, int instancesEach) {
    InstanceDocument out;
    Document& doc = out.doc;
    const Document empty = doc;
    const NodeID page = doc.pages().front();
    for (int c = 0; c < componentCount; ++c) {
        const NodeID k = doc.create(NodeKind::component, "Component", page);
        std::vector<ComponentPropertyDef> defs{ComponentPropertyDef(
            "shown", "Shown", ComponentPropertyType::boolean, PropValue::makeBool(true))};
        if (!out.components.empty())
            defs.emplace_back("icon", "Icon", ComponentPropertyType::instanceSwap,
                              PropValue::makeNode(out.components.back()));
        doc.mutate(k, [&](Node& n) { n.propDefs = defs; });
        const NodeID frame = doc.create(NodeKind::frame, "Frame", k);
        for (int r = 0; r < 7; ++r) {
            const NodeID rect = doc.create(NodeKind::rectangle, "Rectangle", frame);
            if (r == 0) {
                out.componentLayers.push_back(rect);
                doc.mutate(rect, [](Node& n) { n.propRefs.write()["visible"] = "shown"; });
            }
        }
        if (!out.components.empty()) {
            const NodeID nested = *createInstance(doc, out.components.back(), k);
            doc.mutate(nested, [](Node& n) { n.propRefs.write()["mainComponent"] = "icon"; });
        }
        out.components.push_back(k);
    }
    for (NodeID k : out.components)
        for (int i = 0; i < instancesEach; ++i)
            out.instances.push_back(*createInstance(doc, k, page));
    while (doc.nodeCount() < layers) {
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        for (int i = 0; i < 99 && doc.nodeCount() < layers; ++i)
            doc.create(NodeKind::rectangle, "Rectangle", frame);
    }
    const std::set<NodeID> ids = doc.takeChanges().ids();
    (void)DocumentSync::makeBatch(doc, empty, std::vector<NodeID>(ids.begin(), ids.end()));
    return out;
}

// One peer's step on `made`: a new fill on a rectangle of a component (its instances follow) and an
// override of `opacity` on a layer of one instance, as the batch the peer sends.
std::optional<SyncBatch> peerStep(const InstanceDocument& made, double opacity) {
    Document peer = made.doc;
    peer.setClientID(9);
    const Document before = peer;
    peer.mutate(made.componentLayers[5], [](Node& n) {
        n.fills = std::vector<Paint>{Paint::solid({0.5, 0.25, 1, 1}, 1)};
    });
    syncInstances(peer, componentsContaining(peer, std::vector{made.componentLayers[5]}));
    const NodeID instanceLayer = peer.children(made.instances[57]).front();
    peer.mutate(instanceLayer, [&](Node& n) { n.opacity = opacity; });
    const std::set<NodeID> written = peer.takeChanges().ids();
    return DocumentSync::makeBatch(peer, before, std::vector<NodeID>(written.begin(), written.end()));
}

// `peerStep`'s batch merged into a copy standing for the editor's document.
void BM_MergeBatchWithInstances(benchmark::State& state) {
    const InstanceDocument made =
        makeInstanceDocument(state.range(0), 10, static_cast<int>(state.range(1)) / 10);
    const std::optional<SyncBatch> batch = peerStep(made, 0.5);
    for (auto _ : state) {
        Document copy = made.doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["layers"] = static_cast<double>(made.doc.nodeCount());
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeBatchWithInstances)->Args({10000, 200})->Unit(benchmark::kMillisecond);

// The editor's local step while collaborating, made in turn on each rectangle of the components: the
// rectangle takes a new opacity, the component's instances follow, the layers `inside` instances
// take the same opacity as an override of their own, and the step's batch is collected and stamped.
struct LocalStep {
    const std::vector<NodeID>& componentLayers;
    double opacity = 0;
    std::size_t k = 0;

    std::optional<SyncBatch> commit(Document& doc, const std::vector<NodeID>& inside = {}) {
        const Document before = doc;
        const NodeID layer = componentLayers[k];
        opacity = opacity >= 1 ? 0.1 : opacity + 0.1;
        doc.mutate(layer, [&](Node& n) { n.opacity = opacity; });
        syncInstances(doc, componentsContaining(doc, std::vector{layer}));
        for (NodeID id : inside) {
            doc.mutate(id, [&](Node& n) {
                n.opacity = opacity;
                n.overrides.write().insert("opacity");
            });
        }
        const std::set<NodeID> step = doc.takeChanges().ids();
        k = (k + 1) % componentLayers.size();
        return DocumentSync::makeBatch(doc, before, std::vector<NodeID>(step.begin(), step.end()));
    }
};

// The editor's local step while collaborating: copy the document, change a component's rectangle, let
// the component's instances follow, collect and stamp the batch.
void BM_CommitWithInstances(benchmark::State& state) {
    InstanceDocument made = makeInstanceDocument(state.range(0), 10, static_cast<int>(state.range(1)) / 10);
    LocalStep step{made.componentLayers};
    for (auto _ : state)
        benchmark::DoNotOptimize(step.commit(made.doc));
    state.counters["layers"] = static_cast<double>(made.doc.nodeCount());
}
BENCHMARK(BM_CommitWithInstances)->Args({10000, 200})->Unit(benchmark::kMillisecond);

// ---- Collaborating with many changes inside instances

// Every layer inside the instances on the page, outermost instances first.
std::vector<NodeID> instanceLayers(const Document& doc, const std::vector<NodeID>& instances) {
    std::vector<NodeID> out;
    for (NodeID instance : instances) {
        const std::vector<NodeID> top = doc.children(instance);
        std::vector<NodeID> stack(top.rbegin(), top.rend());
        while (!stack.empty()) {
            const NodeID id = stack.back();
            stack.pop_back();
            out.push_back(id);
            const std::vector<NodeID> children = doc.children(id);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    return out;
}

// The instance document after `records` changes were made to layers inside its instances, each
// layer taking in turn a new opacity, fill, name and blend mode: as many held changes, one per layer
// and group. Each instance's changes are one step of the editor. The store is put together from the
// steps' own records: records of different layers never touch, so this is what holding them one by
// one gives, without the setup costing more than the measured step.
InstanceDocument makeHeldDocument(std::int64_t layers, int instanceCount, std::int64_t records) {
    InstanceDocument made = makeInstanceDocument(layers, 10, instanceCount / 10);
    Document& doc = made.doc;
    const std::vector<NodeID> inside = instanceLayers(doc, made.instances);
    std::vector<HeldChange> store;
    std::int64_t written = 0;
    for (int round = 0; written < records && round < 4; ++round) {
        std::size_t next = 0;
        while (next < inside.size() && written < records) {
            const Document before = doc;
            const NodeID root = *Components::outermostInstance(doc, inside[next]);
            std::vector<NodeID> step;
            for (; next < inside.size() && written < records &&
                   Components::outermostInstance(doc, inside[next]) == root;
                 ++next, ++written) {
                doc.mutate(inside[next], [&](Node& n) {
                    if (round == 0)
                        n.opacity = 0.5;
                    else if (round == 1)
                        n.fills = std::vector<Paint>{Paint::solid({0.25, 0.5, 1, 1}, 1)};
                    else if (round == 2)
                        n.name = "Layer " + std::to_string(written);
                    else
                        n.blendMode = BlendMode::multiply;
                    n.overrides.write().insert(round == 0   ? "opacity"
                                               : round == 1 ? "fills"
                                               : round == 2 ? "name"
                                                            : "blendMode");
                });
                step.push_back(inside[next]);
            }
            doc.takeChanges();
            doc.writeSync().held.assign({});
            (void)DocumentSync::makeBatch(doc, before, step);
            for (const HeldChange& h : doc.sync().held.list())
                store.push_back(h);
        }
    }
    doc.writeSync().held.assign(std::move(store));
    return made;
}

// BM_MergeBatchWithInstances's batch merged into a document holding `records` changes inside its
// instances.
void BM_MergeBatchWithHeldChanges(benchmark::State& state) {
    const InstanceDocument made =
        makeHeldDocument(state.range(0), static_cast<int>(state.range(1)), state.range(2));
    const std::optional<SyncBatch> batch = peerStep(made, 0.25);
    for (auto _ : state) {
        Document copy = made.doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["held"] = static_cast<double>(made.doc.sync().held.list().size());
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeBatchWithHeldChanges)
    ->Args({10000, 200, 5000})
    ->Args({10000, 200, 20000})
    ->Unit(benchmark::kMillisecond);

// The editor's step on a document holding `records` changes inside its instances: a component's
// rectangle changes and `overrides` layers inside instances take a new opacity.
void BM_CommitWithHeldChanges(benchmark::State& state) {
    InstanceDocument made =
        makeHeldDocument(state.range(0), static_cast<int>(state.range(1)), state.range(2));
    std::vector<NodeID> inside = instanceLayers(made.doc, made.instances);
    std::shuffle(inside.begin(), inside.end(), std::mt19937_64(5));
    inside.resize(static_cast<std::size_t>(state.range(3)));
    const std::size_t held = made.doc.sync().held.list().size();
    LocalStep step{made.componentLayers};
    for (auto _ : state)
        benchmark::DoNotOptimize(step.commit(made.doc, inside));
    state.counters["held"] = static_cast<double>(held);
}
BENCHMARK(BM_CommitWithHeldChanges)
    ->Args({10000, 200, 5000, 1})
    ->Args({10000, 200, 20000, 1})
    ->Args({10000, 200, 20000, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
