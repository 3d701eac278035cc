#pragma once

// The frame-time benchmark ("--bench"): loads the generated document of 100,000 layers into a real
// document tab, plays fixed gestures through the editor, the pointer state machine and the canvas
// (panning, pinching, selecting, dragging a layer and a card, drawing frames), and prints one
// "bench: " line per measurement: how long the main thread needed per frame (editor call, canvas
// layout and a synchronous repaint) and how long the tiles took to become ready. Nothing is compared
// with limits. "--bench-select" makes 600 selection clicks instead of 40.
//
//     SelfTest::bench({tab, host, false, std::cout, [] { QCoreApplication::exit(0); }});
//
// Main thread only; the event loop must run.

#include "core/model/NodeID.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <vector>

namespace pelto {

class Document;
class EditorWindowController;
class TabWindowHost;

namespace SelfTest {

struct BenchSetup {
    EditorWindowController& tab;
    TabWindowHost& host;
    /// 600 selection clicks instead of 40.
    bool manySelections = false;
    std::ostream& out;
    std::function<void()> quit;
};

/// The layer click `k` of the selection phase selects among `cards` (the page's layers): the card at
/// (37 k) mod n, or for odd k that card's child at k mod 90 when it has that many; none when there is
/// no card, so an empty page is skipped rather than divided by.
[[nodiscard]] std::optional<NodeID> selectionTarget(const Document& doc, const std::vector<NodeID>& cards,
                                                    std::size_t k);

/// Builds and loads the document, prints the first line and runs the phases 0.4 s later.
void bench(BenchSetup setup);

} // namespace SelfTest
} // namespace pelto
