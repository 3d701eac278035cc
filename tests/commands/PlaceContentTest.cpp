// Placing images and inserting text: size limits, one stored asset per image, containers, names, and
// bytes that are no image.

#include "CommandsFixture.h"

#include "commands/PlaceContent.h"

#include <cstdint>

namespace pelto::test {
namespace {

using namespace commands;

/// The header of a PNG image of the given size (what the pixel-size reader looks at); `salt` makes
/// images of one size differ.
std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height, std::uint8_t salt = 0) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    out.insert(out.end(), {8, 6, 0, 0, 0, salt, 0, 0, 0});
    return out;
}

const ImageDecodes decodesAll = [](std::span<const std::uint8_t>) { return true; };
const ImageDecodes decodesNone = [](std::span<const std::uint8_t>) { return false; };

TEST(PlaceContentTest, PlacedImagesKeepTheirLongerSideWithinTheLimit) {
    struct Case {
        std::uint32_t width, height;
        Size size;
    };
    const Case cases[] = {
        {6000, 3000, {4096, 2048}}, {4096, 100, {4096, 100}}, {8193, 1, {4096, 0}},
        {3, 5000, {2, 4096}},       {1, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        Editor& e = f.start();
        const std::optional<NodeID> layer = placeImage(e, pngHeader(c.width, c.height), "Photo", decodesAll);
        ASSERT_TRUE(layer) << c.width << "x" << c.height;
        const Node& n = f.n(*layer);
        EXPECT_EQ(n.size, c.size) << c.width << "x" << c.height;
        EXPECT_TRUE(n.aspectLocked);
        EXPECT_EQ(n.name, "Photo");
        ASSERT_EQ(n.fills->size(), 1u);
        EXPECT_EQ(n.fills->front().kind, PaintKind::image);
        // Centred on the view centre (600, 400) at whole units.
        EXPECT_EQ(n.transform, AffineTransform::translation(std::round(600 - c.size.width / 2),
                                                            std::round(400 - c.size.height / 2)));
        EXPECT_EQ(e.selection(), std::vector<NodeID>{*layer});
        EXPECT_EQ(f.lastStep(), "Place image");
    }
}

TEST(PlaceContentTest, OneImagePlacedTwiceIsStoredOnce) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{1000, 1000}, {500, 500}});
    Editor& e = f.start();
    const std::optional<NodeID> a = placeImage(e, pngHeader(100, 50), "A", decodesAll);
    const std::optional<NodeID> b = placeImage(e, pngHeader(100, 50), "B", decodesAll, Point{1200, 1100});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(f.d().images().size(), 1u);
    EXPECT_EQ(f.n(*a).fills->front().imageHash, f.n(*b).fills->front().imageHash);
    EXPECT_EQ(f.n(*b).parent, frame);
    EXPECT_EQ(f.n(*b).transform, AffineTransform::translation(150, 75));
}

TEST(PlaceContentTest, BytesThatAreNoImageAddNothingAndMakeNoStep) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        ImageDecodes decodes;
    };
    const Case cases[] = {
        {"a header whose pixels do not decode", pngHeader(100, 100), decodesNone},
        {"no header at all", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, decodesAll},
        {"a header of no pixels", pngHeader(0, 10), decodesAll},
        {"no decoder given", pngHeader(10, 10), ImageDecodes{}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
        Editor& e = f.start();
        e.select(std::vector<NodeID>{rect});
        const std::size_t layers = f.d().allNodeIDs().size();
        EXPECT_FALSE(placeImage(e, c.bytes, "Broken", c.decodes)) << c.label;
        EXPECT_TRUE(f.d().images().empty()) << c.label;
        EXPECT_EQ(f.d().allNodeIDs().size(), layers) << c.label;
        EXPECT_EQ(f.steps(), 0u) << c.label;
        EXPECT_EQ(e.selection(), std::vector<NodeID>{rect}) << c.label;
    }
}

TEST(PlaceContentTest, SeveralImagesJoinOneStep) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::optional<NodeID> a = placeImage(e, pngHeader(10, 10, 1), "A", decodesAll);
    const std::optional<std::int64_t> serial = e.lastUndoStep();
    const std::optional<NodeID> b = placeImage(e, pngHeader(10, 10, 2), "B", decodesAll, Point{0, 0}, serial);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.d().images().size(), 2u);
    e.undo();
    EXPECT_FALSE(f.d().contains(*a));
    EXPECT_FALSE(f.d().contains(*b));
}

TEST(PlaceContentTest, InsertedTextIsNamedAfterItsFirstFortyCharacters) {
    CommandsFixture f;
    Editor& e = f.start();
    const std::string hundred(100, 'x');
    const std::optional<NodeID> long_ = insertText(e, hundred, Point{10.4, 20.6});
    ASSERT_TRUE(long_);
    EXPECT_EQ(f.n(*long_).name, std::string(40, 'x'));
    EXPECT_EQ(f.n(*long_).transform, AffineTransform::translation(10, 21));
    EXPECT_EQ(f.n(*long_).sizingH, SizingMode::hug);
    EXPECT_EQ(f.n(*long_).sizingV, SizingMode::hug);
    EXPECT_EQ(f.n(*long_).text->get().characters, std::u16string(100, u'x'));
    EXPECT_EQ(f.lastStep(), "Insert text");
    EXPECT_EQ(e.selection(), std::vector<NodeID>{*long_});
    const std::optional<NodeID> empty = insertText(e, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(f.n(*empty).name, "Text");
    EXPECT_EQ(f.n(*empty).transform, AffineTransform::translation(600, 400));
    // Characters, not bytes or code units: 39 letters and a flag of two code points are 40.
    // Appended in place: g++ 12 takes the sums of temporaries here for writes past a string's end.
    std::string named(39, 'a');
    named.append("\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE");
    std::string flags = named;
    flags.append("tail");
    const std::optional<NodeID> flag = insertText(e, flags);
    ASSERT_TRUE(flag);
    EXPECT_EQ(f.n(*flag).name, named);
}

TEST(PlaceContentTest, RefusedEditingMakesNothing) {
    CommandsFixture f;
    Editor& e = f.start();
    e.setCanEdit(false);
    EXPECT_FALSE(insertText(e, "Hello"));
    EXPECT_FALSE(placeImage(e, pngHeader(10, 10), "A", decodesAll));
    EXPECT_EQ(e.refusals(), 2);
    EXPECT_TRUE(f.d().images().empty());
}

} // namespace
} // namespace pelto::test
