// The frame render cache and the prototype geometry: scale levels, one render for callers asking
// together, synchronous hits, eviction by count and by bytes, the 8192-pixel limit, keys that change
// with every edit of the frame and its subtree; content rectangles, paint outsets, moving shaders.

#include "PlayerTestSupport.h"

#include "app/prototype/ProtoGeometry.h"

#include <gtest/gtest.h>

namespace pelto::protorendercachetest {

using playertest::Page;
using playertest::Renders;

TEST(ProtoRenderCache, QuantisesScalesEightLevelsPerDoubling) {
    struct Case {
        double scale;
        int level;
    };
    for (const Case& c :
         std::vector<Case>{{1.0, 0}, {1.05, 1}, {2.0, 8}, {0.0, -45}, {-3.0, -45}, {0.5, -8}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(ProtoRenderCache::level(c.scale), c.level);
    }
    EXPECT_NEAR(ProtoRenderCache::levelScale(1), 1.0905, 1e-4);
}

struct CacheFixture : ::testing::Test {
    Renders renders;
    Page page;
    NodeID frame = page.frame("Home", {{0, 0}, {100, 200}});
    std::unique_ptr<ProtoRenderCache> cache =
        std::make_unique<ProtoRenderCache>(renders.renderer(), renders.runner());
    const Rect rect{{0, 0}, {100, 200}};
};

TEST_F(CacheFixture, TwoRequestsShareOneRenderAndHitsAnswerAtOnce) {
    std::vector<std::pair<int, qint64>> order;
    cache->image(page.doc, frame, rect, 1, [&](const QImage& p) { order.emplace_back(1, p.cacheKey()); });
    cache->image(page.doc, frame, rect, 1.0, [&](const QImage& p) { order.emplace_back(2, p.cacheKey()); });
    EXPECT_TRUE(order.empty()) << "completions of a render wait for the main thread";
    renders.run();
    ASSERT_EQ(renders.calls.size(), 1u);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].first, 1);
    EXPECT_EQ(order[1].first, 2);
    EXPECT_EQ(order[0].second, order[1].second) << "both callers get the same picture";

    bool answered = false;
    cache->image(page.doc, frame, rect, 0.95, [&](const QImage& p) { answered = !p.isNull(); });
    EXPECT_TRUE(answered) << "a cached picture is handed over before image returns";
    EXPECT_EQ(renders.calls.size(), 1u);
}

TEST_F(CacheFixture, LimitsTheBitmapTo8192PixelsASide) {
    cache->image(page.doc, frame, {{0, 0}, {20000, 100}}, 2, [](const QImage&) {});
    renders.run();
    ASSERT_EQ(renders.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(renders.calls[0].scale, 8192.0 / 20000);
    EXPECT_EQ(ProtoRenderCache::pixelSize(renders.calls[0].rect, renders.calls[0].scale), QSize(8192, 41));
}

TEST_F(CacheFixture, AnEmptyRectangleOrMissingLayerGivesNothingAndLeavesNothingPending) {
    int nothing = 0;
    cache->image(page.doc, frame, {{0, 0}, {0, 50}}, 1, [&](const QImage& p) { nothing += p.isNull(); });
    cache->image(page.doc, NodeID(7, 999), rect, 1, [&](const QImage& p) { nothing += p.isNull(); });
    renders.run();
    EXPECT_EQ(nothing, 2);
    EXPECT_TRUE(renders.calls.empty());
    EXPECT_EQ(cache->pendingCount(), 0u);
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(CacheFixture, The65thPictureEvictsTheFirstStoredEvenWhenUsedSince) {
    for (int i = 0; i < 64; ++i)
        cache->image(page.doc, frame, {{0, 0}, {10.0 + i, 10}}, 1, [](const QImage&) {});
    renders.run();
    const auto first = ProtoRenderCache::keyFor(page.doc, frame, {{0, 0}, {10, 10}}, 1);
    cache->image(page.doc, frame, {{0, 0}, {10, 10}}, 1, [](const QImage&) {});
    EXPECT_TRUE(cache->contains(first));
    cache->image(page.doc, frame, {{0, 0}, {500, 10}}, 1, [](const QImage&) {});
    renders.run();
    EXPECT_EQ(cache->count(), 64u);
    EXPECT_FALSE(cache->contains(first));
}

TEST_F(CacheFixture, ByteBudgetEvictsOldestFirst) {
    ProtoRenderCache small(renders.renderer(), renders.runner(), {64, 3 * 64 * 64 * 4});
    for (int i = 0; i < 5; ++i)
        small.image(page.doc, frame, {{0, 0}, {100.0 + i, 100}}, 1, [](const QImage&) {});
    renders.run();
    EXPECT_EQ(small.count(), 3u);
    EXPECT_LE(small.bytes(), std::size_t{3 * 64 * 64 * 4});
    EXPECT_FALSE(small.contains(ProtoRenderCache::keyFor(page.doc, frame, {{0, 0}, {100, 100}}, 1)));
    EXPECT_TRUE(small.contains(ProtoRenderCache::keyFor(page.doc, frame, {{0, 0}, {104, 100}}, 1)));
}

TEST_F(CacheFixture, EveryEditOfTheFrameOrItsSubtreeRendersAnew) {
    const NodeID card = page.layer("Card", {{10, 10}, {50, 50}}, frame, NodeKind::frame);
    const NodeID title = page.layer("Title", {{0, 0}, {20, 10}}, card);
    const auto ask = [&] {
        cache->image(page.doc, frame, rect, 1, [](const QImage&) {});
        renders.run();
    };
    ask();
    page.doc.mutate(title, [](Node& n) { n.opacity = 0.5; });
    ask();
    // Two edits of the frame itself: each must give a picture of its own.
    page.doc.mutate(frame, [](Node& n) { n.opacity = 0.9; });
    ask();
    page.doc.mutate(frame, [](Node& n) { n.opacity = 0.8; });
    ask();
    EXPECT_EQ(renders.calls.size(), 4u);
}

TEST(ProtoGeometry, ContentRectanglesFollowOverflowAndVisibleChildren) {
    Page page;
    const NodeID frame = page.frame("Scroll", {{0, 0}, {400, 800}});
    page.layer("Long", {{0, 1300}, {100, 200}}, frame);
    const NodeID hidden = page.layer("Hidden", {{0, 3000}, {900, 10}}, frame);
    page.doc.mutate(hidden, [](Node& n) { n.visible = false; });
    page.layer("Left", {{-500, -500}, {10, 10}}, frame);
    EXPECT_EQ(ProtoGeometry::contentRect(frame, page.doc), (Rect{{0, 0}, {400, 800}})) << "overflow none";
    page.doc.mutate(frame, [](Node& n) { n.overflow = OverflowDirection::vertical; });
    EXPECT_EQ(ProtoGeometry::contentRect(frame, page.doc), (Rect{{0, 0}, {400, 1500}}));
    EXPECT_EQ(ProtoGeometry::contentRect(NodeID(7, 999), page.doc), Rect{});
}

TEST(ProtoGeometry, TransformsIntoAnAncestorWithoutItsOwnPlace) {
    Page page;
    const NodeID frame = page.frame("F", {{1000, 1000}, {400, 800}});
    const NodeID card = page.layer("Card", {{10, 20}, {100, 100}}, frame, NodeKind::frame);
    const NodeID dot = page.layer("Dot", {{5, 5}, {4, 4}}, card);
    EXPECT_EQ(ProtoGeometry::transform(dot, frame, page.doc).apply(Point{0, 0}), (Point{15, 25}));
}

TEST(ProtoGeometry, PaintOutsetAndMovingShaders) {
    Page page;
    const NodeID frame = page.frame("F", {{0, 0}, {100, 100}});
    const NodeID plain = page.layer("Plain", {{0, 0}, {10, 10}}, frame);
    Node bare = *page.doc.node(plain);
    bare.fills.write().clear();
    bare.strokes.write().clear();
    bare.effects.write().clear();
    EXPECT_DOUBLE_EQ(ProtoGeometry::paintOutset(bare), 1);
    Node text = bare;
    text.kind = NodeKind::text;
    text.text = Cow<TextData>(TextData(u"Hi", TextStyle{}));
    text.text->write().style.fontSize = 40;
    EXPECT_DOUBLE_EQ(ProtoGeometry::paintOutset(text), 24);

    EXPECT_FALSE(ProtoGeometry::hasMovingShader(page.doc, frame));
    const NodeID group = page.layer("Group", {{0, 0}, {10, 10}}, frame, NodeKind::group);
    const NodeID shaded = page.layer("Shaded", {{0, 0}, {10, 10}}, group);
    page.doc.mutate(shaded, [](Node& n) {
        Effect e;
        e.kind = EffectKind::shader;
        ShaderSettings s = e.shaderSettings();
        s.set("speed", 1);
        e.setShaderSettings(s);
        n.effects.write().push_back(e);
    });
    EXPECT_TRUE(ProtoGeometry::hasMovingShader(page.doc, frame));
    page.doc.mutate(group, [](Node& n) { n.visible = false; });
    EXPECT_FALSE(ProtoGeometry::hasMovingShader(page.doc, frame)) << "inside a hidden group";
}

} // namespace pelto::protorendercachetest
