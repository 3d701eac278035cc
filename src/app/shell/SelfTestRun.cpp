#include "app/shell/SelfTestRun.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/ShaderAnimation.h"
#include "app/canvas/TileCache.h"
#include "app/shell/SelfTestArgs.h"
#include "app/shell/SelfTestDemo.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "base/RegularFile.h"
#include "editor/Editor.h"
#include "figimport/FigImport.h"
#include "interaction/Interaction.h"
#include "layout/LayoutEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <cstring>
#include <ostream>
#include <span>

namespace pelto::SelfTest {

Editor& Context::editor() const {
    return tab->editor();
}

void Context::updateBadge(Updater::Badge::Kind kind, std::string text) const {
    if (setUpdateBadge)
        setUpdateBadge(Updater::Badge{kind, std::move(text)});
}

Interaction& Context::interaction() const {
    return tab->interaction();
}

CanvasView& Context::canvas() const {
    return tab->canvas();
}

Point Context::toView(Point page) const {
    const Viewport& v = editor().viewport();
    return {(page.x - v.origin.x) * v.zoom, (page.y - v.origin.y) * v.zoom};
}

Point Context::toPage(Point view) const {
    const Viewport& v = editor().viewport();
    return {view.x / v.zoom + v.origin.x, view.y / v.zoom + v.origin.y};
}

std::vector<NodeID> Context::pageLayers() const {
    return editor().document().children(editor().currentPage());
}

std::optional<NodeID> Context::pageLayer(const std::string& name) const {
    const Document& doc = editor().document();
    for (NodeID id : pageLayers())
        if (const std::optional<Node> node = doc.node(id); node && node->name == name)
            return id;
    return std::nullopt;
}

void Context::print(const std::string& line) const {
    *out << line << '\n' << std::flush;
}

void typeKeys(const std::string& text) {
    for (const QChar ch : QString::fromStdString(text)) {
        QWidget* window = QApplication::activeWindow();
        if (!window)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible()) {
                    window = top;
                    break;
                }
        if (!window)
            continue;
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        const int key = ch == u' ' ? static_cast<int>(Qt::Key_Space) : ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

std::string focusedFieldText(const QWidget* window) {
    const auto* field = window ? qobject_cast<const QLineEdit*>(window->focusWidget()) : nullptr;
    return field ? field->text().toStdString() : "(no field editor)";
}

namespace {

/// One run: the steps, the next step's index and the snapshot number. Lives as a child of the
/// application until the process ends.
class Runner final : public QObject {
public:
    Runner(std::shared_ptr<Context> context, std::vector<Step> steps, std::function<void()> quit)
        : QObject(qApp), context_(std::move(context)), steps_(std::move(steps)), quit_(std::move(quit)) {}

    void next() {
        if (index_ >= steps_.size()) {
            QTimer::singleShot(200, this, [this] { quit_(); });
            return;
        }
        Step& step = steps_[index_++];
        step.action();
        QTimer::singleShot(700, this, [this, &step] { awaitSettled(step, 0); });
    }

private:
    /// A loaded machine (a build or the rest of the test suite beside the run) may draw a frame
    /// a second: a step that counts frames waits for them rather than for a fixed time.
    void awaitSettled(const Step& step, int waitedMs) {
        constexpr int pollMs = 100;
        constexpr int limitMs = 30'000;
        if (step.settled && !step.settled(waitedMs >= limitMs) && waitedMs < limitMs) {
            QTimer::singleShot(pollMs, this,
                               [this, &step, waitedMs] { awaitSettled(step, waitedMs + pollMs); });
            return;
        }
        shot(step.name);
        next();
    }

    /// On a busy machine the last action's tiles may still be drawing when its time is up (a
    /// glass tile can take seconds on a loaded core): the picture and the stale-tile check look at
    /// the tiles once every visible one is back, however long that takes. Only a hang reaches the
    /// limit, and it says so rather than report the tiles still being drawn as stale.
    [[nodiscard]] bool settleTiles() {
        constexpr qint64 hangMs = 600'000;
        QElapsedTimer waited;
        waited.start();
        while (!context_->canvas().tiles().isIdle()) {
            if (waited.elapsed() > hangMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    void shot(const std::string& name) {
        ++number_;
        QWidget* window = context_->host;
        if (!window)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible()) {
                    window = top;
                    break;
                }
        if (!window)
            return;
        // The state the action left, laid out now, not at the next turn; the layout may hand out
        // tiles, so the wait for them comes after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bool settled = true;
        if (context_->tab) {
            context_->canvas().layoutNow();
            settled = settleTiles();
        }
        const QSize size = window->size() * 2;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return;
        image.setDevicePixelRatio(2);
        image.fill(window->palette().color(QPalette::Window));
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const std::string file = snapshotName(number_, name);
        const bool written = !context_->folder.empty();
        if (written)
            (void)image.save(QString::fromStdString((context_->folder / file).string()), "PNG");
        // Without a folder the picture is still drawn, so the window's paint and the tile check run.
        const std::string head = (written ? "selftest: wrote " : "selftest: drew ") + file;
        if (!context_->tab) {
            // The tab is closed: no tile is shown, so none can be stale.
            context_->print(head + "  [no document tab]");
            context_->print("selftest:   tiles OK");
            return;
        }
        TileCache& tiles = context_->canvas().tiles();
        context_->print(head + "  [" + tiles.debugSummary() + "]");
        if (!settled) {
            context_->print("selftest:   FAIL tiles still drawing after 10 minutes");
            return;
        }
        const std::vector<TileCache::Mismatch> stale = tiles.verify();
        if (stale.empty()) {
            context_->print("selftest:   tiles OK");
            return;
        }
        std::vector<std::string> entries;
        for (const TileCache::Mismatch& m : stale)
            entries.push_back("(" + std::to_string(m.key.x) + "," + std::to_string(m.key.y) +
                              "): " + std::to_string(m.differing) + "px");
        context_->print("selftest:   STALE TILES " + quotedList(entries));
    }

    std::shared_ptr<Context> context_;
    std::vector<Step> steps_;
    std::function<void()> quit_;
    std::size_t index_ = 0;
    int number_ = 0;
};

std::optional<Document> importedDocument(const std::filesystem::path& file, std::ostream& out) {
    try {
        RegularFile::Contents contents = RegularFile::read(file, RegularFile::Links::follow);
        if (!contents.bytes)
            throw std::runtime_error(std::strerror(contents.error));
        const std::string& bytes = *contents.bytes;
        return FigImport::importFile(
                   std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   file.stem().string())
            .document;
    } catch (const std::exception& error) {
        out << "selftest: import failed: " << error.what() << '\n' << std::flush;
        return std::nullopt;
    }
}

} // namespace

void run(Setup setup) {
    std::error_code ignored;
    if (setup.folder)
        std::filesystem::create_directories(*setup.folder, ignored);
    if (has(setup.args, "--dark") && setup.setAppearance)
        setup.setAppearance(true);
    // The last step closes the window; the run quits by itself after its snapshot.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::optional<std::filesystem::path> import = importFile(setup.args);
    std::optional<Document> document = import ? importedDocument(*import, *setup.out) : demoDocument();
    if (!document) {
        QTimer::singleShot(0, qApp, setup.quit);
        return;
    }
    Editor& editor = setup.tab->editor();
    LayoutEngine::layoutAll(*document, editor.layoutContext());
    editor.load(std::move(*document), std::nullopt);

    setup.host->resize(1440, 900);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    setup.tab->canvas().layoutNow();
    editor.setViewport(Viewport{1, {0, 0}});
    // The shader step runs the animation itself, for a fixed time it can count.
    setup.tab->canvas().shaderAnimation().allows = false;

    auto context = std::make_shared<Context>();
    context->tab = setup.tab;
    context->host = setup.host;
    context->folder = setup.folder.value_or(std::filesystem::path());
    context->out = setup.out;
    context->setAppearance = setup.setAppearance;
    context->home = setup.home;
    context->setUpdateBadge = setup.setUpdateBadge;
    std::vector<Step> all = import ? importSteps(context) : mainSteps(context);
    std::vector<std::string> names;
    for (const Step& step : all)
        names.push_back(step.name);
    std::vector<Step> steps;
    for (std::size_t i : keptSteps(names, onlyPieces(setup.args)))
        steps.push_back(std::move(all[i]));

    auto* runner = new Runner(context, std::move(steps), std::move(setup.quit));
    QTimer::singleShot(500, runner, [runner] { runner->next(); });
}

} // namespace pelto::SelfTest
