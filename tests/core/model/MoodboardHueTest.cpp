#include "core/model/MoodboardHue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelto {
namespace moodboardhuetest {

TEST(MoodboardHue, Classification) {
    struct Case {
        double r, g, b;
        MoodboardHue expected;
    };
    const Case cases[] = {
        // neutral: no value, no chroma, too dark, too little saturation
        {0, 0, 0, MoodboardHue::neutral},
        {0.5, 0.5, 0.5, MoodboardHue::neutral},
        {0.1, 0.05, 0.05, MoodboardHue::neutral},
        {1, 0.97, 0.97, MoodboardHue::neutral}, // c = 0.03
        {0.11, 0, 0, MoodboardHue::neutral},    // v < 0.12
        {1, 0.89, 0.89, MoodboardHue::neutral}, // s = 0.11
        {-1, -1, -0.5, MoodboardHue::neutral},  // v not above 0
        // red band
        {1, 0, 0, MoodboardHue::red},
        {1, 0.5, 0.5, MoodboardHue::pink},      // s 0.5, v 1
        {0.5, 0.25, 0.25, MoodboardHue::brown}, // s 0.5, v 0.5
        {0.6, 0.3, 0.3, MoodboardHue::red},     // s 0.5, v 0.6: neither pink nor brown
        {1, 0, 0.25, MoodboardHue::red},        // h 345
        {1, 0, 0.3, MoodboardHue::pink},        // h 342
        // orange band
        {1, 0.5, 0, MoodboardHue::orange},
        {0.8, 0.4, 0, MoodboardHue::orange},  // s 1 beats v < 0.82
        {0.8, 0.5, 0.3, MoodboardHue::brown}, // s 0.625, v 0.8
        {0.7, 0.5, 0.3, MoodboardHue::brown},
        {0.9, 0.8, 0.7, MoodboardHue::beige},
        {0.5, 0.3, 0.1, MoodboardHue::brown}, // v < 0.55
        // yellow band
        {1, 1, 0, MoodboardHue::yellow},       // h 60, r = g: red formula
        {0.58, 0.5, 0.2, MoodboardHue::brown}, // h 47, v 0.58
        {0.5, 0.55, 0.2, MoodboardHue::green}, // h 69, v 0.55
        {0.9, 0.85, 0.7, MoodboardHue::beige},
        // the rest of the wheel
        {0, 1, 0, MoodboardHue::green},
        {0, 1, 1, MoodboardHue::teal},
        {0, 0, 1, MoodboardHue::blue},
        {0.6, 0, 1, MoodboardHue::purple},
        {1, 0, 1, MoodboardHue::pink},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moodboardHueOf(c.r, c.g, c.b), c.expected) << c.r << ", " << c.g << ", " << c.b;
}

TEST(MoodboardHue, BandEdgesAreExact) {
    // Saturated colours at exact angles, each on the lower edge of its band.
    struct Case {
        double r, g, b;
        double angle;
        MoodboardHue expected;
    };
    const Case cases[] = {
        {1, 0.25, 0, 15, MoodboardHue::orange}, {1, 0.75, 0, 45, MoodboardHue::yellow},
        {0.75, 1, 0, 75, MoodboardHue::green},  {0, 1, 0.75, 165, MoodboardHue::teal},
        {0, 0.75, 1, 195, MoodboardHue::blue},  {0.25, 0, 1, 255, MoodboardHue::purple},
        {1, 0, 0.5, 330, MoodboardHue::pink},   {1, 0, 0.25, 345, MoodboardHue::red},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moodboardHueOf(c.r, c.g, c.b), c.expected) << "h = " << c.angle;
}

TEST(MoodboardHue, NotANumberIsNeutral) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(moodboardHueOf(nan, 1, 0), MoodboardHue::neutral);
    EXPECT_EQ(moodboardHueOf(1, nan, 0), MoodboardHue::neutral);
    EXPECT_EQ(moodboardHueOf(1, 0, nan), MoodboardHue::neutral);
}

TEST(MoodboardHue, OrderNamesAndSamples) {
    const auto all = allCases<MoodboardHue>();
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all.front(), MoodboardHue::red);
    EXPECT_EQ(all.back(), MoodboardHue::neutral);
    for (MoodboardHue h : all) {
        if (h != MoodboardHue::red) {
            EXPECT_LT(MoodboardHue::red, h) << toString(h);
        }
        if (h != MoodboardHue::neutral) {
            EXPECT_LT(h, MoodboardHue::neutral) << toString(h);
        }
        EXPECT_EQ(fromString<MoodboardHue>(toString(h)), h);
        EXPECT_EQ(sample(h).a, 1);
    }
    EXPECT_EQ(displayName(MoodboardHue::red), "Red");
    EXPECT_EQ(displayName(MoodboardHue::beige), "Beige");
    EXPECT_EQ(displayName(MoodboardHue::neutral), "Black, white and gray");
    EXPECT_EQ(sample(MoodboardHue::orange), (RGBA{0.96, 0.55, 0.10, 1}));
    EXPECT_EQ(sample(MoodboardHue::neutral), (RGBA{0.60, 0.60, 0.60, 1}));
    EXPECT_EQ(fromString<MoodboardHue>("Red"), std::nullopt);
    // A sample stands for its hue, so it should also be read as that hue.
    for (MoodboardHue h : all) {
        const RGBA c = sample(h);
        EXPECT_EQ(moodboardHueOf(c.r, c.g, c.b), h) << toString(h);
    }
}

} // namespace moodboardhuetest
} // namespace pelto
