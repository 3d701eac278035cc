// Home over a big Drafts folder: listing 10,000 design files, the main thread's share of applying the
// listing, a frame of grid scrolling, the first screen of thumbnails from a cold cache, the memory the
// pictures take after scrolling through many, and search typing over 5,000 files.

#include "OffscreenBenchMain.h"

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeSnapshot.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeThumbnails.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace pelto;

namespace {

/// A folder of `count` design files (the 12 sample documents over and over), made once per size.
const fs::path& filledFolder(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    static std::map<int, fs::path> paths;
    if (auto found = paths.find(count); found != paths.end()) {
        return found->second;
    }
    auto dir = std::make_unique<QTemporaryDir>();
    const fs::path root = fs::path(dir->path().toStdString()) / "Drafts";
    fs::create_directories(root);
    std::vector<std::vector<std::uint8_t>> samples;
    for (int n = 0; n < 12; ++n) {
        samples.push_back(DocumentFile::containerData(HomeSnapshot::sample(n, "Card " + std::to_string(n))));
    }
    for (int i = 0; i < count; ++i) {
        // A tenth of them one folder down, as people file things.
        const fs::path folder = i % 10 == 0 ? root / ("Folder " + std::to_string(i / 100)) : root;
        fs::create_directories(folder);
        const auto& data = samples[static_cast<std::size_t>(i % 12)];
        std::ofstream(folder / ("Design " + std::to_string(i) + ".pelt"), std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    made[count] = std::move(dir);
    return paths[count] = root;
}

struct World {
    explicit World(int count)
        : drafts(filledFolder(count)), settings((fs::path(dir.path().toStdString()) / "s.ini").string()),
          store(settings, drafts.string(), std::make_shared<FakeClock>(),
                [](std::function<void()> job) { job(); }) {
        store.navigate(HomeLocation::drafts());
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    fs::path drafts;
    SettingsStore settings;
    HomeStore store;
};

void BM_ListDrafts(benchmark::State& state) {
    const fs::path& drafts = filledFolder(static_cast<int>(state.range(0)));
    HomeStore::Snapshot snapshot;
    snapshot.location = HomeLocation::drafts();
    snapshot.drafts = drafts.string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HomeStore::list(snapshot));
    }
}
BENCHMARK(BM_ListDrafts)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ApplyListingOnMainThread(benchmark::State& state) {
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.store.applyPresentation();
    }
    state.counters["items"] = static_cast<double>(world.store.items().size());
}
BENCHMARK(BM_ApplyListingOnMainThread)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridScrollFrame(benchmark::State& state) {
    World world(10000);
    HomeGrid grid(world.store, nullptr, nullptr);
    grid.resize(1280 - 301, 800 - 120);
    grid.refresh();
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        position = (position + 97) % std::max(1, bar->maximum());
        bar->setValue(position);
        grid.viewport()->render(&frame);
    }
}
BENCHMARK(BM_GridScrollFrame)->Unit(benchmark::kMillisecond);

void BM_FirstScreenOfThumbnails(benchmark::State& state) {
    World world(10000);
    for (auto _ : state) {
        QTemporaryDir cache;
        HomeThumbnails thumbnails(fs::path(cache.path().toStdString()));
        HomeGrid grid(world.store, &thumbnails, nullptr);
        grid.resize(1280 - 301, 800 - 120);
        grid.refresh();
        QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        grid.viewport()->render(&frame);
        QDeadlineTimer deadline(60000);
        while (thumbnails.jobCount() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FirstScreenOfThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemoryAfterScrollingThrough(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world(count);
    for (auto _ : state) {
        QTemporaryDir cache;
        HomeThumbnails thumbnails(fs::path(cache.path().toStdString()));
        HomeGrid grid(world.store, &thumbnails, nullptr);
        grid.resize(1280 - 301, 800 - 120);
        grid.refresh();
        QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QScrollBar* bar = grid.verticalScrollBar();
        for (int y = 0; y <= bar->maximum() + bar->pageStep(); y += bar->pageStep()) {
            bar->setValue(y);
            grid.viewport()->render(&frame);
            QDeadlineTimer deadline(60000);
            while (thumbnails.jobCount() > 0 && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        state.counters["cache_MB"] = static_cast<double>(thumbnails.memoryUsed()) / (1 << 20);
        state.counters["pictures"] = static_cast<double>(thumbnails.memoryEntries());
    }
}
BENCHMARK(BM_MemoryAfterScrollingThrough)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchTyping(benchmark::State& state) {
    World world(5000);
    HomeStore::Snapshot snapshot;
    snapshot.drafts = world.drafts.string();
    const char* typed[] = {"d", "de", "des", "desi", "design 4"};
    std::size_t i = 0;
    for (auto _ : state) {
        snapshot.location = HomeLocation::search(typed[i++ % 5]);
        benchmark::DoNotOptimize(HomeStore::list(snapshot));
    }
}
BENCHMARK(BM_SearchTyping)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    return pelto::bench::runOffscreen(argc, argv);
}
