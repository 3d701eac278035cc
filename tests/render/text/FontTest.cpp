#include "render/text/Font.h"
#include "render/text/FontLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace pelto {
namespace fonttest {

// Records what a font sends: element counts and the bounds of every point.
struct RecordingSink : OutlineSink {
    int moves = 0, lines = 0, quads = 0, cubics = 0, closes = 0;
    bool open = false;
    bool drewWhileClosed = false;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;

    void add(Point p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    void draw() { drewWhileClosed |= !open; }
    void moveTo(Point p) override {
        EXPECT_FALSE(open) << "a contour was left open";
        ++moves;
        open = true;
        add(p);
    }
    void lineTo(Point p) override {
        draw();
        ++lines;
        add(p);
    }
    void quadTo(Point c, Point p) override {
        draw();
        ++quads;
        add(c);
        add(p);
    }
    void cubicTo(Point c1, Point c2, Point p) override {
        draw();
        ++cubics;
        add(c1);
        add(c2);
        add(p);
    }
    void close() override {
        EXPECT_TRUE(open);
        ++closes;
        open = false;
    }
};

TEST(FontMetrics, InterRegularIsSane) {
    FontRef font = FontLibrary::font("Inter", "Regular", 20);
    ASSERT_TRUE(font);
    const FontMetrics& m = font->metrics();
    EXPECT_GT(m.unitsPerEm, 0);
    EXPECT_GT(m.ascent, m.capHeight);
    EXPECT_GT(m.capHeight, m.xHeight);
    EXPECT_GT(m.xHeight, 0);
    EXPECT_GT(m.descent, 0);
    EXPECT_GE(m.leading, 0);
    EXPECT_GE(m.ascent + m.descent, 20);
    EXPECT_LE(m.ascent + m.descent, 30);
    EXPECT_LT(m.underlinePosition, 0);
    EXPECT_GT(m.underlineThickness, 0);
    EXPECT_LT(m.underlineThickness, 4);
    EXPECT_GT(m.strikeoutPosition, 0);
    EXPECT_LT(m.strikeoutPosition, m.capHeight);
    EXPECT_EQ(m.italicAngle, 0);

    // The x-height and cap height agree with the outlines of x and H.
    for (auto [c, height] : {std::pair{U'H', m.capHeight}, std::pair{U'x', m.xHeight}}) {
        RecordingSink sink;
        ASSERT_TRUE(font->outline(*font->glyph(c), sink));
        EXPECT_NEAR(sink.maxY, height, 0.05) << static_cast<char>(c);
        EXPECT_NEAR(sink.minY, 0, 0.05) << static_cast<char>(c);
    }
}

TEST(FontMetrics, ScaleWithSize) {
    const FontMetrics a = FontLibrary::font("Inter", "Bold", 10)->metrics();
    const FontMetrics b = FontLibrary::font("Inter", "Bold", 25)->metrics();
    EXPECT_EQ(a.unitsPerEm, b.unitsPerEm);
    for (auto field :
         {&FontMetrics::ascent, &FontMetrics::descent, &FontMetrics::leading, &FontMetrics::capHeight,
          &FontMetrics::xHeight, &FontMetrics::underlinePosition, &FontMetrics::underlineThickness})
        EXPECT_NEAR(b.*field, a.*field * 2.5, 1e-9);
}

TEST(FontMetrics, ItalicFacesLean) {
    EXPECT_LT(FontLibrary::font("Inter", "Italic", 12)->metrics().italicAngle, 0);
}

TEST(FontOutline, GlyphsAreClosedContoursAtTheFontSize) {
    FontRef font = FontLibrary::font("Inter", "Regular", 100);
    struct Case {
        char32_t c;
        int contours;
    };
    const Case cases[] = {{U'H', 1}, {U'o', 2}, {U'B', 3}, {U'i', 2}, {U'8', 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.c));
        RecordingSink sink;
        ASSERT_TRUE(font->outline(*font->glyph(c.c), sink));
        EXPECT_EQ(sink.moves, c.contours);
        EXPECT_EQ(sink.closes, c.contours);
        EXPECT_FALSE(sink.open);
        EXPECT_FALSE(sink.drewWhileClosed);
        EXPECT_GT(sink.maxX, sink.minX);
        EXPECT_GE(sink.minX, -1);
        EXPECT_LE(sink.maxX, font->advance(*font->glyph(c.c)) + 1);
    }
    RecordingSink h50;
    FontLibrary::font("Inter", "Regular", 50)->outline(*font->glyph(U'H'), h50);
    RecordingSink h100;
    font->outline(*font->glyph(U'H'), h100);
    EXPECT_NEAR(h100.maxY, 2 * h50.maxY, 1e-9);
}

TEST(FontOutline, GlyphsWithoutOutlineSendNothing) {
    FontRef font = FontLibrary::font("Inter", "Regular", 16);
    FontRef emoji = FontLibrary::fallbackFont(*font, 0x1F600, GlyphPresentation::emoji);
    ASSERT_TRUE(emoji);
    struct Case {
        const char* name;
        const Font& font;
        std::uint32_t glyph;
    };
    const Case cases[] = {{"space", *font, *font->glyph(U' ')},
                          {"glyph out of range", *font, static_cast<std::uint32_t>(font->glyphCount() + 5)},
                          {"bitmap emoji", *emoji, *emoji->glyph(0x1F600)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        EXPECT_FALSE(c.font.outline(c.glyph, sink));
        EXPECT_EQ(sink.moves + sink.lines + sink.quads + sink.cubics + sink.closes, 0);
    }
    EXPECT_GT(emoji->advance(*emoji->glyph(0x1F600)), 0);
}

TEST(FontOutline, OneFontFromManyThreads) {
    FontRef font = FontLibrary::font("Inter", "Semi Bold", 33);
    std::vector<std::uint32_t> glyphs;
    for (char32_t c = U'A'; c <= U'z'; ++c)
        if (auto g = font->glyph(c))
            glyphs.push_back(*g);
    auto walk = [&](std::vector<double>& out) {
        for (int round = 0; round < 10; ++round)
            for (std::uint32_t g : glyphs) {
                RecordingSink sink;
                font->outline(g, sink);
                out.push_back(sink.maxX + sink.maxY * 3 + sink.moves + sink.cubics * 7);
            }
    };
    std::vector<double> expected;
    walk(expected);
    std::vector<std::vector<double>> got(6);
    std::vector<std::thread> threads;
    for (auto& out : got)
        threads.emplace_back(walk, std::ref(out));
    for (auto& t : threads)
        t.join();
    for (const auto& out : got)
        EXPECT_EQ(out, expected);
}

} // namespace fonttest
} // namespace pelto
