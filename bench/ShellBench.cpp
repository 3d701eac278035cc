// The application as the user meets it, offscreen:
// - StartToFirstPaint: from starting a process to the first paint of its tab window. Each run starts
//   this program again in its child role, which goes the program's own way (fonts, window icon, the
//   application object, its menu bar, the normal road of start-up in a fresh home) and says so on a
//   pipe the moment the window first paints; the time runs from the spawn to that word.
// - OpenToSharpCanvas: a generated 100,000-layer document file opened into the window (1440 × 904
//   points, the scene renderer on the process's tile threads), timed until the canvas shows every
//   visible tile sharp and has nothing left to draw. The figure "openMs" is the part until the tab
//   is there.

#include "GeneratedDocument.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/shell/AppDelegate.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"
#include "ui/foundation/AppFonts.h"
#include "ui/foundation/AppLogo.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "OffscreenBenchMain.h"
#include "QuietApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace pelto;
namespace fs = std::filesystem;

constexpr const char* childRole = "--first-paint-child";

/// The child role: the program's start-up up to the window's first paint, then "painted" on standard
/// output and an immediate end (teardown is not part of the figure).
int firstPaintChild(int argc, char** argv) {
    class FirstPaint final : public QObject {
    public:
        explicit FirstPaint(QWidget& window) : window_(window) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && widget->window() == &window_) {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            }
            return false;
        }

    private:
        QWidget& window_;
    };

    QApplication app(argc, argv);
    AppFonts::registerFonts();
    QApplication::setWindowIcon(AppLogo::icon());
    // The parent's throwaway home; the child ends without cleaning up, the parent removes it.
    const fs::path home = fs::path(qEnvironmentVariable("HOME").toStdString()) / std::to_string(::getpid());
    SettingsStore settings((home / "settings.ini").string());
    AppDelegate::Options options;
    options.backups = home / "backups";
    options.signals = false;
    AppDelegate delegate({"pelto"}, settings, options);
    delegate.buildMenuBar();
    FirstPaint watch(delegate.shell().host());
    app.installEventFilter(&watch);
    delegate.start();
    return QApplication::exec();
}

/// Starts this program in its child role and answers the seconds until it reported its first paint.
std::optional<double> timeFirstPaint(const std::string& self) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string program = self;
    std::string role = childRole;
    char* arguments[] = {program.data(), role.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string said;
    char buffer[64];
    ssize_t got = 0;
    while (said.find('\n') == std::string::npos && (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    const auto end = std::chrono::steady_clock::now();
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said.rfind("painted", 0) != 0)
        return std::nullopt;
    return std::chrono::duration<double>(end - start).count();
}

std::string selfPath;

void BM_StartToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        const std::optional<double> seconds = timeFirstPaint(selfPath);
        if (!seconds) {
            state.SkipWithError("the child never painted its window");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_StartToFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The generated document of 100,000 layers as a document file, written once per process.
const fs::path& bigFile(const QTemporaryDir& folder) {
    static const fs::path path = [&] {
        const fs::path file = fs::path(folder.path().toStdString()) / "Hundred thousand.pelt";
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(bench::sampleDocument());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }();
    return path;
}

/// Turns of the event loop (2 ms each, then the canvas's layout pass) until `done`, at most `turns`.
bool runUntil(CanvasView& canvas, const std::function<bool()>& done, int turns) {
    for (int i = 0; i < turns; ++i) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        canvas.layoutNow();
    }
    return done();
}

void BM_OpenToSharpCanvas(benchmark::State& state) {
    const QTemporaryDir folder;
    const fs::path& file = bigFile(folder);
    double openMs = 0;
    for (auto _ : state) {
        bench::QuietApplication quiet;
        AppDelegate& app = quiet.app;
        TabWindowHost& host = quiet.host;
        QCoreApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        if (!app.open(file)) {
            state.SkipWithError("the document did not open");
            return;
        }
        auto* tab = dynamic_cast<EditorWindowController*>(host.active());
        if (!tab) {
            state.SkipWithError("no tab for the document");
            return;
        }
        openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        CanvasView& canvas = tab->canvas();
        const TileCache& tiles = canvas.tiles();
        const bool sharp = runUntil(
            canvas,
            [&] {
                return tiles.coverage().sharp >= 1 && tiles.pending().empty() &&
                       tiles.basePending().empty() && tiles.inFlight() == 0;
            },
            60'000);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!sharp) {
            state.SkipWithError("the canvas never became sharp");
            return;
        }
        state.counters["layers"] = static_cast<double>(tab->editor().document().nodeCount());
    }
    state.counters["openMs"] = openMs;
}
BENCHMARK(BM_OpenToSharpCanvas)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], childRole) == 0)
        return firstPaintChild(argc, argv);
    // The child runs in a home of its own, so nothing of the user's is read or written.
    const QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    selfPath = fs::canonical("/proc/self/exe").string();
    return pelto::bench::runOffscreen(argc, argv);
}
