// Lifting on the canvas: a large layer dragged with the pointer is drawn from an image of its own that
// follows the pointer, while the tiles draw the page without it; the layer returns to the tiles when
// the drag ends.

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "editor/LocalSyncHub.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/canvas/CanvasOverlay.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "render/scene/SceneRenderer.h"

#include <cairo.h>

#include <gtest/gtest.h>

namespace pelto::canvaslifttest {

using namespace canvastest;

struct Session : CanvasSession {
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    NodeID page;
    NodeID big;   ///< (100, 100) 400 × 400, red: 640,000 device pixels at 2×
    NodeID small; ///< (600, 100) 100 × 100: 40,000 device pixels at 2×

    Session() {
        Document doc;
        page = doc.pages().front();
        big = addRectangle(doc, page, {{100, 100}, {400, 400}}, {1, 0, 0, 1});
        small = addRectangle(doc, page, {{600, 100}, {100, 100}}, {0, 0, 1, 1});
        open(std::move(doc), renderer, {.backingScale = 2});
    }
    [[nodiscard]] bool hiddenFromTiles(NodeID id) const {
        return view->tiles().options().hidden.contains(id);
    }
};

TEST(CanvasLift, ALargeLayerDraggedIsDrawnFromItsImageAndReturnsToTheTiles) {
    Session s;
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {300, 300});
    s.move({310, 305});
    s.move({320, 310});
    s.view->layoutNow();
    ASSERT_TRUE(s.interaction->movingNodes());
    EXPECT_TRUE(s.view->liftPending()) << "the image is drawn off the main thread";
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.hiddenFromTiles(s.big)) << "until the image is in, the tiles draw the layer";

    s.settle();
    const CanvasLift* lift = s.view->lift();
    ASSERT_NE(lift, nullptr);
    EXPECT_FALSE(s.view->liftPending());
    EXPECT_EQ(lift->ids, std::vector<NodeID>{s.big});
    EXPECT_FALSE(lift->remote);
    EXPECT_EQ(lift->image.size(), QSize(800, 800)) << "400 points at 2 device pixels each";
    EXPECT_EQ(QColor(lift->image.pixel(400, 400)), QColor(Qt::red));
    EXPECT_TRUE(s.hiddenFromTiles(s.big));

    // Further steps only move the image with the layer.
    const std::size_t renders = s.renderer->calls.size();
    s.move({360, 340});
    s.settle();
    ASSERT_EQ(s.view->lift(), lift) << "one image for the whole move";
    const Point moved = s.editor->document().absoluteBounds(s.big).origin;
    EXPECT_GT(moved.x, 140);
    EXPECT_EQ(lift->origin, moved);
    EXPECT_EQ(s.renderer->calls.size(), renders) << "moving a lifted layer draws no tile";
    QImage shown(900 * 2, 700 * 2, QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(2);
    s.view->compose(shown);
    EXPECT_EQ(QColor(shown.pixel(2 * 480, 2 * 520)), QColor(Qt::red)) << "drawn where the layer went";

    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {360, 340});
    s.settle();
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.hiddenFromTiles(s.big)) << "the layer is drawn by the tiles again";
    EXPECT_EQ(s.editor->document().absoluteBounds(s.big).origin, moved);
}

TEST(CanvasLift, SmallLayersAndLateImagesAreNotLifted) {
    Session s;
    // 100 × 100 points at 2×: 40,000 pixels are redrawn by the tiles faster than an image is made.
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {650, 150});
    s.move({670, 160});
    s.move({690, 170});
    ASSERT_TRUE(s.interaction->movingNodes());
    EXPECT_FALSE(s.view->liftPending());
    s.settle();
    EXPECT_EQ(s.view->lift(), nullptr);
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {690, 170});
    s.settle();

    // The big layer's image arrives after its move ended: it is thrown away.
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {300, 300});
    s.move({310, 305});
    s.move({320, 310});
    s.view->layoutNow();
    ASSERT_TRUE(s.view->liftPending());
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {320, 310});
    s.view->layoutNow();
    s.executor.drain();
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.view->liftPending());
    EXPECT_FALSE(s.hiddenFromTiles(s.big));
}

TEST(CanvasLift, OutlineModeAndBlendModesKeepLayersInTheTiles) {
    Session s;
    s.editor->setOutlineMode(true);
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {300, 300});
    s.move({310, 305});
    s.move({320, 310});
    s.settle();
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.view->liftPending());
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {320, 310});
}

/// A row of three 100 × 100 children 20 apart in an auto-layout frame at (100, 100).
struct FlowSession : Session {
    NodeID row;
    std::vector<NodeID> kids;

    FlowSession() {
        editor->perform("Row", [&](Document& d) {
            row = d.create(NodeKind::frame, "Row", page, std::nullopt, [](Node& n) {
                n.transform = AffineTransform::translation(100, 250);
                n.size = {340, 100};
                n.layout.mode = LayoutMode::horizontal;
                n.layout.gap = 20;
            });
            for (int i = 0; i < 3; ++i)
                kids.push_back(addRectangle(d, row, {{120.0 * i, 0}, {100, 100}}, {0, 0.5, 0, 1}));
        });
        settle();
    }
    [[nodiscard]] Rect bounds(NodeID id) const { return editor->document().absoluteBounds(id); }
};

TEST(CanvasFlowLift, ChildrenOfAnAutoLayoutFrameAreLiftedAndGlideIntoTheirSlots) {
    FlowSession s;
    s.editor->select(s.kids[0]);
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {150, 300});
    s.move({160, 300});
    s.move({170, 300});
    s.view->layoutNow();
    const CanvasFlowLift* flow = s.view->flowLift();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(s.view->lift(), nullptr) << "never both";
    EXPECT_EQ(flow->container, s.row);
    EXPECT_EQ(flow->children, s.kids);
    EXPECT_EQ(flow->movers, std::set<NodeID>{s.kids[0]});
    for (const NodeID kid : s.kids)
        EXPECT_TRUE(s.hiddenFromTiles(kid));
    EXPECT_EQ(flow->pieces.at(s.kids[1]).image.size(), QSize(200, 200));
    EXPECT_TRUE(s.view->overlay().hidesSelection);

    // Past the middle sibling: the mover follows the pointer, the siblings glide into their new slots.
    s.move({320, 300});
    s.view->layoutNow();
    const double now = s.clock->now();
    const CanvasFlowPiece& mover = flow->pieces.at(s.kids[0]);
    EXPECT_EQ(mover.at(now).origin, (Point{100 + 170, 250})) << "the press point's offset kept";
    const CanvasFlowPiece& sibling = flow->pieces.at(s.kids[1]);
    const Rect slot = s.bounds(s.kids[1]);
    ASSERT_NE(slot.origin, (Point{220, 250})) << "the layout moved the middle child";
    EXPECT_EQ(sibling.to, slot);
    EXPECT_DOUBLE_EQ(sibling.duration, 0.2);
    EXPECT_EQ(sibling.at(now), sibling.from) << "starts where it was shown";
    EXPECT_EQ(sibling.at(now + 0.2), slot);

    // The drag ends: everything glides home for 0.2 s, then the tiles draw the children again and
    // the pieces go once the fresh tiles are in.
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {320, 300});
    s.view->layoutNow();
    EXPECT_EQ(s.view->flowLift(), nullptr);
    ASSERT_NE(s.view->flowSettling(), nullptr);
    EXPECT_EQ(s.view->flowSettling()->pieces.size(), 3u);
    EXPECT_TRUE(s.hiddenFromTiles(s.kids[0]));
    s.clock->advance(0.2);
    EXPECT_EQ(s.view->flowSettling(), nullptr);
    EXPECT_FALSE(s.hiddenFromTiles(s.kids[0]));
    EXPECT_FALSE(s.view->overlay().hidesSelection);
    EXPECT_EQ(s.view->flowLeftovers(), 3u) << "kept until the tiles are in";
    s.settle();
    EXPECT_EQ(s.view->flowLeftovers(), 0u);
}

TEST(CanvasFlowLift, AChildDraggedOutLeavesAtOnceAndMovingOnEndsTheSettle) {
    FlowSession s;
    s.editor->select(s.kids[2]);
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {390, 300});
    s.move({395, 300});
    s.move({400, 300});
    s.view->layoutNow();
    ASSERT_NE(s.view->flowLift(), nullptr);
    // Far below the frame: the child leaves the row, its piece goes, the siblings settle.
    s.move({400, 600});
    s.view->layoutNow();
    ASSERT_NE(s.editor->document().node(s.kids[2])->parent, s.row);
    EXPECT_EQ(s.view->flowLift(), nullptr);
    ASSERT_NE(s.view->flowSettling(), nullptr);
    EXPECT_EQ(s.view->flowSettling()->pieces.size(), 2u);
    EXPECT_FALSE(s.view->flowSettling()->hidden.contains(s.kids[2]));
    // Moving on while the siblings settle finishes the settle at once.
    s.move({420, 620});
    s.view->layoutNow();
    EXPECT_EQ(s.view->flowSettling(), nullptr);
    EXPECT_FALSE(s.hiddenFromTiles(s.kids[0]));
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {420, 620});
}

/// Two editors of one document joined by a local hub, each one's live preview streamed to the other
/// as the presence sync does; the second shows its page on a canvas. The first drags the 400 × 400
/// red layer at (100, 100) with its own interaction.
struct PeerSession {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::unique_ptr<Editor> peer;
    std::unique_ptr<Editor> local;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    std::unique_ptr<Interaction> peerHand;
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    ManualExecutor executor;
    std::unique_ptr<CanvasView> view;
    NodeID big;

    PeerSession() {
        Document doc;
        big = addRectangle(doc, doc.pages().front(), {{100, 100}, {400, 400}}, {1, 0, 0, 1});
        for (const std::uint32_t client : {1u, 2u}) {
            Document copy = doc;
            copy.setClientID(client);
            (client == 1 ? peer : local) = std::make_unique<Editor>(std::move(copy), clock);
        }
        for (Editor* e : {peer.get(), local.get()}) {
            sessions.push_back(
                std::make_unique<CollaborationSession>(*e, hub.connect(e->document().clientID())));
            const std::uint32_t client = e->document().clientID();
            QObject::connect(e, &Editor::previewChanged, [this, e, client] {
                if (const auto preview = e->gesturePreview())
                    for (auto& s : sessions)
                        s->receivePreview(client, *preview);
            });
            QObject::connect(e, &Editor::previewEnded, [this, client](std::optional<SyncStamp> stamp) {
                for (auto& s : sessions)
                    s->receivePreviewEnd(client, stamp);
            });
        }
        for (auto& s : sessions)
            s->start();
        peer->setViewSize({900, 700});
        peerHand = std::make_unique<Interaction>(*peer);
        view = std::make_unique<CanvasView>(*local, renderer, executor);
        view->resize(900, 700);
        local->setViewSize({900, 700});
        view->setBackingScale(1);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }
    ~PeerSession() {
        view.reset();
        peerHand.reset();
        sessions.clear();
    }
    /// Delivers what was sent and lets one preview interval pass, then lays the canvas out.
    void deliver() {
        hub.deliver(false);
        clock->advance(Editor::previewInterval);
        hub.deliver(false);
        settle();
    }
    void settle() {
        view->layoutNow();
        executor.drain();
        view->layoutNow();
    }
    [[nodiscard]] QImage shown() const {
        QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
        view->compose(image);
        return image;
    }
};

TEST(CanvasLift, APeersDragIsLiftedAndGlidesBetweenItsReports) {
    PeerSession s;
    s.peerHand->mouseDown({300, 300}, {}, 1);
    s.peerHand->mouseDragged({310, 300}, {});
    s.peerHand->mouseDragged({320, 300}, {});
    s.deliver();
    ASSERT_EQ(s.local->previewMovingNodes(), std::vector<NodeID>{s.big}) << "the peer's preview arrived";
    const CanvasLift* lift = s.view->lift();
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->remote);
    EXPECT_TRUE(s.view->tiles().options().hidden.contains(s.big));
    const double before = lift->origin.x;
    EXPECT_EQ(before, s.local->document().absoluteBounds(s.big).minX());

    // The next report 40 points on: the image glides there over 1.5 report intervals.
    s.peerHand->mouseDragged({360, 300}, {});
    s.deliver();
    ASSERT_EQ(s.view->lift(), lift) << "one image for the whole drag";
    const double after = lift->origin.x;
    ASSERT_EQ(after, before + 40);
    ASSERT_TRUE(lift->slide);
    const double glide = lift->slide->duration;
    EXPECT_NEAR(glide, 1.5 * Editor::previewInterval, 1e-9);
    // Red reaches right of the old right edge only as the image glides: a column 30 points past
    // the old edge is red at the end, a column 10 points past it from half way.
    const int right = static_cast<int>(before) + 400;
    const auto red = [](const QImage& image, int x) {
        return QColor(image.pixel(x, 300)) == QColor(Qt::red);
    };
    const QImage atStart = s.shown();
    EXPECT_TRUE(red(atStart, right - 5));
    EXPECT_FALSE(red(atStart, right + 10));
    s.clock->advance(glide / 2);
    const QImage halfway = s.shown();
    EXPECT_TRUE(red(halfway, right + 10));
    EXPECT_FALSE(red(halfway, right + 30));
    s.clock->advance(glide / 2);
    const QImage atEnd = s.shown();
    EXPECT_TRUE(red(atEnd, right + 30));
    EXPECT_FALSE(red(atEnd, static_cast<int>(before) + 20)) << "the place it left shows the tiles";

    // The peer lets go: the lift ends and the tiles draw the layer where it landed.
    s.peerHand->mouseUp({360, 300}, {});
    s.deliver();
    s.deliver();
    EXPECT_FALSE(s.local->previewMovingNodes());
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.view->tiles().options().hidden.contains(s.big));
    EXPECT_EQ(s.local->document().absoluteBounds(s.big).minX(), after);
}

/// How much darker `p` is than `q`, summed over the three channels.
int darkerBy(QRgb p, QRgb q) {
    return (qRed(q) - qRed(p)) + (qGreen(q) - qGreen(p)) + (qBlue(q) - qBlue(p));
}

TEST(CanvasFlowLift, ADraggedChildFloatsOnAShadowThatFadesAsItSettles) {
    FlowSession s;
    s.editor->select(s.kids[0]);
    QTest::mousePress(s.view.get(), Qt::LeftButton, {}, {150, 300});
    s.move({160, 300});
    s.move({170, 300});
    s.view->layoutNow();
    ASSERT_NE(s.view->flowLift(), nullptr);
    const auto shown = [&] {
        QImage image(900 * 2, 700 * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        s.view->compose(image);
        return image;
    };
    // Device pixels just under the bottom edges (y 350 points), of the mover (now 120..220 points
    // across) and of the last sibling (340..440), and just above the mover's top edge. The page
    // beside the last sibling (500) lies in the same tile as the pixel under it (256..512 points),
    // so the two differ only by what the pieces cast: a neighbouring tile would come from whichever
    // generation the cache holds at that moment, which a memory-pressure report of the machine
    // changes (it drops the coarse generation that covers it).
    const auto under = [](double x) { return QPoint(int(2 * x), 2 * 351); };
    const QImage floating = shown();
    const QRgb belowMover = floating.pixel(under(170));
    const QRgb belowSibling = floating.pixel(under(390));
    const QRgb aboveMover = floating.pixel(int(2 * 170), 2 * 249);
    EXPECT_GE(darkerBy(belowMover, belowSibling), 12) << "the mover casts a shadow";
    EXPECT_LT(darkerBy(aboveMover, belowSibling), darkerBy(belowMover, belowSibling))
        << "the shadow falls downwards";
    EXPECT_EQ(floating.pixel(under(390)), floating.pixel(under(500))) << "siblings lie flat";

    // Halfway through the settle the shadow is fainter; at its end it is gone.
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {170, 300});
    s.view->layoutNow();
    ASSERT_NE(s.view->flowSettling(), nullptr);
    s.clock->advance(0.1);
    const QRgb settling = shown().pixel(under(170));
    EXPECT_GT(darkerBy(settling, belowSibling), 0);
    EXPECT_LT(darkerBy(settling, belowSibling), darkerBy(belowMover, belowSibling));
    s.clock->advance(0.1);
    EXPECT_EQ(s.view->flowLeftovers(), 3u);
    EXPECT_EQ(shown().pixel(under(170)), belowSibling);
}

/// Tiles drawn with Cairo (the tile path is not what these tests look at) and regions drawn on the
/// GPU canvas, as the application's renderer draws them.
class CairoTilesGPURegions final : public TileRenderer {
public:
    explicit CairoTilesGPURegions(std::shared_ptr<GPUCanvas> gpu)
        : scene_(makeSceneTileRenderer(std::move(gpu))) {}
    std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect, double scale) override {
        return scene_->renderTile(scene, rect, scale);
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>>) override {
        std::vector<std::shared_ptr<TileSurface>> out;
        for (const Rect& r : rects)
            out.push_back(scene_->renderTile(scene, r, scale));
        return out;
    }
    std::optional<RegionPixels> renderRegion(const TileScene& scene, const Rect& rect, int width, int height,
                                             double scale) override {
        ++regions;
        return scene_->renderRegion(scene, rect, width, height, scale);
    }
    int regions = 0;

private:
    std::unique_ptr<TileRenderer> scene_;
};

struct GPUSwitch {
    explicit GPUSwitch(bool on) { TileCache::useGPU = on; }
    ~GPUSwitch() { TileCache::useGPU = false; }
};

/// A page of 20-point stripes under a frosted pane (300 × 200 at (100, 100), a background blur):
/// wherever the pane goes, what shows through it is different.
struct LiveSession : CanvasSession {
    std::shared_ptr<CairoTilesGPURegions> renderer =
        std::make_shared<CairoTilesGPURegions>(std::shared_ptr<GPUCanvas>(
            std::get<std::unique_ptr<GPUCanvas>>(GPUCanvas::create(std::make_shared<GPU::CPUDevice>()))));
    NodeID page;
    NodeID pane;
    static constexpr int width = 600;
    static constexpr int height = 400;

    LiveSession() {
        Document doc;
        page = doc.pages().front();
        for (int i = 0; i < width / 20; ++i)
            addRectangle(doc, page, {{20.0 * i, 0}, {20, height}},
                         i % 2 == 0 ? RGBA{0.9, 0.1, 0.1, 1} : RGBA{0.1, 0.2, 0.9, 1});
        pane = addRectangle(doc, page, {{100, 100}, {300, 200}}, {1, 1, 1, 0.3});
        doc.mutate(pane, [](Node& n) {
            Effect blur;
            blur.kind = EffectKind::backgroundBlur;
            blur.radius = 6;
            n.effects = Cow<std::vector<Effect>>(std::vector<Effect>{blur});
        });
        open(std::move(doc), renderer, {.width = width, .height = height, .focus = false});
    }
    /// Selects the pane and drags it 20 points right and 10 down, the button still held.
    void startMovingThePane() {
        editor->select(pane);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, {250, 200});
        move({260, 205});
        move({270, 210});
        settle();
    }
    [[nodiscard]] QImage shown() const {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        view->compose(image);
        return image;
    }
    /// The document as it is now, drawn afresh with Cairo over the canvas background.
    [[nodiscard]] QImage fresh() const {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        const RGBA bg = view->tiles().background();
        image.fill(QColor::fromRgbF(float(bg.r), float(bg.g), float(bg.b)));
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            image.bits(), CAIRO_FORMAT_ARGB32, width, height, int(image.bytesPerLine()));
        cairo_t* cr = cairo_create(target);
        const Rect world{editor->viewport().origin, {double(width), double(height)}};
        cairo_translate(cr, -world.minX(), -world.minY());
        SceneRenderer::shared().renderPage(editor->document(), page, cr, world, 1, RenderOptions());
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        return image;
    }
};

/// Pixels where a channel differs by more than 8 levels.
int differing(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8)
                ++count;
        }
    }
    return count;
}

TEST(CanvasLiveLift, ALayerShowingABackdropIsDrawnWithWhatIsBehindItWhereverItMoves) {
    GPUSwitch useGPU(true);
    LiveSession s;
    s.startMovingThePane();
    ASSERT_TRUE(s.interaction->movingNodes());
    const CanvasLift* lift = s.view->lift();
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->live);
    EXPECT_FALSE(s.view->liftPending()) << "drawn at once, not in the background";
    EXPECT_TRUE(s.view->tiles().options().hidden.contains(s.pane));
    const std::size_t renders = s.view->liveRegionMillis().size();
    EXPECT_GE(renders, 1u);
    EXPECT_LE(differing(s.shown(), s.fresh()), 40) << "the pane over the stripes now under it";

    // Half a stripe on: the stripes behind the pane shift, so a still image would show the old ones.
    s.move({280, 217});
    s.settle();
    ASSERT_EQ(s.view->lift(), lift);
    EXPECT_GT(s.view->liveRegionMillis().size(), renders) << "drawn again for the new place";
    EXPECT_EQ(lift->rect.minX(), s.editor->document().absoluteBounds(s.pane).minX());
    EXPECT_LE(differing(s.shown(), s.fresh()), 40);

    // A layout pass with nothing changed only shows the same image again.
    const std::size_t after = s.view->liveRegionMillis().size();
    s.view->layoutNow();
    EXPECT_EQ(s.view->liveRegionMillis().size(), after);

    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {280, 217});
    s.settle();
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.view->tiles().options().hidden.contains(s.pane)) << "the tiles draw the pane again";
    EXPECT_LE(differing(s.shown(), s.fresh()), 40);
}

TEST(CanvasLiveLift, WithoutTheGPURendererABackdropLayerStaysInTheTiles) {
    GPUSwitch useGPU(false);
    LiveSession s;
    s.startMovingThePane();
    ASSERT_TRUE(s.interaction->movingNodes());
    EXPECT_EQ(s.view->lift(), nullptr);
    EXPECT_FALSE(s.view->liftPending());
    EXPECT_EQ(s.renderer->regions, 0);
    EXPECT_FALSE(s.view->tiles().options().hidden.contains(s.pane));
    EXPECT_LE(differing(s.shown(), s.fresh()), 40) << "the tiles draw the moved pane";
    QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, {270, 210});
}

} // namespace pelto::canvaslifttest
