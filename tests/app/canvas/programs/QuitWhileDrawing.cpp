// A program that ends the way Pelto ends (main returns while the application object still lives),
// with a canvas whose tiles are still queued and being drawn. Exits 0 when it got that far; the test
// that starts it checks the exit.

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileRenderer.h"

#include "core/model/Paint.h"
#include "editor/Editor.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

/// A page whose tiles take a while to draw: shadowed, stroked cards over the whole view.
pelto::Document crowdedPage() {
    using namespace pelto;
    Document doc;
    const NodeID page = doc.pages().front();
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            doc.create(NodeKind::rectangle, "Card", page, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(column * 45.0, row * 45.0);
                n.size = {60, 60};
                n.fills.write() = {Paint::solid({0.2 + row / 80.0, 0.4, 0.9 - column / 80.0, 0.8}, 1)};
                n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.5}, {0, 6}, 18, 0)};
            });
        }
    }
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto editor = std::make_unique<pelto::Editor>(crowdedPage());
    editor->setViewport({1, {0, 0}});
    auto view = std::make_unique<pelto::CanvasView>(*editor, pelto::makeSceneTileRenderer(nullptr),
                                                    pelto::threadExecutor());
    view->resize(1800, 1800);
    view->show();
    view->layoutNow();
    // Quits as soon as the lanes hold work: some tiles drawing, the rest still queued.
    for (int turn = 0; turn < 100 && view->tiles().inFlight() == 0; ++turn) {
        QCoreApplication::processEvents();
    }
    if (view->tiles().inFlight() == 0) {
        std::fprintf(stderr, "quit-while-drawing: no tile was ever queued\n");
        return 3;
    }
    return 0;
}
