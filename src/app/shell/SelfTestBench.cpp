#include "app/shell/SelfTestBench.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/SelfTestDocument.h"
#include "app/canvas/TileCache.h"
#include "app/shell/SelfTestArgs.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"
#include "interaction/Interaction.h"
#include "layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>

namespace pelto::SelfTest {

namespace {

using BenchClock = std::chrono::steady_clock;

double millisSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

std::string benchFormat(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

/// Turns the event loop for `seconds` (no sleeping: timers and posted work run meanwhile).
void turnLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000 + 0.5), &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr Modifiers benchKeys{};

class Phases {
public:
    Phases(EditorWindowController& tab, bool manySelections, std::ostream& out)
        : tab_(&tab), editor_(tab.editor()), canvas_(tab.canvas()), many_(manySelections), out_(out) {}

    /// False when the tab went away under the run (the person closed it or quit): the phases stop
    /// there, since everything they drive went with it.
    bool run() {
        try {
            phases();
        } catch (const TabClosed&) {
            return false;
        }
        return true;
    }

private:
    struct TabClosed {};

    void phases() {
        wholeDocument();
        jump();
        pan();
        pinch();
        selection();
        const Point q = editor_.viewport().toPage(middle());
        dragLayer(q);
        moveCardByEdits(q);
        dragCard(q);
        for (int f = 0; f < 3; ++f)
            drawFrame(f, std::array{0.73, 1.0, 1.6}[static_cast<std::size_t>(f)]);
        print("bench: " + canvas_.tiles().debugSummary());
    }

    /// Every wait of a phase turns the event loop, where a close or a quit can end the tab.
    void turn(double seconds) {
        turnLoop(seconds);
        if (!tab_)
            throw TabClosed{};
    }
    void print(const std::string& line) { out_ << line << '\n' << std::flush; }
    void report(const char* name, const std::vector<double>& series) {
        if (!series.empty())
            print(reportLine(name, series));
    }

    Point middle() const { return {canvas_.width() / 2.0, canvas_.height() / 2.0}; }
    void layout() { canvas_.layoutNow(); }
    /// The frame reaches the screen: the canvas paints now, not at the next turn.
    void flush() { canvas_.repaint(); }

    double settle() {
        const auto t0 = BenchClock::now();
        layout();
        for (int i = 0; i < 4000 && !canvas_.tiles().isIdle(); ++i) {
            turn(0.002);
            layout();
        }
        return millisSince(t0);
    }

    void wholeDocument() {
        (void)settle();
        editor_.zoomToFitAll();
        const int percent = editor_.zoomPercent();
        const double ms = settle();
        print(
            benchFormat("bench: whole document in view (%d%%), all tiles ready after %.0f ms", percent, ms));
    }

    void jump() {
        editor_.zoom(1);
        editor_.setViewport(Viewport{editor_.viewport().zoom, {5000, 5000}});
        print(benchFormat("bench: jump to 100%%, all tiles ready after %.0f ms", settle()));
    }

    void pan() {
        std::vector<double> series;
        for (int i = 0; i < 240; ++i) {
            const auto t0 = BenchClock::now();
            editor_.scroll({-9, -4});
            layout();
            flush();
            series.push_back(millisSince(t0));
            turn(0.001);
        }
        report("pan at 100% (240 frames)", series);
        (void)settle();
    }

    void pinch() {
        const Point m = middle();
        std::vector<double> series;
        for (int j = 0; j < 160; ++j) {
            const auto t0 = BenchClock::now();
            editor_.zoom(editor_.viewport().zoom * (j < 80 ? 0.97 : 1.03), m);
            layout();
            flush();
            series.push_back(millisSince(t0));
            turn(0.001);
        }
        report("pinch zoom out and back in (160 frames)", series);
        print(benchFormat("bench: sharp again after %.0f ms", settle()));
    }

    void selection() {
        const std::vector<NodeID> cards = editor_.document().children(editor_.currentPage());
        const std::size_t clicks = many_ ? 600 : 40;
        std::vector<double> shown;
        std::vector<double> panels;
        for (std::size_t k = 0; k < clicks; ++k) {
            const std::optional<NodeID> target = selectionTarget(editor_.document(), cards, k);
            // An empty page has no card to click: the phase has nothing to measure.
            if (!target)
                return;
            const auto t0 = BenchClock::now();
            editor_.select(*target);
            layout();
            const auto t1 = BenchClock::now();
            flush();
            const auto t2 = BenchClock::now();
            turn(0.004);
            const auto t3 = BenchClock::now();
            const auto ms = [](auto a, auto b) {
                return std::chrono::duration<double, std::milli>(b - a).count();
            };
            shown.push_back(ms(t0, t2));
            panels.push_back(ms(t2, t3));
            if (k < 3)
                print(benchFormat("bench:   select %d: select+canvas %.1f ms, flush %.1f ms, runloop %.1f ms",
                                  static_cast<int>(k), ms(t0, t1), ms(t1, t2), ms(t2, t3)));
            turn(0.001);
        }
        report("change the selection: canvas shows it (40 clicks)", shown);
        report("change the selection: panels follow", panels);
    }

    /// The layer a click at page point `q` selects when it goes all the way down: a point between a card's
    /// children lands on the card, so then the card's child nearest the point stands for one layer.
    std::optional<NodeID> leafNear(Point q) const {
        const Document& d = editor_.document();
        const std::vector<NodeID> path = hits::hitPath(editor_, q);
        NodeID layer;
        if (!path.empty()) {
            layer = path.back();
        } else {
            const std::vector<NodeID> top = d.children(editor_.currentPage());
            if (top.empty())
                return std::nullopt;
            layer = top.front();
        }
        for (std::vector<NodeID> inside = d.children(layer); !inside.empty(); inside = d.children(layer)) {
            layer = *std::min_element(inside.begin(), inside.end(), [&](NodeID a, NodeID b) {
                return d.absoluteBounds(a).center().distance(q) < d.absoluteBounds(b).center().distance(q);
            });
        }
        return layer;
    }

    /// Moves `layer` by edits of the document, as a nudge or an agent does, frame by frame: no lift,
    /// so each frame re-renders the tiles the layer left and entered.
    void moveByEdits(NodeID layer, int frames, const char* name) {
        editor_.select(layer);
        std::vector<double> series;
        for (int i = 0; i < frames; ++i) {
            const double dx = i % 60 < 30 ? 3 : -3;
            const auto t0 = BenchClock::now();
            editor_.edit([&](Document& d) {
                d.mutate(layer, [dx](Node& node) {
                    node.transform.tx += dx;
                    node.transform.ty += 1;
                });
            });
            const auto t1 = BenchClock::now();
            layout();
            const auto t2 = BenchClock::now();
            flush();
            const auto t3 = BenchClock::now();
            const double sample = std::chrono::duration<double, std::milli>(t3 - t0).count();
            series.push_back(sample);
            if (sample > 20)
                print(benchFormat("bench:   slow frame %d: edit %.1f ms, layout %.1f ms, flush %.1f ms (%s)",
                                  i, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                  std::chrono::duration<double, std::milli>(t2 - t1).count(),
                                  std::chrono::duration<double, std::milli>(t3 - t2).count(),
                                  canvas_.tiles().debugSummary().c_str()));
            turn(0.001);
        }
        (void)editor_.commit("Move", false);
        report(name, series);
    }

    void dragLayer(Point q) {
        if (const std::optional<NodeID> layer = leafNear(q))
            moveByEdits(*layer, 240, "drag one layer (240 frames, incl. re-rendering its tiles)");
    }

    /// A whole card moved by edits: every frame re-renders the card's 100 layers where it was and is.
    void moveCardByEdits(Point q) {
        const std::vector<NodeID> path = hits::hitPath(editor_, q);
        if (!path.empty())
            moveByEdits(path.front(), 120,
                        "move a card with 100 layers by edits (120 frames, re-rendering its tiles)");
    }

    void dragCard(Point q) {
        const std::vector<NodeID> path = hits::hitPath(editor_, q);
        if (path.empty())
            return;
        const NodeID card = path.front();
        editor_.select(card);
        const Rect r = editor_.document().absoluteBounds(card);
        Point at = editor_.viewport().toView(Point{r.minX() + 6, r.minY() + 6});
        Interaction& input = tab_->interaction();
        input.mouseDown(at, benchKeys, 1);
        std::vector<double> series;
        for (int i = 0; i < 120; ++i) {
            const auto t0 = BenchClock::now();
            at = {at.x + 4, at.y + 2};
            input.mouseDragged(at, benchKeys);
            layout();
            flush();
            series.push_back(millisSince(t0));
            turn(0.001);
        }
        const auto t0 = BenchClock::now();
        input.mouseUp(at, benchKeys);
        layout();
        flush();
        const double drop = millisSince(t0);
        report("drag a card with 100 layers (120 frames)", series);
        print(benchFormat("bench: dropping the card: %.2f ms", drop));
    }

    void drawFrame(int f, double level) {
        Interaction& input = tab_->interaction();
        editor_.setTool(Tool::frame);
        editor_.zoom(level, middle());
        (void)settle();
        const double x0 = 200 + 40.0 * f;
        input.mouseDown({x0, 160}, benchKeys, 1);
        for (int l = 1; l <= 45; ++l) {
            input.mouseDragged({x0 + 9 * l, 160.0 + 6 * l}, benchKeys);
            layout();
            turn((4 + 5 * (l % 3)) / 1000.0);
        }
        input.mouseUp({x0 + 405, 430}, benchKeys);
        layout();
        turn(0.002);
        const std::size_t right = canvas_.tiles().verify().size();
        (void)settle();
        turn(0.3);
        (void)settle();
        const std::vector<TileCache::Mismatch> after = canvas_.tiles().verify();
        std::string line = "bench: draw frame at " + std::to_string(static_cast<int>(level * 100 + 1e-9)) +
                           "%: right after release " + std::to_string(right) +
                           " differing tiles, after settling " + std::to_string(after.size());
        if (!after.empty()) {
            std::vector<std::string> keys;
            for (const TileCache::Mismatch& m : after)
                keys.push_back(benchFormat("(%d,%d)", static_cast<int>(m.key.x), static_cast<int>(m.key.y)));
            line += " → STALE " + quotedList(keys);
        }
        print(line);
    }

    QPointer<EditorWindowController> tab_;
    Editor& editor_;
    CanvasView& canvas_;
    bool many_;
    std::ostream& out_;
};

} // namespace

std::optional<NodeID> selectionTarget(const Document& doc, const std::vector<NodeID>& cards, std::size_t k) {
    if (cards.empty())
        return std::nullopt;
    const NodeID card = cards[(37 * k) % cards.size()];
    if (k % 2 == 1) {
        const std::vector<NodeID> children = doc.children(card);
        if (children.size() > k % 90)
            return children[k % 90];
    }
    return card;
}

void bench(BenchSetup setup) {
    Editor& editor = setup.tab.editor();
    const auto t0 = BenchClock::now();
    Document document = bigDocument();
    LayoutEngine::layoutAll(document, editor.layoutContext());
    const double built = millisSince(t0);
    const auto t2 = BenchClock::now();
    const std::int64_t layers = document.nodeCount();
    editor.load(std::move(document), std::nullopt);
    setup.host.resize(1728, 1080);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    setup.tab.canvas().layoutNow();
    setup.out << benchFormat("bench: %d layers built in %.0f ms, loaded in %.0f ms", static_cast<int>(layers),
                             built, millisSince(t2))
              << '\n'
              << std::flush;
    auto phases = std::make_shared<Phases>(setup.tab, setup.manySelections, setup.out);
    QTimer::singleShot(400, &setup.tab.canvas(), [phases, quit = std::move(setup.quit)] {
        if (phases->run())
            quit();
    });
}

} // namespace pelto::SelfTest
