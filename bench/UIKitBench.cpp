// The interface kit from request to first painted frame: a 40-item menu, and an overlay holding a
// 300-row list. Each iteration opens, waits for the first paint of the content, and closes.
// The font picker: classifying every installed family, and the longest stall of the main thread
// while a picker over all of them opens and its classification finishes in the background.
//
//     build/release/bench/bench_uikit

#include "editor/EditorClock.h"
#include "render/text/FontLibrary.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/FontKind.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace pelto;

/// Notes when the watched widget has painted.
struct PaintProbe : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

void waitForPaint(PaintProbe& probe) {
    while (!probe.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

/// A custom-drawn list of rows that paints only the rows its exposed area shows.
struct RowList : QWidget {
    int rows;
    explicit RowList(int count) : rows(count) { setFixedHeight(count * 32); }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setFont(DS::Font::body().font());
        painter.setPen(DS::Color::text.light());
        const int first = std::max(0, event->rect().top() / 32);
        const int last = std::min(rows - 1, event->rect().bottom() / 32);
        for (int i = first; i <= last; ++i) {
            painter.drawText(QPointF(16, i * 32 + 20), QStringLiteral("Row %1").arg(i + 1));
        }
    }
};

void BM_MenuOf40ItemsToFirstPaint(benchmark::State& state) {
    MenuPanel::Session session(EditorClock::system());
    std::vector<std::optional<DarkMenu::Item>> items;
    for (int i = 0; i < 40; ++i) {
        if (i % 10 == 9) {
            items.emplace_back(std::nullopt);
        }
        items.emplace_back(DarkMenu::Item{.title = QStringLiteral("Menu item %1").arg(i + 1),
                                          .symbol = i % 3 == 0 ? QStringLiteral("hashtag") : QString(),
                                          .shortcut = i % 4 == 0 ? QStringLiteral("⇧⌘K") : QString()});
    }
    const auto menu = DarkMenu::menu(items);
    for (auto _ : state) {
        PaintProbe probe;
        session.open(*menu, QPoint(20, 20), nullptr, 0, Appearance::dark);
        session.level(0)->view().installEventFilter(&probe);
        waitForPaint(probe);
        state.PauseTiming();
        session.closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuOf40ItemsToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OverlayWith300RowsToFirstPaint(benchmark::State& state) {
    OverlayManager manager(EditorClock::system());
    QWidget window;
    window.setGeometry(0, 0, 1200, 800);
    auto* anchor = new QPushButton(QStringLiteral("Open"), &window);
    anchor->setGeometry(40, 40, 100, 24);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        OverlayController overlay(manager, 240, OverlayPlacement::below);
        auto list = std::make_unique<RowList>(300);
        PaintProbe probe;
        list->installEventFilter(&probe);
        overlay.setContent(std::move(list));
        overlay.show(anchor);
        waitForPaint(probe);
        state.PauseTiming();
        overlay.close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OverlayWith300RowsToFirstPaint)->Unit(benchmark::kMillisecond);

std::vector<QString> installedFamilies() {
    std::vector<QString> out;
    for (const std::string& family : FontLibrary::families()) {
        out.push_back(QString::fromStdString(family));
    }
    return out;
}

void BM_ClassifyEveryInstalledFamily(benchmark::State& state) {
    const std::vector<std::string> families = FontLibrary::families();
    for (auto _ : state) {
        for (const std::string& family : families) {
            benchmark::DoNotOptimize(FontKinds::classify(family));
        }
    }
    state.counters["families"] = double(families.size());
}
BENCHMARK(BM_ClassifyEveryInstalledFamily)->Unit(benchmark::kMillisecond);

/// CPU time of the calling thread: what the main thread itself spent, whatever else the machine runs.
double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Opens a picker over every installed family in an overlay and turns the event loop until its rows
/// have painted and the classification has come back. A stall is one stretch of main-thread work
/// without a return to the event loop: building and showing the overlay, then each turn of the loop.
/// Reports the longest, in wall time and in the main thread's own CPU time.
void BM_FontPickerOpenLongestStall(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<QString> families = installedFamilies();
    MenuPanel::Session session(EditorClock::system());
    OverlayManager manager(EditorClock::system());
    QWidget window;
    window.setGeometry(0, 0, 1200, 800);
    auto* anchor = new QPushButton(QStringLiteral("Font"), &window);
    anchor->setGeometry(40, 40, 100, 24);
    window.show();
    QCoreApplication::processEvents();
    double longestWall = 0;
    double longestCPU = 0;
    const auto slice = [&](auto&& work) {
        const auto wall = Clock::now();
        const double cpu = threadMilliseconds();
        work();
        longestWall =
            std::max(longestWall, std::chrono::duration<double, std::milli>(Clock::now() - wall).count());
        longestCPU = std::max(longestCPU, threadMilliseconds() - cpu);
    };
    for (auto _ : state) {
        OverlayController overlay(manager, 240, OverlayPlacement::below);
        FontPicker* shown = nullptr;
        PaintProbe probe;
        slice([&] {
            auto picker = std::make_unique<FontPicker>(
                session, FontPicker::Options{.current = families.empty() ? std::nullopt
                                                                         : std::optional(families.back()),
                                             .families = families});
            shown = picker.get();
            const_cast<QWidget&>(shown->rowsView()).installEventFilter(&probe);
            overlay.setContent(std::move(picker));
            overlay.show(anchor);
        });
        while (!probe.painted || !shown->isSorted()) {
            slice([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        }
        state.PauseTiming();
        overlay.close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["families"] = double(families.size());
    state.counters["longest_stall_ms"] = longestWall;
    state.counters["longest_stall_cpu_ms"] = longestCPU;
}
// The first iteration is the cold one (classifications and previews are cached for the process).
BENCHMARK(BM_FontPickerOpenLongestStall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Name("FontPickerCold");
BENCHMARK(BM_FontPickerOpenLongestStall)->Unit(benchmark::kMillisecond)->Name("FontPickerWarm");

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
