#include "ImageFixtures.h"

#include "core/document/file/ImageHeader.h"
#include "render/image/ImageAdjustments.h"
#include "render/image/ImageStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

namespace pelto {
namespace imagestoretest {

using fixtures::Colour;

// A document image held in memory, counting how often its file is read and its preview written.
class CountingSource final : public ImageSource {
public:
    CountingSource(std::string hash, std::vector<std::uint8_t> data, bool slow = false)
        : hash_(std::move(hash)), data_(std::move(data)),
          size_(ImageHeader::pixelSize(data_).value_or(Size{0, 0})), slow_(slow) {}

    const std::string& hash() const override { return hash_; }
    std::span<const std::uint8_t> data() const override {
        ++reads;
        // Held up, so that other threads arrive while the first decode runs.
        if (slow_)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return data_;
    }
    Size pixelSize() const override { return size_; }
    std::optional<std::vector<std::uint8_t>> preview() const override {
        std::lock_guard guard(lock_);
        return preview_;
    }
    void setPreview(std::optional<std::vector<std::uint8_t>> preview) override {
        std::lock_guard guard(lock_);
        ++previewWrites;
        preview_ = std::move(preview);
    }

    mutable std::atomic<int> reads = 0;
    std::atomic<int> previewWrites = 0;

private:
    std::string hash_;
    std::vector<std::uint8_t> data_;
    Size size_;
    bool slow_;
    mutable std::mutex lock_;
    std::optional<std::vector<std::uint8_t>> preview_;
};

Colour flat(int, int) {
    return {100, 150, 200};
}

TEST(ImageStore, Levels) {
    struct Case {
        std::int64_t longest;
        double pixels;
        std::int64_t level;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{4000, 300, 512},
                          {4000, 5000, 0},
                          {100, 30, 64},
                          {100, 80, 0},
                          {4000, 100, 128},
                          {64, 10, 0},
                          {65, 10, 64},
                          {4000, 64, 64},
                          {4000, 65, 128},
                          {4000, nan, 64},
                          {4000, std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageStore::level(c.longest, c.pixels), c.level) << c.longest << " for " << c.pixels;
}

TEST(ImageStore, DecodesAtTheLevelAndCachesUnderItsKey) {
    CountingSource asset("levels", fixtures::jpeg(2000, 1500, flat));
    struct Case {
        double pixels;
        const char* key;
        int width, height;
    };
    const Case cases[] = {
        {300, "levels|512", 512, 384}, {5000, "levels|0", 2000, 1500}, {1000, "levels|1024", 1024, 768}};
    for (const auto& c : cases) {
        const auto image = ImageStore::image(asset.hash(), asset, c.pixels);
        ASSERT_TRUE(image) << c.key;
        EXPECT_EQ(image->width(), c.width) << c.key;
        EXPECT_EQ(image->height(), c.height) << c.key;
        EXPECT_EQ(ImageStore::cache().get(c.key).value_or(nullptr), image) << c.key;
        EXPECT_EQ(ImageStore::image(asset.hash(), asset, c.pixels), image)
            << c.key << ": served from the cache";
    }
    EXPECT_EQ(asset.reads, 3);

    CountingSource small("small", fixtures::png(100, 50, flat, false));
    EXPECT_EQ(ImageStore::image(small.hash(), small, 30)->width(), 64);
    EXPECT_TRUE(ImageStore::cache().get("small|64"));
    EXPECT_EQ(ImageStore::image(small.hash(), small, 80)->width(), 100);
    EXPECT_TRUE(ImageStore::cache().get("small|0"));

    CountingSource broken("broken", {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 10, 3});
    EXPECT_FALSE(ImageStore::image(broken.hash(), broken, 100));
    CountingSource unknown("unknown", {1, 2, 3});
    EXPECT_FALSE(ImageStore::image(unknown.hash(), unknown, 100));
    EXPECT_EQ(unknown.reads, 0) << "no pixel size: nothing to decode";
}

TEST(ImageStore, SmallRequestsOfLargeImagesDecodeTheStoredPreview) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> magic;
        int width, height;
    };
    const Case cases[] = {
        {"photograph", fixtures::jpeg(2000, 1500, flat), {0xFF, 0xD8}, 128, 96},
        {"image with alpha",
         fixtures::png(
             600, 300,
             [](int, int) {
                 return Colour{1, 2, 3, 100};
             },
             true),
         {0x89, 'P', 'N', 'G'},
         128,
         64},
    };
    for (const auto& c : cases) {
        CountingSource asset(std::string("preview-") + c.name, c.data);
        const auto image = ImageStore::image(asset.hash(), asset, 100);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width(), c.width) << c.name;
        EXPECT_EQ(image->height(), c.height) << c.name;
        const auto stored = asset.preview();
        ASSERT_TRUE(stored) << c.name;
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), stored->begin())) << c.name;
        const auto size = ImageHeader::pixelSize(*stored);
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(std::max(size->width, size->height), 256) << c.name;
        // A stored preview is used as it is.
        EXPECT_EQ(ImageStore::preview(asset), stored) << c.name;
        EXPECT_EQ(asset.previewWrites, 1) << c.name;
    }
}

TEST(ImageStore, ManyThreadsAskingAtOnceDecodeOnce) {
    CountingSource asset("threads", fixtures::jpeg(640, 480, flat), true);
    constexpr int threadCount = 8;
    std::vector<BitmapPtr> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] { results[i] = ImageStore::image(asset.hash(), asset, 1000); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(asset.reads, 1);
    for (int i = 0; i < threadCount; ++i) {
        ASSERT_TRUE(results[i]) << "thread " << i;
        EXPECT_EQ(results[i], results[0]) << "thread " << i;
    }

    CountingSource large("threads-preview", fixtures::jpeg(1200, 900, flat), true);
    threads.clear();
    std::vector<std::optional<std::vector<std::uint8_t>>> previews(threadCount);
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] { previews[i] = ImageStore::preview(large); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(large.reads, 1);
    EXPECT_EQ(large.previewWrites, 1);
    for (int i = 0; i < threadCount; ++i)
        EXPECT_EQ(previews[i], previews[0]) << "thread " << i;
}

// Every combination of grey levels and alphas, one pixel each.
std::shared_ptr<Bitmap> palette() {
    auto bitmap = Bitmap::create(64, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t a = y == 0 ? 255 : 64 * y;
            const std::uint32_t r = (x * 4) * a / 255, g = ((x * 7) % 256) * a / 255,
                                b = ((255 - x * 4)) * a / 255;
            bitmap->row32(y)[x] = packARGB(a, r, g, b);
        }
    return bitmap;
}

TEST(ImageStore, NeutralFiltersGiveTheSameImageAndEveryValueHasItsOwnKey) {
    const BitmapPtr image = palette();
    EXPECT_EQ(ImageStore::adjusted(image, "k", ImageFilters{}), image);
    EXPECT_EQ(ImageStore::adjusted(image, "k", ImageFilters{.exposure = -0.0}), image);

    ImageFilters f{0.5, 0.25, -1, 1, -0.5, 0.125, 1};
    EXPECT_EQ(ImageStore::adjustedKey("k", 64, f), "k|64|0.5|0.25|-1.0|1.0|-0.5|0.125|1.0");
    std::set<std::string> keys{ImageStore::adjustedKey("k", 64, f), ImageStore::adjustedKey("k", 65, f)};
    for (double ImageFilters::*member :
         {&ImageFilters::exposure, &ImageFilters::contrast, &ImageFilters::saturation,
          &ImageFilters::temperature, &ImageFilters::tint, &ImageFilters::highlights,
          &ImageFilters::shadows}) {
        ImageFilters changed = f;
        changed.*member += 0.01;
        keys.insert(ImageStore::adjustedKey("k", 64, changed));
    }
    EXPECT_EQ(keys.size(), 9u);

    const auto once = ImageStore::adjusted(image, "cached", f);
    EXPECT_NE(once, image);
    EXPECT_EQ(ImageStore::adjusted(image, "cached", f), once);
    EXPECT_TRUE(ImageStore::filtered().get(ImageStore::adjustedKey("cached", 64, f)));
}

std::uint32_t adjustOne(std::uint32_t pixel, const ImageFilters& filters) {
    auto bitmap = Bitmap::create(1, 1);
    bitmap->row32(0)[0] = pixel;
    return adjustedPixels(*bitmap, filters)->pixel(0, 0);
}

TEST(ImageAdjustments, ExposureAndColourControlsFollowTheirFormulas) {
    struct Case {
        const char* name;
        std::uint32_t pixel;
        ImageFilters filters;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"exposure 0.5 doubles", packARGB(255, 64, 32, 100), {.exposure = 0.5}, packARGB(255, 128, 64, 200)},
        {"exposure clamps", packARGB(255, 200, 32, 0), {.exposure = 0.5}, packARGB(255, 255, 64, 0)},
        {"exposure on premultiplied keeps alpha",
         packARGB(128, 32, 16, 0),
         {.exposure = 0.5},
         packARGB(128, 64, 32, 0)},
        {"saturation -1 gives luma grey",
         packARGB(255, 255, 0, 0),
         {.saturation = -1},
         packARGB(255, 54, 54, 54)},
        {"saturation below -1 is still grey",
         packARGB(255, 0, 255, 0),
         {.saturation = -3},
         packARGB(255, 182, 182, 182)},
        {"contrast 1 spreads from the middle",
         packARGB(255, 191, 64, 128),
         {.contrast = 1},
         packARGB(255, 223, 32, 128)},
        {"contrast -1 halves toward the middle",
         packARGB(255, 255, 0, 128),
         {.contrast = -1},
         packARGB(255, 191, 64, 128)},
        {"transparent stays transparent", 0, {.exposure = 1, .shadows = 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adjustOne(c.pixel, c.filters), c.expected) << c.name;
}

// Each approximation is the identity at its neutral values and moves every pixel one way as its
// input grows: `direction` gives the sign of the change of red, green and blue per step.
TEST(ImageAdjustments, ApproximationsAreNeutralAtZeroAndMonotone) {
    struct Case {
        const char* name;
        double ImageFilters::*input;
        double from, to;
        int red, green, blue; // +1 never falls, -1 never rises, 0 either
    };
    const Case cases[] = {
        {"temperature", &ImageFilters::temperature, -1.5, 1.5, +1, 0, -1},
        {"tint", &ImageFilters::tint, -1.5, 1.5, 0, -1, 0},
        {"shadows", &ImageFilters::shadows, -1.5, 1.5, +1, +1, +1},
        {"highlights", &ImageFilters::highlights, -1.5, 0.5, +1, +1, +1},
    };
    const auto image = palette();
    for (const auto& c : cases) {
        // Another input of the same step is set, so that the step runs with this one at 0.
        ImageFilters zeroButActive;
        if (c.input == &ImageFilters::temperature)
            zeroButActive.tint = 1e-300;
        else if (c.input == &ImageFilters::tint)
            zeroButActive.temperature = 1e-300;
        else if (c.input == &ImageFilters::shadows)
            zeroButActive.highlights = 1; // clamps to neutral
        else
            zeroButActive.shadows = 1e-300;
        const auto same = adjustedPixels(*image, zeroButActive);
        EXPECT_EQ(std::memcmp(same->data(), image->data(), image->byteCount()), 0) << c.name << " at neutral";

        std::shared_ptr<Bitmap> previous;
        for (int step = 0; step <= 20; ++step) {
            ImageFilters f;
            f.*c.input = c.from + (c.to - c.from) * step / 20;
            auto current = adjustedPixels(*image, f);
            if (previous)
                for (int y = 0; y < image->height(); ++y)
                    for (int x = 0; x < image->width(); ++x) {
                        const std::uint32_t before = previous->pixel(x, y), after = current->pixel(x, y);
                        const int signs[3] = {c.red, c.green, c.blue};
                        for (int k = 0; k < 3; ++k) {
                            const int shift = 16 - 8 * k;
                            const int delta = int((after >> shift) & 0xFF) - int((before >> shift) & 0xFF);
                            ASSERT_TRUE(signs[k] == 0 || delta * signs[k] >= 0)
                                << c.name << " step " << step << " pixel " << x << "," << y << " channel "
                                << k;
                        }
                        ASSERT_EQ(after >> 24, before >> 24) << c.name;
                    }
            previous = current;
        }
    }
}

} // namespace imagestoretest
} // namespace pelto
