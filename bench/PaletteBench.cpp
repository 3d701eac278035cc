// The palettes and the toolbar at scale, headless (offscreen):
// - the toolbar snapshot with 10,000 selected layers (only the first 256 are looked at);
// - one keystroke in the actions palette over 1,000 commands: filter, rank and repaint the list;
// - the ranking alone over 3,100 entries (100 pages, 2,000 components, 500 pictures' and 500 commands'
//   titles), and a whole search keystroke over them: sections and the flat list (the budget is 16 ms);
// - opening the search palette over them to its first paint.
//
//     build/release/bench/bench_palette

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/palette/ActionsPalette.h"
#include "ui/palette/PaletteScore.h"
#include "ui/palette/SearchModel.h"
#include "ui/palette/SearchPalette.h"
#include "ui/toolbar/ToolbarModel.h"

#include <QApplication>
#include <QLineEdit>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace pelto;

void BM_ToolbarSnapshotTenThousandSelected(benchmark::State& state) {
    Document doc;
    const NodeID page = doc.pages().front();
    std::vector<NodeID> ids;
    for (int i = 0; i < 10000; ++i)
        ids.push_back(doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [](Node& n) {
            n.size = Size{10, 10};
        }));
    (void)doc.takeChanges();
    Editor editor(std::move(doc), std::make_shared<FakeClock>());
    editor.select(ids);
    for (auto _ : state)
        benchmark::DoNotOptimize(ToolbarSnapshot::make(editor));
}
BENCHMARK(BM_ToolbarSnapshotTenThousandSelected)->Unit(benchmark::kMicrosecond);

std::vector<SearchItem> commands(int count) {
    static const char* const verbs[] = {"Group", "Align", "Zoom", "Select",
                                        "Flip",  "Bring", "Send", "Create"};
    static const char* const nouns[] = {"selection",  "left",     "to fit",   "all",
                                        "horizontal", "to front", "backward", "component"};
    std::vector<SearchItem> items;
    for (int i = 0; i < count; ++i) {
        SearchItem item;
        item.id = "action-" + std::to_string(i);
        item.title = std::string(verbs[i % 8]) + " " + nouns[(i / 8) % 8] + " " + std::to_string(i);
        item.detail = i % 3 == 0 ? "Object" : "Edit › More";
        item.shortcut = i % 4 == 0 ? "⇧⌘G" : "";
        item.enabled = i % 5 != 0;
        items.push_back(std::move(item));
    }
    return items;
}

void BM_ActionsKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(1400, 900);
    window.show();
    ActionsPalette* palette = ActionsPalette::show(commands(1000), &window, QStringLiteral("Search…"));
    QCoreApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        // One keystroke: the query grows by a letter (or shrinks back), the list is ranked and redrawn.
        palette->field().setText(flip ? QStringLiteral("gro") : QStringLiteral("gr"));
        Q_EMIT palette->field().textEdited(palette->field().text());
        (void)palette->grab();
        flip = !flip;
    }
    palette->dismiss();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ActionsKeystroke)->Unit(benchmark::kMillisecond);

void BM_RankSearchEntries(benchmark::State& state) {
    std::vector<PaletteScore::Candidate> candidates;
    for (int i = 0; i < 100; ++i)
        candidates.push_back({QStringLiteral("Page %1").arg(i + 1), QStringLiteral("Pages"), true});
    for (int i = 0; i < 2000; ++i)
        candidates.push_back(
            {QStringLiteral("Button / Primary / Size %1").arg(i), QStringLiteral("Components"), true});
    for (int i = 0; i < 500; ++i)
        candidates.push_back(
            {QStringLiteral("Moodboard picture %1").arg(i), QStringLiteral("Moodboards"), true});
    for (const SearchItem& item : commands(500))
        candidates.push_back(
            {QString::fromStdString(item.title), QString::fromStdString(item.detail), item.enabled});
    for (auto _ : state)
        benchmark::DoNotOptimize(PaletteScore::rank(QStringLiteral("bu pri"), candidates));
}
BENCHMARK(BM_RankSearchEntries)->Unit(benchmark::kMillisecond);

std::vector<SearchItem> searchCatalogue() {
    std::vector<SearchItem> items;
    const auto add = [&](std::string id, SearchTab tab, std::string title, std::string group) {
        SearchItem item;
        item.id = std::move(id);
        item.tab = tab;
        item.title = std::move(title);
        item.group = std::move(group);
        items.push_back(std::move(item));
    };
    for (int i = 0; i < 100; ++i)
        add("page-" + std::to_string(i), SearchTab::pages, "Page " + std::to_string(i + 1), "Pages");
    for (int i = 0; i < 2000; ++i)
        add("asset-" + std::to_string(i), SearchTab::assets, "Button " + std::to_string(i),
            "Buttons / Size " + std::to_string(i % 20));
    for (int i = 0; i < 500; ++i)
        add("mb-" + std::to_string(i), SearchTab::moodboards, "Picture " + std::to_string(i), "Board");
    for (SearchItem& item : commands(500))
        items.push_back(std::move(item));
    return items;
}

// One keystroke of the search palette: the model's sections and flat list for the new query, as the
// view reads them (the budget is 16 ms).
void BM_SearchKeystroke(benchmark::State& state) {
    SearchModel model(searchCatalogue, SearchTab::all);
    bool flip = false;
    for (auto _ : state) {
        model.setQuery(flip ? "bu 1" : "bu");
        benchmark::DoNotOptimize(model.sections());
        benchmark::DoNotOptimize(model.flat());
        flip = !flip;
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// Opening the search palette over that catalogue to its first paint.
void BM_SearchPaletteOpenToFirstPaint(benchmark::State& state) {
    QWidget window;
    window.resize(1400, 900);
    window.show();
    for (auto _ : state) {
        SearchPalette* palette = SearchPalette::show(searchCatalogue, &window, SearchTab::all);
        (void)palette->grab();
        palette->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SearchPaletteOpenToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
