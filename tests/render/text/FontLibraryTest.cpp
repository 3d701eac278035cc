#include "render/text/FontLibrary.h"
#include "render/text/FontWeight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace fontlibrarytest {

FontMember member(std::string style, double weight, bool italic) {
    FontMember m;
    m.style = style;
    m.weight = weight;
    m.italic = italic;
    m.descriptor.family = "Test";
    m.descriptor.style = std::move(style);
    return m;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

TEST(FontLibraryResolve, ExactStyleThenNearestByWeightAndSlant) {
    using W = std::vector<FontMember>;
    const W regularBold{member("Regular", FontWeight::regular, false),
                        member("Bold", FontWeight::bold, false)};
    const W regularBoldBoldItalic{member("Regular", FontWeight::regular, false),
                                  member("Bold", FontWeight::bold, false),
                                  member("Bold Italic", FontWeight::bold, true)};
    const W withSemiBold{member("Regular", FontWeight::regular, false),
                         member("SemiBold", FontWeight::semibold, false)};
    const W twoRegulars{member("Regular", FontWeight::regular, false),
                        member("Book", FontWeight::regular, false)};
    const W italicsOnly{member("Light Italic", FontWeight::light, true),
                        member("Bold Italic", FontWeight::bold, true)};
    struct Case {
        const char* name;
        const W& members;
        std::string style;
        std::string expected;
    };
    const Case cases[] = {
        {"loose spelling finds the face", withSemiBold, "semi-bold", "SemiBold"},
        {"black goes to the nearest weight", regularBold, "Black", "Bold"},
        // Scores: Regular 1, Bold 0.4 + 1, Bold Italic 0.4.
        {"slant outweighs weight", regularBoldBoldItalic, "Italic", "Bold Italic"},
        {"upright asked, upright nearest", regularBoldBoldItalic, "Semi Bold", "Bold"},
        {"a tie keeps the earlier face", twoRegulars, "Medium", "Regular"},
        {"exact match wins over earlier faces", twoRegulars, "book", "Book"},
        {"only italics: nearest weight", italicsOnly, "Regular", "Light Italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto i = FontLibrary::resolve(c.members, c.style);
        ASSERT_TRUE(i.has_value());
        EXPECT_EQ(c.members[*i].style, c.expected);
    }
    EXPECT_FALSE(FontLibrary::resolve({}, "Regular").has_value());
}

TEST(FontLibraryFamilies, SortedWithoutHiddenOrRepeatedNames) {
    auto families = FontLibrary::families();
    ASSERT_FALSE(families.empty());
    EXPECT_NE(std::find(families.begin(), families.end(), "Inter"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), "Noto Color Emoji"), families.end());
    for (std::size_t i = 0; i < families.size(); ++i) {
        EXPECT_FALSE(families[i].empty() || families[i][0] == '.') << families[i];
        if (i > 0) {
            EXPECT_NE(families[i - 1], families[i]);
            EXPECT_LE(lower(families[i - 1]), lower(families[i])) << families[i - 1] << " / " << families[i];
        }
    }
    // The legacy per-weight family names of static faces are not families of their own.
    EXPECT_EQ(std::find(families.begin(), families.end(), "Inter Black"), families.end());
    EXPECT_EQ(FontLibrary::families(), families);
}

TEST(FontLibraryStyles, LightestFirstUprightBeforeItalic) {
    const std::vector<std::string> expected{
        "Thin",    "Thin Italic", "Extra Light", "Extra Light Italic", "Light",     "Light Italic",
        "Regular", "Italic",      "Medium",      "Medium Italic",      "Semi Bold", "Semi Bold Italic",
        "Bold",    "Bold Italic", "Extra Bold",  "Extra Bold Italic",  "Black",     "Black Italic"};
    EXPECT_EQ(FontLibrary::styles("Inter"), expected);
    EXPECT_TRUE(FontLibrary::styles("No Such Family Pelto").empty());
    EXPECT_TRUE(FontLibrary::styles("inter").empty()) << "family names match exactly";
}

TEST(FontLibraryMembers, InterFacesCarryWeightsOnTheScale) {
    auto members = FontLibrary::members("Inter");
    ASSERT_EQ(members.size(), 18u);
    std::map<std::string, std::pair<double, bool>> byStyle;
    for (const FontMember& m : members) {
        EXPECT_EQ(m.descriptor.family, "Inter");
        EXPECT_EQ(m.descriptor.style, m.style);
        byStyle[m.style] = {m.weight, m.italic};
    }
    struct Case {
        const char* style;
        double weight;
        bool italic;
    };
    const Case cases[] = {
        {"Thin", FontWeight::thin, false},          {"Extra Light", FontWeight::ultraLight, false},
        {"Light Italic", FontWeight::light, true},  {"Regular", FontWeight::regular, false},
        {"Italic", FontWeight::regular, true},      {"Medium", FontWeight::medium, false},
        {"Semi Bold", FontWeight::semibold, false}, {"Bold Italic", FontWeight::bold, true},
        {"Extra Bold", FontWeight::heavy, false},   {"Black Italic", FontWeight::black, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_TRUE(byStyle.count(c.style));
        EXPECT_NEAR(byStyle[c.style].first, c.weight, 1e-9);
        EXPECT_EQ(byStyle[c.style].second, c.italic);
    }
}

TEST(FontLibraryFont, ResolvesInterStyles) {
    struct Case {
        std::string asked;
        std::string style;
    };
    const Case cases[] = {
        {"Regular", "Regular"},
        {"semi-bold", "Semi Bold"},
        {"SemiBold Italic", "Semi Bold Italic"},
        {"Book", "Regular"},
        {"Heavy", "Extra Bold"},
        {"Hairline", "Thin"},
        {"Oblique", "Italic"},
        {"UltraLight", "Extra Light"},
        {"Demi Bold", "Semi Bold"},
        {"Condensed Bold", "Bold"},
        {"Black", "Black"},
        {"", "Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        FontRef font = FontLibrary::font("Inter", c.asked, 14);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->family(), "Inter");
        EXPECT_EQ(font->style(), c.style);
        EXPECT_EQ(font->size(), 14);
    }
}

TEST(FontLibraryFont, UnknownFamilyFallsBackToTheSystemFontOfTheStyle) {
    struct Case {
        std::string style;
        std::string expected;
        bool italic;
    };
    const Case cases[] = {{"Bold Italic", "Bold Italic", true},
                          {"Regular", "Regular", false},
                          {"Light Oblique", "Light Italic", true},
                          {"Weird", "Regular", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FontRef font = FontLibrary::font("No Such Family Pelto", c.style, 17.5);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->family(), "Inter");
        EXPECT_EQ(font->style(), c.expected);
        EXPECT_EQ(font->descriptor().italic, c.italic);
        EXPECT_EQ(font->size(), 17.5);
    }
    EXPECT_FALSE(FontLibrary::isAvailable("No Such Family Pelto", "Regular"));
}

TEST(FontLibraryFont, UnusableSizesTakeTheDefaultSize) {
    for (double size :
         {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        FontRef font = FontLibrary::font("Inter", "Regular", size);
        ASSERT_TRUE(font) << size;
        EXPECT_EQ(font->size(), 12) << size;
    }
    EXPECT_EQ(FontLibrary::font("Inter", "Regular", 0.1)->size(), 0.1);
}

TEST(FontLibraryFont, SameInputsShareOneFont) {
    FontRef a = FontLibrary::font("Inter", "Bold", 14, {{"wght", 700}, {"wdth", 90}});
    FontRef b = FontLibrary::font("Inter", "Bold", 14, {{"wdth", 90}, {"wght", 700}});
    EXPECT_EQ(a.get(), b.get());
    FontRef otherSize = FontLibrary::font("Inter", "Bold", 15, {{"wght", 700}, {"wdth", 90}});
    EXPECT_NE(a.get(), otherSize.get());
    EXPECT_FALSE(*a == *otherSize);
    FontRef otherAxes = FontLibrary::font("Inter", "Bold", 14, {{"wght", 600}});
    EXPECT_NE(a.get(), otherAxes.get());
    // Different style names that resolve to one face at one size make equal fonts.
    EXPECT_EQ(*FontLibrary::font("Inter", "SemiBold", 14), *FontLibrary::font("Inter", "Semi Bold", 14));
    EXPECT_EQ(FontLibrary::font("Inter", "SemiBold", 14)->hash(),
              FontLibrary::font("Inter", "Semi Bold", 14)->hash());
}

TEST(FontLibraryFont, AxesWithFourByteTagsOnly) {
    auto vars = FontLibrary::variations({{"wdth", 75}, {"weight", 3}, {"", 1}, {"opsz", 14}});
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0], (FontVariation{0x6F70737Au, 14})); // 'opsz'
    EXPECT_EQ(vars[1], (FontVariation{0x77647468u, 75})); // 'wdth'
    FontRef font = FontLibrary::font("Inter", "Regular", 14, {{"wdth", 75}, {"weight", 3}});
    ASSERT_TRUE(font);
    ASSERT_EQ(font->variations().size(), 1u);
    EXPECT_EQ(font->variations()[0], (FontVariation{0x77647468u, 75}));
}

TEST(FontLibraryFont, CacheKeys) {
    struct Case {
        std::string style;
        double size;
        std::map<std::string, double> axes;
        std::string key;
    };
    const Case cases[] = {
        {"Bold", 14, {{"wght", 700}}, "Inter|Bold|14.0|wght=700.0"},
        {"Bold", 14, {}, "Inter|Bold|14.0|"},
        {"Regular", 0.1, {}, "Inter|Regular|0.1|"},
        {"Regular", 12.5, {{"wght", 700}, {"wdth", 87.5}}, "Inter|Regular|12.5|wdth=87.5,wght=700.0"},
        {"Regular", 100000, {}, "Inter|Regular|100000.0|"}};
    for (const Case& c : cases)
        EXPECT_EQ(FontLibrary::cacheKey("Inter", c.style, c.size, c.axes), c.key);
}

TEST(FontLibraryFont, AvailabilityMatchesStylesLoosely) {
    EXPECT_TRUE(FontLibrary::isAvailable("Inter", "semibold italic"));
    EXPECT_TRUE(FontLibrary::isAvailable("Inter", "Extra-Light"));
    EXPECT_FALSE(FontLibrary::isAvailable("Inter", "Condensed"));
    EXPECT_FALSE(FontLibrary::isAvailable("inter", "Regular"));
}

TEST(FontLibraryFallback, EmojiGoToTheColourEmojiFont) {
    FontRef inter = FontLibrary::font("Inter", "Regular", 16);
    ASSERT_TRUE(inter);
    EXPECT_FALSE(inter->glyph(0x1F600).has_value());
    EXPECT_EQ(FontLibrary::defaultPresentation(0x1F600), GlyphPresentation::emoji);
    EXPECT_EQ(FontLibrary::defaultPresentation(U'A'), GlyphPresentation::text);
    EXPECT_EQ(FontLibrary::defaultPresentation(0x2764), GlyphPresentation::text); // ❤ without FE0F

    for (char32_t c : {char32_t(0x1F600), char32_t(0x1F44D), char32_t(0x2764)}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        FontRef emoji = FontLibrary::fallbackFont(*inter, c, GlyphPresentation::emoji);
        ASSERT_TRUE(emoji);
        EXPECT_EQ(emoji->family(), "Noto Color Emoji");
        EXPECT_TRUE(emoji->hasColorGlyphs());
        EXPECT_TRUE(emoji->glyph(c).has_value());
        EXPECT_EQ(emoji->size(), 16);
    }
    EXPECT_FALSE(inter->hasColorGlyphs());
    // A code point no installed font has.
    EXPECT_FALSE(FontLibrary::fallbackFont(*inter, 0x10FFFD, GlyphPresentation::text));
}

TEST(FontLibraryThreads, ConcurrentCallersGetEqualFonts) {
    const std::vector<std::string> styles{"Regular", "Bold", "Italic", "Semi Bold", "Black Italic", "Thin"};
    constexpr int threadCount = 8;
    std::vector<std::vector<FontRef>> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const std::string& style : styles) {
                    results[t].push_back(FontLibrary::font("Inter", style, 10 + round % 3));
                    (void)FontLibrary::styles("Inter");
                    (void)FontLibrary::families();
                }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < threadCount; ++t) {
        ASSERT_EQ(results[t].size(), results[0].size());
        for (std::size_t i = 0; i < results[0].size(); ++i)
            EXPECT_EQ(*results[t][i], *results[0][i]);
    }
}

} // namespace fontlibrarytest
} // namespace pelto
