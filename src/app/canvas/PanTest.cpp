#include "app/canvas/PanTest.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/SelfTestDocument.h"
#include "app/canvas/ShaderAnimation.h"
#include "app/canvas/TileCache.h"

#include "core/document/file/DocumentFile.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

namespace pelto::PanTest {

namespace {

constexpr int maxRounds = 5000;

std::string format(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

class Script {
public:
    Script(Editor& editor, CanvasView& canvas, QWidget& window, bool fromFile, std::ostream& out)
        : editor_(editor), canvas_(canvas), window_(window), fromFile_(fromFile), out_(out) {}

    void play() {
        canvas_.layoutNow();
        drain();
        if (!fromFile_) {
            editor_.zoom(1, center());
            editor_.setViewport(Viewport{editor_.viewport().zoom, {5000, 5000}});
        } else {
            editor_.zoomToFitAll();
            canvas_.layoutNow();
            drain();
            editor_.zoom(1, center());
        }
        QElapsedTimer clock;
        clock.start();
        canvas_.layoutNow();
        drain();
        print(format("pantest: 100 %% zoom, everything queued drawn after %.0f ms",
                     static_cast<double>(clock.nsecsElapsed()) / 1e6));

        const double w = canvas_.width();
        const double h = canvas_.height();
        const Point c = center();
        jump("jump one screen right", [&] { editor_.scroll({-w, 0}); });
        jump("jump one screen down", [&] { editor_.scroll({0, -h}); });
        jump("jump back to the start", [&] { editor_.scroll({w, h}); });
        swipe("swipe one screen left in 0.25 s", {w, 0}, 30);
        swipe("swipe three screens up in 0.5 s", {0, 3 * h}, 60);
        jump("jump five screens away", [&] { editor_.scroll({-5 * w, -2 * h}); });
        jump("zoom out to 25 %", [&] { editor_.zoom(0.25, c); });
        jump("zoom out to 5 %", [&] { editor_.zoom(0.05, c); });
        jump("zoom in to 100 %", [&] { editor_.zoom(1, c); });

        for (int i = 0; i < 3; ++i) {
            editor_.zoomToFitAll();
            canvas_.layoutNow();
            (void)sharp();
            editor_.zoom(1, c);
            canvas_.layoutNow();
            const TileCache::Coverage now = canvas_.tiles().coverage();
            const double ms = sharp();
            print(format(
                "pantest: zoom to fit, then right away to 100 %% — at once: shown %s; sharp after %.0f ms",
                percent(now.shown).c_str(), ms));
            drain();
        }
        shaderCheck(c);
    }

private:
    Point center() const { return {canvas_.width() / 2.0, canvas_.height() / 2.0}; }

    void print(const std::string& line) { out_ << line << '\n' << std::flush; }

    /// One turn: the event loop for 2 ms, then the canvas's layout pass.
    void round() {
        runFor(2);
        canvas_.layoutNow();
    }

    static void runFor(int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool busy() const {
        const TileCache& t = canvas_.tiles();
        return !t.pending().empty() || !t.basePending().empty() || t.inFlight() > 0;
    }

    void drain() {
        for (int i = 0; i < maxRounds && busy(); ++i) {
            round();
        }
    }

    double sharp() {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < maxRounds && canvas_.tiles().coverage().sharp < 1; ++i) {
            round();
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }

    void jump(const char* name, const std::function<void()>& change) {
        change();
        canvas_.layoutNow();
        const TileCache::Coverage now = canvas_.tiles().coverage();
        const double ms = sharp();
        print(format("pantest: %s — at once: sharp %s, shown %s; sharp after %.0f ms", name,
                     percent(now.sharp).c_str(), percent(now.shown).c_str(), ms));
        drain();
    }

    void swipe(const char* name, Point by, int frames) {
        double worstSharp = 1;
        double worstShown = 1;
        for (int i = 0; i < frames; ++i) {
            editor_.scroll({by.x / frames, by.y / frames});
            canvas_.layoutNow();
            const TileCache::Coverage now = canvas_.tiles().coverage();
            worstSharp = std::min(worstSharp, now.sharp);
            worstShown = std::min(worstShown, now.shown);
            runFor(8);
        }
        const double ms = sharp();
        print(format("pantest: %s — worst frame: sharp %s, shown %s; sharp after %.0f ms", name,
                     percent(worstSharp).c_str(), percent(worstShown).c_str(), ms));
        drain();
    }

    void shaderCheck(Point c) {
        const Point p = editor_.viewport().toPage(c);
        NodeID frame;
        editor_.perform("Shader frame", [&](Document& d) {
            frame = d.create(NodeKind::frame, "Shader", editor_.currentPage(), std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(p.x - 200, p.y - 150);
                n.size = {400, 300};
                n.fills = std::vector<Paint>{Paint::solid(RGBA{0, 0, 0, 1}, 1)};
                n.effects = std::vector<Effect>{Effect::makeShader(ShaderKind::dithering)};
            });
        });
        editor_.select(frame);
        const int before = canvas_.tiles().tilesRendered();
        const int framesBefore = canvas_.shaderAnimation().frames();
        canvas_.setAnimatesShaders(true);
        runFor(600);
        const QWindow* handle = window_.windowHandle();
        const bool visible = handle != nullptr && window_.isVisible() && handle->isExposed();
        print(std::string("pantest: window visible ") + (visible ? "true" : "false") + ", idle " +
              (canvas_.tiles().isIdle() ? "true" : "false") + "; shader frames in the first 0.6 s: " +
              std::to_string(canvas_.shaderAnimation().frames() - framesBefore) + " (" +
              std::to_string(canvas_.tiles().tilesRendered() - before) + " tiles drawn) · " +
              canvas_.tiles().debugSummary());
        canvas_.setAnimatesShaders(false);
    }

    Editor& editor_;
    CanvasView& canvas_;
    QWidget& window_;
    bool fromFile_;
    std::ostream& out_;
};

} // namespace

std::string percent(double fraction) {
    return format("%3.0f %%", fraction * 100);
}

bool requested(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--pantest") != arguments.end();
}

std::optional<std::string> file(const std::vector<std::string>& arguments) {
    const auto it = std::find(arguments.begin(), arguments.end(), "--pantest");
    if (it == arguments.end() || it + 1 == arguments.end() || (it + 1)->empty() || (it + 1)->front() == '-') {
        return std::nullopt;
    }
    return *(it + 1);
}

void run(Run run) {
    const bool fromFile = run.document.has_value();
    Document document = fromFile ? std::move(*run.document) : SelfTest::bigDocument();
    if (!fromFile) {
        LayoutEngine::layoutAll(document, run.editor.layoutContext());
    }
    run.editor.load(std::move(document), std::nullopt);
    run.window.resize(1728, 1080);
    QCoreApplication::sendPostedEvents();
    run.canvas.layoutNow();
    run.out << "pantest: renderer " << (TileCache::useGPU ? "GPU" : "Core Graphics") << ", view "
            << run.canvas.width() << " × " << run.canvas.height() << " pt\n"
            << std::flush;
    auto script = std::make_shared<Script>(run.editor, run.canvas, run.window, fromFile, run.out);
    QTimer::singleShot(400, &run.canvas, [script, done = std::move(run.done)] {
        script->play();
        if (done) {
            done();
        }
    });
}

} // namespace pelto::PanTest
