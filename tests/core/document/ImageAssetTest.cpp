#include "core/document/tree/ImageAsset.h"

#include "base/TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace imageassettest {

using testing::byteVector;

void be16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A JPEG header with an EXIF orientation and a frame of the given pixel size: the bytes the header
// probe reads, nothing more.
std::vector<std::uint8_t> jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t orientation) {
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1};
    const std::vector<std::uint8_t> tiff{'I',
                                         'I',
                                         42,
                                         0,
                                         8,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         0x12,
                                         0x01,
                                         3,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(orientation),
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0};
    be16(out, static_cast<std::uint32_t>(2 + 6 + tiff.size()));
    for (char c : std::string_view("Exif\0\0", 6))
        out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), {0xFF, 0xC0});
    be16(out, 17);
    out.push_back(8);
    be16(out, height);
    be16(out, width);
    out.push_back(3);
    out.insert(out.end(), 9, 0);
    out.insert(out.end(), {0xFF, 0xDA, 0, 8, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9});
    return out;
}

TEST(ImageAsset, HashIsTheDigestPrefixInLowerCaseHex) {
    // SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 ...
    const ImageAsset asset(byteVector("abc"));
    EXPECT_EQ(asset.hash(), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_TRUE(ImageAsset::isWellFormedHash(asset.hash()));
    EXPECT_EQ(ImageAsset(std::vector<std::uint8_t>{}).hash(), "e3b0c44298fc1c149afbf4c8996fb924");
}

TEST(ImageAsset, PixelSizeFollowsTheOrientation) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> data;
        Size expected;
    };
    const Case cases[] = {
        {"orientation 6 turns 300 x 200", jpeg(300, 200, 6), {200, 300}},
        {"orientation 1 keeps it", jpeg(300, 200, 1), {300, 200}},
        {"orientation 4 mirrors only", jpeg(300, 200, 4), {300, 200}},
        {"orientation 8 turns", jpeg(300, 200, 8), {200, 300}},
        {"not an image", byteVector("hello"), {0, 0}},
        {"nothing", {}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageAsset(c.data).pixelSize(), c.expected) << c.label;
}

TEST(ImageAsset, OnlyTheHashFormIsAccepted) {
    struct Case {
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"ba7816bf8f01cfea414140de5dae2223", true},
        {"BA7816BF8F01CFEA414140DE5DAE2223", false},
        {"ba7816bf8f01cfea414140de5dae222", false},
        {"ba7816bf8f01cfea414140de5dae22230", false},
        {"../../../../../../../../etc/pass", false},
        {"ba7816bf8f01cfea414140de5dae222g", false},
        {"ba7816bf8f01cfea414140de5dae222/", false},
        {std::string("ba7816bf8f01cfea414140de5dae222\0", 32), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageAsset::isWellFormedHash(c.text), c.wellFormed) << '"' << c.text << '"';
}

TEST(ImageAsset, AClaimedHashNeverNamesOtherBytes) {
    const std::vector<std::uint8_t> data = byteVector("abc");
    const std::string truth = "ba7816bf8f01cfea414140de5dae2223";
    struct Case {
        const char* label;
        std::string claim;
    };
    const Case cases[] = {
        {"the right hash", truth},
        {"another image's hash", "e3b0c44298fc1c149afbf4c8996fb924"},
        {"a path", "../../x"},
        {"upper case", "BA7816BF8F01CFEA414140DE5DAE2223"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageAsset(data, c.claim).hash(), truth) << c.label;
}

TEST(ImageAsset, PreviewIsStoredAndReadUnderItsLock) {
    const ImageAssetPtr asset = ImageAsset::make(byteVector("abc"));
    EXPECT_FALSE(asset->preview().has_value());
    // A renderer stores previews while another thread reads them; each read sees a whole value.
    std::thread writer([&] {
        for (std::uint8_t i = 0; i < 200; ++i)
            asset->setPreview(std::vector<std::uint8_t>(64, i));
    });
    for (int i = 0; i < 200; ++i) {
        const auto seen = asset->preview();
        if (seen) {
            ASSERT_EQ(seen->size(), 64u);
            EXPECT_EQ(std::count(seen->begin(), seen->end(), seen->front()), 64);
        }
    }
    writer.join();
    EXPECT_EQ(asset->preview(), std::vector<std::uint8_t>(64, 199));
    asset->setPreview(std::nullopt);
    EXPECT_FALSE(asset->preview().has_value());
}

} // namespace imageassettest
} // namespace pelto
