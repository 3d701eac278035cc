// An edit redraws the part of each tile it changed, over what the tile showed, and the tile then
// shows what a drawing of the whole tile shows, pixel for pixel: with Cairo, and on the GPU canvas,
// where each step starts from the textures the step before it left; and a large edit, drawn in bands
// of rows on helper threads, too.

#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/TileGeometry.h"

#include "editor/Editor.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "interaction/Interaction.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace pelto {
namespace {

using namespace canvastest;

/// The application's renderer (with `gpu`, if given), noting the parts of tiles it is asked to redraw.
class NotingRenderer final : public TileRenderer {
public:
    explicit NotingRenderer(std::shared_ptr<GPUCanvas> gpu) : cairo_(makeSceneTileRenderer(std::move(gpu))) {}

    std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect, double scale) override {
        return cairo_->renderTile(scene, rect, scale);
    }
    std::shared_ptr<TileSurface> redrawTile(const TileScene& scene, const Rect& rect, double scale,
                                            const PreviousTile& previous) override {
        {
            const std::lock_guard guard(lock_);
            parts.push_back({rect, previous.changed});
        }
        return cairo_->redrawTile(scene, rect, scale, previous);
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>> previous) override {
        {
            const std::lock_guard guard(lock_);
            for (std::size_t i = 0; i < rects.size() && i < previous.size(); ++i)
                if (previous[i])
                    parts.push_back({rects[i], previous[i]->changed});
        }
        return cairo_->renderGPU(scene, rects, scale, previous);
    }

    /// Each redraw: the tile and the part of it asked for.
    std::vector<std::pair<Rect, Rect>> parts;

private:
    std::unique_ptr<TileRenderer> cairo_;
    std::mutex lock_;
};

/// A page of 600 half-transparent squares overlapping their neighbours, one with a drop shadow, and
/// a mask among them unless `withoutMask` (the GPU canvas leaves a page with a mask to Cairo): a long
/// list drawn through its index, where a square drawn out of order, left out or drawn twice changes
/// pixels.
Document crowdedPage(bool withoutMask = false) {
    Document doc;
    const NodeID page = doc.pages().front();
    const RGBA colours[] = {{0.9, 0.2, 0.1, 0.6}, {0.1, 0.7, 0.3, 0.6}, {0.2, 0.3, 0.9, 0.6}};
    for (int i = 0; i < 600; ++i) {
        doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation((i % 30) * 10.0, (i / 30) * 10.0);
            n.size = {14, 14};
            n.fills = std::vector<Paint>{Paint::solid(colours[i % 3], 1)};
            if (i == 95)
                n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.8}, {6, 6}, 3, 0)};
            if (i == 450 && !withoutMask) {
                // Clips every later square to the lower left of the grid.
                n.transform = AffineTransform::translation(0, 150);
                n.size = {150, 60};
                n.isMask = true;
            }
        });
    }
    return doc;
}

/// The renderer switch of the View menu for one test. Without a GPU canvas the GPU road draws with
/// Cairo too, and must draw an edit the same way.
struct GPUSwitch {
    explicit GPUSwitch(bool on) { TileCache::useGPU = on; }
    ~GPUSwitch() { TileCache::useGPU = false; }
};

/// Compares each current tile of `view` with a drawing of the whole tile from `doc` (on the GPU canvas
/// `gpu`, when given), failing for each that differs; returns how many tiles were compared.
int compareTilesWithWholeDrawings(CanvasView& view, const Document& doc,
                                  const std::shared_ptr<GPUCanvas>& gpu) {
    const TileCache& tiles = view.tiles();
    const TileGeneration* gen = tiles.front();
    if (!gen) {
        ADD_FAILURE() << "no tiles";
        return 0;
    }
    const TileScene scene{doc, *tiles.page(), tiles.options(), tiles.background()};
    const auto fresh = makeSceneTileRenderer(gpu);
    int compared = 0;
    for (const auto& [key, tile] : gen->tiles) {
        if (!tile.current || !tile.surface)
            continue;
        const Rect rect = tileRect(key, gen->span);
        const std::shared_ptr<TileSurface> whole =
            gpu ? fresh->renderGPU(scene, std::span(&rect, 1), gen->scale, {}).front()
                : fresh->renderTile(scene, rect, gen->scale);
        if (!whole) {
            ADD_FAILURE() << "tile " << key.x << ", " << key.y << " drew nothing";
            continue;
        }
        EXPECT_EQ(std::memcmp(tile.surface->bytes(), whole->bytes(),
                              static_cast<std::size_t>(TileSurface::bytesPerRow) * TileSurface::side),
                  0)
            << "tile " << key.x << ", " << key.y;
        ++compared;
    }
    return compared;
}

enum class Road { cairo, gpuWithoutCanvas, gpuCanvas };

void dragOnACrowdedPage(Road road) {
    SCOPED_TRACE(road == Road::cairo              ? "Cairo"
                 : road == Road::gpuWithoutCanvas ? "the GPU road without a GPU canvas"
                                                  : "the GPU canvas on the CPU device");
    const GPUSwitch gpuSwitch(road != Road::cairo);
    std::shared_ptr<GPUCanvas> gpu;
    if (road == Road::gpuCanvas) {
        GPU::Made<GPUCanvas> made = GPUCanvas::create(std::make_shared<GPU::CPUDevice>());
        auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made);
        ASSERT_NE(canvas, nullptr);
        gpu = std::move(*canvas);
    }
    auto renderer = std::make_shared<NotingRenderer>(gpu);
    CanvasSession s;
    s.open(crowdedPage(road == Road::gpuCanvas), renderer, {.width = 400, .height = 300});
    // Zoomed in on the grid, so the tiles hold many squares each and the drag stays within them.
    s.editor->setViewport({2, {0, 0}});
    s.settle();

    // The square at (100, 60) - (114, 74): its middle, at 2 device pixels a unit.
    QPoint at{2 * 107, 2 * 67};
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, at);
    for (int step = 0; step < 6; ++step) {
        at += QPoint(7, 5);
        s.move(at);
        s.view->layoutNow();
    }
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, at);
    s.view->layoutNow();
    const Document& moved = s.editor->document();
    ASSERT_GT(moved.absoluteBounds(moved.children(s.editor->currentPage())[190]).minX(), 100)
        << "the square moved";

    ASSERT_FALSE(renderer->parts.empty()) << "the edits redrew parts of tiles";
    for (const auto& [tile, part] : renderer->parts)
        EXPECT_LT(part.width() * part.height(), tile.width() * tile.height() / 4)
            << "a part, not the tile: " << part.width() << " × " << part.height();

    EXPECT_GT(compareTilesWithWholeDrawings(*s.view, s.editor->document(), gpu), 0);
}

TEST(CanvasRedraw, ALayerDraggedOnACrowdedPageRedrawsItsPartAsTheWholeTileShowsIt) {
    for (const Road road : {Road::cairo, Road::gpuWithoutCanvas, Road::gpuCanvas})
        dragOnACrowdedPage(road);
}

/// The application's Cairo renderer, counting the edits it draws at once.
class CountingRenderer final : public TileRenderer {
public:
    std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect, double scale) override {
        return cairo_->renderTile(scene, rect, scale);
    }
    std::shared_ptr<TileSurface> redrawTile(const TileScene& scene, const Rect& rect, double scale,
                                            const PreviousTile& previous) override {
        return cairo_->redrawTile(scene, rect, scale, previous);
    }
    std::vector<std::shared_ptr<TileSurface>>
    redrawTiles(const TileScene& scene, std::span<const Rect> rects, double scale,
                std::span<const std::optional<PreviousTile>> previous, TileExecutor& executor) override {
        ++edits;
        return cairo_->redrawTiles(scene, rects, scale, previous, executor);
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>> previous) override {
        return cairo_->renderGPU(scene, rects, scale, previous);
    }

    int edits = 0;

private:
    std::unique_ptr<TileRenderer> cairo_ = makeSceneTileRenderer(nullptr);
};

/// A card as large as a tile with a soft shadow and rounded corners, holding 36 layers of every
/// kind the renderer draws differently (rounded squares, stroked circles, text, a translucent
/// gradient), over a crowded page: a band that drew a row twice, left one out or lost the copy of
/// what lies around the changed part shows.
Document pageWithACard() {
    Document doc = crowdedPage();
    const NodeID page = doc.pages().front();
    const NodeID card = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [](Node& n) {
        n.name = "Card";
        n.transform = AffineTransform::translation(100, 90);
        n.size = {600, 600};
        n.corners = CornerRadii::all(24);
        n.fills = std::vector<Paint>{Paint::solid(RGBA{1, 1, 1, 1}, 1)};
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA{0, 0, 0, 0.3}, {0, 8}, 24, 0)};
    });
    const Paint gradient =
        Paint::gradient(PaintKind::linearGradient,
                        {GradientStop(0, RGBA{1, 0.4, 0.2, 1}), GradientStop(1, RGBA{0.3, 0.2, 1, 1})});
    for (int c = 0; c < 36; ++c) {
        const Point at{20 + 95.0 * (c % 6), 20 + 95.0 * (c / 6)};
        doc.create(c % 4 == 1   ? NodeKind::ellipse
                   : c % 4 == 2 ? NodeKind::text
                                : NodeKind::rectangle,
                   std::nullopt, card, std::nullopt, [&](Node& n) {
                       n.transform = AffineTransform::translation(at.x, at.y);
                       n.size = {80, 80};
                       switch (c % 4) {
                       case 0:
                           n.corners = CornerRadii::all(12);
                           n.fills = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.6, 0.9, 1}, 1)};
                           break;
                       case 1:
                           n.fills = std::vector<Paint>{Paint::solid(RGBA{0.9, 0.7, 0.2, 1}, 1)};
                           n.strokes = std::vector<Paint>{Paint::solid(RGBA{0, 0, 0, 1}, 1)};
                           n.stroke.weight = 2;
                           break;
                       case 2: {
                           TextStyle style;
                           style.fontSize = 16;
                           const std::string label = "Layer " + std::to_string(c);
                           n.text = TextData(std::u16string(label.begin(), label.end()), style);
                           n.size = {80, 20};
                           break;
                       }
                       default:
                           n.fills = std::vector<Paint>{gradient};
                           n.opacity = 0.9;
                           break;
                       }
                   });
    }
    return doc;
}

TEST(CanvasRedraw, ALargeLayerNudgedIsDrawnInBandsOnHelperThreadsAsTheWholeTileShowsIt) {
    auto renderer = std::make_shared<CountingRenderer>();
    CanvasSession s;
    s.executor.threaded = true;
    s.open(pageWithACard(), renderer, {.width = 900, .height = 700});
    const Document& doc = s.editor->document();
    const NodeID card = doc.children(s.editor->currentPage()).back();
    s.editor->select(card);

    // Each nudge moves the card by a pixel or ten: tiles the card covers are drawn again whole,
    // the others in parts, all at once before the key returns.
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Right, {}},
                                                          {Qt::Key_Down, Qt::ShiftModifier},
                                                          {Qt::Key_Left, Qt::ShiftModifier},
                                                          {Qt::Key_Up, {}}};
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(s.view.get(), static_cast<Qt::Key>(key), modifiers);
        s.view->layoutNow();
    }
    ASSERT_EQ(doc.absoluteBounds(card).origin, (Point{91, 99})) << "the card moved";
    EXPECT_EQ(renderer->edits, 4) << "every nudge was drawn at once, shared out";

    EXPECT_GE(compareTilesWithWholeDrawings(*s.view, doc, nullptr), 4);
}

} // namespace
} // namespace pelto
