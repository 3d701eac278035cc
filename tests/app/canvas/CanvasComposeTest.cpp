// How the canvas lays its tile generations on the screen: it leaves out the background and older
// tiles where newer opaque tiles hide them, so its picture must equal, pixel for pixel, drawing every
// generation in full from the oldest up, whatever mix of sharp, stretched, missing and translucent
// tiles the view holds, and whether it paints in one piece or in bands of rows on helper threads.

#include "app/canvas/CanvasTestSupport.h"
#include "app/canvas/CanvasView.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto::canvascomposetest {

using namespace canvastest;

/// Tiles whose pixels tell generations and places apart: the colour follows the scale and each
/// pixel's place, so a stretched tile shows its sampling. With `translucentRows`, those rows of every
/// tile are half transparent.
class PatternRenderer final : public TileRenderer {
public:
    std::optional<std::pair<int, int>> translucentRows;

    std::shared_ptr<TileSurface> renderTile(const TileScene&, const Rect& rect, double scale) override {
        auto s = SurfacePool::shared().take();
        auto* words = reinterpret_cast<std::uint32_t*>(s->bytes());
        const auto tint = static_cast<std::uint32_t>(std::lround(scale * 97 + rect.minX() * 0.3)) & 0xff;
        for (int y = 0; y < TileSurface::side; ++y) {
            const bool faint = translucentRows && y >= translucentRows->first && y < translucentRows->second;
            for (int x = 0; x < TileSurface::side; ++x) {
                const std::uint32_t r = tint;
                const std::uint32_t g = static_cast<std::uint32_t>(x / 2);
                const std::uint32_t b = static_cast<std::uint32_t>((x ^ y) & 0xff);
                words[static_cast<std::size_t>(y) * TileSurface::side + x] =
                    faint ? (0x80u << 24 | (r / 2) << 16 | (g / 2) << 8 | b / 2)
                          : (0xffu << 24 | r << 16 | g << 8 | b);
            }
        }
        return s;
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>>) override {
        std::vector<std::shared_ptr<TileSurface>> out;
        for (const Rect& r : rects) {
            out.push_back(renderTile(scene, r, scale));
        }
        return out;
    }
};

/// Every rendered tile of every generation drawn in full over the background, oldest first.
QImage composedInFull(CanvasView& view, double ratio, QImage image) {
    const TileCache& tiles = view.tiles();
    QPainter painter(&image);
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const RGBA bg = tiles.background();
    const QColor colour =
        QColor::fromRgbF(static_cast<float>(bg.r), static_cast<float>(bg.g), static_cast<float>(bg.b), 1);
    painter.fillRect(QRectF(0, 0, view.width() * ratio, view.height() * ratio), colour);
    for (const TileGeneration* gen : {tiles.base(), tiles.back(), tiles.front()}) {
        if (!gen) {
            continue;
        }
        const double display = tiles.viewport.zoom * tiles.backingScale;
        const bool exact = std::fabs(gen->scale / display - 1) < 0.001;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        for (const auto& [key, tile] : gen->tiles) {
            if (!tile.rendered) {
                continue;
            }
            const Rect f = tiles.frameOf(key, *gen);
            const QRectF target(f.minX() * ratio, f.minY() * ratio, f.width() * ratio, f.height() * ratio);
            if (tile.surface) {
                if (exact) {
                    painter.drawImage(QPointF(std::round(target.x()), std::round(target.y())),
                                      tile.surface->image());
                } else {
                    painter.drawImage(target, tile.surface->image());
                }
            } else if (gen != tiles.front()) {
                painter.fillRect(target, colour);
            }
        }
    }
    return image;
}

/// Pixels that differ at all.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            count += ra[x] != rb[x] ? 1 : 0;
        }
    }
    return count;
}

TEST(CanvasCompose, LeavingOutHiddenTilesChangesNoPixel) {
    struct Case {
        const char* name;
        double ratio;
        /// The zoom the view moves to after every tile at zoom 1 is drawn.
        double zoom;
        /// Jobs of the new zoom run before the picture is taken.
        std::size_t jobs;
        bool translucent;
    };
    const Case cases[] = {
        {"all sharp", 1, 1, SIZE_MAX, false},
        {"all sharp at ratio 2", 2, 1, SIZE_MAX, false},
        {"all sharp at ratio 1.5", 1.5, 1, SIZE_MAX, false},
        {"panned, part of the new tiles drawn", 1, 1.0001, 3, false},
        {"zoomed in, stretched older tiles, part drawn", 1, 1.9, 4, false},
        {"zoomed out, stretched older tiles, part drawn", 1.5, 0.45, 2, false},
        {"stretched inside the front's range", 2, 1.37, 0, false},
        {"zoomed in, nothing new drawn yet", 1, 2.3, 0, false},
        {"translucent rows over older tiles", 1, 1.9, 5, true},
        {"translucent rows, all sharp", 1.5, 1, SIZE_MAX, true},
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<FakeClock>();
        Document doc;
        const NodeID page = doc.pages().front();
        addRectangle(doc, page, {{-300, -200}, {2600, 1900}});
        Editor editor(std::move(doc), clock);
        editor.setViewport({1, {-37, -23}});
        auto renderer = std::make_shared<PatternRenderer>();
        if (c.translucent) {
            renderer->translucentRows = std::pair{100, 140};
        }
        ManualExecutor executor;
        // Stretched tiles are laid in bands of rows on helper threads.
        executor.threaded = true;
        CanvasView view(editor, renderer, executor);
        view.resize(700, 450);
        view.setBackingScale(c.ratio);
        view.layoutNow();
        executor.drain();
        clock->advance(1);
        editor.setViewport({c.zoom, {-37.5, -21.25}});
        view.layoutNow();
        executor.run(c.jobs);
        view.layoutNow();

        QImage canvas(static_cast<int>(std::lround(700 * c.ratio)),
                      static_cast<int>(std::lround(450 * c.ratio)), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(c.ratio);
        // Pixels nothing paints keep this colour in both pictures.
        canvas.fill(QColor(255, 0, 255));
        const QImage expected = composedInFull(view, c.ratio, canvas);
        view.compose(canvas);
        EXPECT_EQ(differingPixels(canvas, expected), 0) << c.name;
    }
}

} // namespace pelto::canvascomposetest
