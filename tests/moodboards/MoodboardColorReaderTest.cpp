// The colours of item pictures, read from small thumbnails with their alpha undone.

#include "MoodboardFixtures.h"

#include "moodboards/MoodboardColorReader.h"

#include <gtest/gtest.h>

namespace moodboardstest {
using namespace pelto;

TEST(MoodboardColorReaderTest, ReadsTheColoursOfPictures) {
    struct Case {
        const char* name;
        Bytes data;
        std::optional<MoodboardHue> leading; ///< none: no colours at all
        double lightness;
    };
    const double red = MoodboardColors::lightnessOf(255, 0, 0);
    const Case cases[] = {
        {"opaque red", solidPNG(10, 10, 0xFFFF0000), MoodboardHue::red, red},
        // Stored premultiplied as 128, 0, 0 at alpha 128: read as full red, not dark red.
        {"half-transparent red", solidPNG(10, 10, 0x80800000), MoodboardHue::red, red},
        {"large red", solidPNG(4000, 3000, 0xFFFF0000), MoodboardHue::red, red},
        {"portrait red", solidPNG(800, 1200, 0xFFFF0000), MoodboardHue::red, red},
        {"fully transparent", solidPNG(10, 10, 0x00000000), std::nullopt, 0},
        {"barely visible", solidPNG(10, 10, 0x7F7F0000), std::nullopt, 0},
        {"not a picture", {1, 2, 3, 4}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::optional<MoodboardColors> colors = MoodboardColorReader::colors(c.data);
        ASSERT_EQ(colors.has_value(), c.leading.has_value()) << c.name;
        if (!colors)
            continue;
        EXPECT_EQ(colors->leading(), *c.leading) << c.name;
        EXPECT_NEAR(colors->lightness, c.lightness, 0.02) << c.name;
    }
}

} // namespace moodboardstest
