#include "FigFixtures.h"
#include "RawDeflate.h"
#include "TestTools.h"

#include "core/document/file/StoredZip.h"
#include "figimport/FigFile.h"
#include "figimport/Zstd.h"

#include <gtest/gtest.h>

namespace pelto {
namespace figfiletest {

using test::Bytes;
using test::zstdFrame;
using testing::rawDeflate;

// Schema: message Message { Blob[] blobs = 1; } message Blob { byte[] bytes = 1; }
const Bytes schema = {0x02, 'M',  'e',  's', 's', 'a',  'g',  'e',  0,   0x02, 0x01, 'b',
                      'l',  'o',  'b',  's', 0,   0x02, 0x01, 0x01, 'B', 'l',  'o',  'b',
                      0,    0x02, 0x01, 'b', 'y', 't',  'e',  's',  0,   0x03, 0x01, 0x01};
// blobs: [ {bytes: "hi"}, {} ]
const Bytes message = {0x01, 0x02, 0x01, 0x02, 'h', 'i', 0x00, 0x00, 0x00};

Bytes container(std::vector<Bytes> chunks, std::string_view prelude = "fig-kiwi",
                std::uint32_t version = 15) {
    Bytes out = test::bytesOf(prelude);
    test::put32(out, version);
    for (const Bytes& c : chunks) {
        test::put32(out, static_cast<std::uint32_t>(c.size()));
        test::append(out, c);
    }
    return out;
}

std::string errorText(const Bytes& data) {
    try {
        FigFile f(data);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(FigFile, ContainerEdges) {
    const Bytes good = container({rawDeflate(schema), zstdFrame(message)});
    Bytes cutSecond = good;
    cutSecond.pop_back();
    Bytes withJunk = good;
    test::append(withJunk, "\x10\x00\x00\x00partial third");
    const struct {
        const char* label;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"12 bytes", container({}), "The Figma file is incomplete."},
        {"11 bytes", Bytes(good.begin(), good.begin() + 11), "This is not a Figma file."},
        {"XFig drawing", test::bytesOf("#FIG 3.2  Produced by xfig\nLandscape\nCenter\nInches\n"),
         "This is not a Figma file."},
        {"only the first chunk", container({rawDeflate(schema)}), "The Figma file is incomplete."},
        {"second chunk one byte short", cutSecond, "The Figma file is incomplete."},
        {"a chunk of length 0", container({{}, rawDeflate(message)}), "The document data ends unexpectedly."},
        {"an uncompressed chunk", container({schema, message}), "Could not decompress the data (deflate)."},
        {"a bad zstd chunk", container({rawDeflate(schema), {0x28, 0xB5, 0x2F, 0xFD, 0x00}}),
         "Corrupt zstd data (block header)."},
        {"trailing bytes", withJunk, ""},
        {"any prelude and version",
         container({rawDeflate(schema), rawDeflate(message)}, "fig-jam.", 0xFFFFFFFF), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorText(c.data), c.expected.empty() ? "no error" : c.expected);
    }
    const FigFile file(good);
    EXPECT_EQ(file.magic(), "fig-kiwi");
    EXPECT_EQ(file.version(), 15u);
    ASSERT_EQ(file.blobs().size(), 2u);
    EXPECT_EQ(file.blobs()[0], test::bytesOf("hi"));
    EXPECT_TRUE(file.blobs()[1].empty());
    EXPECT_TRUE(FigFile::looksLikeFig(good));
    EXPECT_FALSE(FigFile::looksLikeFig(test::bytesOf("fig-")));
    EXPECT_TRUE(FigFile::looksLikeFig(test::bytesOf("fig-abcd")));
}

Bytes zipOf(std::vector<std::pair<std::string, Bytes>> entries) {
    std::vector<StoredZip::Entry> list;
    for (const auto& [name, data] : entries)
        list.push_back({name, data});
    return StoredZip::write(list);
}

TEST(FigFile, ZipWrapperChoosesTheCanvasAndCollectsImages) {
    const Bytes good = container({rawDeflate(schema), rawDeflate(message)});
    const Bytes bad = test::bytesOf("not a container");
    const auto canvasOf = [&](std::vector<std::pair<std::string, Bytes>> entries) {
        return errorText(zipOf(entries));
    };
    EXPECT_EQ(canvasOf({{"b.fig", bad}, {"a.fig", good}}), "no error");
    EXPECT_EQ(canvasOf({{"z/canvas.fig", bad}, {"a.fig", good}}), "no error");
    EXPECT_EQ(canvasOf({{"canvas.fig", good}, {"a.fig", bad}}), "no error");
    EXPECT_EQ(canvasOf({{"A.FIG", good}}), "The Figma file contains no canvas.");
    EXPECT_EQ(canvasOf({{"canvas.fig", bad}}), "This is not a Figma file.");

    const FigFile file(zipOf({{"canvas.fig", good},
                              {"images/", {}},
                              {"images/AbC", test::bytesOf("upper")},
                              {"images/abc", test::bytesOf("lower")},
                              {"images/x/Y", test::bytesOf("nested")},
                              {"other/file", test::bytesOf("ignored")}}));
    const std::map<std::string, Bytes> expected{{"abc", test::bytesOf("lower")},
                                                {"x/y", test::bytesOf("nested")}};
    EXPECT_EQ(file.images(), expected);
}

} // namespace figfiletest
} // namespace pelto
