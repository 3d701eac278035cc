#include "render/path/PathCairo.h"
#include "render/text/GlyphPath.h"
#include "render/text/TextLayout.h"
#include "render/text/TextTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace textgeometrytest {

using testing::interFont;
using testing::interText;

constexpr double eps = 1e-6;

Rect grown(const Rect& r, double dx, double dy) {
    return {{r.minX() - dx, r.minY() - dy}, {r.width() + 2 * dx, r.height() + 2 * dy}};
}

TextLayoutResultRef laidOut(std::u16string characters, double width = 300) {
    return TextLayout::layout(interText(std::move(characters), 20), {width, 0});
}

// x of the right end of a line's visible text.
double textEnd(const LaidOutLine& line) {
    return line.width;
}

TEST(TextGeometry, CaretRect) {
    const TextLayoutResult empty({50, 17}, 0, 0);
    EXPECT_EQ(empty.caretRect(0), (Rect{{0, 0}, {0, 17}}));
    EXPECT_EQ(empty.caretRect(5), (Rect{{0, 0}, {0, 17}}));

    const auto ab = laidOut(u"ab");
    const LaidOutLine& line = ab->lines()[0];
    EXPECT_EQ(ab->caretRect(0), (Rect{{line.origin.x, line.top}, {0, line.height}}));
    EXPECT_NEAR(ab->caretRect(2).origin.x, textEnd(line), eps);
    EXPECT_LT(ab->caretRect(1).origin.x, ab->caretRect(2).origin.x);
    EXPECT_GT(ab->caretRect(1).origin.x, ab->caretRect(0).origin.x);
    // Offsets outside the text are clamped into it.
    EXPECT_EQ(ab->caretRect(-4), ab->caretRect(0));
    EXPECT_EQ(ab->caretRect(40), ab->caretRect(2));
}

TEST(TextGeometry, CaretFollowsThePlacedLine) {
    TextData text = interText(u"ab", 20);
    text.alignH = TextAlignH::right;
    const auto r = TextLayout::layout(text, {300, 0});
    EXPECT_NEAR(r->caretRect(2).origin.x, 300, eps);
}

TEST(TextGeometry, TwoParagraphs) {
    const auto r = laidOut(u"a\nb");
    ASSERT_EQ(r->lineCount(), 2);
    const LaidOutLine& first = r->lines()[0];
    const LaidOutLine& second = r->lines()[1];

    struct CaretCase {
        std::int64_t offset;
        std::size_t line;
    };
    for (const CaretCase& c : {CaretCase{0, 0}, CaretCase{1, 0}, CaretCase{2, 1}, CaretCase{3, 1}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(r->caretRect(c.offset).origin.y, r->lines()[c.line].top);
    }
    EXPECT_NEAR(r->caretRect(2).origin.x, second.origin.x, eps);

    struct HitCase {
        const char* name;
        Point point;
        std::int64_t expected;
    };
    const double midFirst = first.top + first.height / 2, midSecond = second.top + second.height / 2;
    const HitCase hits[] = {
        {"right of the first line lands before its line feed", {250, midFirst}, 1},
        {"left of the first line", {-20, midFirst}, 0},
        {"above the text hits the first line", {250, -100}, 1},
        {"below the text hits the last line", {250, 500}, 3},
        {"left of the second line", {-3, midSecond}, 2},
        {"right of the last line", {250, midSecond}, 3},
    };
    for (const HitCase& c : hits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r->offset(c.point), c.expected);
    }

    EXPECT_EQ(r->lineRange(0), (TextRange{0, 2}));
    EXPECT_EQ(r->lineRange(1), (TextRange{0, 2}));
    EXPECT_EQ(r->lineRange(2), (TextRange{2, 3}));
    EXPECT_EQ(r->lineRange(3), (TextRange{2, 3}));
    EXPECT_EQ(TextLayoutResult({1, 1}, 0, 0).lineRange(4), (TextRange{0, 0}));
}

TEST(TextGeometry, HitTestingPicksTheNearestBoundary) {
    const auto r = laidOut(u"abcd");
    const LaidOutLine& line = r->lines()[0];
    const double y = line.top + 1;
    for (std::int64_t i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const double x = r->caretRect(i).origin.x;
        EXPECT_EQ(r->offset({x + 0.4, y}), i);
        EXPECT_EQ(r->offset({x - 0.4, y}), i);
    }
    EXPECT_EQ(TextLayoutResult({1, 1}, 0, 0).offset({5, 5}), 0);
}

TEST(TextGeometry, SelectionRects) {
    struct Case {
        const char* name;
        std::u16string characters;
        TextRange range;
        // Per rectangle: the line it lies on, its left and right as caret offsets of that line, and
        // whether a line feed tail of 0.3 × the height is added.
        struct Expected {
            std::size_t line;
            std::int64_t from, to;
            bool tail;
        };
        std::vector<Expected> rects;
    };
    const Case cases[] = {
        {"over a line feed", u"a\nb", {0, 3}, {{0, 0, 1, true}, {1, 2, 3, false}}},
        {"inside one line", u"abcd", {1, 3}, {{0, 1, 3, false}}},
        {"empty range", u"abcd", {2, 2}, {}},
        {"only the line feed", u"a\nb", {1, 2}, {{0, 1, 1, true}}},
        {"line of only a line feed inside the selection",
         u"a\n\nb",
         {0, 4},
         {{0, 0, 1, true}, {1, 2, 2, true}, {2, 3, 4, false}}},
        {"final empty line adds nothing", u"a\n", {0, 2}, {{0, 0, 1, true}}},
        {"selection ending at a line start", u"a\nb", {0, 2}, {{0, 0, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = laidOut(c.characters);
        const std::vector<Rect> rects = r->selectionRects(c.range);
        ASSERT_EQ(rects.size(), c.rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            const LaidOutLine& line = r->lines()[c.rects[i].line];
            const double left = r->caretRect(c.rects[i].from).origin.x;
            double right = line.origin.x + line.line->offset(static_cast<std::size_t>(c.rects[i].to));
            if (c.rects[i].tail)
                right += 0.3 * line.height;
            EXPECT_NEAR(rects[i].origin.x, left, eps);
            EXPECT_NEAR(rects[i].origin.x + rects[i].size.width, right, eps);
            EXPECT_EQ(rects[i].origin.y, line.top);
            EXPECT_EQ(rects[i].size.height, line.height);
        }
    }
}

TEST(TextGeometry, VerticalMoves) {
    // A long line, then a shorter one, then a long one.
    const auto r = laidOut(u"abcdefgh\nab\nabcdefgh");
    ASSERT_EQ(r->lineCount(), 3);
    struct Case {
        const char* name;
        std::int64_t from, lines, expected;
    };
    const Case cases[] = {
        {"up from the first line", 3, -1, 0},
        {"down from the last line", 14, 1, r->length()},
        {"far down", 0, INT64_MAX, r->length()},
        {"far up", 14, INT64_MIN, 0},
        {"end of a long line to a shorter line lands before its line feed", 8, 1, 11},
        {"start of a line keeps the start", 0, 1, 9},
        {"two lines down", 2, 2, 14},
        {"zero lines", 5, 0, 5},
        {"down to the long line", 11, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r->offsetVertically(c.from, c.lines), c.expected);
    }
    EXPECT_EQ(TextLayoutResult({1, 1}, 0, 0).offsetVertically(3, 1), 0);

    // Onto an empty final line: its start.
    const auto trailing = laidOut(u"abc\n");
    EXPECT_EQ(trailing->offsetVertically(2, 1), 4);
}

TEST(TextGeometry, OutlinesOfSpacesAreEmpty) {
    EXPECT_TRUE(laidOut(u"   ")->outlines().isEmpty());
    EXPECT_TRUE(TextLayoutResult({1, 1}, 0, 0).outlines().isEmpty());
}

TEST(TextGeometry, OutlinesSitOnTheBaseline) {
    const auto r = laidOut(u"H");
    const Rect b = r->outlines().bounds();
    const LaidOutLine& line = r->lines()[0];
    const FontRef font = interFont(20);
    // The H stands on the baseline and is as tall as the cap height.
    EXPECT_NEAR(b.maxY(), line.origin.y, 0.01);
    EXPECT_NEAR(line.origin.y - b.minY(), font->metrics().capHeight, 0.05);
    EXPECT_GE(b.minX(), line.origin.x);
    EXPECT_LE(b.maxX(), line.width + eps);
}

TEST(TextGeometry, ListOutlinesIncludeTheMarker) {
    TextData text = interText(u"item", 20);
    text.lines = {TextLine{ListType::ordered, 0}};
    const auto r = TextLayout::layout(text, {300, 0});
    const Rect withMarker = r->outlines().bounds();
    EXPECT_LT(withMarker.minX(), r->lines()[0].origin.x);
    EXPECT_NEAR(withMarker.minX(), r->lines()[0].marker->origin.x, 2);
}

TEST(TextGeometry, RunOutlines) {
    TextData text = interText(u"ab cd", 20);
    TextStyle underlined = text.style;
    underlined.decoration = TextDecoration::underline;
    TextStyle struck = text.style;
    struck.decoration = TextDecoration::strikethrough;
    text.runs = {TextRun(2, underlined), TextRun(1, text.style), TextRun(2, struck)};
    const auto r = TextLayout::layout(text, {300, 0});
    const auto outlines = r->runOutlines();
    ASSERT_TRUE(outlines);
    // a, b, underline; (the space has no outline); c, d, strike-through.
    ASSERT_EQ(outlines->size(), 6u);
    const TextStyle* styles[] = {&r->styles()[0], &r->styles()[0], &r->styles()[0],
                                 &r->styles()[2], &r->styles()[2], &r->styles()[2]};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*outlines)[i].style, styles[i]);
    }
    const LaidOutLine& line = r->lines()[0];
    const FontRef font = interFont(20);
    const FontMetrics& m = font->metrics();
    const double t = std::max(m.underlineThickness, 20 * 0.0625);
    const GlyphRun& first = line.line->runs()[0];
    const Rect underline = (*outlines)[2].path.bounds();
    EXPECT_NEAR(underline.minX(), line.origin.x + first.positions[0].x, eps);
    EXPECT_NEAR(underline.width(), first.width, eps);
    EXPECT_NEAR(underline.minY(), line.origin.y - m.underlinePosition - t / 2, eps);
    EXPECT_NEAR(underline.height(), t, eps);
    const Rect strike = (*outlines)[5].path.bounds();
    EXPECT_NEAR(strike.minY(), line.origin.y - m.xHeight / 2 - t / 2, eps);
    // The glyph outlines match the whole outline.
    Path joined;
    for (std::size_t i : {0u, 1u, 3u, 4u})
        joined.addPath((*outlines)[i].path);
    EXPECT_EQ(joined, r->outlines());
    EXPECT_TRUE(TextLayoutResult({1, 1}, 0, 0).runOutlines()->empty());
}

TEST(TextGeometry, ColourGlyphsHaveNoRunOutlines) {
    if (FontLibrary::members("Noto Color Emoji").empty())
        GTEST_SKIP() << "no colour emoji font installed";
    EXPECT_FALSE(laidOut(u"smile \U0001F600")->runOutlines());
    EXPECT_TRUE(laidOut(u"smile")->runOutlines());
}

TEST(TextGeometry, GlyphPathsAreSharedPerFontAndGlyph) {
    const FontRef font = interFont(31);
    const std::uint32_t glyph = *font->glyph(U'g');
    const GlyphPathRef first = glyphPath(font, glyph);
    ASSERT_TRUE(first->path());
    EXPECT_EQ(glyphPath(font, glyph).get(), first.get());
    EXPECT_EQ(glyphPath(FontLibrary::font("Inter", "Regular", 31), glyph).get(), first.get());
    EXPECT_NE(glyphPath(interFont(32), glyph).get(), first.get());
    EXPECT_FALSE(glyphPath(font, *font->glyph(U' '))->path());
    EXPECT_FALSE(glyphPath(font, 70000)->path());
    EXPECT_EQ(glyphPaths().shardCount(), 64u);
    EXPECT_EQ(glyphPaths().shard(0).capacity(), 781);
}

// A grey 8-bit canvas to draw into and count covered pixels.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h)), cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    int covered(Rect r = Rect::infinite()) {
        cairo_surface_flush(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (data[y * stride + x] > 127 &&
                    (r.isInfinite() || (x + 0.5 >= r.minX() && x + 0.5 <= r.maxX() && y + 0.5 >= r.minY() &&
                                        y + 0.5 <= r.maxY())))
                    ++count;
        return count;
    }
};

TEST(TextGeometry, DrawCallsTheBodyOncePerRunInOrder) {
    TextData text = interText(u"ab\ncd", 20);
    text.lines = {TextLine{ListType::unordered, 0}};
    TextStyle other = text.style;
    other.fontStyle = "Bold";
    text.runs = {TextRun(1, text.style), TextRun(4, other)};
    const auto r = TextLayout::layout(text, {300, 0});
    Canvas canvas(10, 10);
    std::vector<const TextStyle*> styles;
    std::vector<Rect> extents;
    r->draw(canvas.cr, [&](const TextStyle* style, Rect extent, const TextLayoutResult::DrawGlyphs&) {
        styles.push_back(style);
        extents.push_back(extent);
    });
    // Marker (style of the first run), a, b + line feed, c d.
    ASSERT_EQ(styles.size(), 4u);
    EXPECT_EQ(styles[0], &r->styles()[0]);
    EXPECT_EQ(styles[1], &r->styles()[0]);
    EXPECT_EQ(styles[2], &r->styles()[1]);
    EXPECT_EQ(styles[3], &r->styles()[1]);
    EXPECT_EQ(extents[1].origin.x, 0);
    EXPECT_NEAR(extents[2].origin.x, extents[1].size.width, eps);
}

TEST(TextGeometry, DrawingModes) {
    TextData text = interText(u"HH", 40);
    const auto r = TextLayout::layout(text, {200, 0});
    const Rect glyphs = r->outlines().bounds();

    Canvas fill(200, 60);
    r->draw(fill.cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::fill);
    });
    const int filled = fill.covered();
    EXPECT_GT(filled, 100);
    EXPECT_EQ(fill.covered(grown(glyphs, 1, 1)), filled) << "ink outside the glyphs";

    Canvas stroke(200, 60);
    cairo_set_line_width(stroke.cr, 1);
    r->draw(stroke.cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::stroke);
    });
    EXPECT_GT(stroke.covered(), 0);
    EXPECT_EQ(stroke.covered(grown(glyphs, 1, 1)), stroke.covered()) << "ink outside the outlines";

    // The clip stays after the call until the caller restores; painting everything then marks only
    // the glyphs.
    Canvas clip(200, 60);
    cairo_save(clip.cr);
    cairo_matrix_t before;
    cairo_get_matrix(clip.cr, &before);
    r->draw(clip.cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::clip);
    });
    cairo_matrix_t after;
    cairo_get_matrix(clip.cr, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "a transform was left behind";
    cairo_paint(clip.cr);
    cairo_restore(clip.cr);
    EXPECT_NEAR(clip.covered(), filled, filled * 0.02);
    cairo_paint(clip.cr);
    EXPECT_EQ(clip.covered(), 200 * 60);
}

TEST(TextGeometry, ColourGlyphsAreFilledInTheirOwnColours) {
    if (FontLibrary::members("Noto Color Emoji").empty())
        GTEST_SKIP() << "no colour emoji font installed";
    const auto r = TextLayout::layout(interText(u"\U0001F600", 40), {100, 0});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    r->draw(cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::fill);
    });
    cairo_surface_flush(surface);
    int coloured = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const auto px = *reinterpret_cast<const std::uint32_t*>(
                data + y * cairo_image_surface_get_stride(surface) + x * 4);
            const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
            coloured += (red > 128 && blue < 64 && (px >> 24) > 200) || green > 128 ? 1 : 0;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_GT(coloured, 50) << "the face is drawn in the source colour, or not at all";
}

TEST(TextGeometry, DecorationIsDrawnWithTheGlyphs) {
    TextData text = interText(u"HH", 40);
    text.style.decoration = TextDecoration::underline;
    const auto r = TextLayout::layout(text, {200, 0});
    const auto outlines = r->runOutlines();
    ASSERT_TRUE(outlines && !outlines->empty());
    const Rect underline = outlines->back().path.bounds();
    Canvas fill(200, 80);
    r->draw(fill.cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::fill);
    });
    EXPECT_GT(fill.covered(grown(underline, -0.5, 0)), 0);
    Canvas clip(200, 80);
    r->draw(clip.cr, [](const TextStyle*, Rect, const TextLayoutResult::DrawGlyphs& draw) {
        draw(TextDrawingMode::clip);
    });
    cairo_paint(clip.cr);
    EXPECT_EQ(clip.covered(grown(underline, -1, 0)), 0) << "decorations are not part of the clip";
}

} // namespace textgeometrytest
} // namespace pelto
