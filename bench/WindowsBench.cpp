// Saving a 100,000-layer document in place, in its two halves: the snapshot the main thread takes
// (a value copy of the document as it is to be saved) and the write on the in-place queue (the
// container's bytes, then the coordinated atomic replace of the file with its lock and fsyncs).

#include "CoreBenchMain.h"
#include "GeneratedDocument.h"
#include "app/windows/CoordinatedFile.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

Editor& sampleEditor() {
    static Editor editor(bench::sampleDocument(), std::make_shared<FakeClock>());
    return editor;
}

// The main thread's part: what the autosave hook copies before it queues the write.
void BM_InPlaceSnapshot(benchmark::State& state) {
    Editor& editor = sampleEditor();
    for (auto _ : state) {
        Document snapshot = editor.savableDocument();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["layers"] = static_cast<double>(bench::layerCount);
}

// The queue's part: encoding the container.
void BM_InPlaceEncode(benchmark::State& state) {
    const Document snapshot = sampleEditor().savableDocument();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto data = DocumentFile::containerData(snapshot);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The queue's part: the coordinated atomic replace of the file with bytes already encoded.
void BM_InPlaceReplace(benchmark::State& state) {
    const auto data = DocumentFile::containerData(sampleEditor().savableDocument());
    QTemporaryDir folder;
    const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "Big.pelt";
    CoordinatedFile::write(data, path, nullptr);
    for (auto _ : state) {
        CoordinatedFile::write(data, path, nullptr);
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

BENCHMARK(BM_InPlaceSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InPlaceEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InPlaceReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runWithEventLoop(argc, argv);
}
