#include "core/model/MoodboardColors.h"
#include "core/model/MoodboardFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace pelto {
namespace moodboardcolorstest {

struct Pixel {
    std::uint8_t r, g, b, a = 255;
};

// An image of `count` copies of each pixel, in the order given.
std::vector<std::uint8_t> image(std::initializer_list<std::pair<Pixel, int>> runs) {
    std::vector<std::uint8_t> bytes;
    for (const auto& [p, count] : runs) {
        for (int i = 0; i < count; ++i)
            bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
    }
    return bytes;
}

constexpr Pixel grey{128, 128, 128};
constexpr Pixel red{255, 0, 0};
constexpr Pixel blue{0, 0, 255};
constexpr Pixel white{255, 255, 255};

TEST(MoodboardColorsLightness, MatchesCIELightness) {
    struct Case {
        std::uint8_t r, g, b;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {255, 255, 255, 1},
        {128, 128, 128, 0.5358501}, // L* of sRGB 128 grey
        {255, 0, 0, 0.5323288},     // L* of sRGB red
        {0, 255, 0, 0.8773703},
        {0, 0, 255, 0.3230259},
        {1, 1, 1, 0.0027417}, // the linear segment below 216/24389
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MoodboardColors::lightnessOf(c.r, c.g, c.b), c.expected, 1e-6)
            << int(c.r) << ", " << int(c.g) << ", " << int(c.b);
}

TEST(MoodboardColorsAnalyze, NothingCounts) {
    const std::vector<std::uint8_t> transparent = image({{{255, 0, 0, 127}, 10}, {{0, 0, 0, 0}, 3}});
    const std::vector<std::uint8_t> threeBytes{255, 0, 0};
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(MoodboardColors::analyze(transparent), std::nullopt);
    EXPECT_EQ(MoodboardColors::analyze(threeBytes), std::nullopt);
    EXPECT_EQ(MoodboardColors::analyze(empty), std::nullopt);
}

TEST(MoodboardColorsAnalyze, IncompleteTrailingPixelIsIgnored) {
    const std::vector<std::uint8_t> sevenBytes{255, 0, 0, 255, 0, 0, 255};
    const auto colors = MoodboardColors::analyze(sevenBytes);
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->swatches, (std::vector<MoodboardSwatch>{{MoodboardHue::red, 1, RGBA{1, 0, 0, 1}}}));
}

TEST(MoodboardColorsAnalyze, SharesMeansAndLightness) {
    // Alpha 128 counts, alpha 127 does not; two reds average to their mean colour.
    const auto bytes = image({{{255, 0, 0, 128}, 1}, {{205, 0, 0}, 1}, {blue, 2}, {{0, 0, 255, 127}, 5}});
    const auto colors = MoodboardColors::analyze(bytes);
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->swatches.size(), 2u);
    EXPECT_EQ(colors->swatches[0].hue, MoodboardHue::red) << "equal shares are ordered red before blue";
    EXPECT_EQ(colors->swatches[0].share, 0.5);
    EXPECT_DOUBLE_EQ(colors->swatches[0].color.r, (1 + 205 / 255.0) / 2);
    EXPECT_EQ(colors->swatches[0].color.g, 0);
    EXPECT_EQ(colors->swatches[0].color.a, 1);
    EXPECT_EQ(colors->swatches[1], (MoodboardSwatch{MoodboardHue::blue, 0.5, RGBA{0, 0, 1, 1}}));
    const double expected =
        (MoodboardColors::lightnessOf(255, 0, 0) + MoodboardColors::lightnessOf(205, 0, 0) +
         2 * MoodboardColors::lightnessOf(0, 0, 255)) /
        4;
    EXPECT_DOUBLE_EQ(colors->lightness, expected);
}

TEST(MoodboardColorsAnalyze, SmallSharesAfterTheFirstAreDropped) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::vector<MoodboardHue> hues;
        MoodboardHue leading;
    };
    const Case cases[] = {
        {"88 % grey, 12 % red",
         image({{grey, 88}, {red, 12}}),
         {MoodboardHue::neutral, MoodboardHue::red},
         MoodboardHue::neutral},
        {"75 % grey, 25 % red",
         image({{grey, 75}, {red, 25}}),
         {MoodboardHue::neutral, MoodboardHue::red},
         MoodboardHue::red},
        {"89 % grey, 11 % red",
         image({{grey, 89}, {red, 11}}),
         {MoodboardHue::neutral},
         MoodboardHue::neutral},
        {"equal blue and grey",
         image({{grey, 5}, {blue, 5}}),
         {MoodboardHue::blue, MoodboardHue::neutral},
         MoodboardHue::blue},
        {"first swatch below the minimum is kept alone",
         image({{{255, 0, 0}, 10},
                {{255, 128, 0}, 9},
                {{255, 255, 0}, 9},
                {{0, 255, 0}, 9},
                {{0, 255, 255}, 9},
                {{0, 0, 255}, 9},
                {{153, 0, 255}, 9},
                {{255, 0, 255}, 9},
                {{128, 64, 32}, 9},
                {{230, 204, 179}, 9},
                {grey, 9}}),
         {MoodboardHue::red},
         MoodboardHue::red},
    };
    for (const Case& c : cases) {
        const auto colors = MoodboardColors::analyze(c.bytes);
        ASSERT_TRUE(colors) << c.label;
        std::vector<MoodboardHue> hues;
        for (const MoodboardSwatch& s : colors->swatches)
            hues.push_back(s.hue);
        EXPECT_EQ(hues, c.hues) << c.label;
        EXPECT_EQ(colors->leading(), c.leading) << c.label;
    }
}

TEST(MoodboardColors, LeadingHasAndTone) {
    EXPECT_EQ(MoodboardColors{}.leading(), MoodboardHue::neutral);
    const MoodboardColors mostlyGrey{
        {{MoodboardHue::neutral, 0.6, {}}, {MoodboardHue::brown, 0.2, {}}, {MoodboardHue::teal, 0.2, {}}},
        0.45};
    EXPECT_EQ(mostlyGrey.leading(), MoodboardHue::neutral) << "no other hue reaches a quarter";
    EXPECT_TRUE(mostlyGrey.has(MoodboardHue::teal));
    EXPECT_FALSE(mostlyGrey.has(MoodboardHue::red));
    EXPECT_EQ(mostlyGrey.tone(), MoodboardTone::light) << "lightness exactly at the limit is light";
    const MoodboardColors darker{{}, std::nextafter(MoodboardFilter::lightFrom, 0.0)};
    EXPECT_EQ(darker.tone(), MoodboardTone::dark);
}

TEST(MoodboardColorsAnalyze, WhiteImageIsLightAndNeutral) {
    const auto colors = MoodboardColors::analyze(image({{white, 4}}));
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->leading(), MoodboardHue::neutral);
    EXPECT_NEAR(colors->lightness, 1, 1e-12);
    EXPECT_EQ(colors->tone(), MoodboardTone::light);
}

} // namespace moodboardcolorstest
} // namespace pelto
