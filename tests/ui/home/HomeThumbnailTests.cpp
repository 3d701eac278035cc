// The thumbnail key, the picture of a first page (its TIFF pictures in tiles too, and ones whose few
// bytes claim far more pixels drawn as nothing at about the cost of their bytes), and the cache's
// merged, cancelled and failed requests.

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/ImageAsset.h"
#include "render/image/PictureWriters.h"
#include "render/image/ResidentPeak.h"
#include "ui/home/HomeThumbnails.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pelto::test {
namespace {

TEST(HomeThumbnailKey, MatchesAnOutsideDigestAndFollowsTheDate) {
    // printf '/tmp/a.pelt|700000000.0' | sha256sum
    EXPECT_EQ(HomeThumbnails::key("/tmp/a.pelt", 700000000), "613b9b259e037afe48c0ae4d70221340");
    // printf '/tmp/b c.pelt|12.5' | sha256sum
    EXPECT_EQ(HomeThumbnails::key("/tmp/x/../b c.pelt", 12.5), "95a6fa6d54d7cb90d0d0828f7dac3010");
    EXPECT_NE(HomeThumbnails::key("/tmp/a.pelt", 700000000),
              HomeThumbnails::key("/tmp/a.pelt", 700000000.001));
    const struct {
        double seconds;
        const char* text;
    } texts[] = {{700000000, "700000000.0"}, {0.1, "0.1"}, {-3, "-3.0"}, {1e300, "1e+300"}};
    for (const auto& t : texts) {
        EXPECT_EQ(HomeThumbnails::dateText(t.seconds), t.text);
    }
}

TEST(HomeThumbnailRender, ScaleCentringAndHiddenLayers) {
    EXPECT_DOUBLE_EQ(HomeThumbnails::fitScale(576, 324, Rect{{0, 0}, {100, 100}}), 0.84 * 324 / 100);
    EXPECT_NEAR(HomeThumbnails::fitScale(576, 324, Rect{{0, 0}, {100, 100}}), 2.7216, 1e-12);
    EXPECT_EQ(HomeThumbnails::fitScale(576, 324, Rect{{5, 5}, {1, 1}}), 4.0);

    Document empty;
    const NodeID page = empty.pages().front();
    const auto plain = HomeThumbnails::render(empty);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), QSize(576, 324));
    const QRgb background = plain->pixel(10, 10);
    EXPECT_EQ(plain->pixel(288, 162), background);

    Document doc;
    const NodeID p = doc.pages().front();
    doc.create(NodeKind::rectangle, "Red", p, std::nullopt, [](Node& n) {
        n.size = {100, 100};
        n.setFrameOrigin({1000, 1000});
        n.fills.write() = {Paint::solid(RGBA{1, 0, 0, 1}, 1)};
    });
    doc.create(NodeKind::rectangle, "Hidden", p, std::nullopt, [](Node& n) {
        n.size = {100, 100};
        n.setFrameOrigin({-5000, -5000});
        n.visible = false;
    });
    const auto picture = HomeThumbnails::render(doc);
    ASSERT_TRUE(picture);
    // 272 pixels of red in the middle (100 × 2.7216), the page colour around it.
    EXPECT_EQ(qRed(picture->pixel(288, 162)), 255);
    EXPECT_EQ(qGreen(picture->pixel(288, 162)), 0);
    EXPECT_EQ(qRed(picture->pixel(160, 30)), 255);
    EXPECT_EQ(picture->pixel(140, 162), background);
    EXPECT_EQ(picture->pixel(288, 10), background);
    (void)page;
}

TEST(HomeThumbnailRender, TiledTIFFPicturesShowAndFewBytesClaimingHugeOnesCostAboutTheirBytes) {
    namespace pw = picturewriters;
    // Red on the left half, blue on the right.
    const auto tiles = [](int width, int height, std::uint32_t side, std::uint16_t compression) {
        return pw::tiff(
            {.width = width,
             .height = height,
             .pattern =
                 [width](int x, int) {
                     return x < width / 2 ? pw::RGBA8{220, 30, 30, 255} : pw::RGBA8{30, 30, 220, 255};
                 },
             .compression = compression,
             .tileWidth = side,
             .tileHeight = side});
    };
    struct Case {
        const char* label;
        pw::Bytes data;
        bool shown;
        /// When set, the most resident memory the picture of the page may take, in MiB.
        long costBoundMiB = 0;
    };
    const Case cases[] = {
        {"256 x 256 tiles, deflate", tiles(600, 400, 256, COMPRESSION_ADOBE_DEFLATE), true},
        {"256 x 256 tiles, LZW", tiles(600, 400, 256, COMPRESSION_LZW), true},
        {"256 x 256 tiles, uncompressed", tiles(600, 400, 256, COMPRESSION_NONE), true},
        {"one 2,048 x 2,048 tile", tiles(2048, 2048, 2048, COMPRESSION_ADOBE_DEFLATE), true},
        {"a few bytes claiming one tile of 16,384 x 8,192",
         pw::tiffClaiming(16384, 8192, pw::TIFFClaim::oneTile, COMPRESSION_LZW, 16 << 10), false, 64},
        // Read whole, the strips of the planes took 384 MiB.
        {"a few bytes claiming a strip of each plane of 16,384 x 8,192",
         pw::tiffClaiming(16384, 8192, pw::TIFFClaim::stripOfEachPlane, COMPRESSION_LZW, 16 << 10), false,
         64},
    };
    for (const Case& c : cases) {
        Document doc;
        const std::string hash = doc.addImage(c.data)->hash();
        doc.create(NodeKind::rectangle, "Picture", doc.pages().front(), std::nullopt, [&](Node& n) {
            n.size = {150, 100};
            n.fills.write() = {Paint::image(hash, ImageScaleMode::fill)};
        });
        std::optional<QImage> picture;
        const long grew = residentpeak::growthMiB([&] { picture = HomeThumbnails::render(doc); });
        ASSERT_TRUE(picture) << c.label;
        if (c.costBoundMiB > 0) {
            EXPECT_LT(grew, c.costBoundMiB) << c.label << ": MiB more resident memory at the peak";
        }
        // The rectangle fills the middle, 408 x 272 pixels.
        const QRgb left = picture->pixel(288 - 100, 162), right = picture->pixel(288 + 100, 162);
        EXPECT_EQ(qRed(left) > 150 && qBlue(left) < 100, c.shown) << c.label << ": red on the left";
        EXPECT_EQ(qBlue(right) > 150 && qRed(right) < 100, c.shown) << c.label << ": blue on the right";
    }
}

class HomeThumbnailCache : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(dir.path().toStdString());
        file = root / "Plan.pelt";
        Document doc;
        const auto data = DocumentFile::containerData(doc);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    HomeThumbnails& make(std::size_t bytes = std::size_t{64} << 20) {
        cache = std::make_unique<HomeThumbnails>(
            root / "thumbs", bytes, [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        return *cache;
    }
    void runJobs() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    fs::path root, file;
    std::deque<std::function<void()>> jobs;
    std::unique_ptr<HomeThumbnails> cache;
};

TEST_F(HomeThumbnailCache, RequestsForOneKeyShareOneRender) {
    HomeThumbnails& c = make();
    int answers = 0;
    const auto a =
        c.request(file.string(), 10, [&](const std::optional<QImage>& i) { answers += i ? 1 : 100; });
    const auto b =
        c.request(file.string(), 10, [&](const std::optional<QImage>& i) { answers += i ? 1 : 100; });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(c.jobCount(), 1u);
    runJobs();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(c.jobCount(), 0u);
    EXPECT_TRUE(fs::exists(root / "thumbs" / (HomeThumbnails::key(file.string(), 10) + ".png")));
    // From memory at once.
    EXPECT_FALSE(
        c.request(file.string(), 10, [&](const std::optional<QImage>& i) { answers += i ? 1 : 100; }));
    EXPECT_EQ(answers, 3);

    // A second cache finds the PNG, shown at half its pixel size.
    cache.reset();
    HomeThumbnails& again = make();
    std::optional<QImage> got;
    (void)again.request(file.string(), 10, [&](const std::optional<QImage>& i) { got = i; });
    runJobs();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->deviceIndependentSize(), QSizeF(288, 162));
}

TEST_F(HomeThumbnailCache, TheOnlyWaiterWithdrawingCancelsTheRender) {
    HomeThumbnails& c = make();
    bool called = false;
    const auto a = c.request(file.string(), 10, [&](const std::optional<QImage>&) { called = true; });
    const auto b = c.request(file.string(), 10, [&](const std::optional<QImage>&) {});
    c.cancel(*a);
    EXPECT_EQ(c.jobCount(), 1u) << "another waiter keeps the job";
    c.cancel(*b);
    EXPECT_EQ(c.jobCount(), 0u);
    runJobs();
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(root / "thumbs"));
}

TEST_F(HomeThumbnailCache, AFileTheReaderRefusesFailsOnceForItsDate) {
    std::ofstream(root / "Damaged.pelt") << "not a document";
    HomeThumbnails& c = make();
    int nothing = 0;
    (void)c.request((root / "Damaged.pelt").string(), 5,
                    [&](const std::optional<QImage>& i) { nothing += !i; });
    runJobs();
    EXPECT_EQ(nothing, 1);
    EXPECT_FALSE(c.request((root / "Damaged.pelt").string(), 5,
                           [&](const std::optional<QImage>& i) { nothing += !i; }));
    EXPECT_EQ(nothing, 2);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(c.request((root / "Damaged.pelt").string(), 6, [](const std::optional<QImage>&) {}));
}

TEST_F(HomeThumbnailCache, APipeNamedLikeADocumentNeverHoldsAWorker) {
    ASSERT_EQ(::mkfifo((root / "Pipe.pelt").c_str(), 0600), 0);
    HomeThumbnails& c = make();
    std::optional<QImage> got = QImage();
    (void)c.request((root / "Pipe.pelt").string(), 1, [&](const std::optional<QImage>& i) { got = i; });
    runJobs(); // a blocking open would hang here
    EXPECT_FALSE(got);
}

TEST_F(HomeThumbnailCache, AHugeFileNamedLikeADocumentIsRefusedFromItsEnd) {
    // 3 GB of nothing (sparse, so it costs no disk): a video someone named ".pelt", and one whose last
    // bytes pretend to be an end record with a directory that cannot be there.
    struct Case {
        const char* name;
        std::string tail;
    };
    std::string pretending(22, '\0');
    pretending.replace(0, 4, "PK\x05\x06");
    pretending[10] = 1;                            // one entry
    pretending[12] = 46;                           // a directory of 46 bytes
    pretending.replace(16, 4, "\xff\xff\xff\xf0"); // that begins past the record
    const Case cases[] = {{"Video.pelt", ""}, {"Pretending.pelt", pretending}};
    const std::uint64_t huge = std::uint64_t{3} << 30;
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    HomeThumbnails& c = make();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path path = root / k.name;
        { std::ofstream out(path, std::ios::binary); }
        fs::resize_file(path, huge - k.tail.size());
        std::ofstream(path, std::ios::binary | std::ios::app) << k.tail;
        ASSERT_EQ(fs::file_size(path), huge);
        std::optional<QImage> got = QImage();
        (void)c.request(path.string(), 1, [&](const std::optional<QImage>& i) { got = i; });
        runJobs();
        EXPECT_FALSE(got);
    }
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes: a file was read whole";
}

TEST_F(HomeThumbnailCache, MemoryIsBoundedByBytes) {
    // Room for two pictures of 576 × 324 × 4 bytes.
    HomeThumbnails& c = make(2 * 576 * 324 * 4 + 10);
    for (int date = 0; date < 5; ++date) {
        (void)c.request(file.string(), date, [](const std::optional<QImage>&) {});
        runJobs();
    }
    EXPECT_EQ(c.memoryEntries(), 2u);
    EXPECT_LE(c.memoryUsed(), 2u * 576 * 324 * 4 + 10);
    EXPECT_TRUE(c.cached(HomeThumbnails::key(file.string(), 4)));
    EXPECT_FALSE(c.cached(HomeThumbnails::key(file.string(), 0)));
}

} // namespace
} // namespace pelto::test
