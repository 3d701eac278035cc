// A storage switch carrying 1,000 documents from this computer into the cloud folder, behind its
// progress sheet on an offscreen window, with the file work on the thread pool as in the application.
//
// What is measured (the anchor): the whole switch, from `apply` to `finished`; and the longest time
// the main thread served no event meanwhile, read as the longest gap between the ticks of a 1 ms
// precise timer, against the 16 ms of a 60 Hz frame. The same timer over an idle loop gives the floor
// of that gap on the machine just before each switch (`idle_gap_ms`): a switch gap near it means the switch
// adds no stall of its own; `gaps_over_16ms` counts the frames the switch would have dropped. Two
// roads: the cloud folder on the same file system (renames) and on a tmpfs under /dev/shm (copy,
// compare, remove). `projects` 1 and 2 give the settings a map of 300 shared files: every tenth
// document is one of the person's own projects and 200 entries name files elsewhere. With 2 the switch
// carries them as the application does (the map read on the main thread for every item, the link
// written into each own document before it moves); with 1 no carry hook is set, as the application
// was before it carried; 0 has neither map nor hook.

#include "app/shell/ProjectCarry.h"
#include "app/shell/StorageSwitch.h"
#include "app/windows/CoordinatedFile.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/StorageProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using namespace pelto;

namespace {

/// Records the longest gap between ticks of a 1 ms timer while it runs.
class GapWatch {
public:
    GapWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            note(now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        overFrame_ = 0;
        timer_.start();
    }
    /// Gaps longer than a 16 ms frame so far.
    [[nodiscard]] int overFrame() const { return overFrame_; }
    /// The longest gap in milliseconds, counting the time since the last tick.
    double stop() {
        timer_.stop();
        note(clock_.nsecsElapsed() - last_);
        return double(longest_) / 1e6;
    }

private:
    void note(qint64 gap) {
        longest_ = std::max(longest_, gap);
        overFrame_ += gap > 16'000'000 ? 1 : 0;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int overFrame_ = 0;
};

double idleGap(int milliseconds) {
    GapWatch watch;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    watch.start();
    loop.exec();
    return watch.stop();
}

void BM_StorageSwitchIntoTheCloud(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool acrossFileSystems = state.range(1) != 0;
    const bool shared = state.range(2) != 0;
    const bool carrying = state.range(2) == 2;
    const std::string document(24 * 1024, 'd');
    const fs::path local = FileStorage::localFolder();
    double longestGap = 0;
    double idle = 0;
    int overFrame = 0;
    for (auto _ : state) {
        QTemporaryDir disk;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelto-bench-XXXXXX"));
        const fs::path cloud = fs::path((acrossFileSystems ? shm : disk).path().toStdString()) / "cloud";
        fs::remove_all(local);
        fs::create_directories(local);
        fs::create_directories(cloud);
        SettingsStore settings(disk.filePath(QStringLiteral("settings.ini")).toStdString());
        CloudProjectStore projects(settings, fs::path(disk.path().toStdString()) / "data");
        for (int i = 0; i < count; ++i) {
            const fs::path file = local / ("Document " + std::to_string(i) + ".pelt");
            if (shared && i % 10 == 0) {
                Document owned;
                owned.name = file.stem().string();
                CoordinatedFile::write(DocumentFile::containerData(owned), file, nullptr);
                projects.remember(CloudProjectRef::newOwned(owned.name), file);
            } else {
                std::ofstream(file, std::ios::binary) << document;
            }
        }
        for (int i = 0; shared && i < 200; ++i)
            projects.remember({"project-" + std::to_string(i), "someone-else", false, "Theirs"},
                              fs::path(disk.path().toStdString()) / "Joined" / (std::to_string(i) + ".pelt"));
        settings.set(std::string(FileStorage::cloudFolderKey), cloud.string());
        FileStorage::setChosen(settings, FileStorage::Location::thisMac);
        // Home lists its folders on its own worker, as in the application.
        HomeStore home(settings, local.string(), EditorClock::system());
        QWidget window;
        window.resize(800, 600);
        window.show();
        std::size_t alerts = 0;
        StorageSwitch::Services services;
        services.window = [&window] { return &window; };
        services.alert = [&alerts](const MoveAlert&) { ++alerts; };
        if (carrying)
            services.carryProjects = ProjectCarry::hook([&projects] { return &projects; });
        StorageSwitch switcher(settings, home, std::move(services));
        // The floor, on the same loop just before the switch: the window shown and drawn, nothing else.
        idle = std::max(idle, idleGap(200));

        QEventLoop loop;
        QObject::connect(&switcher, &StorageSwitch::finished, &loop, &QEventLoop::quit);
        GapWatch watch;
        QElapsedTimer timer;
        timer.start();
        watch.start();
        switcher.apply(FileStorage::Location::iCloudDrive, true);
        if (switcher.moving())
            loop.exec();
        const double gap = watch.stop();
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(milliseconds / 1000);
        longestGap = std::max(longestGap, gap);
        overFrame = std::max(overFrame, watch.overFrame());
        // Where the switch puts the documents, as the application resolves it: a folder named here
        // goes stale the day the documents' subfolder of the cloud folder is renamed.
        const std::optional<fs::path> documents = FileStorage::iCloudFolderPath(settings);
        if (alerts != 0)
            state.SkipWithError("the switch showed an alert");
        else if (!documents || FileStorage::items(*documents).size() != std::size_t(count))
            state.SkipWithError("not every document moved");
        else if (carrying &&
                 !CloudProjectFile::ref(CoordinatedFile::read(*documents / "Document 0.pelt", nullptr)))
            state.SkipWithError("an own project's document arrived without its link");
    }
    fs::remove_all(local);
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["frames_of_16ms"] = longestGap / 16.0;
    state.counters["idle_gap_ms"] = idle;
    state.counters["gaps_over_16ms"] = overFrame;
}
BENCHMARK(BM_StorageSwitchIntoTheCloud)
    ->ArgsProduct({{1000}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"documents", "across", "projects"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

/// The main thread's share of carrying one item: looking it up in a map of `entries` shared files.
void BM_CarryLookUp(benchmark::State& state) {
    QTemporaryDir disk;
    const fs::path root = disk.path().toStdString();
    SettingsStore settings((root / "settings.ini").string());
    CloudProjectStore projects(settings, root / "data");
    for (int i = 0; i < int(state.range(0)); ++i)
        projects.remember({"project-" + std::to_string(i), "someone-else", false, "Theirs"},
                          root / "Joined" / (std::to_string(i) + ".pelt"));
    const fs::path item = root / "Documents" / "Document 1.pelt";
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectCarry::carryProjects(projects, item));
}
BENCHMARK(BM_CarryLookUp)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

/// The first window and sheet of a process load fonts and styles, a cost the application has paid
/// long before a switch: paid here once, before anything is measured.
void warmUp() {
    QWidget window;
    window.resize(800, 600);
    window.show();
    StorageProgress progress("Moving Files to the Cloud Folder");
    progress.setTotal(2);
    progress.setCurrent("Document.pelt");
    StorageProgressSheet* sheet = StorageProgressSheet::present(progress, &window);
    QCoreApplication::processEvents();
    sheet->end();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    warmUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
