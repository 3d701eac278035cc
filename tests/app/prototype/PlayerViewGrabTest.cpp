// What the player view shows equals the scene renderer's own picture of the frame, at device pixel
// ratios 1 and 2, in fitWidth, in fit and on a device's screen; an edit made while an overlay opens
// is shown once it has opened.

#include "PlayerTestSupport.h"

#include "app/prototype/PrototypePlayerView.h"
#include "editor/Editor.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace pelto::playerviewgrabtest {

using playertest::Page;

struct Grab {
    std::deque<std::function<void()>> jobs;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ProtoRenderCache cache{ProtoRenderCache::sceneRenderer(),
                           [this](std::function<void()> job) { jobs.push_back(std::move(job)); }};
    void run() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }
    QImage render(PrototypePlayerView& view, double ratio) {
        QImage picture(static_cast<int>(view.width() * ratio), static_cast<int>(view.height() * ratio),
                       QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        view.render(&painter);
        painter.end();
        return picture;
    }
};

/// The largest difference of one channel between two pictures over `area` of the first and the
/// whole of the second.
int difference(const QImage& shown, QRect area, const QImage& reference) {
    int worst = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QColor a = shown.pixelColor(area.x() + x, area.y() + y);
            const QColor b = reference.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    return worst;
}

Page sample() {
    Page page;
    const NodeID frame = page.frame("Frame", {{0, 0}, {200, 100}});
    page.doc.mutate(frame, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{0.9, 0.95, 1, 1}, 1)}; });
    const NodeID box = page.layer("Box", {{20, 10}, {70, 50}}, frame);
    page.doc.mutate(box, [](Node& n) {
        n.fills.write() = {Paint::solid(RGBA{0.1, 0.4, 1, 1}, 1)};
        n.corners = CornerRadii::all(8);
    });
    const NodeID dot = page.layer("Dot", {{120, 30}, {50, 50}}, frame, NodeKind::ellipse);
    page.doc.mutate(dot, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{1, 0.5, 0.1, 1}, 1)}; });
    return page;
}

TEST(PlayerViewGrab, ShowsTheRenderersOwnPicture) {
    struct Case {
        const char* name;
        PrototypePlayer::Fit fit;
        QSize view;
        bool device;
    };
    const std::vector<Case> cases{{"fitWidth", PrototypePlayer::Fit::fitWidth, {200, 100}, false},
                                  {"fit", PrototypePlayer::Fit::fit, {400, 300}, false},
                                  {"device", PrototypePlayer::Fit::fit, {1000, 1000}, true}};
    for (const Case& c : cases)
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio));
            Grab grab;
            Page page = sample();
            if (c.device)
                page.doc.mutate(page.page, [](Node& n) {
                    PrototypeDevice device;
                    device.preset = "Desktop"; // a bare screen: nothing drawn over the frame
                    device.size = {200, 100};
                    n.prototypeDevice = Cow<PrototypeDevice>(device);
                });
            const NodeID frame = page.doc.children(page.page).front();
            PrototypePlayerView view(
                nullptr, page.doc, page.page, frame,
                {grab.cache, grab.clock, {}, {}, 1 << 20, [](const QUrl&) { return false; }, {}, {}});
            view.pixelRatio = ratio;
            view.player().fit = c.fit;
            view.player().showsDevice = c.device;
            view.resize(c.view);
            view.begin();
            grab.run();
            ASSERT_TRUE(view.player().hasShownFrame());
            const QImage shown = grab.render(view, ratio);

            const PrototypePlayer::Geometry g = view.player().geometry(frame);
            const double scale = ratio * g.scale;
            const QImage reference = ProtoRenderCache::sceneRenderer()(
                page.doc, frame, {{0, 0}, {200, 100}},
                ProtoRenderCache::levelScale(ProtoRenderCache::level(scale)));
            const QRect area(static_cast<int>(std::lround(g.screen.minX() * ratio)),
                             static_cast<int>(std::lround(g.screen.minY() * ratio)), reference.width(),
                             reference.height());
            ASSERT_EQ(ProtoRenderCache::levelScale(ProtoRenderCache::level(scale)), scale)
                << "the cases pick scales that are levels, so the picture is drawn pixel for pixel";
            EXPECT_LE(difference(shown, area, reference), 2);
        }
}

TEST(PlayerViewGrab, ADevicesScreenIsWhiteBelowAShortFrame) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        Grab grab;
        Page page = sample(); // a frame of 200 × 100 on a screen of 200 × 200
        page.doc.mutate(page.page, [](Node& n) {
            PrototypeDevice device;
            device.preset = "Desktop";
            device.size = {200, 200};
            n.prototypeDevice = Cow<PrototypeDevice>(device);
        });
        const NodeID frame = page.doc.children(page.page).front();
        PrototypePlayerView view(
            nullptr, page.doc, page.page, frame,
            {grab.cache, grab.clock, {}, {}, 1 << 20, [](const QUrl&) { return false; }, {}, {}});
        view.pixelRatio = ratio;
        view.player().fit = PrototypePlayer::Fit::fit;
        view.player().showsDevice = true;
        view.resize(1000, 1000);
        view.begin();
        grab.run();
        ASSERT_TRUE(view.player().hasShownFrame());
        const QImage shown = grab.render(view, ratio);
        const PrototypePlayer::Geometry g = view.player().geometry(frame);
        const QPoint below(static_cast<int>(g.screen.midX() * ratio),
                           static_cast<int>((g.screen.maxY() - g.screen.size.height * 0.1) * ratio));
        EXPECT_EQ(shown.pixelColor(below), QColor(Qt::white));
    }
}

TEST(PlayerViewGrab, AnOpenOverlayCastsItsShadowOnTheDimmedScreen) {
    Grab grab;
    Page page = sample();
    const NodeID frame = page.doc.children(page.page).front();
    const NodeID card = page.frame("Card", {{400, 0}, {80, 40}});
    page.doc.mutate(card, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{1, 1, 1, 1}, 1)}; });
    PrototypePlayerView view(
        nullptr, page.doc, page.page, frame,
        {grab.cache, grab.clock, {}, {}, 1 << 20, [](const QUrl&) { return false; }, {}, {}});
    view.pixelRatio = 1;
    view.player().fit = PrototypePlayer::Fit::fitWidth;
    view.resize(200, 100);
    view.begin();
    grab.run();
    ASSERT_TRUE(view.player().perform(Page::of(ActionKind::openOverlay, card), frame));
    grab.run();
    grab.clock->advance(5);
    ASSERT_EQ(view.player().overlays().size(), 1u);
    const Rect placed = view.player().overlays().back().rect;
    ASSERT_EQ(placed, (Rect{{60, 30}, {80, 40}})) << "centred on the 200 by 100 screen";
    const QImage shown = grab.render(view, 1);
    // Under the card's bottom edge the shadow darkens the dimmed frame; far from it, only the dim.
    const auto brightness = [&](int x, int y) { return qGray(shown.pixel(x, y)); };
    const int underEdge = brightness(100, 72);
    const int farBelow = brightness(100, 95);
    const int farAside = brightness(5, 50);
    EXPECT_LT(underEdge, farBelow - 3);
    EXPECT_NEAR(farBelow, farAside, 2);
    EXPECT_GT(brightness(100, 50), 240) << "the card itself is drawn over its shadow";
}

TEST(PlayerViewGrab, AnEditMadeWhileAnOverlayOpensShowsWhenItHasOpened) {
    Grab grab;
    Page page = sample();
    const NodeID frame = page.doc.children(page.page).front();
    const NodeID menu = page.frame("Menu", {{400, 0}, {100, 50}});
    page.doc.mutate(menu, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{1, 0, 0, 1}, 1)}; });
    ProtoAction open = Page::of(ActionKind::openOverlay, menu);
    open.transition.kind = TransitionKind::dissolve;
    open.transition.duration = 0.3;
    open.transition.easing = EasingKind::linear;
    page.react(frame, TriggerKind::onClick, {open});
    Editor editor{Document(), grab.clock};
    editor.load(page.doc, std::nullopt);
    PrototypePlayerView view(
        &editor, page.doc, page.page, frame,
        {grab.cache, grab.clock, {}, {}, 1 << 20, [](const QUrl&) { return false; }, {}, {}});
    view.pixelRatio = 1;
    view.resize(200, 100);
    view.show();
    view.begin();
    grab.run();
    ASSERT_TRUE(view.player().hasShownFrame());

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 90));
    grab.run();
    ASSERT_EQ(view.player().overlays().size(), 1u);
    ASSERT_TRUE(view.player().isTransitioning()) << "the overlay is dissolving in";
    editor.perform("Recolour", [&](Document& d) {
        d.mutate(menu, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{0, 0.8, 0, 1}, 1)}; });
    });
    // The editor's change comes 120 ms later, while the overlay still dissolves in; then it ends.
    for (double t = 0; t < 0.5; t += PrototypePlayer::frameInterval) {
        grab.clock->advance(PrototypePlayer::frameInterval);
        grab.run();
    }
    ASSERT_FALSE(view.player().isTransitioning());
    const QColor shown = grab.render(view, 1).pixelColor(100, 50); // the overlay's middle
    EXPECT_LT(shown.red(), 40) << "the old red";
    EXPECT_GT(shown.green(), 160) << "the new green";
}

} // namespace pelto::playerviewgrabtest
