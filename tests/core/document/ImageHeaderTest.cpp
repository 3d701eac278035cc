#include "core/document/file/ImageHeader.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string_view>
#include <vector>

namespace pelto {
namespace imageheadertest {

// Hand-built image headers: just the bytes the probe looks at, in each format's layout.
class Fixture {
public:
    Fixture& bytes(std::initializer_list<int> values) {
        for (int v : values)
            data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Fixture& text(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Fixture& be16(std::uint32_t v) { return bytes({int(v >> 8 & 0xFF), int(v & 0xFF)}); }
    Fixture& le16(std::uint32_t v) { return bytes({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
    Fixture& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Fixture& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Fixture& le24(std::uint32_t v) { return bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF)}); }
    Fixture& zeros(std::size_t count) {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Fixture& append(const Fixture& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    [[nodiscard]] Fixture cut(std::size_t length) const {
        Fixture f;
        f.data.assign(data.begin(),
                      data.begin() + static_cast<std::ptrdiff_t>(std::min(length, data.size())));
        return f;
    }

    std::vector<std::uint8_t> data;
};

Fixture png(std::uint32_t width, std::uint32_t height) {
    return Fixture()
        .bytes({0x89})
        .text("PNG\r\n\x1a\n")
        .be32(13)
        .text("IHDR")
        .be32(width)
        .be32(height)
        .bytes({8, 6, 0, 0, 0});
}

Fixture gif(std::uint32_t width, std::uint32_t height) {
    return Fixture().text("GIF89a").le16(width).le16(height).bytes({0xF7, 0, 0});
}

Fixture riff(std::string_view chunk) {
    return Fixture().text("RIFF").le32(1000).text("WEBP").text(chunk).le32(10);
}

Fixture webpExtended(std::uint32_t width, std::uint32_t height) {
    return riff("VP8X").bytes({0x10, 0, 0, 0}).le24(width - 1).le24(height - 1);
}

Fixture webpLossless(std::uint32_t width, std::uint32_t height) {
    // Signature 0x2F, then width - 1 and height - 1 as 14-bit fields, alpha flag and version.
    const std::uint32_t bits = (width - 1) | (height - 1) << 14 | 1u << 28;
    return riff("VP8L").bytes({0x2F}).le32(bits).bytes({0});
}

Fixture webpLossy(std::uint32_t widthField, std::uint32_t heightField) {
    // Frame tag, start code, then 14-bit sizes whose top two bits are the scale.
    return riff("VP8 ").bytes({0x30, 0x01, 0x00, 0x9D, 0x01, 0x2A}).le16(widthField).le16(heightField);
}

// An APP1 segment holding a TIFF structure whose first directory has the given entries
// (tag, value), in little- or big-endian order.
Fixture exif(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries,
             bool littleEndian = true) {
    Fixture tiff;
    auto u16 = [&](std::uint32_t v) -> Fixture& { return littleEndian ? tiff.le16(v) : tiff.be16(v); };
    auto u32 = [&](std::uint32_t v) -> Fixture& { return littleEndian ? tiff.le32(v) : tiff.be32(v); };
    tiff.text(littleEndian ? "II" : "MM");
    u16(42);
    u32(8);
    u16(static_cast<std::uint32_t>(entries.size()));
    for (auto [tag, value] : entries) {
        u16(tag);
        u16(3); // SHORT
        u32(1);
        u16(value);
        u16(0);
    }
    u32(0);
    return Fixture()
        .bytes({0xFF, 0xE1})
        .be16(static_cast<std::uint32_t>(2 + 6 + tiff.data.size()))
        .text(std::string_view("Exif\0\0", 6))
        .append(tiff);
}

Fixture frameHeader(std::uint32_t width, std::uint32_t height, int marker = 0xC0) {
    return Fixture().bytes({0xFF, marker}).be16(17).bytes({8}).be16(height).be16(width).bytes({3}).zeros(9);
}

Fixture jfif() {
    return Fixture().bytes({0xFF, 0xE0}).be16(16).text(std::string_view("JFIF\0", 5)).zeros(9);
}

Fixture jpeg(std::initializer_list<Fixture> segments) {
    Fixture f = Fixture().bytes({0xFF, 0xD8});
    for (const auto& s : segments)
        f.append(s);
    return f.bytes({0xFF, 0xDA}).be16(8).zeros(6).bytes({0xFF, 0xD9});
}

// A segment that only takes room, to push what follows further into the file.
Fixture filler(std::size_t length) {
    return Fixture().bytes({0xFF, 0xE2}).be16(static_cast<std::uint32_t>(length)).zeros(length - 2);
}

struct Case {
    const char* name;
    Fixture image;
    std::optional<Size> expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto size = ImageHeader::pixelSize(c.image.data);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.name;
        if (size) {
            EXPECT_EQ(size->width, c.expected->width) << c.name;
            EXPECT_EQ(size->height, c.expected->height) << c.name;
        }
    }
}

TEST(ImageHeader, PngGifAndWebP) {
    check({
        {"png", png(640, 480), Size{640, 480}},
        {"png of the largest size", png(0xFFFFFFFF, 1), Size{4294967295.0, 1}},
        {"png cut to 23 bytes", png(640, 480).cut(23), std::nullopt},
        {"png cut to 24 bytes", png(640, 480).cut(24), Size{640, 480}},
        {"png with a wrong first byte", Fixture().bytes({0x88}).append(png(640, 480).cut(100)), std::nullopt},
        {"gif", gif(320, 200), Size{320, 200}},
        {"gif signature alone", gif(320, 200).cut(6), Size{0, 0}},
        {"gif without its height", gif(320, 200).cut(9), Size{320, 0}},
        {"gif of 4 bytes", gif(320, 200).cut(4), Size{0, 0}},
        {"webp extended", webpExtended(5000, 3), Size{5000, 3}},
        {"webp extended, largest", webpExtended(1 << 24, 1 << 24), Size{16777216, 16777216}},
        {"webp extended cut inside the height", webpExtended(5000, 3).cut(29), Size{5000, 1}},
        {"webp lossless", webpLossless(1000, 16384), Size{1000, 16384}},
        {"webp lossless, smallest", webpLossless(1, 1), Size{1, 1}},
        {"webp lossless of 25 bytes", webpLossless(1000, 700).cut(25), std::nullopt},
        {"webp lossy", webpLossy(800, 600), Size{800, 600}},
        {"webp lossy drops the scale bits", webpLossy(0xC000 | 800, 0x4000 | 600), Size{800, 600}},
        {"webp lossy without its height", webpLossy(800, 600).cut(29), Size{800, 0}},
        {"webp lossy of 27 bytes", webpLossy(800, 600).cut(27), Size{0, 0}},
        {"webp with another chunk", riff("ALPH").zeros(20), std::nullopt},
        {"webp without a chunk name", riff("VP8X").cut(14), std::nullopt},
        {"riff that is not webp", Fixture().text("RIFF").le32(100).text("WAVEfmt ").zeros(20), std::nullopt},
        {"empty", Fixture(), std::nullopt},
        {"text", Fixture().text("hello, this is not an image at all"), std::nullopt},
    });
}

TEST(ImageHeader, JpegFrameHeaderAndOrientation) {
    check({
        {"plain", jpeg({jfif(), frameHeader(4000, 3000)}), Size{4000, 3000}},
        {"orientation 6", jpeg({exif({{0x0112, 6}}), frameHeader(4000, 3000)}), Size{3000, 4000}},
        {"orientation 1", jpeg({exif({{0x0112, 1}}), frameHeader(4000, 3000)}), Size{4000, 3000}},
        {"orientation 4 (mirrored, not turned)", jpeg({exif({{0x0112, 4}}), frameHeader(4000, 3000)}),
         Size{4000, 3000}},
        {"orientation 5", jpeg({exif({{0x0112, 5}}), frameHeader(4000, 3000)}), Size{3000, 4000}},
        {"orientation 8", jpeg({exif({{0x0112, 8}}), frameHeader(4000, 3000)}), Size{3000, 4000}},
        {"orientation 9 is no orientation", jpeg({exif({{0x0112, 9}}), frameHeader(4000, 3000)}),
         Size{4000, 3000}},
        {"big-endian exif", jpeg({exif({{0x0112, 6}}, false), frameHeader(4000, 3000)}), Size{3000, 4000}},
        {"orientation after other entries",
         jpeg({exif({{0x010F, 7}, {0x0110, 7}, {0x0112, 7}}), frameHeader(40, 30)}), Size{30, 40}},
        {"exif without orientation", jpeg({exif({{0x010F, 6}}), frameHeader(40, 30)}), Size{40, 30}},
        {"exif after the frame header", jpeg({frameHeader(40, 30), exif({{0x0112, 6}})}), Size{30, 40}},
        {"progressive", jpeg({frameHeader(640, 480, 0xC2)}), Size{640, 480}},
        {"later frame header wins", jpeg({frameHeader(10, 20), frameHeader(30, 40, 0xC1)}), Size{30, 40}},
        {"DHT is not a frame header", jpeg({frameHeader(10, 20, 0xC4)}), std::nullopt},
        {"no frame header", jpeg({jfif()}), std::nullopt},
        {"frame header after start of scan",
         Fixture()
             .bytes({0xFF, 0xD8})
             .append(jfif())
             .bytes({0xFF, 0xDA})
             .be16(4)
             .zeros(2)
             .append(frameHeader(10, 20)),
         std::nullopt},
        {"frame header after end of image",
         Fixture().bytes({0xFF, 0xD8, 0xFF, 0xD9}).append(frameHeader(10, 20)), std::nullopt},
        {"standalone markers and stray bytes are stepped over",
         Fixture().bytes({0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD3, 0x00, 0x42}).append(frameHeader(12, 34)),
         Size{12, 34}},
        {"frame header cut inside the width", jpeg({frameHeader(640, 480)}).cut(2 + 8), Size{0, 480}},
        {"frame header beyond the examined bytes",
         jpeg({filler(65535), filler(65535), filler(65535), filler(65535), frameHeader(640, 480)}),
         std::nullopt},
        {"frame header just inside the examined bytes",
         jpeg({filler(65535), filler(65535), filler(65535), filler(65535 - 20), frameHeader(640, 480)}),
         Size{640, 480}},
        {"five bytes", Fixture().bytes({0xFF, 0xD8, 0xFF, 0xC0, 0}), std::nullopt},
    });
}

// Lengths and offsets inside the data are not to be trusted: none of these may read past the data or
// stall, and each still gives the answer the intact parts allow.
TEST(ImageHeader, HostileJpegSegments) {
    Fixture farDirectory = Fixture().bytes({0xFF, 0xE1}).be16(20).text(std::string_view("Exif\0\0", 6));
    farDirectory.text("II").le16(42).le32(0xFFFFFFF0).zeros(4);

    Fixture manyEntries = Fixture().bytes({0xFF, 0xE1}).be16(20).text(std::string_view("Exif\0\0", 6));
    manyEntries.text("MM").be16(42).be32(8).be16(0xFFFF).be16(0x0100).zeros(2);

    Fixture cutEntry = Fixture().bytes({0xFF, 0xE1}).be16(30).text(std::string_view("Exif\0\0", 6));
    cutEntry.text("II").le16(42).le32(8).le16(1).le16(0x0112).le16(3).le32(1);

    check({
        {"exif directory far outside", jpeg({farDirectory, frameHeader(40, 30)}), Size{40, 30}},
        {"exif entry count beyond the data", jpeg({manyEntries, frameHeader(40, 30)}), Size{40, 30}},
        {"exif orientation value cut off",
         Fixture().bytes({0xFF, 0xD8}).append(frameHeader(40, 30)).append(cutEntry), Size{40, 30}},
        {"exif structure shorter than its header",
         Fixture().bytes({0xFF, 0xD8}).append(frameHeader(40, 30)).bytes({0xFF, 0xE1}).be16(12).text("Exif"),
         Size{40, 30}},
        {"zero segment lengths",
         Fixture().bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xE0, 0, 0}).append(frameHeader(7, 9)),
         Size{7, 9}},
        {"segment length past the end",
         Fixture().bytes({0xFF, 0xD8}).append(frameHeader(7, 9)).bytes({0xFF, 0xE0, 0xFF, 0xFF, 0xFF, 0xC0}),
         Size{7, 9}},
    });
}

// Every prefix of every fixture, and random damage to them, must be read without reading past the
// data or stalling (the sanitizer builds catch a stray read here).
TEST(ImageHeader, TruncatedAndDamagedHeaders) {
    const std::vector<Fixture> images = {
        png(640, 480),        gif(32, 16),       webpExtended(70, 80),
        webpLossless(70, 80), webpLossy(70, 80), jpeg({jfif(), exif({{0x0112, 6}}), frameHeader(4000, 3000)}),
    };
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto full = ImageHeader::pixelSize(images[i].data);
        ASSERT_TRUE(full) << "fixture " << i;
        for (std::size_t length = 0; length <= images[i].data.size(); ++length)
            (void)ImageHeader::pixelSize(images[i].cut(length).data);
        for (int round = 0; round < 2000; ++round) {
            Fixture damaged = images[i];
            for (int k = 0; k < 3; ++k)
                damaged.data[rng() % damaged.data.size()] = static_cast<std::uint8_t>(rng());
            (void)ImageHeader::pixelSize(damaged.cut(rng() % (damaged.data.size() + 1)).data);
        }
    }
}

} // namespace imageheadertest
} // namespace pelto
