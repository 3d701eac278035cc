// A switch of the storage place carrying 1,000 documents into the cloud folder through the Home
// mover: the whole move, from the request until it ends through the event loop (the file work runs on
// a worker; the window's gaps meanwhile are what bench_storageswitch measures).
// Two roads: the cloud folder on the same file system (renames) and across file systems (a tmpfs
// under /dev/shm: copy, compare, remove).

#include "OffscreenBenchMain.h"

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/HomeMove.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace pelto;

namespace {

void BM_SwitchIntoTheCloud(benchmark::State& state) {
    const bool acrossFileSystems = state.range(1) != 0;
    const int count = int(state.range(0));
    const std::string document(24 * 1024, 'd');
    double longest = 0;
    for (auto _ : state) {
        QTemporaryDir disk;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelto-bench-XXXXXX"));
        const fs::path local = fs::path((acrossFileSystems ? shm : disk).path().toStdString()) / "Pelto";
        const fs::path cloud = fs::path(disk.path().toStdString()) / "cloud";
        fs::create_directories(local);
        fs::create_directories(cloud / "Documents");
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const fs::path path = local / ("Document " + std::to_string(i) + ".pelt");
            std::ofstream(path, std::ios::binary) << document;
            paths.push_back(path.string());
        }
        SettingsStore settings(disk.filePath(QStringLiteral("settings.ini")).toStdString());
        settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
        HomeStore store(settings, local.string(), std::make_shared<FakeClock>(), [](auto job) { job(); });
        HomeMove mover(store, settings);
        mover.localFolder = local;
        mover.hooks.answer = [](const MoveAlert&) { return 0; };
        // The file work runs on a worker and answers through the event loop: the move has ended when
        // its `ended` hook runs.
        QEventLoop loop;
        mover.hooks.ended = [&loop] { loop.quit(); };
        QElapsedTimer timer;
        timer.start();
        mover.move(paths, {HomeMoveDestination::Kind::iCloudDrive, {}});
        if (mover.pending() != 0)
            loop.exec();
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;

        state.SetIterationTime(milliseconds / 1000);
        longest = std::max(longest, milliseconds);
        if (mover.lastOutcome().moved.size() != std::size_t(count))
            state.SkipWithError("not every document moved");
    }
    // The whole move, most of it on the worker: the window's own gaps are the storage switch
    // benchmark's to measure.
    state.counters["longest_move_ms"] = longest;
}
BENCHMARK(BM_SwitchIntoTheCloud)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"documents", "across"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    return pelto::bench::runOffscreen(argc, argv);
}
