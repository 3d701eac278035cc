// A long text given to a component's text property on an instance on screen, the way a person does it
// in the window, offscreen: a page holding 1 or 20 instances of a card whose text layer shows the
// property, one of them selected; a text of 10,000 characters (words of letters, or words of emoji
// and combining marks), each commit's new to the run, is pasted over the inspector's field of the
// property and committed with Return.
// Each figure runs from the Return until the window has taken the edit in: the command, the instance
// built again, the panels' posted work, the canvas's layout pass and a repaint of the whole window.
// The tiles the edit touched are drawn on the renderer's workers after that; the time until they are
// all in is `tilesMs`. Texts of the same kinds also come from an agent's `update_nodes` call over MCP while
// the instance is selected, timed from the call until the window has taken the edit in. Each case
// reports the median and worst commit (wall clock) and the main thread's processor time per commit
// (`cpuMedianMs`, `cpuWorstMs`), which a busy machine does not inflate. A frame is 16 ms; the figures
// should stay there.

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "mcp/MCPEndpoint.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "mcp/ToolValues.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/TextInput.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/LazyRows.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "OffscreenBenchMain.h"
#include "QuietApplication.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelto;

enum class Letters { latin, emojiAndMarks };

/// 10,000 characters (code points): `start`, then words of five, each word's letters starting at
/// `first`: Latin letters, or emoji (two UTF-16 units each) and letters carrying a combining acute
/// accent.
QString longText(Letters letters, char16_t first, const QString& start = {}) {
    QString text = start;
    int characters = static_cast<int>(start.size());
    for (int word = 0; characters < 10'000; ++word) {
        if (word > 0) {
            text += QLatin1Char(' ');
            ++characters;
        }
        for (int i = 0; i < 5 && characters < 10'000; ++i) {
            const char16_t letter = static_cast<char16_t>(first + (word + i) % 20);
            if (letters == Letters::latin) {
                text += QChar(letter);
                ++characters;
            } else if (i % 2 == 0) {
                text += QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
                ++characters;
            } else if (characters + 2 <= 10'000) {
                text += QChar(letter);
                text += QChar(0x0301);
                characters += 2;
            } else {
                text += QChar(letter);
                ++characters;
            }
        }
    }
    return text;
}

/// A text never given before in this run, starting with its number: nothing laid out for an earlier
/// commit is of use, as when a person or an agent gives a new text.
QString freshText(Letters letters) {
    static int given = 0;
    return longText(letters, u'a', QString::number(++given));
}

/// A card component (a 240-point frame whose text layer "Title" shows the text property "Label") and
/// `instances` instances of it in a grid on the page; the first instance is selected.
NodeID cardPage(Editor& editor, int instances) {
    NodeID first{};
    editor.perform("Setup", [&](Document& d) {
        const NodeID page = d.pages().front();
        const NodeID card = d.create(NodeKind::frame, "Card", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(0, 0);
            n.size = {240, 80};
        });
        const NodeID title = d.create(NodeKind::text, "Title", card, std::nullopt, [](Node& n) {
            n.size = {240, 80};
            n.text = Cow<TextData>(TextData(u"Hello", TextStyle{}));
        });
        d.mutate(title, [](Node& n) {
            n.propRefs = std::map<std::string, std::string>{{"characters", "label"}};
        });
        const NodeID component = *makeComponent(d, card);
        d.mutate(component, [](Node& n) {
            n.propDefs = std::vector{ComponentPropertyDef("label", "Label", ComponentPropertyType::text,
                                                          PropValue::makeString("Hello"))};
        });
        for (int i = 0; i < instances; ++i) {
            const NodeID instance = *createInstance(d, component, page);
            d.mutate(instance, [&](Node& n) {
                n.transform = AffineTransform::translation(300 + (i % 5) * 260, (i / 5) * 100);
            });
            if (i == 0)
                first = instance;
        }
    });
    return first;
}

/// The inspector's field of the selected instance's "Label".
TextInput* labelField(EditorWindowController& tab) {
    InspectorPanel* inspector = nullptr;
    for (QWidget* w : tab.rootWidget()->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<InspectorPanel*>(w); found && !inspector)
            inspector = found;
    if (!inspector)
        return nullptr;
    auto& header = *static_cast<HeaderSection*>(inspector->designTab().slot(DesignSection::header).content());
    for (QWidget* w : header.properties().findChildren<QWidget*>())
        if (auto* input = dynamic_cast<TextInput*>(w); input && input->isVisible())
            return input;
    return nullptr;
}

void settle(EditorWindowController& tab, QWidget& window) {
    QCoreApplication::processEvents();
    tab.canvas().layoutNow();
    window.repaint();
}

bool tilesIn(EditorWindowController& tab) {
    return QTest::qWaitFor(
        [&] {
            tab.canvas().layoutNow();
            return tab.canvas().tiles().isIdle();
        },
        600'000);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The main thread's processor time so far, in milliseconds: on a busy machine the wall clock also
/// counts the turns other programs took.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// The median, the worst and the first of the commits' figures, and the main thread's median.
void report(benchmark::State& state, const std::vector<double>& figures, const std::vector<double>& cpu) {
    if (figures.empty())
        return;
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> cpuSorted = cpu;
    std::sort(cpuSorted.begin(), cpuSorted.end());
    state.counters["firstMs"] = figures.front();
    state.counters["medianMs"] = sorted[sorted.size() / 2];
    state.counters["worstMs"] = sorted.back();
    state.counters["cpuMedianMs"] = cpuSorted[cpuSorted.size() / 2];
    state.counters["cpuWorstMs"] = cpuSorted.back();
}

/// The page of `count` instances (the benchmark's argument) on screen with one selected, into
/// `instance`; false, the benchmark skipped, when the page's first tiles never come in.
bool showCards(benchmark::State& state, EditorWindowController& tab, TabWindowHost& host, NodeID& instance) {
    Editor& editor = tab.editor();
    instance = cardPage(editor, static_cast<int>(state.range(0)));
    editor.select(instance);
    settle(tab, host);
    if (tilesIn(tab))
        return true;
    state.SkipWithError("the page's first tiles did not come in");
    return false;
}

/// The commits' figures: each from its start until the window has settled, and the tiles drawn after
/// it, untimed.
struct Commits {
    std::vector<double> figures;
    std::vector<double> cpu;
    double tilesMs = 0;

    void settled(benchmark::State& state, EditorWindowController& tab, TabWindowHost& host,
                 std::chrono::steady_clock::time_point start, double cpuStart) {
        settle(tab, host);
        cpu.push_back(threadMs() - cpuStart);
        figures.push_back(since(start));
        state.SetIterationTime(figures.back() / 1000);
        state.PauseTiming();
        const auto drawing = std::chrono::steady_clock::now();
        (void)tilesIn(tab);
        tilesMs += since(drawing);
        state.ResumeTiming();
    }
};

void setLongLabel(benchmark::State& state, Letters letters) {
    bench::QuietApplication quiet;
    TabWindowHost& host = quiet.host;
    EditorWindowController& tab = quiet.app.shell().newDocument();
    Editor& editor = tab.editor();
    NodeID instance;
    if (!showCards(state, tab, host, instance))
        return;
    Commits commits;
    double pasteMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TextInput* input = labelField(tab);
        if (!input) {
            state.SkipWithError("no field of the property");
            return;
        }
        FieldTextField& field = input->field();
        field.setFocus(Qt::TabFocusReason);
        field.selectAll();
        const QString text = freshText(letters);
        QGuiApplication::clipboard()->setText(text);
        const auto pasted = std::chrono::steady_clock::now();
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        pasteMs += since(pasted);
        if (field.text() != text) {
            state.SkipWithError("the field did not take the paste");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMs();
        QTest::keyClick(&field, Qt::Key_Return);
        commits.settled(state, tab, host, start, cpuStart);
    }
    const auto& values = *editor.document().find(instance)->propValues;
    if (const auto it = values.find("label");
        it == values.end() || !it->second.stringValue() || it->second.stringValue()->size() < 10'000) {
        state.SkipWithError("the instance did not take the text");
        return;
    }
    if (!commits.figures.empty()) {
        report(state, commits.figures, commits.cpu);
        state.counters["pasteMs"] = pasteMs / static_cast<double>(commits.figures.size());
        state.counters["tilesMs"] = commits.tilesMs / static_cast<double>(commits.figures.size());
    }
}

/// The agent's `update_nodes` call writing `text` into the instance's "Label"; whether it succeeded.
bool agentSets(MCPHost& agent, NodeID instance, const QString& text) {
    const std::string utf8 = text.toStdString();
    Json args = {
        {"updates",
         {{{"id", idText(instance)}, {"raw", {{"propValues", {{"label", {{"string", {{"_0", utf8}}}}}}}}}}}}};
    std::optional<ToolResult> out;
    agent.endpoint().toolbox().call("update_nodes", Args(std::move(args)), 0,
                                    [&](ToolResult r) { out = std::move(r); });
    return QTest::qWaitFor([&] { return out.has_value(); }, 600'000) && !out->isError;
}

/// Texts of the same kinds given by an agent over MCP while the instance is selected and on screen: each
/// figure runs from the call until its answer is in and the window has taken the edit in, as above.
void agentSetsLongLabel(benchmark::State& state, Letters letters) {
    bench::QuietApplication quiet;
    TabWindowHost& host = quiet.host;
    EditorWindowController& tab = quiet.app.shell().newDocument();
    Editor& editor = tab.editor();
    MCPHost agent;
    agent.documents = [&editor] { return std::vector<Editor*>{&editor}; };
    agent.activeDocument = [&editor] { return &editor; };
    NodeID instance;
    if (!showCards(state, tab, host, instance))
        return;
    Commits commits;
    QString text;
    for (auto _ : state) {
        text = freshText(letters);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMs();
        if (!agentSets(agent, instance, text)) {
            state.SkipWithError("the agent's call failed");
            return;
        }
        commits.settled(state, tab, host, start, cpuStart);
    }
    const TextInput* input = labelField(tab);
    if (!input || input->field().text() != text) {
        state.SkipWithError("the inspector does not show the agent's text");
        return;
    }
    if (!commits.figures.empty()) {
        report(state, commits.figures, commits.cpu);
        state.counters["tilesMs"] = commits.tilesMs / static_cast<double>(commits.figures.size());
    }
}

/// Pages of 1 and 20 instances, six commits each, timed by hand.
void onEveryPage(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(20)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(setLongLabel, latin, Letters::latin)->Name("SetLongTextProperty")->Apply(onEveryPage);
BENCHMARK_CAPTURE(setLongLabel, emoji, Letters::emojiAndMarks)
    ->Name("SetLongTextPropertyEmojiAndMarks")
    ->Apply(onEveryPage);
BENCHMARK_CAPTURE(agentSetsLongLabel, latin, Letters::latin)
    ->Name("AgentSetsLongTextProperty")
    ->Apply(onEveryPage);
BENCHMARK_CAPTURE(agentSetsLongLabel, emoji, Letters::emojiAndMarks)
    ->Name("AgentSetsLongTextPropertyEmojiAndMarks")
    ->Apply(onEveryPage);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
