#include "render/text/Typesetter.h"
#include "render/text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace pelto {
namespace typesettertest {

using testing::drawnText;
using testing::interFont;
using testing::lettersAndMarks;

AttributedText attributed(std::u16string text, double kern = 0) {
    AttributedText a;
    a.append(text, {interFont(20), {}, kern, 0});
    return a;
}

// The width of text[start, end) without its trailing whitespace, as a line of its own.
double visibleWidth(const Typesetter& t, std::size_t start, std::size_t end) {
    const auto line = t.line(start, end);
    return line->width() - line->trailingWhitespaceWidth();
}

TEST(Typesetter, SuggestedLineBreaks) {
    const Typesetter t(attributed(u"aa bb cc\ndd"));
    const double aa = visibleWidth(t, 0, 2), aabb = visibleWidth(t, 0, 5), a = visibleWidth(t, 0, 1);
    struct Case {
        const char* name;
        std::size_t start;
        double width;
        std::size_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"everything up to the line feed", 0, inf, 9},
        {"one word and its space", 0, aa, 3},
        {"just short of two words", 0, aabb - 0.01, 3},
        {"two words", 0, aabb, 6},
        {"a word too wide breaks between characters", 0, a + 0.01, 1},
        {"nothing fits: still one character", 0, 0, 1},
        {"width not a number: one character", 0, std::nan(""), 1},
        {"from the middle", 3, inf, 6},
        {"the last paragraph", 9, inf, 2},
        {"at the end of the text", 11, 100, 0},
        {"past the end of the text", 40, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.suggestLineBreak(c.start, c.width), c.expected);
    }
}

TEST(Typesetter, LineMetricsAndTrailingWhitespace) {
    const Typesetter t(attributed(u"ab  \n"));
    const auto line = t.line(0, 5);
    const FontRef font = interFont(20);
    EXPECT_EQ(line->ascent(), font->metrics().ascent);
    EXPECT_EQ(line->descent(), font->metrics().descent);
    EXPECT_NEAR(line->trailingWhitespaceWidth(), 2 * font->advance(*font->glyph(U' ')), 1e-9);
    EXPECT_NEAR(line->width(), visibleWidth(t, 0, 2) + line->trailingWhitespaceWidth(), 1e-9);
    // The line feed draws nothing.
    EXPECT_EQ(drawnText(*line, lettersAndMarks), u"ab  ");

    const auto empty = t.line(5, 5);
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->ascent(), 0);
    EXPECT_EQ(empty->offset(5), 0);
    EXPECT_EQ(empty->index(30), 5u);
}

TEST(Typesetter, CaretsStopAtUserPerceivedCharacters) {
    // A letter with a combining mark is one character and one caret stop.
    const Typesetter t(attributed(u"e\u0301x"));
    const auto line = t.line(0, 3);
    EXPECT_EQ(line->offset(1), line->offset(0)) << "inside a character: its start";
    EXPECT_GT(line->offset(2), line->offset(0));
    EXPECT_EQ(line->index(line->offset(2) - 0.1), 2u);
}

TEST(Typesetter, JustifiedLines) {
    const Typesetter t(attributed(u"aa bb cc "));
    const auto line = t.line(0, 9);
    const double visible = line->width() - line->trailingWhitespaceWidth();

    const auto stretched = Typesetter::justified(*line, visible + 10);
    ASSERT_TRUE(stretched);
    EXPECT_NEAR((*stretched)->width() - (*stretched)->trailingWhitespaceWidth(), visible + 10, 1e-9);
    // Each of the two inner spaces takes half; the trailing space is not stretched.
    EXPECT_NEAR((*stretched)->offset(3) - line->offset(3), 5, 1e-9);
    EXPECT_NEAR((*stretched)->offset(6) - line->offset(6), 10, 1e-9);
    EXPECT_NEAR((*stretched)->trailingWhitespaceWidth(), line->trailingWhitespaceWidth(), 1e-9);

    struct Case {
        const char* name;
        std::u16string text;
        double extra;
    };
    const Case none[] = {
        {"no inner space", u"abc ", 10},
        {"already as wide", u"aa bb", 0},
        {"wider than asked", u"aa bb", -5},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.name);
        const Typesetter other(attributed(c.text));
        const auto l = other.line(0, c.text.size());
        EXPECT_FALSE(Typesetter::justified(*l, l->width() - l->trailingWhitespaceWidth() + c.extra));
    }
}

TEST(Typesetter, TruncatedLines) {
    const Typesetter t(attributed(u"alpha beta gamma\ndelta"));
    const auto token = Typesetter::lineOf(attributed(u"\u2026"));
    struct Case {
        const char* name;
        double width;
        std::u16string drawn; // empty: no line can be made
        bool exact;           // false: only the ending is known
    };
    const Case cases[] = {
        {"cut with the token", visibleWidth(t, 0, 10) + token->width(), u"alpha beta\u2026", true},
        {"cut inside a word", visibleWidth(t, 0, 8) + token->width() + 0.01, u"alpha be\u2026", true},
        {"room for the token only", token->width(), u"\u2026", true},
        {"not even the token", token->width() - 0.5, u"", true},
        {"the next paragraph never runs on", 1000, u"alpha beta gamma\u2026", true},
        {"the first paragraph fits but more follows", visibleWidth(t, 0, 16), u"\u2026", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = t.truncatedLine(0, 22, c.width, *token);
        if (c.drawn.empty()) {
            EXPECT_FALSE(cut);
            continue;
        }
        ASSERT_TRUE(cut);
        EXPECT_LE((*cut)->width(), c.width + 1e-9);
        std::u16string drawn = drawnText(**cut, lettersAndMarks);
        std::erase(drawn, u' ');
        std::u16string expected = c.drawn;
        std::erase(expected, u' ');
        if (c.exact)
            EXPECT_EQ(drawn, expected);
        else
            EXPECT_TRUE(drawn.ends_with(expected));
    }

    // Text that fits before a break followed only by blank lines is left whole.
    const Typesetter blank(attributed(u"alpha\n\n"));
    const auto whole = blank.truncatedLine(0, 7, 1000, *token);
    ASSERT_TRUE(whole);
    EXPECT_EQ(drawnText(**whole, lettersAndMarks), u"alpha");
}

TEST(Typesetter, KerningCountsInWidthsAndBreaks) {
    const Typesetter plain(attributed(u"ab cd"));
    const Typesetter spaced(attributed(u"ab cd", 3));
    EXPECT_NEAR(spaced.line(0, 5)->width(), plain.line(0, 5)->width() + 15, 1e-9);
    EXPECT_NEAR(spaced.line(0, 5)->offset(2) - spaced.line(0, 5)->offset(1),
                plain.line(0, 5)->offset(2) - plain.line(0, 5)->offset(1) + 3, 1e-9);
    const double width = visibleWidth(plain, 0, 5);
    EXPECT_EQ(plain.suggestLineBreak(0, width), 5u);
    EXPECT_EQ(spaced.suggestLineBreak(0, width), 3u);
}

// Carets and glyph runs are worked out from a line when first asked for. Whatever is asked first,
// and however many threads ask at once, the answers are those of a line asked one thing at a time.
TEST(Typesetter, CaretsAndRunsAgreeWhateverIsAskedFirst) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::size_t> inside; // indices inside a user-perceived character
        bool rtl;                        // the whole line runs right to left
    };
    const Case cases[] = {
        {"plain", u"alpha beta ", {}, false},
        {"combining marks", u"e\u0301te\u0301 a\u0308b", {1, 4, 7}, false},
        {"right to left", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", {}, true},
        {"mixed directions", u"ab \u05D0\u05D1\u05D2 cd", {}, false},
        {"emoji sequences", u"a\U0001F600b\U0001F44D\U0001F3FDc", {2, 5, 6, 7}, false},
        {"joined emoji", u"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {1, 2, 3, 4, 5, 6, 7}, false},
        {"line feed after a return", u"ab\r\ncd", {3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.text.size();
        const Typesetter first(attributed(c.text));
        const Typesetter second(attributed(c.text));
        const auto runsFirst = first.line(0, n);
        const auto caretsFirst = second.line(0, n);

        // Carets first, from several threads at once on the one line.
        std::vector<std::vector<double>> offsets(4);
        {
            std::vector<std::thread> threads;
            for (auto& out : offsets)
                threads.emplace_back([&out, &caretsFirst, n] {
                    for (std::size_t i = 0; i <= n + 1; ++i)
                        out.push_back(caretsFirst->offset(i));
                });
            for (std::thread& t : threads)
                t.join();
        }
        // Runs first on the other line, then its carets.
        ASSERT_EQ(runsFirst->runs().size(), caretsFirst->runs().size());
        for (std::size_t r = 0; r < runsFirst->runs().size(); ++r) {
            const GlyphRun& a = runsFirst->runs()[r];
            const GlyphRun& b = caretsFirst->runs()[r];
            EXPECT_EQ(a.glyphs, b.glyphs);
            EXPECT_EQ(a.clusters, b.clusters);
            EXPECT_EQ(a.positions, b.positions);
            EXPECT_EQ(std::tie(a.start, a.length, a.x, a.width), std::tie(b.start, b.length, b.x, b.width));
        }
        for (std::size_t i = 0; i <= n + 1; ++i)
            for (const auto& out : offsets)
                EXPECT_EQ(out[i], runsFirst->offset(i)) << "index " << i;

        // What the carets must say of any line: the text starts at one end and stops at the other,
        // a caret inside a character stands at its start, and a hit on a caret finds it (or an
        // earlier boundary at the same x: the end of a right-to-left stretch, a zero-wide return).
        const double width = runsFirst->width();
        EXPECT_NEAR(runsFirst->offset(0), c.rtl ? width : 0, 1e-9);
        EXPECT_NEAR(runsFirst->offset(n), c.rtl ? 0 : width, 1e-9);
        for (std::size_t i : c.inside)
            EXPECT_EQ(runsFirst->offset(i), runsFirst->offset(i - 1)) << "index " << i;
        for (std::size_t i = 0; i <= n; ++i)
            if (std::find(c.inside.begin(), c.inside.end(), i) == c.inside.end()) {
                const std::size_t hit = runsFirst->index(runsFirst->offset(i));
                EXPECT_LE(hit, i);
                EXPECT_EQ(runsFirst->offset(hit), runsFirst->offset(i)) << "index " << i;
            }
    }
}

// A justified line is a stretched copy: carets already worked out for the line it came from must
// not stand in for its own.
TEST(Typesetter, JustifiedCopyHasItsOwnCarets) {
    const Typesetter t(attributed(u"aa bb cc"));
    const auto line = t.line(0, 8);
    const double before = line->offset(8);
    ASSERT_FALSE(line->runs().empty());
    const auto stretched = Typesetter::justified(*line, line->width() + 10);
    ASSERT_TRUE(stretched);
    EXPECT_NEAR((*stretched)->offset(8), before + 10, 1e-9);
    EXPECT_NEAR((*stretched)->runs().back().x + (*stretched)->runs().back().width, before + 10, 1e-9);
    EXPECT_NEAR(line->offset(8), before, 1e-9);
}

} // namespace typesettertest
} // namespace pelto
