#include "ServicesFixture.h"

#include "base/CRC32.h"
#include "render/image/ImageCodec.h"
#include "services/ProfilePhoto.h"

#include <png.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace pelto {
namespace profilephototest {

namespace fs = std::filesystem;

// A `width` × `height` argb32 bitmap whose pixel at (x, y) is the premultiplied word `colour(x, y)`.
std::shared_ptr<Bitmap> painted(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->row32(y)[x] = colour(x, y);
    return bitmap;
}

struct PPM {
    int width = 0;
    int height = 0;
    std::string pixels; // RGB
};

// Decodes `jpeg` with libjpeg-turbo's own djpeg, an outside reader of the bytes we store.
std::optional<PPM> djpeg(const test::TempDir& temp, const std::string& jpeg) {
    const fs::path in = temp / "photo.jpg";
    const fs::path out = temp / "photo.ppm";
    test::writeFile(in, jpeg);
    const std::string command = "djpeg -pnm -outfile '" + out.string() + "' '" + in.string() + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::istringstream ppm(test::readFile(out));
    std::string magic;
    PPM image;
    int maxValue = 0;
    ppm >> magic >> image.width >> image.height >> maxValue;
    ppm.get();
    if (magic != "P6" || maxValue != 255)
        return std::nullopt;
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    ppm.read(image.pixels.data(), static_cast<std::streamsize>(image.pixels.size()));
    return image;
}

std::string ppmFile(int width, int height,
                    const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (std::uint8_t c : colour(x, y))
                out += static_cast<char>(c);
    return out;
}

// PNG bytes of `width` × `height` straight RGBA pixels, written by libpng itself.
std::string pngBytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        return {};
    bytes.resize(size);
    return bytes;
}

bool near(int a, int b) {
    return std::abs(a - b) <= 12;
}

TEST(ProfilePhoto, ValidityTable) {
    const std::string jpegStart("\xFF\xD8", 2);
    struct Case {
        const char* label;
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"32768 bytes of JPEG", jpegStart + std::string(32766, 'x'), true},
        {"32769 bytes of JPEG", jpegStart + std::string(32767, 'x'), false},
        {"the marker alone", jpegStart, true},
        {"PNG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'x'), false},
        {"one byte", std::string("\xFF", 1), false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfilePhoto::isValid(c.bytes), c.valid) << c.label;
}

TEST(ProfilePhoto, CropRectTable) {
    struct Case {
        double zoom;
        Point offset;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {1, {0, 0}, {{50, 0}, {300, 300}}},    {2, {0, 0}, {{125, 75}, {150, 150}}},
        {2, {1, -1}, {{250, 0}, {150, 150}}},  {0.5, {0, 0}, {{50, 0}, {300, 300}}},
        {2, {7, -9}, {{250, 0}, {150, 150}}},  {2, {-1, 1}, {{0, 150}, {150, 150}}},
        {1, {-0.5, 0}, {{25, 0}, {300, 300}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfilePhoto::cropRect({400, 300}, c.zoom, c.offset), c.expected)
            << "zoom " << c.zoom << " offset " << c.offset.x << "," << c.offset.y;
}

TEST(ProfilePhoto, QualityStepsDownUntilTheJpegFits) {
    std::mt19937 random(7);
    const auto noise = painted(
        128, 128, [&](int, int) { return packARGB(255, random() & 0xFF, random() & 0xFF, random() & 0xFF); });
    const auto roomy = ProfilePhoto::encode(*noise, 1 << 20);
    ASSERT_TRUE(roomy);
    EXPECT_EQ(roomy->quality, 80);
    // 128 × 128 pixels fit 32,768 bytes even as noise at the first quality, so a tighter limit
    // shows the steps: one byte short of the first encoding takes a lower quality.
    const auto stepped = ProfilePhoto::encode(*noise, roomy->bytes.size() - 1);
    ASSERT_TRUE(stepped);
    EXPECT_LT(stepped->quality, 80);
    EXPECT_LT(stepped->bytes.size(), roomy->bytes.size());
    const auto fitted = ProfilePhoto::encode(*noise);
    ASSERT_TRUE(fitted);
    EXPECT_LE(fitted->bytes.size(), ProfilePhoto::maxBytes);
    EXPECT_TRUE(ProfilePhoto::isValid(fitted->bytes));
    test::TempDir temp;
    const auto decoded = djpeg(temp, fitted->bytes);
    ASSERT_TRUE(decoded) << "djpeg could not read the photo";
    EXPECT_EQ(decoded->width, 128);
    EXPECT_EQ(decoded->height, 128);

    EXPECT_EQ(ProfilePhoto::encode(*noise, 100), std::nullopt);
    EXPECT_EQ(ProfilePhoto::encode(*painted(10, 1, [](int, int) { return 0xFF000000u; })), std::nullopt);
}

TEST(ProfilePhoto, MakeDrawsTheCropOverWhite) {
    // Left half opaque red, right half fully transparent; the crop is the left 100 × 100 square and
    // a bit of the right half.
    const BitmapPtr image =
        painted(200, 100, [](int x, int) { return x < 100 ? packARGB(255, 255, 0, 0) : 0; });
    const auto jpeg = ProfilePhoto::make(image, {{50, 0}, {100, 100}});
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(ProfilePhoto::isValid(*jpeg));
    test::TempDir temp;
    const auto decoded = djpeg(temp, *jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 128);
    ASSERT_EQ(decoded->height, 128);
    auto pixel = [&](int x, int y) {
        const auto* p =
            reinterpret_cast<const std::uint8_t*>(&decoded->pixels[(std::size_t(y) * 128 + x) * 3]);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto red = pixel(20, 64);
    const auto white = pixel(108, 64);
    EXPECT_TRUE(near(red[0], 255) && near(red[1], 0) && near(red[2], 0))
        << red[0] << " " << red[1] << " " << red[2];
    EXPECT_TRUE(near(white[0], 255) && near(white[1], 255) && near(white[2], 255))
        << white[0] << " " << white[1] << " " << white[2];

    EXPECT_EQ(ProfilePhoto::make(nullptr, {{0, 0}, {1, 1}}), std::nullopt);
    EXPECT_EQ(ProfilePhoto::make(image, {{0, 0}, {0, 0}}), std::nullopt);
    // A crop far larger than the picture stays cheap: only the picture's pixels are visited.
    EXPECT_TRUE(ProfilePhoto::make(image, {{0, 0}, {1e9, 1e9}}));
}

// `jpeg` with an Exif segment carrying `orientation` put right after the start-of-image marker.
std::string withOrientation(const std::string& jpeg, int orientation) {
    std::string tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                   // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, 1
    tiff += std::string("\0", 1) + static_cast<char>(orientation) + std::string(2, '\0');
    tiff += std::string(4, '\0'); // no next directory
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    std::string segment("\xFF\xE1", 2);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

TEST(ProfilePhoto, LoadTurnsThePictureUpright) {
    test::TempDir temp;
    // 64 × 32: left half red, right half blue.
    test::writeFile(
        temp / "in.ppm", ppmFile(64, 32, [](int x, int) {
            return x < 32 ? std::array<std::uint8_t, 3>{255, 0, 0} : std::array<std::uint8_t, 3>{0, 0, 255};
        }));
    const std::string command = "cjpeg -quality 95 -outfile '" + (temp / "in.jpg").string() + "' '" +
                                (temp / "in.ppm").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string jpeg = test::readFile(temp / "in.jpg");

    auto redAt = [](const Bitmap& image, int x, int y) {
        const std::uint32_t p = image.pixel(x, y);
        return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60 && p >> 24 == 255;
    };
    struct Case {
        int orientation;
        int width;
        int height;
        Point redPoint;  // a point that must be red
        Point bluePoint; // and one that must not
    };
    const std::vector<Case> cases = {
        {1, 64, 32, {8, 16}, {56, 16}},
        {3, 64, 32, {56, 16}, {8, 16}},
        {6, 32, 64, {16, 8}, {16, 56}},
        {8, 32, 64, {16, 56}, {16, 8}},
    };
    for (const Case& c : cases) {
        const auto image = ProfilePhoto::load(withOrientation(jpeg, c.orientation));
        ASSERT_TRUE(image) << c.orientation;
        EXPECT_EQ(image->width(), c.width) << c.orientation;
        EXPECT_EQ(image->height(), c.height) << c.orientation;
        EXPECT_TRUE(redAt(*image, int(c.redPoint.x), int(c.redPoint.y))) << c.orientation;
        EXPECT_FALSE(redAt(*image, int(c.bluePoint.x), int(c.bluePoint.y))) << c.orientation;
    }
    EXPECT_TRUE(ProfilePhoto::loadFile(temp / "in.jpg"));
    EXPECT_EQ(ProfilePhoto::loadFile(temp / "missing.jpg"), nullptr);
    EXPECT_EQ(ProfilePhoto::load(std::string_view("not a picture")), nullptr);
    EXPECT_EQ(ProfilePhoto::load(jpeg.substr(0, 40)), nullptr);
}

TEST(ProfilePhoto, LoadKeepsTheLargestSideWithinTheLimit) {
    test::TempDir temp;
    test::writeFile(temp / "wide.ppm", ppmFile(5000, 100, [](int, int) {
                        return std::array<std::uint8_t, 3>{0, 128, 0};
                    }));
    const std::string command =
        "cjpeg -outfile '" + (temp / "wide.jpg").string() + "' '" + (temp / "wide.ppm").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto image = ProfilePhoto::loadFile(temp / "wide.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2048);
    EXPECT_NEAR(image->height(), 41, 1);
}

TEST(ProfilePhoto, TransparentPartsOfAPngTurnWhite) {
    // 20 × 10 RGBA: left half opaque blue, right half transparent (its colour must not show).
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::array<std::uint8_t, 4> p = x < 10 ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                                                         : std::array<std::uint8_t, 4>{0, 0, 0, 0};
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    const std::string bytes = pngBytes(20, 10, pixels);
    ASSERT_FALSE(bytes.empty());

    const auto image = ProfilePhoto::load(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 20);
    EXPECT_EQ(image->height(), 10);
    const auto jpeg = ProfilePhoto::make(image, ProfilePhoto::cropRect({20, 10}, 1, {1, 0}));
    ASSERT_TRUE(jpeg);
    test::TempDir temp;
    const auto decoded = djpeg(temp, *jpeg);
    ASSERT_TRUE(decoded);
    auto at = [&](int x, int y, int c) {
        return int(
            static_cast<std::uint8_t>(decoded->pixels[(std::size_t(y) * 128 + x) * 3 + std::size_t(c)]));
    };
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(near(at(100, 64, c), 255)) << c << ": " << at(100, 64, c);
}

TEST(ProfilePhoto, LoadRefusesAPictureThatClaimsAHugeSize) {
    // A small PNG whose header claims 40,000 × 40,000 pixels (6.4 GB decoded), its checksum made
    // right so that only the size can stop it.
    std::string bytes = pngBytes(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255));
    ASSERT_GT(bytes.size(), 33u);
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    auto putU32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    putU32(16, 40000);
    putU32(20, 40000);
    putU32(29, CRC32::checksum(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12, 17)));
    EXPECT_EQ(ProfilePhoto::load(bytes), nullptr);

    putU32(16, 4);
    putU32(20, 4);
    putU32(29, CRC32::checksum(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12, 17)));
    EXPECT_NE(ProfilePhoto::load(bytes), nullptr) << "the repaired header must load again";
}

TEST(ProfilePhoto, AWebPPictureMakesAPhoto) {
    const auto green = painted(30, 20, [](int, int) { return packARGB(255, 0, 160, 0); });
    const auto webp = ImageCodec::encodeWebP(*green, 0.9);
    ASSERT_TRUE(webp);
    const auto image =
        ProfilePhoto::load(std::string_view(reinterpret_cast<const char*>(webp->data()), webp->size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 30);
    EXPECT_EQ(image->height(), 20);
    const auto jpeg = ProfilePhoto::make(image, ProfilePhoto::cropRect({30, 20}, 1, {0, 0}));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(ProfilePhoto::isValid(*jpeg));
}

} // namespace profilephototest
} // namespace pelto
