// The canvas widget over real renderers: what it invalidates for each kind of document change, when
// zooming regenerates its tiles, and that what it shows equals a fresh render of the same page
// rectangle at several zooms and device pixel ratios, with and without the GPU canvas.

#include "app/canvas/CanvasView.h"
#include "app/canvas/CanvasTestSupport.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "gpu/VulkanDevice.h"
#include "render/scene/SceneRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace pelto::canvasviewtest {

using namespace canvastest;

struct GPUSwitch {
    explicit GPUSwitch(bool on) { TileCache::useGPU = on; }
    ~GPUSwitch() { TileCache::useGPU = false; }
};

Document sampleDocument() {
    Document doc;
    const NodeID page = doc.pages().front();
    addRectangle(doc, page, {{-40, -30}, {700, 420}}, {0.95, 0.95, 1, 1});
    addRectangle(doc, page, {{100, 80}, {300, 200}}, {0.9, 0.2, 0.1, 1});
    addRectangle(doc, page, {{250, 130}, {400, 260}}, {0.1, 0.5, 0.9, 0.6});
    addRectangle(doc, page, {{505.5, 0}, {13, 600}}, {0.1, 0.1, 0.1, 1}); // across a tile border at zoom 1
    addRectangle(doc, page, {{0, 510.25}, {640, 3.5}}, {0.2, 0.7, 0.2, 1});
    return doc;
}

/// A fresh render of the view's page rectangle in device pixels, by the renderer in use.
QImage freshRender(const Document& doc, NodeID page, const Viewport& vp, QSize size, double ratio, RGBA bg,
                   GPUCanvas* gpu) {
    const int w = static_cast<int>(std::lround(size.width() * ratio));
    const int h = static_cast<int>(std::lround(size.height() * ratio));
    const double scale = vp.zoom * ratio;
    const Rect world{vp.origin, {w / scale, h / scale}};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(
        QColor::fromRgbF(static_cast<float>(bg.r), static_cast<float>(bg.g), static_cast<float>(bg.b)));
    if (gpu) {
        auto texture = gpu->device().makeImage({w, h, false});
        if (gpu->render(doc, page, world, scale, bg, RenderOptions(), texture) == TileOutcome::drawn) {
            auto bytes = gpu->device().makeBuffer(static_cast<std::size_t>(w) * h * 4);
            auto cb = gpu->device().makeCommandBuffer();
            cb->copyImageToBuffer(texture, 0, {0, 0, w, h}, bytes, 0, static_cast<std::size_t>(w) * 4);
            cb->commit();
            cb->waitUntilCompleted();
            const auto* rgba = reinterpret_cast<const std::uint8_t*>(bytes->contents().data());
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * w + x) * 4;
                    row[x] = qRgba(p[0], p[1], p[2], p[3]);
                }
            }
            return image;
        }
    }
    cairo_surface_t* target = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, w, h,
                                                                  static_cast<int>(image.bytesPerLine()));
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -world.minX(), -world.minY());
    SceneRenderer::shared().renderPage(doc, page, cr, world, scale, RenderOptions());
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return image;
}

/// Pixels where any channel differs by more than 6.
int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = ra[x];
            const QRgb q = rb[x];
            if (std::abs(qRed(p) - qRed(q)) > 6 || std::abs(qGreen(p) - qGreen(q)) > 6 ||
                std::abs(qBlue(p) - qBlue(q)) > 6 || std::abs(qAlpha(p) - qAlpha(q)) > 6) {
                ++count;
            }
        }
    }
    return count;
}

/// A GPU canvas on the CPU device, or on the Vulkan device (lavapipe where there is no GPU); null
/// when there is none.
std::shared_ptr<GPUCanvas> gpuCanvas(bool vulkan) {
    std::shared_ptr<GPU::ComputeDevice> device;
    if (vulkan) {
        auto made = GPU::VulkanDevice::create({});
        if (auto* d = std::get_if<std::unique_ptr<GPU::VulkanDevice>>(&made)) {
            device = std::move(*d);
        }
    } else {
        device = std::make_shared<GPU::CPUDevice>();
    }
    if (!device) {
        return nullptr;
    }
    auto made = GPUCanvas::create(std::move(device));
    auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made);
    return canvas ? std::shared_ptr<GPUCanvas>(std::move(*canvas)) : nullptr;
}

/// Shows the canvas at three zooms and three device pixel ratios and compares each with a fresh
/// render of the same page rectangle by the same renderer (`gpu`, or Cairo without one); tile borders
/// fall inside every picture.
void expectGrabsMatchFreshRenders(const std::shared_ptr<GPUCanvas>& gpu, const std::string& name) {
    QDir().mkpath(QStringLiteral(PELTO_CANVAS_PICTURES));
    GPUSwitch useGPU(gpu != nullptr);
    for (const double zoom : {0.33, 1.0, 3.7}) {
        for (const double ratio : {1.0, 1.5, 2.0}) {
            auto clock = std::make_shared<FakeClock>();
            Editor editor(sampleDocument(), clock);
            // An origin on whole device pixels, so the page and a fresh render share a grid.
            const double step = 1 / (zoom * ratio);
            editor.setViewport({zoom, {-37 * step, -23 * step}});
            CanvasView view(editor, makeSceneTileRenderer(gpu), threadExecutor());
            view.resize(640, 420);
            view.setBackingScale(ratio);
            view.layoutNow();
            drain(view.tiles());
            const std::string where =
                name + " zoom " + std::to_string(zoom) + " ratio " + std::to_string(ratio);
            EXPECT_TRUE(view.tiles().verify().empty()) << where;

            QImage shown;
            if (ratio == 1.0) {
                shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            } else {
                shown =
                    QImage(static_cast<int>(std::lround(640 * ratio)),
                           static_cast<int>(std::lround(420 * ratio)), QImage::Format_ARGB32_Premultiplied);
                shown.setDevicePixelRatio(ratio);
                view.compose(shown);
            }
            const QImage fresh = freshRender(editor.document(), editor.currentPage(), editor.viewport(),
                                             QSize(640, 420), ratio, view.tiles().background(), gpu.get());
            const int count = differing(shown, fresh);
            EXPECT_GE(count, 0) << where;
            EXPECT_LE(count, 16) << where;
            if (count > 16 || (zoom == 1.0 && ratio == 1.5)) {
                const QString file = QString::fromStdString(name);
                fresh.save(QStringLiteral(PELTO_CANVAS_PICTURES "/fresh-%1.png").arg(file));
                shown.save(QStringLiteral(PELTO_CANVAS_PICTURES "/canvas-%1.png").arg(file));
            }
        }
    }
}

TEST(CanvasViewPixels, TheCanvasShowsWhatCairoDrawsWithoutSeams) {
    expectGrabsMatchFreshRenders(nullptr, "cairo");
}

TEST(CanvasViewPixels, TheCanvasShowsWhatTheGPUCanvasDrawsOnTheCPUDeviceWithoutSeams) {
    const auto gpu = gpuCanvas(false);
    ASSERT_NE(gpu, nullptr);
    expectGrabsMatchFreshRenders(gpu, "gpu-cpu-device");
}

TEST(CanvasViewPixels, TheCanvasShowsWhatTheGPUCanvasDrawsOnVulkanWithoutSeams) {
    const auto gpu = gpuCanvas(true);
    if (!gpu) {
        GTEST_SKIP() << "no Vulkan device";
    }
    expectGrabsMatchFreshRenders(gpu, "gpu-vulkan");
}

TEST(CanvasViewPixels, TheApplicationsRendererMakesOneGPUCanvasWhenTheFirstTileIsDrawnOnTheGPU) {
    int made = 0;
    std::shared_ptr<GPUCanvas> canvas;
    const std::shared_ptr<TileRenderer> renderer = makeApplicationTileRenderer([&] {
        ++made;
        canvas = gpuCanvas(false);
        return canvas;
    });
    auto clock = std::make_shared<FakeClock>();
    Editor editor(sampleDocument(), clock);
    const auto shownBy = [&](bool onTheGPU) {
        GPUSwitch useGPU(onTheGPU);
        CanvasView view(editor, renderer, threadExecutor());
        view.resize(640, 420);
        view.layoutNow();
        drain(view.tiles());
        return std::pair(view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                         view.tiles().background());
    };
    shownBy(false);
    EXPECT_EQ(made, 0) << "a window drawing with Cairo makes no GPU canvas";
    const auto [shown, background] = shownBy(true);
    ASSERT_EQ(made, 1);
    ASSERT_NE(canvas, nullptr);
    const QImage fresh = freshRender(editor.document(), editor.currentPage(), editor.viewport(),
                                     QSize(640, 420), 1, background, canvas.get());
    EXPECT_LE(differing(shown, fresh), 16) << "the tiles are the GPU canvas's";
    shownBy(true);
    EXPECT_EQ(made, 1) << "every window shares the one canvas";
}

TEST(CanvasViewPixels, ARegionDrawnInOnePieceIsWhatTheGPUCanvasDraws) {
    std::shared_ptr<GPUCanvas> gpu;
    if (auto made = GPUCanvas::create(); auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made)) {
        gpu = std::move(*canvas);
    }
    if (!gpu) {
        GTEST_SKIP() << "no GPU canvas";
    }
    GPUSwitch useGPU(true);
    const Document doc = sampleDocument();
    const NodeID page = doc.pages().front();
    const RGBA bg{0.96, 0.96, 0.96, 1};
    auto clock = std::make_shared<FakeClock>();
    TileCache tiles(makeSceneTileRenderer(gpu), threadExecutor(), *clock);
    // 2.5 device pixels a point: 300.4 points give 751 pixels, the partial pixel rounded up.
    const Rect region{{-37, -23}, {300.4, 200}};
    const auto pixels = tiles.renderRegionInOrder(doc, page, region, 2.5, bg, RenderOptions());
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->width, 751);
    ASSERT_EQ(pixels->height, 500);
    const QImage got(pixels->bytes.data(), pixels->width, pixels->height, pixels->width * 4,
                     QImage::Format_ARGB32_Premultiplied);
    const QImage expected = freshRender(doc, page, {2.5, region.origin}, QSize(751, 500), 1, bg, gpu.get());
    EXPECT_EQ(differing(got, expected), 0);
    EXPECT_GT(differing(got, freshRender(doc, page, {2.5, {0, 0}}, QSize(751, 500), 1, bg, gpu.get())), 1000)
        << "a different rectangle looks different";
}

struct ViewFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    ManualExecutor executor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<CanvasView> view;
    NodeID frame;
    NodeID a;
    NodeID b;

    ViewFixture() {
        Document doc;
        const NodeID page = doc.pages().front();
        frame = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [](Node& n) {
            n.size = {1000, 1000};
            n.fills = std::vector<Paint>{};
        });
        a = doc.create(NodeKind::rectangle, std::nullopt, frame, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(10, 10);
            n.size = {20, 20};
        });
        b = doc.create(NodeKind::rectangle, std::nullopt, frame, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(600, 600);
            n.size = {30, 30};
        });
        doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [](Node& n) { n.size = {5, 5}; });
        editor = std::make_unique<Editor>(std::move(doc), clock);
        view = std::make_unique<CanvasView>(*editor, renderer, executor);
        view->resize(1200, 1200);
        view->setBackingScale(1);
        view->layoutNow();
        executor.drain();
        clock->advance(1);
        renderer->calls.clear();
    }
    /// The page rectangles the last edit drew (tiles drawn at once are one call each).
    std::vector<Rect> drawn() const {
        std::vector<Rect> out;
        for (const auto& c : renderer->calls) {
            out.insert(out.end(), c.rects.begin(), c.rects.end());
        }
        return out;
    }
};

TEST(CanvasViewEdits, AReorderInvalidatesExactlyTheReorderedChildren) {
    ViewFixture f;
    f.editor->edit([&](Document& d) { d.reorder(f.a, 1); });
    // Tiles under a (0,0) and b (1,1) are drawn again; the frame's other tiles are not.
    std::vector<Rect> drawn = f.drawn();
    EXPECT_EQ(drawn.size(), 2u);
}

// A change to a frame's children list draws again exactly the tiles of the children it added, removed
// or put in another order among the others, wherever in the list the change falls.
TEST(CanvasViewEdits, AChildrenListChangeDrawsOnlyTheChildrenItMoved) {
    // Four children in tiles of their own, and a fifth the cases may add in a tile of its own too.
    const std::array<Point, 5> places{Point{10, 10}, Point{600, 10}, Point{10, 600}, Point{600, 600},
                                      Point{1100, 10}};
    struct Case {
        const char* name;
        /// The frame's children after the edit, by place (4 is the added child).
        std::vector<int> after;
        /// The places whose tiles are drawn again.
        std::vector<int> drawn;
    };
    const Case cases[] = {
        {"add at the end", {0, 1, 2, 3, 4}, {4}},          {"add at the start", {4, 0, 1, 2, 3}, {4}},
        {"add in the middle", {0, 1, 4, 2, 3}, {4}},       {"delete the first", {1, 2, 3}, {0}},
        {"delete in the middle", {0, 2, 3}, {1}},          {"delete the last", {0, 1, 2}, {3}},
        {"swap two in the middle", {0, 2, 1, 3}, {1, 2}},  {"last to the front", {3, 0, 1, 2}, {0, 1, 2, 3}},
        {"add one, delete another", {0, 4, 2, 3}, {1, 4}},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        std::vector<NodeID> children;
        f.editor->edit([&](Document& d) {
            d.remove(f.a);
            d.remove(f.b);
            for (const Point at : places) {
                children.push_back(
                    d.create(NodeKind::rectangle, std::nullopt, f.frame, std::nullopt, [&](Node& n) {
                        n.transform = AffineTransform::translation(at.x, at.y);
                        n.size = {20, 20};
                    }));
            }
            d.remove(children[4]);
        });
        f.view->layoutNow();
        f.executor.drain();
        f.renderer->calls.clear();
        f.editor->edit([&](Document& d) {
            for (int place = 0; place < 4; ++place) {
                if (std::find(c.after.begin(), c.after.end(), place) == c.after.end()) {
                    d.remove(children[static_cast<std::size_t>(place)]);
                }
            }
            for (std::size_t i = 0; i < c.after.size(); ++i) {
                const auto place = static_cast<std::size_t>(c.after[i]);
                const auto index = static_cast<std::int64_t>(i);
                if (place == 4) {
                    d.create(NodeKind::rectangle, std::nullopt, f.frame, index, [&](Node& n) {
                        n.transform = AffineTransform::translation(places[4].x, places[4].y);
                        n.size = {20, 20};
                    });
                } else if (d.children(f.frame)[i] != children[place]) {
                    d.reorder(children[place], index);
                }
            }
        });
        for (int place = 0; place < 5; ++place) {
            const Rect under{places[static_cast<std::size_t>(place)], {20, 20}};
            const std::vector<Rect> drawn = f.drawn();
            const bool drawnAgain =
                std::any_of(drawn.begin(), drawn.end(), [&](const Rect& r) { return intersects(r, under); });
            const bool expected = std::find(c.drawn.begin(), c.drawn.end(), place) != c.drawn.end();
            EXPECT_EQ(drawnAgain, expected) << c.name << ": place " << place;
        }
    }
}

TEST(CanvasViewEdits, APageBackgroundInvalidatesEverythingAndAnotherPageNothing) {
    ViewFixture f;
    f.editor->edit([&](Document& d) {
        d.mutate(f.editor->currentPage(), [](Node& n) { n.background = RGBA{0.2, 0.2, 0.2, 1}; });
    });
    for (const auto& [key, tile] : f.view->tiles().front()->tiles) {
        EXPECT_FALSE(tile.current) << key.x << "," << key.y;
    }

    ViewFixture g;
    NodeID other;
    g.editor->edit([&](Document& d) { other = d.addPage("Other"); });
    g.renderer->calls.clear();
    g.editor->edit([&](Document& d) {
        d.create(NodeKind::rectangle, std::nullopt, other, std::nullopt, [](Node& n) { n.size = {50, 50}; });
    });
    EXPECT_TRUE(g.drawn().empty());
    EXPECT_TRUE(g.executor.jobs.empty());
}

TEST(CanvasViewZoom, APinchRegeneratesOnce012SecondsAfterItsLastStep) {
    ViewFixture f;
    const int first = f.view->tiles().front()->id;
    for (int step = 1; step <= 10; ++step) {
        f.editor->setViewport({1 + step * 0.02, {0, 0}});
        f.view->layoutNow();
        f.clock->advance(0.05);
    }
    EXPECT_EQ(f.view->tiles().front()->id, first); // 1.2 lies within the front's bounds
    f.clock->advance(0.07);
    f.view->layoutNow();
    const int settled = f.view->tiles().front()->id;
    EXPECT_NE(settled, first);
    EXPECT_NEAR(f.view->tiles().front()->scale, 1.2, 1e-9);
    // Panning at the settled zoom never regenerates.
    f.editor->setViewport({1.2, {100, 50}});
    f.clock->advance(1);
    f.view->layoutNow();
    EXPECT_EQ(f.view->tiles().front()->id, settled);
}

} // namespace pelto::canvasviewtest
