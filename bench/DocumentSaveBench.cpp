// Saving a generated document of 100,000 layers (frames with auto layout, styled texts, shapes with
// fills, strokes and shadows, curved vectors, image fills, instances) against nlohmann's dump of the
// same JSON, the floor of any writer that goes through the library: the text writer should stay
// within twice the dump. The former road (build the tree, then dump it) runs beside it.
//
// Times are wall-clock, since the layers are written on several threads.

#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/PayloadWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelto {
namespace {

constexpr std::int64_t layerCount = 100'000;

// One layer of a board, chosen by `i`.
void configureLayer(Node& n, std::int64_t i) {
    n.setX(static_cast<double>(i % 40) * 12.5);
    n.setY(static_cast<double>(i % 977) / 3);
    switch (n.kind) {
    case NodeKind::text: {
        TextData text(u"Headline for card " + std::u16string(1, char16_t(u'A' + i % 26)) + u" \u00e9t\u00e9",
                      TextStyle{});
        text.updateStyle(0, 8, [&](TextStyle& style) {
            style.fontSize = 12 + static_cast<double>(i % 9);
            style.fontStyle = "Bold";
        });
        n.text = text;
        break;
    }
    case NodeKind::rectangle:
        if (i % 5 == 0)
            n.fills =
                std::vector<Paint>{Paint::image("0123456789abcdef0123456789abcdef", ImageScaleMode::fill)};
        n.strokes = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.6, 1}, 1)};
        n.stroke.weight = 1.5;
        n.corners = CornerRadii::all(4);
        break;
    case NodeKind::ellipse:
        n.fills = std::vector<Paint>{
            Paint::gradient(PaintKind::linearGradient,
                            {GradientStop(0, RGBA{1, 0.5, 0, 1}), GradientStop(1, RGBA{0, 0.3, 1, 1})})};
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.25}, Point{0, 2}, 6, 0)};
        break;
    case NodeKind::vector: {
        VectorNetwork network;
        network.vertices = {VectorVertex(Point{0, 0}), VectorVertex(Point{24, 12}),
                            VectorVertex(Point{48, 0})};
        network.segments = {VectorSegment(0, 1, Point{8, 0}, Point{-8, 0}), VectorSegment(1, 2)};
        n.vector = network;
        break;
    }
    default:
        n.opacity = 0.8;
        break;
    }
}

// Pages of 100 boards; each board an auto-layout frame of 49 layers of the mix above.
Document makeDocument(std::int64_t layers) {
    static const NodeKind mix[] = {NodeKind::text,   NodeKind::rectangle, NodeKind::ellipse,
                                   NodeKind::vector, NodeKind::rectangle, NodeKind::star,
                                   NodeKind::line};
    Document doc;
    NodeID page = doc.pages().front();
    std::int64_t made = 1;
    while (made < layers) {
        if (made % 5'000 == 0) {
            page = doc.addPage("Page");
            ++made;
        }
        const NodeID board = doc.create(NodeKind::frame, "Board", page, std::nullopt, [&](Node& n) {
            n.layout.mode = LayoutMode::vertical;
            n.layout.gap = 8;
            n.layout.padding = EdgeInsets4::all(12);
            n.sizingV = SizingMode::hug;
        });
        ++made;
        for (int i = 0; i < 49 && made < layers; ++i, ++made)
            doc.create(mix[made % std::size(mix)], std::nullopt, board, std::nullopt,
                       [&](Node& n) { configureLayer(n, made); });
    }
    (void)doc.takeChanges();
    return doc;
}

const Document& sampleDocument() {
    static const Document doc = makeDocument(layerCount);
    return doc;
}

const DocumentFile::Payload& samplePayload() {
    static const DocumentFile::Payload payload = DocumentFile::payload(sampleDocument());
    return payload;
}

const Json& sampleTree() {
    static const Json tree = encodeJson(samplePayload());
    return tree;
}

std::int64_t textSize() {
    static const std::int64_t size = static_cast<std::int64_t>(writeJson(sampleTree()).size());
    return size;
}

// The anchor: nlohmann's dump of the finished tree, as the former road ended.
void BM_DumpAnchor(benchmark::State& state) {
    const Json& tree = sampleTree();
    for (auto _ : state) {
        std::string text = writeJson(tree);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// The payload written as text: what a save spends on "document.json" once the payload is gathered.
void BM_WritePayloadText(benchmark::State& state) {
    const DocumentFile::Payload& payload = samplePayload();
    for (auto _ : state) {
        std::string text = DocumentFile::writePayloadText(payload);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
    state.counters["layers"] = static_cast<double>(payload.nodes.size());
}

// The former road on the same payload: the whole tree built, then dumped.
void BM_WritePayloadThroughTree(benchmark::State& state) {
    const DocumentFile::Payload& payload = samplePayload();
    for (auto _ : state) {
        std::string text = writeJson(encodeJson(payload));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// "document.json" from the document: gathering the payload and writing it.
void BM_EncodeDocument(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        std::string text = DocumentFile::encode(doc);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// Gathering the payload from the document (copies of the layers, sorted styles and variables).
void BM_GatherPayload(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        DocumentFile::Payload payload = DocumentFile::payload(doc);
        benchmark::DoNotOptimize(payload.nodes.data());
    }
}

// The whole save: the container with checksums.
void BM_SaveContainer(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(doc);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

BENCHMARK(BM_DumpAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePayloadText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePayloadThroughTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatherPayload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pelto
