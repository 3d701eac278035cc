#include "render/text/TextShaper.h"
#include "render/text/FontLibrary.h"

#include <gtest/gtest.h>
#include <harfbuzz/hb.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace textshapertest {

// The same shaping done straight with HarfBuzz, set up here from the font's file: the reference
// the shaper must agree with.
struct Reference {
    struct Glyph {
        unsigned glyph, cluster;
        int advance, xOffset, yOffset;
    };
    std::vector<Glyph> glyphs;
    unsigned upem = 0;
};

Reference referenceShape(const Font& font, const std::u16string& text, unsigned start, int length,
                         const std::vector<FontFeature>& features, hb_direction_t direction) {
    hb_blob_t* blob = hb_blob_create_from_file(font.descriptor().file.c_str());
    hb_face_t* face = hb_face_create(blob, font.descriptor().index);
    hb_font_t* hbFont = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                        start, length);
    hb_buffer_set_direction(buffer, direction);
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> hbFeatures;
    for (const FontFeature& f : features) {
        hb_feature_t h{};
        EXPECT_TRUE(hb_feature_from_string(f.tag.c_str(), -1, &h));
        h.value = f.value;
        hbFeatures.push_back(h);
    }
    hb_shape(hbFont, buffer, hbFeatures.data(), static_cast<unsigned>(hbFeatures.size()));
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    Reference ref;
    ref.upem = hb_face_get_upem(face);
    for (unsigned i = 0; i < count; ++i)
        ref.glyphs.push_back({infos[i].codepoint, infos[i].cluster, positions[i].x_advance,
                              positions[i].x_offset, positions[i].y_offset});
    hb_buffer_destroy(buffer);
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return ref;
}

void expectSame(const ShapedRun& run, const Reference& ref, double size) {
    ASSERT_EQ(run.glyphs.size(), ref.glyphs.size());
    const double scale = size / ref.upem;
    double width = 0;
    for (std::size_t i = 0; i < ref.glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.glyphs[i].glyph, ref.glyphs[i].glyph);
        EXPECT_EQ(run.glyphs[i].cluster, ref.glyphs[i].cluster);
        EXPECT_NEAR(run.glyphs[i].advance, ref.glyphs[i].advance * scale, 1e-9);
        EXPECT_NEAR(run.glyphs[i].xOffset, ref.glyphs[i].xOffset * scale, 1e-9);
        EXPECT_NEAR(run.glyphs[i].yOffset, ref.glyphs[i].yOffset * scale, 1e-9);
        width += ref.glyphs[i].advance * scale;
    }
    EXPECT_NEAR(run.width, width, 1e-9);
}

struct ShapeCase {
    const char* name;
    std::u16string text;
    std::string style;
    std::vector<FontFeature> features;
    unsigned start = 0;
    int length = -1; // to the end
    TextDirection direction = TextDirection::leftToRight;
};

std::vector<ShapeCase> shapeCases() {
    return {
        {"plain words", u"Hello, world", "Regular", {}},
        {"kerning pairs", u"AVATAR Type LTA", "Bold", {}},
        {"contextual arrow", u"a -> b", "Regular", {}},
        {"contextual alternates off", u"a -> b", "Regular", {{"calt", 0}}},
        {"tabular figures", u"1111 0.25", "Regular", {{"tnum", 1}}},
        {"slashed zero and case forms", u"(0H0)", "Medium", {{"zero", 1}, {"case", 1}}},
        {"combining accent", u"cafe\u0301 na\u0308ive", "Italic", {}},
        {"middle of a paragraph", u"one two three", "Regular", {}, 4, 3},
        {"surrogate pair the font lacks", u"a\U0001F600b", "Regular", {}},
        {"right to left", u"abc def", "Regular", {}, 0, -1, TextDirection::rightToLeft},
        {"feature with a long tag is ignored", u"office", "Regular", {{"kerning", 0}}},
    };
}

TEST(TextShaper, AgreesWithHarfBuzz) {
    for (const ShapeCase& c : shapeCases()) {
        SCOPED_TRACE(c.name);
        FontRef font = FontLibrary::font("Inter", c.style, 18);
        ASSERT_TRUE(font);
        const std::size_t length =
            c.length < 0 ? c.text.size() - c.start : static_cast<std::size_t>(c.length);
        ShapedRun run = TextShaper::shape(c.text, c.start, length, font, c.features, c.direction);
        EXPECT_EQ(run.start, c.start);
        EXPECT_EQ(run.length, length);
        std::vector<FontFeature> valid;
        for (const FontFeature& f : c.features)
            if (f.tag.size() == 4)
                valid.push_back(f);
        auto ref =
            referenceShape(*font, c.text, c.start, static_cast<int>(length), valid,
                           c.direction == TextDirection::rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        expectSame(run, ref, 18);
    }
}

TEST(TextShaper, FeaturesChangeTheGlyphs) {
    FontRef font = FontLibrary::font("Inter", "Regular", 20);
    const std::u16string ones = u"1111";
    auto proportional = TextShaper::shape(ones, 0, ones.size(), font);
    auto tabular = TextShaper::shape(ones, 0, ones.size(), font, TextShaper::features({{"tnum", true}}));
    EXPECT_NE(proportional.width, tabular.width);
    auto off = TextShaper::shape(ones, 0, ones.size(), font, TextShaper::features({{"tnum", false}}));
    EXPECT_EQ(off.width, proportional.width);

    const std::u16string arrow = u"->";
    auto joined = TextShaper::shape(arrow, 0, 2, font);
    auto apart = TextShaper::shape(arrow, 0, 2, font, TextShaper::features({{"calt", false}}));
    EXPECT_NE(joined.glyphs.front().glyph, apart.glyphs.front().glyph);
}

TEST(TextShaper, ClustersCountUtf16Units) {
    FontRef font = FontLibrary::font("Inter", "Regular", 12);
    const std::u16string text = u"a\U0001F600b";
    auto run = TextShaper::shape(text, 0, text.size(), font);
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_EQ(run.glyphs[0].cluster, 0u);
    EXPECT_EQ(run.glyphs[1].cluster, 1u);
    EXPECT_EQ(run.glyphs[1].glyph, 0u) << "Inter has no emoji: the missing glyph";
    EXPECT_EQ(run.glyphs[2].cluster, 3u);
}

TEST(TextShaper, RangesAreClampedToTheText) {
    FontRef font = FontLibrary::font("Inter", "Regular", 12);
    const std::u16string text = u"abc";
    struct Case {
        std::size_t start, length, clampedStart, clampedLength;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 10, 1, 2}, {5, 2, 3, 0}, {3, 1, 3, 0}};
    for (const Case& c : cases) {
        auto run = TextShaper::shape(text, c.start, c.length, font);
        EXPECT_EQ(run.start, c.clampedStart);
        EXPECT_EQ(run.length, c.clampedLength);
        EXPECT_EQ(run.glyphs.size(), c.clampedLength);
    }
}

TEST(TextShaper, FallbackSplitsRunsByFont) {
    FontRef inter = FontLibrary::font("Inter", "Regular", 16);
    struct Expected {
        std::size_t start, length;
        const char* family;
    };
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<Expected> runs;
    };
    const Case cases[] = {
        {"plain text stays whole", u"Hello", {{0, 5, "Inter"}}},
        {"emoji between words",
         u"Hi \U0001F600!",
         {{0, 3, "Inter"}, {3, 2, "Noto Color Emoji"}, {5, 1, "Inter"}}},
        {"skin tone stays with its emoji",
         u"\U0001F44D\U0001F3FDok",
         {{0, 4, "Noto Color Emoji"}, {4, 2, "Inter"}}},
        {"variation selector asks for the emoji",
         u"I \u2764\uFE0F",
         {{0, 2, "Inter"}, {2, 2, "Noto Color Emoji"}}},
        {"joined family sequence",
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
         {{0, 8, "Noto Color Emoji"}}},
        {"combining mark stays with its letter",
         u"e\u0301\U0001F600",
         {{0, 2, "Inter"}, {2, 2, "Noto Color Emoji"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runs = TextShaper::shapeWithFallback(c.text, 0, c.text.size(), inter);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(runs[i].start, c.runs[i].start);
            EXPECT_EQ(runs[i].length, c.runs[i].length);
            EXPECT_EQ(runs[i].font->family(), c.runs[i].family);
            for (const ShapedGlyph& g : runs[i].glyphs) {
                EXPECT_NE(g.glyph, 0u) << "every character found a glyph";
                EXPECT_GE(g.cluster, runs[i].start);
                EXPECT_LT(g.cluster, runs[i].start + runs[i].length);
            }
        }
    }
}

TEST(TextShaper, AShortRunShapedBeforeIsShapedAgainForItsOwnContext) {
    // Short runs are kept once shaped; a run's letters join (or not) with the text around it, so a
    // kept run must only stand for the same letters with the same neighbours.
    FontRef arabic = FontLibrary::font("DejaVu Sans", "Book", 20);
    ASSERT_TRUE(arabic);
    FontRef inter = FontLibrary::font("Inter", "Regular", 18);
    struct Case {
        const char* name;
        FontRef font;
        std::u16string text;
        unsigned start;
        int length;
    };
    const Case cases[] = {
        {"beh after beh: final form", arabic, u"\u0628\u0628", 1, 1},
        {"beh after a space: isolated", arabic, u" \u0628", 1, 1},
        {"beh before beh: initial form", arabic, u"\u0628\u0628", 0, 1},
        {"beh between behs: medial", arabic, u"\u0628\u0628\u0628", 1, 1},
        {"beh between behs far into a text", arabic, u"abc \u0628\u0628\u0628 def", 5, 1},
        {"a letter and its mark", inter, u"xe\u0301y", 1, 2},
        {"the same letter and mark elsewhere", inter, u"e\u0301", 0, 2},
    };
    for (int round = 0; round < 2; ++round) { // the second round finds every run kept
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round ? ", kept" : ""));
            const ShapedRun run =
                TextShaper::shape(c.text, c.start, static_cast<std::size_t>(c.length), c.font);
            expectSame(run, referenceShape(*c.font, c.text, c.start, c.length, {}, HB_DIRECTION_LTR),
                       c.font->size());
        }
    }
}

TEST(TextShaper, SameResultsFromManyThreads) {
    FontRef font = FontLibrary::font("Inter", "Regular", 14);
    const std::u16string text = u"The quick brown fox -> jumps over 0123456789 lazy dogs.";
    const auto features = TextShaper::features({{"tnum", true}, {"zero", true}});
    const auto expected = TextShaper::shape(text, 0, text.size(), font, features).glyphs;
    std::vector<std::thread> threads;
    std::vector<bool> same(6, true);
    for (std::size_t t = 0; t < same.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                if (TextShaper::shape(text, 0, text.size(), font, features).glyphs != expected)
                    same[t] = false;
        });
    for (auto& th : threads)
        th.join();
    for (bool s : same)
        EXPECT_TRUE(s);
}

// The command-line shaper, when installed, as a second opinion on ASCII texts (its clusters count
// UTF-8 bytes, which equal UTF-16 units there).
TEST(TextShaper, AgreesWithHbShapeTool) {
    if (std::system("command -v hb-shape >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "hb-shape is not installed";
    FontRef font = FontLibrary::font("Inter", "Regular", 18);
    const std::regex glyphPattern(R"((\d+)=(\d+)(?:@(-?\d+),(-?\d+))?\+(-?\d+))");
    for (const ShapeCase& c : shapeCases()) {
        bool ascii = c.start == 0 && c.length < 0 && c.direction == TextDirection::leftToRight;
        for (char16_t u : c.text)
            ascii = ascii && u < 0x80;
        if (!ascii)
            continue;
        SCOPED_TRACE(c.name);
        FontRef styled = FontLibrary::font("Inter", c.style, 18);
        std::string text(c.text.begin(), c.text.end());
        std::string features;
        for (const FontFeature& f : c.features)
            if (f.tag.size() == 4)
                features += (features.empty() ? "" : ",") + f.tag + "=" + std::to_string(f.value);
        std::string command = "hb-shape --font-funcs=ot --no-glyph-names --features='" + features + "' '" +
                              styled->descriptor().file + "' '" + text + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string output;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, pipe))
            output.append(buf, n);
        pclose(pipe);

        auto run = TextShaper::shape(c.text, 0, c.text.size(), styled, c.features);
        const double scale = 18 / styled->metrics().unitsPerEm;
        std::size_t i = 0;
        for (std::sregex_iterator it(output.begin(), output.end(), glyphPattern), end; it != end; ++it, ++i) {
            ASSERT_LT(i, run.glyphs.size());
            EXPECT_EQ(run.glyphs[i].glyph, std::stoul((*it)[1]));
            EXPECT_EQ(run.glyphs[i].cluster, std::stoul((*it)[2]));
            EXPECT_NEAR(run.glyphs[i].advance, std::stod((*it)[5]) * scale, 1e-9);
        }
        EXPECT_EQ(i, run.glyphs.size());
    }
}

} // namespace textshapertest
} // namespace pelto
