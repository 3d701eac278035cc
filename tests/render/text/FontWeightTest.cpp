#include "render/text/FontWeight.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pelto {
namespace fontweighttest {

TEST(FontWeight, StyleNamesNameTheirWeight) {
    struct Case {
        std::string_view style;
        double weight;
        bool italic;
    };
    const Case cases[] = {
        {"Thin", FontWeight::thin, false},
        {"Hairline Italic", FontWeight::thin, true},
        {"ExtraLight Italic", FontWeight::ultraLight, true}, // not light
        {"Extra Light", FontWeight::ultraLight, false},
        {"Ultra-Light", FontWeight::ultraLight, false},
        {"Light", FontWeight::light, false},
        {"Regular", FontWeight::regular, false},
        {"Book", FontWeight::regular, false},
        {"Italic", FontWeight::regular, true},
        {"Oblique", FontWeight::regular, true},
        {"Medium", FontWeight::medium, false},
        {"SemiBold", FontWeight::semibold, false}, // not bold
        {"semi-bold", FontWeight::semibold, false},
        {"Demi Bold", FontWeight::semibold, false},
        {"Extra Bold", FontWeight::heavy, false},
        {"UltraBold", FontWeight::heavy, false},
        {"Heavy", FontWeight::heavy, false},
        {"Black", FontWeight::black, false},
        {"ExtraBlack", FontWeight::black, false},
        {"Bold Oblique", FontWeight::bold, true},
        {"", FontWeight::regular, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(FontWeight::forStyle(c.style), c.weight);
        EXPECT_EQ(FontWeight::isItalicStyle(c.style), c.italic);
    }
}

TEST(FontWeight, NormalisedStyleDropsCaseSpacesAndHyphens) {
    EXPECT_EQ(FontWeight::normalizedStyle("Semi Bold"), "semibold");
    EXPECT_EQ(FontWeight::normalizedStyle("semi-bold"), "semibold");
    EXPECT_EQ(FontWeight::normalizedStyle("SemiBold"), "semibold");
    EXPECT_EQ(FontWeight::normalizedStyle(" Bold - Italic "), "bolditalic");
}

TEST(FontWeight, WeightClassesLandOnTheNamedSteps) {
    struct Case {
        double weightClass;
        double weight;
    };
    const Case cases[] = {
        {100, FontWeight::thin},    {200, FontWeight::ultraLight}, {300, FontWeight::light},
        {400, FontWeight::regular}, {500, FontWeight::medium},     {600, FontWeight::semibold},
        {700, FontWeight::bold},    {800, FontWeight::heavy},      {900, FontWeight::black},
        {1, FontWeight::thin},      {1000, FontWeight::black},     {450, 0.115}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weightClass);
        EXPECT_NEAR(FontWeight::fromWeightClass(c.weightClass), c.weight, 1e-12);
        if (c.weightClass >= 100 && c.weightClass <= 900) {
            EXPECT_NEAR(FontWeight::toWeightClass(c.weight), c.weightClass, 1e-9);
        }
    }
}

TEST(FontWeight, ScaleRisesWithWeightClass) {
    double previous = FontWeight::fromWeightClass(100);
    for (int w = 110; w <= 900; w += 10) {
        double next = FontWeight::fromWeightClass(w);
        EXPECT_GT(next, previous) << w;
        previous = next;
    }
}

} // namespace fontweighttest
} // namespace pelto
