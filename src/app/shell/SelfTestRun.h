#pragma once

// The developer self-test ("--selftest <folder>"): plays a fixed list of named scenarios on the real
// window, editor and canvas of one document tab, one every 0.7 s on the event loop, and after each
// writes a snapshot of the window ("%02d-<step>.png", the window's own rendering at device ratio 2)
// and prints "selftest: " lines: the file with the tile cache's summary, then whether every tile shown
// still matches a fresh render ("tiles OK" or "STALE TILES …"). Scenarios print checks of their own;
// failed ones say FAIL, FAILED, MISMATCH or NOT RUNNING. Nothing changes the exit status: a reader
// (or scripts/selftest-check.py) judges the lines and the pictures.
//
//     SelfTest::run(setup);   // returns at once; the steps run in later turns of the event loop
//
// Main thread only; the event loop must run.

#include "app/shell/Updater.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace pelto {

class CanvasView;
class Editor;
class EditorWindowController;
class HomeStore;
class Interaction;
class TabWindowHost;

namespace SelfTest {

/// What the scenarios act on, kept for the whole run.
struct Context {
    QPointer<EditorWindowController> tab;
    QPointer<TabWindowHost> host;
    /// Where the snapshots go; empty when the run has no folder and writes none.
    std::filesystem::path folder;
    std::ostream* out = nullptr;
    /// Sets the application's light (false) or dark (true) appearance.
    std::function<void(bool dark)> setAppearance;
    /// The application's Home store (for the Home step); none leaves that step out.
    HomeStore* home = nullptr;
    /// Shows an update badge on the tab strip, as the updater would.
    std::function<void(const Updater::Badge&)> setUpdateBadge;

    [[nodiscard]] Editor& editor() const;
    void updateBadge(Updater::Badge::Kind kind, std::string text = {}) const;
    [[nodiscard]] Interaction& interaction() const;
    [[nodiscard]] CanvasView& canvas() const;
    /// A page point as a point of the canvas view, through the viewport of this moment.
    [[nodiscard]] Point toView(Point page) const;
    /// A view point of the canvas as a page point.
    [[nodiscard]] Point toPage(Point view) const;
    /// The children of the current page, in order.
    [[nodiscard]] std::vector<NodeID> pageLayers() const;
    /// The first page layer named `name`.
    [[nodiscard]] std::optional<NodeID> pageLayer(const std::string& name) const;
    /// Prints one line (newline added) and flushes.
    void print(const std::string& line) const;
};

struct Step {
    std::string name;
    std::function<void()> action;
    /// For an action whose effect takes a number of frames rather than a fixed time: asked every
    /// tenth of a second once the step's time is up, until it answers true or the wait reaches
    /// its limit, when it is asked a last time with `lastChance` set. The snapshot waits for it.
    std::function<bool(bool lastChance)> settled = {};
};

/// The 68 steps of the main list, acting on `context`.
[[nodiscard]] std::vector<Step> mainSteps(const std::shared_ptr<Context>& context);
/// The three steps of an imported file.
[[nodiscard]] std::vector<Step> importSteps(const std::shared_ptr<Context>& context);

struct Setup {
    std::vector<std::string> args;
    /// The snapshot folder; none draws each snapshot without writing it.
    std::optional<std::filesystem::path> folder;
    EditorWindowController* tab = nullptr;
    TabWindowHost* host = nullptr;
    std::ostream* out = nullptr;
    std::function<void(bool dark)> setAppearance;
    HomeStore* home = nullptr;
    std::function<void(const Updater::Badge&)> setUpdateBadge;
    /// The application's terminate request, which asks nothing in a test run.
    std::function<void()> quit;
};

/// Sets the run up (folder, appearance, document, window size, step list) and starts the first step
/// 0.5 s later. An import that fails prints "selftest: import failed: …" and quits.
void run(Setup setup);

/// Sends `text` as key presses, one character at a time, to the focused widget of the active window
/// (else of the first visible window); a character with no window to go to is skipped.
void typeKeys(const std::string& text);
/// The text of the line edit that has the focus in `window`, or "(no field editor)".
[[nodiscard]] std::string focusedFieldText(const QWidget* window);

} // namespace SelfTest
} // namespace pelto
