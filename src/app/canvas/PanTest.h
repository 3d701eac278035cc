#pragma once

// A developer benchmark of the canvas: it loads a large document into a real canvas, drives a fixed
// script of jumps, swipes and zooms through the editor's viewport, and prints for each step how much
// of the view the tile cache showed at once and how long it took until everything was sharp; it ends
// with a check that shader animation runs. The application starts it for "--pantest" (optionally
// followed by a document path) in a new document tab; a bench driver can start it on any canvas.
//
// Every wait is bounded (5,000 turns of 2 ms), so the script always ends; lines go to `out` as they
// are measured. Main thread only; the event loop must be running.
//
//     PanTest::run({editor, canvas, window, std::nullopt, std::cout, [] { qApp->quit(); }});

#include "core/document/tree/Document.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pelto {

class CanvasView;
class Editor;

namespace PanTest {

/// "--pantest" is one of the arguments (the program's name excluded).
[[nodiscard]] bool requested(const std::vector<std::string>& arguments);
/// The argument after "--pantest" when there is one and it does not begin with "-".
[[nodiscard]] std::optional<std::string> file(const std::vector<std::string>& arguments);
struct Run {
    Editor& editor;
    CanvasView& canvas;
    /// Resized to 1728 × 1080 points; its visibility is reported at the end.
    QWidget& window;
    /// The document to pan over; none: the generated big document, laid out here.
    std::optional<Document> document;
    std::ostream& out;
    /// Called once the script has ended.
    std::function<void()> done;
};

/// Loads the document, prints the renderer line and starts the script 0.4 s later.
void run(Run run);

/// The percentage format of the lines: a three-wide rounded number, a space and "%".
[[nodiscard]] std::string percent(double fraction);

} // namespace PanTest

} // namespace pelto
