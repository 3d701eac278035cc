// The pointer's hot paths on a large page: a hover hit test (steady, and the first after an edit,
// which brings the hit index up to date), and one step of a move drag with snapping (the snapper
// cached, one snap query and one edit from baseline), on pages of 5,000 and 50,000 layers in cards of
// 10 (a frame holding a group of shapes, a line and a text).

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {
using namespace pelto;

Document cards(int layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    std::mt19937 rng(7);
    const int count = layers / 10;
    const int perRow = static_cast<int>(std::ceil(std::sqrt(count)));
    for (int i = 0; i < count; ++i) {
        const double x = 160.0 * (i % perRow);
        const double y = 160.0 * (i / perRow);
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(x, y);
            n.size = {140, 140};
        });
        const NodeID group = doc.create(NodeKind::group, std::nullopt, frame);
        for (int k = 0; k < 6; ++k)
            doc.create(k % 2 ? NodeKind::ellipse : NodeKind::rectangle, std::nullopt, group, std::nullopt,
                       [&](Node& n) {
                           n.transform = AffineTransform::translation(10 + 20 * k, 10 + 5 * k);
                           n.size = {18, 18};
                       });
        doc.refitGroup(group);
        doc.create(NodeKind::line, std::nullopt, frame, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(10, 100);
            n.size = {100, 0};
        });
        doc.create(NodeKind::text, std::nullopt, frame, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(10, 115);
            n.size = {80, 14};
        });
    }
    (void)doc.takeChanges();
    return doc;
}

struct Setup {
    std::unique_ptr<Editor> editor;
    std::unique_ptr<Interaction> interaction;
    explicit Setup(int layers)
        : editor(std::make_unique<Editor>(cards(layers), std::make_shared<FakeClock>())),
          interaction(std::make_unique<Interaction>(*editor)) {
        // The view shows the middle of the page, as after scrolling into a large board.
        editor->setViewport({1, {2000, 2000}});
    }
};

void hover(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Over a card's shapes, then over empty canvas between cards: both ends of the search.
        s.interaction->mouseMoved({95.0 + (i % 2) * 130, 95.0}, {});
        ++i;
        benchmark::DoNotOptimize(s.editor->hovered());
    }
}

// One card nudged through the editor, then a hover: the hover finds the page changed and brings its
// index up to date (one card measured again, the grid rebuilt). `nudgeOnly` is the edit alone, so the
// difference is the cost of the first hover after an edit.
void nudge(Setup& s, NodeID card, int i) {
    s.editor->update("Nudge", std::vector<NodeID>{card}, [&](Node& n) { n.setX(n.x() + (i % 2 ? 1 : -1)); });
}

void hoverAfterEdit(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    const NodeID card = s.editor->document().children(s.editor->currentPage()).front();
    s.interaction->mouseMoved({95.0, 95.0}, {});
    int i = 0;
    for (auto _ : state) {
        nudge(s, card, i);
        s.interaction->mouseMoved({95.0 + (i % 2) * 130, 95.0}, {});
        ++i;
        benchmark::DoNotOptimize(s.editor->hovered());
    }
}

void nudgeOnly(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    const NodeID card = s.editor->document().children(s.editor->currentPage()).front();
    int i = 0;
    for (auto _ : state) {
        nudge(s, card, i);
        ++i;
    }
}

void moveStep(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    // Select a top-level card by clicking its frame's empty area, then start the drag.
    const Point grab{215, 155}; // page (2215, 2155): the empty corner of the card at (2080, 2080)
    s.interaction->mouseDown(grab, {}, 1);
    s.interaction->mouseDragged(grab + Point{10, 0}, {});
    int i = 0;
    for (auto _ : state) {
        s.interaction->mouseDragged(grab + Point{20.0 + (i % 40), 7.0 + (i % 13)}, {});
        ++i;
    }
    s.interaction->mouseUp(grab, {});
}

} // namespace

BENCHMARK(hover)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(hoverAfterEdit)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(nudgeOnly)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(moveStep)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
