#include "gpu/GeometryCache.h"

#include "gpu/CPUDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace geometrycachetest {

const Color red{1, 0, 0, 1};

Path keyed(Path p, std::uint64_t key) {
    p.key = key;
    return p;
}

// A closed polygon of `n` corners on the ellipse inscribed in `r`.
Path ellipsePolygon(const Rect& r, int n) {
    Path p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const Point q{r.midX() + r.width() / 2 * std::cos(a), r.midY() + r.height() / 2 * std::sin(a)};
        if (i == 0)
            p.move(q);
        else
            p.line(q);
    }
    p.close();
    return p;
}

Frame frame(std::vector<Item> items, std::uint64_t id, std::uint64_t version = 1) {
    return {Rect::infinite(), std::move(items), id, version};
}

std::vector<std::size_t> indices(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

TEST(GeometryCacheTest, UnchangedFramesAreNotFlattenedAgain) {
    CPUDevice device;
    GeometryCache cache(0, device);
    ASSERT_TRUE(cache.valid());
    EXPECT_EQ(cache.buffer()->size(), 1'048'576u);
    std::vector<Frame> frames = {
        frame({Item::fill(Path::rect({{0, 0}, {10, 10}}), Paint::solid(red), {})}, 7)};
    ASSERT_TRUE(cache.ensure(frames, indices(1)));
    EXPECT_EQ(cache.used(), 4u);
    const DeviceBuffer* buffer = cache.buffer().get();
    ASSERT_TRUE(cache.ensure(frames, indices(1)));
    EXPECT_EQ(cache.used(), 4u);
    EXPECT_EQ(cache.garbage(), 0u);
    EXPECT_EQ(cache.buffer().get(), buffer);

    // A new version is flattened into fresh space; the old edges stay where they were.
    const Edge first = cache.edge(0);
    frames[0].items.push_back(Item::fill(Path::rect({{20, 0}, {10, 10}}), Paint::solid(red), {}));
    frames[0].version = 2;
    EXPECT_EQ(cache.items(frames[0], 0), nullptr);
    ASSERT_TRUE(cache.ensure(frames, indices(1)));
    EXPECT_EQ(cache.used(), 12u);
    EXPECT_EQ(cache.garbage(), 4u);
    EXPECT_EQ(cache.edge(0), first);
    const auto* entries = cache.items(frames[0], 0);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].segStart, 4u);
    EXPECT_EQ((*entries)[1].segStart, 8u);
    EXPECT_EQ((*entries)[1].segCount, 4u);
}

TEST(GeometryCacheTest, ItemsWithTheSameKeyShareEdgesAcrossFrames) {
    CPUDevice device;
    GeometryCache cache(0, device);
    const Path shape = keyed(Path::rect({{0, 0}, {10, 10}}), 41);
    const AffineTransform t = AffineTransform::translation(5, 5);
    std::vector<Frame> first = {frame({Item::fill(shape, Paint::solid(red), t)}, 1)};
    ASSERT_TRUE(cache.ensure(first, indices(1)));
    const GeometryCache::Entry original = cache.items(first[0], 0)->front();
    EXPECT_FALSE(original.reused);

    // Another frame, later, with the same fill in another colour: found, not flattened.
    std::vector<Frame> second = {first[0], frame({Item::fill(shape, Paint::solid({0, 0, 1, 1}), t)}, 2)};
    ASSERT_TRUE(cache.ensure(second, indices(2)));
    const GeometryCache::Entry reused = cache.items(second[1], 1)->front();
    EXPECT_TRUE(reused.reused);
    EXPECT_EQ(reused.segStart, original.segStart);
    EXPECT_EQ(reused.segCount, original.segCount);
    EXPECT_EQ(cache.used(), 4u);

    // Two frames in one call, or two equal items in one frame, are each flattened.
    const Path other = keyed(Path::rect({{0, 0}, {3, 3}}), 99);
    std::vector<Frame> same = {
        frame({Item::fill(other, Paint::solid(red), {}), Item::fill(other, Paint::solid(red), {})}, 3),
        frame({Item::fill(other, Paint::solid(red), {})}, 4)};
    ASSERT_TRUE(cache.ensure(same, indices(2)));
    EXPECT_EQ(cache.used(), 16u);
    EXPECT_FALSE(cache.items(same[0], 0)->at(1).reused);
    EXPECT_FALSE(cache.items(same[1], 1)->at(0).reused);

    // The last one registered is what a later frame finds.
    std::vector<Frame> later = {frame({Item::fill(other, Paint::solid(red), {})}, 5)};
    ASSERT_TRUE(cache.ensure(later, indices(1)));
    EXPECT_EQ(cache.items(later[0], 0)->front().segStart, cache.items(same[1], 1)->front().segStart);
}

TEST(GeometryCacheTest, ItemKeysCoverGeometryButNotPaintOrAlignment) {
    const Path p = keyed(Path::rect({{0, 0}, {10, 10}}), 8);
    const AffineTransform t = AffineTransform::translation(1, 2);
    StrokeStyle inside{2};
    inside.align = StrokeAlign::inside;
    StrokeStyle dashed{2};
    dashed.dashes = {1, 1};
    const auto key = GeometryCache::itemKey;
    const std::uint64_t fill = key(Item::fill(p, Paint::solid(red), t));
    const std::uint64_t stroke = key(Item::stroke(p, {2}, Paint::solid(red), t));
    EXPECT_NE(fill, 0u);
    EXPECT_EQ(fill & 1, 1u);
    EXPECT_NE(fill, stroke);
    EXPECT_EQ(fill, key(Item::fill(p, Paint::image(3, {}, false, 1), t)));
    EXPECT_NE(fill, key(Item::fill(p, Paint::solid(red), AffineTransform::translation(1, 3))));
    EXPECT_NE(fill, key(Item::pushClip(p, t, false)));
    EXPECT_NE(key(Item::pushClip(p, t, false)), key(Item::pushClip(p, t, true)));
    EXPECT_EQ(stroke, key(Item::stroke(p, inside, Paint::solid({0, 1, 0, 1}), t)));
    EXPECT_NE(stroke, key(Item::stroke(p, dashed, Paint::solid(red), t)));
    EXPECT_NE(stroke, key(Item::stroke(p, {3}, Paint::solid(red), t)));
    EXPECT_EQ(key(Item::fill(Path::rect({{0, 0}, {1, 1}}), Paint::solid(red), t)), 0u);
    EXPECT_EQ(key(Item::shadow({{0, 0}, {1, 1}}, 1, 1, red)), 0u);
    EXPECT_EQ(key(Item::popClip()), 0u);
}

TEST(GeometryCacheTest, FramesWithoutIdAreKeyedByTheirPosition) {
    CPUDevice device;
    GeometryCache cache(0, device);
    const Frame anonymous = frame({Item::fill(Path::rect({{0, 0}, {4, 4}}), Paint::solid(red), {})}, 0);
    EXPECT_EQ(GeometryCache::frameKey(anonymous, 3), (std::uint64_t{1} << 63) + 3);
    EXPECT_EQ(GeometryCache::frameKey(frame({}, 12), 3), 12u);
    std::vector<Frame> frames = {anonymous, anonymous, anonymous, anonymous};
    ASSERT_TRUE(cache.ensure(frames, std::vector<std::size_t>{3}));
    EXPECT_NE(cache.items(frames[3], 3), nullptr);
    EXPECT_EQ(cache.items(frames[2], 2), nullptr);
    ASSERT_TRUE(cache.ensure(frames, std::vector<std::size_t>{2}));
    EXPECT_EQ(cache.used(), 8u);
}

TEST(GeometryCacheTest, TinyComplexItemsBecomeTheirBoundsAtTheirCoverage) {
    struct Case {
        std::string name;
        Item item;
        int level;
        bool reduced;
    };
    const Rect small{{10, 10}, {2, 1}};
    const std::vector<Case> cases = {
        {"40 edges in 2 × 1 pixels", Item::fill(ellipsePolygon(small, 40), Paint::solid(red), {}), 0, true},
        {"24 edges keep their own", Item::fill(ellipsePolygon(small, 24), Paint::solid(red), {}), 0, false},
        {"25 edges are enough", Item::fill(ellipsePolygon(small, 25), Paint::solid(red), {}), 0, true},
        {"not tiny at a finer level", Item::fill(ellipsePolygon(small, 40), Paint::solid(red), {}), 1, false},
        {"clips keep their edges", Item::pushClip(ellipsePolygon(small, 40), {}, false), 0, false},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        GeometryCache cache(c.level, device);
        std::vector<Frame> frames = {frame({c.item}, 1)};
        ASSERT_TRUE(cache.ensure(frames, indices(1))) << c.name;
        const GeometryCache::Entry e = cache.items(frames[0], 0)->front();
        if (!c.reduced) {
            EXPECT_GE(e.segCount, 24u) << c.name;
            EXPECT_EQ(e.alpha, 1.0f) << c.name;
            continue;
        }
        ASSERT_EQ(e.segCount, 4u) << c.name;
        const int n = c.name.starts_with("40") ? 40 : 25;
        const double polygonArea = 0.5 * n * 1.0 * 0.5 * std::sin(2 * std::numbers::pi / n);
        const Rect pb = c.item.pageBounds();
        EXPECT_NEAR(e.alpha, polygonArea / (pb.width() * pb.height()), 1e-5) << c.name;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const Edge edge = cache.edge(e.segStart + i);
            minX = std::min({minX, edge.x0, edge.x1});
            maxX = std::max({maxX, edge.x0, edge.x1});
            minY = std::min({minY, edge.y0, edge.y1});
            maxY = std::max({maxY, edge.y0, edge.y1});
        }
        EXPECT_EQ(minX, float(pb.minX())) << c.name;
        EXPECT_EQ(maxX, float(pb.maxX())) << c.name;
        EXPECT_EQ(minY, float(pb.minY())) << c.name;
        EXPECT_EQ(maxY, float(pb.maxY())) << c.name;
    }
}

TEST(GeometryCacheTest, InvertedClipsAreBoundedByWhatTheyGovern) {
    const Path square = Path::rect({{0, 0}, {10, 10}});
    Path line;
    line.move({100, 100});
    line.line({200, 100});
    const Item stroke = Item::stroke(line, {10, LineJoin::bevel}, Paint::solid(red), {});
    const Item far = Item::fill(Path::rect({{500, 500}, {1, 1}}), Paint::solid(red), {});
    struct Case {
        std::string name;
        std::vector<Item> items;
        std::size_t clip;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {"a stroke inside",
         {Item::pushClip(square, {}, true), stroke, Item::popClip(), far},
         0,
         {{94, 94}, {112, 12}}},
        {"nothing inside", {far, Item::pushClip(square, {}, true), Item::popClip()}, 1, Rect::null()},
        {"last item", {far, Item::pushClip(square, {}, true)}, 1, Rect::null()},
        {"nested scopes count, nested inverted clips do not",
         {Item::pushClip(square, {}, true), Item::pushLayer(1, BlendMode::normal, {{0, 0}, {1, 1}}),
          Item::pushClip(square, {}, true), far, Item::popClip(), Item::popLayer(), Item::popClip()},
         0,
         {{0, 0}, {501, 501}}},
        {"the inner one sees only its own",
         {Item::pushClip(square, {}, true), stroke, Item::pushClip(square, {}, true), far, Item::popClip(),
          Item::popClip()},
         2,
         {{500, 500}, {1, 1}}},
        {"a mask scope ends at its pop",
         {Item::pushClip(square, {}, true), Item::pushMask(MaskKind::alpha, {{-5, -5}, {1, 1}}),
          Item::endMask(), Item::popClip(), Item::popClip(), far},
         0,
         {{-5, -5}, {1, 1}}},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        GeometryCache cache(0, device);
        std::vector<Frame> frames = {frame(c.items, 1)};
        ASSERT_TRUE(cache.ensure(frames, indices(1))) << c.name;
        EXPECT_EQ(cache.items(frames[0], 0)->at(c.clip).bounds, c.bounds) << c.name;
    }
}

TEST(GeometryCacheTest, InteriorsAreMappedOnlyWithoutRotation) {
    const Path square = Path::rect({{0, 0}, {10, 10}});
    struct Case {
        std::string name;
        Item item;
        Rect interior;
    };
    const std::vector<Case> cases = {
        {"fill", Item::fill(square, Paint::solid(red), {2, 0, 0, 2, 5, 5}), {{5, 5}, {20, 20}}},
        {"clip", Item::pushClip(square, AffineTransform::translation(1, 1), false), {{1, 1}, {10, 10}}},
        {"inverted clip", Item::pushClip(square, {}, true), Rect::null()},
        {"rotated fill", Item::fill(square, Paint::solid(red), AffineTransform::rotation(0.3)), Rect::null()},
        {"no interior", Item::fill(Path::ellipse({{0, 0}, {10, 10}}), Paint::solid(red), {}), Rect::null()},
        {"stroke", Item::stroke(square, {1}, Paint::solid(red), {}), Rect::null()},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        GeometryCache cache(0, device);
        std::vector<Frame> frames = {frame({c.item}, 1)};
        ASSERT_TRUE(cache.ensure(frames, indices(1))) << c.name;
        EXPECT_EQ(cache.items(frames[0], 0)->front().interior, c.interior) << c.name;
    }
}

TEST(GeometryCacheTest, NonFiniteEdgesAreDropped) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Path p;
    p.move({0, 0});
    p.line({10, 0});
    p.line({inf, 5});
    p.line({0, 10});
    CPUDevice device;
    GeometryCache cache(0, device);
    std::vector<Frame> frames = {frame({Item::fill(p, Paint::solid(red), {})}, 1)};
    ASSERT_TRUE(cache.ensure(frames, indices(1)));
    const GeometryCache::Entry e = cache.items(frames[0], 0)->front();
    EXPECT_EQ(e.segCount, 2u); // (0,0)→(10,0) and (0,10)→(0,0)
    for (std::uint32_t i = 0; i < e.segCount; ++i) {
        const Edge edge = cache.edge(e.segStart + i);
        EXPECT_TRUE(std::isfinite(edge.x0) && std::isfinite(edge.x1));
    }
}

// A polygon of `n` edges along a zigzag, for filling the buffer.
Path zigzag(int n) {
    Path p;
    p.move({0, 0});
    for (int i = 1; i < n; ++i)
        p.line({double(i), double(i % 2)});
    p.close();
    return p;
}

TEST(GeometryCacheTest, TheBufferDoublesAndKeepsWhatItHeld) {
    CPUDevice device;
    GeometryCache cache(4, device);
    std::vector<Frame> frames = {frame({Item::fill(zigzag(1000), Paint::solid(red), {})}, 1),
                                 frame({Item::fill(zigzag(70'000), Paint::solid(red), {})}, 2)};
    ASSERT_TRUE(cache.ensure(frames, std::vector<std::size_t>{0}));
    const Edge before = cache.edge(500);
    const std::shared_ptr<DeviceBuffer> old = cache.buffer();
    ASSERT_TRUE(cache.ensure(frames, std::vector<std::size_t>{1}));
    EXPECT_EQ(cache.used(), 71'000u);
    EXPECT_EQ(cache.buffer()->size(), 2'097'152u);
    EXPECT_NE(cache.buffer(), old);
    EXPECT_EQ(cache.edge(500), before);
    EXPECT_EQ(old->size(), 1'048'576u); // the old buffer is still whole for work that holds it
}

// Makes a given number of buffers, then no more.
class RationedDevice final : public ComputeDevice {
public:
    explicit RationedDevice(int buffers) : left_(buffers) {}
    std::string name() const override { return "rationed"; }
    KernelConfig kernelConfig() const override { return inner_.kernelConfig(); }
    float maxAnisotropy() const override { return 1; }
    std::shared_ptr<DeviceBuffer> makeBuffer(std::size_t bytes) override {
        return left_-- > 0 ? inner_.makeBuffer(bytes) : nullptr;
    }
    std::shared_ptr<DeviceImage> makeImage(const ImageDesc& d) override { return inner_.makeImage(d); }
    std::shared_ptr<CommandBuffer> makeCommandBuffer() override { return inner_.makeCommandBuffer(); }

private:
    CPUDevice inner_;
    int left_;
};

TEST(GeometryCacheTest, ABufferThatCannotGrowLeavesTheCacheAsItWas) {
    RationedDevice none(0);
    GeometryCache dead(0, none);
    EXPECT_FALSE(dead.valid());
    std::vector<Frame> small = {frame({Item::fill(Path::rect({{0, 0}, {1, 1}}), Paint::solid(red), {})}, 1)};
    EXPECT_FALSE(dead.ensure(small, indices(1)));

    RationedDevice one(1);
    GeometryCache cache(0, one);
    ASSERT_TRUE(cache.ensure(small, indices(1)));
    std::vector<Frame> big = {small[0], frame({Item::fill(zigzag(70'000), Paint::solid(red), {})}, 2)};
    EXPECT_FALSE(cache.ensure(big, indices(2)));
    EXPECT_EQ(cache.used(), 4u);
    EXPECT_EQ(cache.items(big[1], 1), nullptr);
    EXPECT_NE(cache.items(big[0], 0), nullptr);
}

} // namespace geometrycachetest
} // namespace pelto::GPU
