// Image textures: size buckets, makers, the table's keys and trimming, and images drawn by the
// renderer.

#include "gpu/ImageTextures.h"
#include "gpu/CPUDevice.h"
#include "gpu/Renderer.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace imagetexturestest {

using test::RGBA8;

std::shared_ptr<const ImagePixels> solidImage(int w, int h, RGBA8 c) {
    auto p = std::make_shared<ImagePixels>();
    p->width = w;
    p->height = h;
    p->rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < p->rgba.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            p->rgba[i + k] = std::uint8_t(c[k]);
    return p;
}

TEST(ImageTexturesTest, NeedsFallIntoPowerOfTwoBuckets) {
    struct Case {
        std::string name;
        Size size;
        double need;
        int expected;
    };
    const std::vector<Case> cases = {
        {"3000 × 2000 at 100", {3000, 2000}, 100, 128},
        {"at 120, the same bucket", {3000, 2000}, 120, 128},
        {"at 128 exactly", {3000, 2000}, 128, 128},
        {"just above", {3000, 2000}, 128.01, 256},
        {"at 200", {3000, 2000}, 200, 256},
        {"nothing needed still gives 64", {3000, 2000}, 0, 64},
        {"small image: its own size", {50, 40}, 1000, 50},
        {"small image at a small need", {50, 40}, 10, 50},
        {"beyond the largest texture", {10000, 500}, 5000, 4096},
        {"an endless need", {10000, 500}, 1e300, 4096},
        {"fractional size rounds up", {100.2, 10}, 1000, 101},
        {"empty size", {0, 0}, 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageBucket(c.size, c.need), c.expected) << c.name;
}

TEST(ImageTexturesTest, ImagesAreScaledDownToTheirBucket) {
    struct Case {
        std::string name;
        int width, height, bucket;
        int expectedWidth, expectedHeight;
    };
    const std::vector<Case> cases = {
        {"3000 × 2000 in bucket 128", 3000, 2000, 128, 128, 85},
        {"never scaled up", 50, 40, 64, 50, 40},
        {"a thin image keeps one row", 1000, 1, 64, 64, 1},
        {"portrait", 200, 400, 128, 64, 128},
    };
    for (const Case& c : cases) {
        const ImagePixels got = scaledImage(*solidImage(c.width, c.height, {10, 20, 30, 255}), c.bucket);
        EXPECT_EQ(got.width, c.expectedWidth) << c.name;
        EXPECT_EQ(got.height, c.expectedHeight) << c.name;
        ASSERT_EQ(got.rgba.size(), std::size_t(got.width) * std::size_t(got.height) * 4) << c.name;
        EXPECT_EQ(got.rgba[0], 10) << c.name << ": averaging keeps a solid colour";
        EXPECT_EQ(got.rgba[got.rgba.size() - 1], 255) << c.name;
    }
}

// A renderer with one image whose maker records the sizes it was asked for.
struct ImageScene {
    std::shared_ptr<CPUDevice> device = std::make_shared<CPUDevice>();
    std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));
    std::mutex lock;
    std::vector<int> asked;
    // Every drawing shows other items, so its frame needs a new version.
    std::uint64_t version = 0;

    ImageMaker maker(int w, int h, RGBA8 colour) {
        return [this, w, h, colour](int longest) {
            std::lock_guard g(lock);
            asked.push_back(longest);
            return solidImage(w, h, colour);
        };
    }

    // Draws each image over a rectangle `onScreen` device pixels wide and `aspect` times as high.
    test::Pixels draw(std::vector<std::int64_t> indices, double onScreen, bool* ok = nullptr,
                      double aspect = 1) {
        std::vector<Item> items;
        double x = 0;
        for (std::int64_t index : indices) {
            const double h = onScreen * aspect;
            const Rect r{{x, 0}, {onScreen, h}};
            items.push_back(
                Item::fill(Path::rect(r), {Paint::Image{index, {onScreen, 0, 0, h, x, 0}, false, 1}}, {}));
            x += onScreen;
        }
        const std::vector<Frame> frames = {{Rect::infinite(), items, 0, ++version}};
        const auto target = device->makeImage({std::max(16, int(x)), std::max(16, int(onScreen)), false});
        const Renderer::Target t{{}, target, {}, {}};
        const Renderer::Result r =
            renderer->render(frames, std::span(&t, 1), {.background = Float4{1, 1, 1, 1}});
        if (ok)
            *ok = r.results[0];
        return test::readBack(*device, target);
    }
};

TEST(ImageTexturesTest, MadeTexturesAreReusedByBucket) {
    ImageScene s;
    const std::int64_t index =
        s.renderer->image("photo", {3000, 2000}, s.maker(3000, 2000, {0, 0, 255, 255}));
    const double photo = 2000.0 / 3000;
    const test::Pixels p = s.draw({index}, 100, nullptr, photo);
    EXPECT_EQ(p.at(50, 50), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(s.asked, std::vector<int>{128});
    EXPECT_EQ(s.renderer->imageBuckets(index), std::vector<int>{128});
    EXPECT_EQ(s.renderer->imageBytes(), 128 * 85 * 16 / 3);

    (void)s.draw({index}, 120, nullptr, photo);
    EXPECT_EQ(s.asked, std::vector<int>{128}) << "a need of 120 reuses bucket 128";
    (void)s.draw({index}, 200, nullptr, photo);
    EXPECT_EQ(s.asked, (std::vector<int>{128, 256}));
    EXPECT_EQ(s.renderer->imageBuckets(index), (std::vector<int>{128, 256})) << "both stay";
    (void)s.draw({index}, 60, nullptr, photo);
    EXPECT_EQ(s.asked, (std::vector<int>{128, 256})) << "a smaller need takes the smallest bucket above it";
}

TEST(ImageTexturesTest, MakersAreAskedAtMostTheImagesSize) {
    struct Case {
        std::string name;
        Size size;
        double onScreen;
        int asked;
    };
    const std::vector<Case> cases = {
        {"small image", {50, 40}, 200, 50},
        {"small image drawn tiny", {50, 40}, 8, 50},
        {"huge image drawn huge", {10000, 10000}, 400, 512},
    };
    for (const Case& c : cases) {
        ImageScene s;
        const std::int64_t index = s.renderer->image("i", c.size, s.maker(8, 8, {0, 255, 0, 255}));
        (void)s.draw({index}, c.onScreen);
        EXPECT_EQ(s.asked, std::vector<int>{c.asked}) << c.name;
    }
    // A need beyond the largest texture: the image spans 10000 device pixels of a 10000-pixel image.
    ImageScene s;
    const std::int64_t index = s.renderer->image("i", {10000, 100}, s.maker(8, 8, {0, 255, 0, 255}));
    const std::vector<Frame> frames = {
        {Rect::infinite(),
         {Item::fill(Path::rect({{0, 0}, {16, 16}}),
                     {Paint::Image{index, {10000, 0, 0, 100, 0, 0}, false, 1}}, {})},
         0,
         1}};
    (void)s.renderer->render(frames, AffineTransform{}, 16, 16, nullptr, std::nullopt);
    EXPECT_EQ(s.asked, std::vector<int>{4096});
}

TEST(ImageTexturesTest, KeysKeepTheirFirstRegistration) {
    ImageScene s;
    const std::int64_t a = s.renderer->image("a", {10, 10}, s.maker(10, 10, {255, 0, 0, 255}));
    const std::int64_t again = s.renderer->image("a", {20, 20}, s.maker(10, 10, {0, 255, 0, 255}));
    EXPECT_EQ(again, a);
    EXPECT_EQ(s.draw({a}, 10).at(5, 5), (RGBA8{255, 0, 0, 255})) << "the first maker draws";

    const auto page = s.device->makeImage({4, 4, false});
    const std::int64_t fixed = s.renderer->image("page", page);
    EXPECT_EQ(s.renderer->image("page", s.device->makeImage({2, 2, false})), fixed) << "replaced in place";

    s.renderer->dropImages();
    EXPECT_EQ(s.renderer->imageBytes(), 0);
    EXPECT_EQ(s.renderer->image("page", page), fixed) << "a ready texture keeps its key";
    const std::int64_t fresh = s.renderer->image("a", {10, 10}, s.maker(10, 10, {0, 0, 255, 255}));
    EXPECT_NE(fresh, a) << "a maker's key was forgotten";

    // The dropped entry has neither maker nor texture: its commands draw nothing, and the pass is
    // still complete.
    bool ok = false;
    const test::Pixels p = s.draw({a}, 10, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.at(5, 5), (RGBA8{255, 255, 255, 255}));
}

TEST(ImageTexturesTest, MoreImagesThanSlotsLeaveTheTargetIncomplete) {
    struct Case {
        int images;
        bool complete;
    };
    for (const Case& c : std::vector<Case>{{64, true}, {65, false}}) {
        ImageScene s;
        std::vector<std::int64_t> indices;
        for (int i = 0; i < c.images; ++i)
            indices.push_back(s.renderer->image(std::to_string(i), {4, 4}, s.maker(4, 4, {255, 0, 0, 255})));
        bool ok = !c.complete;
        const test::Pixels p = s.draw(indices, 4, &ok);
        EXPECT_EQ(ok, c.complete) << c.images;
        EXPECT_EQ(p.at(1, 1), (RGBA8{255, 0, 0, 255})) << c.images << ": the first images still draw";
        EXPECT_EQ(p.at(4 * c.images - 3, 1), (c.complete ? RGBA8{255, 0, 0, 255} : RGBA8{255, 255, 255, 255}))
            << c.images;
    }
}

TEST(ImageTexturesTest, TrimmingRemovesTheOldestUnusedTextures) {
    // Four images each made at 64 × 64 (21845 bytes) in epochs 1, 2, 3 and 4; trimming after epoch 4.
    const std::int64_t each = 64 * 64 * 16 / 3;
    struct Case {
        std::string name;
        std::int64_t threshold, target;
        std::vector<bool> kept;
    };
    const std::vector<Case> cases = {
        {"at the threshold nothing goes", 4 * each, 0, {true, true, true, true}},
        {"down to the target, oldest first", 4 * each - 1, 2 * each, {false, false, true, true}},
        {"the latest render's texture stays", 4 * each - 1, 0, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        CPUDevice device;
        ImageTable table;
        std::vector<std::int64_t> indices;
        for (int i = 0; i < 4; ++i)
            indices.push_back(table.add(std::to_string(i), {64, 64}, [](int) {
                return solidImage(64, 64, {1, 2, 3, 255});
            }));
        for (int i = 0; i < 4; ++i) {
            const auto cb = device.makeCommandBuffer();
            std::vector<std::shared_ptr<DeviceImage>> mips;
            (void)table.textures({{indices[std::size_t(i)], 64.0}}, i + 1, device, *cb, mips);
            cb->commit();
            cb->waitUntilCompleted();
        }
        ASSERT_EQ(table.bytes(), 4 * each) << c.name;
        table.trim(4, c.threshold, c.target);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(!table.entry(indices[i])->textures.empty(), c.kept[i]) << c.name << " image " << i;
    }
}

} // namespace imagetexturestest
} // namespace pelto::GPU
