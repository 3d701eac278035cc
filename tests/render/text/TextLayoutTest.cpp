#include "render/text/TextLayout.h"
#include "render/text/TextTestSupport.h"
#include "render/text/Typesetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace textlayouttest {

using testing::drawnText;
using testing::interFont;
using testing::interText;
using testing::lettersAndMarks;

constexpr double eps = 1e-6;

double naturalHeight(const Font& font) {
    return font.metrics().ascent + font.metrics().descent + font.metrics().leading;
}

std::u16string words(int count) {
    static const char16_t* pool[] = {u"lorem",      u"ipsum", u"dolor", u"sit", u"amet",    u"consectetur",
                                     u"adipiscing", u"elit",  u"sed",   u"do",  u"eiusmod", u"tempor"};
    std::u16string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += u' ';
        out += pool[(i * 7) % 12];
    }
    return out;
}

// Lines cover the text end to end, in order, none empty but a final one after a line feed.
void expectContiguous(const TextLayoutResult& r, std::int64_t length) {
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().front().range.lowerBound, 0);
    for (std::size_t i = 1; i < r.lines().size(); ++i)
        EXPECT_EQ(r.lines()[i].range.lowerBound, r.lines()[i - 1].range.upperBound) << "line " << i;
    EXPECT_EQ(r.lines().back().range.upperBound, length);
    for (std::size_t i = 0; i + 1 < r.lines().size(); ++i)
        EXPECT_FALSE(r.lines()[i].range.isEmpty()) << "line " << i;
}

TEST(TextLayout, EmptyTextGivesOneLineOfTheBaseStyle) {
    const TextData text = interText(u"", 20, TextAutoResize::widthAndHeight);
    const auto r = TextLayout::layout(text, {0, 0});
    ASSERT_EQ(r->lineCount(), 1);
    const LaidOutLine& line = r->lines()[0];
    EXPECT_EQ(line.range, (TextRange{0, 0}));
    EXPECT_EQ(line.width, 0);
    EXPECT_FALSE(line.endsWithNewline);
    EXPECT_NEAR(line.height, naturalHeight(*interFont(20)), eps);
    EXPECT_EQ(r->size().width, 0);
    EXPECT_NEAR(r->size().height, line.height, eps);
    EXPECT_EQ(r->length(), 0);
    EXPECT_TRUE(r->styles().empty());
}

TEST(TextLayout, LineFeedsEndParagraphs) {
    struct Case {
        const char* name;
        std::u16string characters;
        std::vector<TextRange> ranges;
        std::vector<bool> newline;
    };
    const Case cases[] = {
        {"two paragraphs", u"a\nb", {{0, 2}, {2, 3}}, {true, false}},
        {"final line feed gives an empty line", u"a\n", {{0, 2}, {2, 2}}, {true, false}},
        {"empty paragraph between", u"a\n\nb", {{0, 2}, {2, 3}, {3, 4}}, {true, true, false}},
        {"only a line feed", u"\n", {{0, 1}, {1, 1}}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(c.characters);
        text.paragraphSpacing = 7;
        const auto r = TextLayout::layout(text, {300, 0});
        ASSERT_EQ(r->lines().size(), c.ranges.size());
        double expectedTop = 0;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const LaidOutLine& line = r->lines()[i];
            EXPECT_EQ(line.range, c.ranges[i]) << "line " << i;
            EXPECT_EQ(line.endsWithNewline, c.newline[i]) << "line " << i;
            EXPECT_NEAR(line.top, expectedTop, eps) << "line " << i;
            expectedTop += line.height + (line.endsWithNewline ? 7 : 0);
        }
    }
}

TEST(TextLayout, EmptyLineAfterLineFeedTakesTheLineFeedsStyle) {
    TextData text = interText(u"a\n");
    TextStyle big = text.style;
    big.fontSize = 40;
    text.runs = {TextRun(1, text.style), TextRun(1, big)};
    const auto r = TextLayout::layout(text, {300, 0});
    ASSERT_EQ(r->lines().size(), 2u);
    EXPECT_NEAR(r->lines()[1].height, naturalHeight(*interFont(40)), eps);
}

TEST(TextLayout, CaseTransformsKeepPositions) {
    struct Case {
        const char* name;
        std::u16string characters;
        TextCase textCase;
        std::u16string drawn;
    };
    const Case cases[] = {
        {"upper", u"abc", TextCase::upper, u"ABC"},
        {"lower", u"AbC", TextCase::lower, u"abc"},
        {"title", u"hello wORLD", TextCase::title, u"Hello World"},
        {"upper would lengthen the sharp s", u"stra\u00DFe", TextCase::upper, u"stra\u00DFe"},
        {"original", u"aBc", TextCase::original, u"aBc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(c.characters, 20, TextAutoResize::widthAndHeight);
        text.style.textCase = c.textCase;
        const auto r = TextLayout::layout(text, {0, 0});
        ASSERT_EQ(r->lines().size(), 1u);
        EXPECT_EQ(r->lines()[0].range, (TextRange{0, static_cast<std::int64_t>(c.characters.size())}));
        std::u16string drawn = drawnText(*r->lines()[0].line, lettersAndMarks);
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST(TextLayout, CaseTransformAppliesPerRun) {
    TextData text = interText(u"abcd", 20, TextAutoResize::widthAndHeight);
    TextStyle upper = text.style;
    upper.textCase = TextCase::upper;
    text.runs = {TextRun(2, upper), TextRun(2, text.style)};
    const auto r = TextLayout::layout(text, {0, 0});
    EXPECT_EQ(drawnText(*r->lines()[0].line, lettersAndMarks), u"ABcd");
    ASSERT_EQ(r->styles().size(), 2u);
}

TEST(TextLayout, FeaturesOfTheStyleReachTheGlyphs) {
    const auto glyphsOf = [](const std::map<std::string, bool>& features) {
        TextData text = interText(u"0", 20, TextAutoResize::widthAndHeight);
        text.style.features = features;
        return TextLayout::layout(text, {0, 0})->lines()[0].line->runs().at(0).glyphs;
    };
    const auto plain = glyphsOf({});
    struct Case {
        const char* name;
        std::map<std::string, bool> features;
        bool changes;
    };
    const Case cases[] = {
        {"slashed zero on", {{"zero", true}}, true},
        {"slashed zero off", {{"zero", false}}, false},
        {"tags that are not four bytes are ignored", {{"zeroo", true}, {"zer", true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyphsOf(c.features) != plain, c.changes);
    }
}

TEST(TextLayout, LineHeightAndBaseline) {
    struct Case {
        const char* name;
        LineHeight lineHeight;
        double expected; // < 0: the font's natural height
    };
    const Case cases[] = {
        {"percent 150 of 20", {LineHeightUnit::percent, 150}, 30},
        {"pixels", {LineHeightUnit::pixels, 12}, 12},
        {"auto", {LineHeightUnit::auto_, 0}, -1},
        {"non-positive falls back to the line's own", {LineHeightUnit::pixels, -5}, -1},
    };
    const FontRef font = interFont(20);
    const double ascent = font->metrics().ascent, descent = font->metrics().descent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"Hg\nHg");
        text.style.lineHeight = c.lineHeight;
        const auto r = TextLayout::layout(text, {300, 0});
        ASSERT_EQ(r->lines().size(), 2u);
        const double height = c.expected < 0 ? naturalHeight(*font) : c.expected;
        for (const LaidOutLine& line : r->lines()) {
            EXPECT_NEAR(line.height, height, eps);
            EXPECT_NEAR(line.origin.y, line.top + (height - ascent - descent) / 2 + ascent, eps);
        }
        EXPECT_NEAR(r->firstBaseline(), r->lines()[0].origin.y, 0);
    }
}

TEST(TextLayout, TallestRunSetsTheLineHeight) {
    TextData text = interText(u"ab");
    TextStyle tall = text.style;
    tall.lineHeight = {LineHeightUnit::pixels, 50};
    text.runs = {TextRun(1, text.style), TextRun(1, tall)};
    const auto r = TextLayout::layout(text, {300, 0});
    EXPECT_NEAR(r->lines()[0].height, 50, eps);
}

TEST(TextLayout, LetterSpacingAddsAfterEachCharacter) {
    struct Case {
        const char* name;
        LetterSpacing spacing;
        double perCharacter;
    };
    const Case cases[] = {
        {"percent 10 of 20", {LetterSpacingUnit::percent, 10}, 2},
        {"pixels", {LetterSpacingUnit::pixels, 3}, 3},
        {"negative", {LetterSpacingUnit::pixels, -1}, -1},
        {"not a number counts as none", {LetterSpacingUnit::pixels, std::nan("")}, 0},
    };
    const TextData plain = interText(u"abc", 20, TextAutoResize::widthAndHeight);
    const double plainWidth = TextLayout::layout(plain, {0, 0})->lines()[0].line->width();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = plain;
        text.style.letterSpacing = c.spacing;
        const auto r = TextLayout::layout(text, {0, 0});
        EXPECT_NEAR(r->lines()[0].line->width(), plainWidth + 3 * c.perCharacter, eps);
        EXPECT_NEAR(r->lines()[0].width, plainWidth + 3 * c.perCharacter, eps);
    }
}

TEST(TextLayout, WrapsAtSpacesWithinTheBox) {
    const std::u16string characters = words(80);
    for (double width : {150.0, 230.0, 400.0}) {
        SCOPED_TRACE(width);
        const auto r = TextLayout::layout(interText(characters, 16), {width, 0});
        expectContiguous(*r, static_cast<std::int64_t>(characters.size()));
        ASSERT_GT(r->lineCount(), 1);
        for (std::size_t i = 0; i < r->lines().size(); ++i) {
            const LaidOutLine& line = r->lines()[i];
            EXPECT_LE(line.width, width + eps) << "line " << i;
            if (i + 1 < r->lines().size()) {
                // Each line ends after a space, at a word boundary, and the next word did not fit.
                EXPECT_EQ(characters[static_cast<std::size_t>(line.range.upperBound - 1)], u' ')
                    << "line " << i;
            }
        }
        for (std::size_t i = 1; i < r->lines().size(); ++i)
            EXPECT_GT(r->lines()[i].top, r->lines()[i - 1].top);
    }
}

TEST(TextLayout, LinesAreFilledGreedily) {
    // Each wrapped line, with the next line's first word added, would not fit.
    const std::u16string characters = words(40);
    const double width = 180;
    const auto r = TextLayout::layout(interText(characters, 16), {width, 0});
    Typesetter probe([&] {
        AttributedText a;
        a.append(characters, {interFont(16), {}, 0, 0});
        return a;
    }());
    for (std::size_t i = 0; i + 1 < r->lines().size(); ++i) {
        const auto& line = r->lines()[i];
        std::size_t nextWordEnd = static_cast<std::size_t>(line.range.upperBound);
        while (nextWordEnd < characters.size() && characters[nextWordEnd] != u' ')
            ++nextWordEnd;
        const auto longer = probe.line(static_cast<std::size_t>(line.range.lowerBound), nextWordEnd);
        EXPECT_GT(longer->width() - longer->trailingWhitespaceWidth(), width) << "line " << i;
    }
}

TEST(TextLayout, WordWiderThanTheBoxBreaksBetweenCharacters) {
    const std::u16string characters = u"abcdefghijklmnopqrstuvwxyz";
    const auto r = TextLayout::layout(interText(characters, 20), {60, 0});
    expectContiguous(*r, 26);
    EXPECT_GT(r->lineCount(), 2);
    for (const LaidOutLine& line : r->lines())
        EXPECT_LE(line.width, 60 + eps);
}

TEST(TextLayout, BoxNarrowerThanOneCharacterKeepsOnePerLine) {
    const std::u16string characters = u"abc def";
    const auto r = TextLayout::layout(interText(characters, 20), {0.2, 0});
    expectContiguous(*r, 7);
    std::vector<std::u16string> lines;
    for (const LaidOutLine& line : r->lines())
        lines.push_back(
            characters.substr(static_cast<std::size_t>(line.range.lowerBound),
                              static_cast<std::size_t>(line.range.upperBound - line.range.lowerBound)));
    // The space hangs after the c instead of making a line of its own.
    const std::vector<std::u16string> expected{u"a", u"b", u"c ", u"d", u"e", u"f"};
    EXPECT_EQ(lines, expected);
}

TEST(TextLayout, WidthAndHeightNeverWraps) {
    const std::u16string characters = words(30);
    const auto r = TextLayout::layout(interText(characters, 16, TextAutoResize::widthAndHeight), {50, 10});
    ASSERT_EQ(r->lineCount(), 1);
    EXPECT_NEAR(r->size().width, r->lines()[0].width, eps);
    EXPECT_GT(r->size().width, 50);
}

TEST(TextLayout, HorizontalAlignmentInAFixedWidth) {
    const std::u16string characters = words(30) + u"  ";
    const double width = 200;
    struct Case {
        const char* name;
        TextAlignH align;
        std::function<void(const LaidOutLine&, bool last)> check;
    };
    const Case cases[] = {
        {"left starts at 0", TextAlignH::left, [](const LaidOutLine& l, bool) { EXPECT_EQ(l.origin.x, 0); }},
        {"right ends at the edge, trailing spaces not counted", TextAlignH::right,
         [&](const LaidOutLine& l, bool) { EXPECT_NEAR(l.width, width, eps); }},
        {"center", TextAlignH::center,
         [&](const LaidOutLine& l, bool) { EXPECT_NEAR(l.origin.x, width - l.width, eps); }},
        {"justified fills all but the last line", TextAlignH::justified,
         [&](const LaidOutLine& l, bool last) {
             EXPECT_EQ(l.origin.x, 0);
             if (last) {
                 EXPECT_LT(l.width, width);
             } else {
                 EXPECT_NEAR(l.width, width, 1e-6);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(characters, 16);
        text.alignH = c.align;
        const auto r = TextLayout::layout(text, {width, 0});
        ASSERT_GT(r->lineCount(), 2);
        for (std::size_t i = 0; i < r->lines().size(); ++i) {
            SCOPED_TRACE(i);
            c.check(r->lines()[i], i + 1 == r->lines().size());
        }
    }
}

TEST(TextLayout, JustifiedLastLineOfEachParagraphIsNotStretched) {
    TextData text = interText(words(20) + u"\n" + words(20), 16);
    text.alignH = TextAlignH::justified;
    text.paragraphIndent = 10;
    const double width = 220;
    const auto r = TextLayout::layout(text, {width, 0});
    std::size_t paragraphEnds = 0;
    for (std::size_t i = 0; i < r->lines().size(); ++i) {
        const LaidOutLine& line = r->lines()[i];
        const bool last = line.endsWithNewline || i + 1 == r->lines().size();
        SCOPED_TRACE(i);
        if (last) {
            ++paragraphEnds;
            EXPECT_LT(line.width, width - 1);
        } else {
            EXPECT_NEAR(line.width, width, 1e-6);
        }
    }
    EXPECT_EQ(paragraphEnds, 2u);
    // The first line of each paragraph starts at the paragraph indent.
    EXPECT_EQ(r->lines()[0].origin.x, 10);
}

TEST(TextLayout, ParagraphIndentOnFirstLinesOnly) {
    TextData text = interText(words(30), 16);
    text.paragraphIndent = 24;
    const auto r = TextLayout::layout(text, {200, 0});
    ASSERT_GT(r->lineCount(), 1);
    EXPECT_EQ(r->lines()[0].origin.x, 24);
    for (std::size_t i = 1; i < r->lines().size(); ++i)
        EXPECT_EQ(r->lines()[i].origin.x, 0);
    EXPECT_LE(r->lines()[0].width, 200 + eps);
}

TEST(TextLayout, AutoWidthAlignment) {
    struct Case {
        const char* name;
        TextAlignH align;
        double factor;
    };
    const Case cases[] = {
        {"center", TextAlignH::center, 0.5}, {"right", TextAlignH::right, 1}, {"left", TextAlignH::left, 0}};
    TextData plain = interText(u"a\nwide line\nmid", 20, TextAutoResize::widthAndHeight);
    const auto reference = TextLayout::layout(plain, {0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = plain;
        text.alignH = c.align;
        const auto r = TextLayout::layout(text, {0, 0});
        double widest = 0;
        for (const LaidOutLine& line : reference->lines())
            widest = std::max(widest, line.width);
        EXPECT_NEAR(r->size().width, widest, eps);
        for (std::size_t i = 0; i < r->lines().size(); ++i) {
            const double own = reference->lines()[i].width;
            EXPECT_NEAR(r->lines()[i].origin.x, (widest - own) * c.factor, eps);
            EXPECT_NEAR(r->lines()[i].width, own + (widest - own) * c.factor, eps);
        }
    }
}

TEST(TextLayout, VerticalAlignment) {
    struct Case {
        const char* name;
        TextAlignV align;
        TextAutoResize resize;
        double boxHeight;
        double shift;
    };
    // Two lines of 20 make 40 of content.
    const Case cases[] = {
        {"bottom", TextAlignV::bottom, TextAutoResize::none, 100, 60},
        {"center", TextAlignV::center, TextAutoResize::none, 100, 30},
        {"top", TextAlignV::top, TextAutoResize::none, 100, 0},
        {"auto height is not moved", TextAlignV::bottom, TextAutoResize::height, 100, 0},
        {"box lower than the content", TextAlignV::bottom, TextAutoResize::none, 30, 0},
        {"box without height", TextAlignV::center, TextAutoResize::none, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"a\nb");
        text.style.lineHeight = {LineHeightUnit::pixels, 20};
        text.lines = {TextLine{ListType::unordered, 0}};
        text.alignV = c.align;
        text.autoResize = c.resize;
        const auto r = TextLayout::layout(text, {200, c.boxHeight});
        ASSERT_EQ(r->lineCount(), 2);
        EXPECT_NEAR(r->lines()[0].top, c.shift, eps);
        EXPECT_NEAR(r->lines()[1].top, 20 + c.shift, eps);
        ASSERT_TRUE(r->lines()[0].marker);
        EXPECT_NEAR(r->lines()[0].marker->origin.y, r->lines()[0].origin.y, eps);
        EXPECT_NEAR(r->size().height, std::max(40.0, c.boxHeight), eps);
        EXPECT_NEAR(r->firstBaseline(), r->lines()[0].origin.y, 0);
    }
}

std::u16string markerOf(const LaidOutLine& line) {
    return line.marker ? drawnText(*line.marker->line, lettersAndMarks) : u"";
}

TEST(TextLayout, ListMarkersAndNumbering) {
    struct Case {
        const char* name;
        std::vector<TextLine> paragraphs;
        std::vector<std::u16string> markers;
    };
    const TextLine o0{ListType::ordered, 0}, o1{ListType::ordered, 1}, u0{ListType::unordered, 0},
        plain{ListType::none, 0};
    const Case cases[] = {
        {"levels 0 1 1 0 1", {o0, o1, o1, o0, o1}, {u"1.", u"1.", u"2.", u"2.", u"1."}},
        {"plain paragraph restarts the count", {o0, o0, plain, o0}, {u"1.", u"2.", u"", u"1."}},
        {"unordered items count", {o0, u0, o0}, {u"1.", u"\u2022", u"3."}},
        {"paragraphs past the entries are plain", {o0}, {u"1.", u"", u"", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string characters;
        for (std::size_t i = 0; i < c.markers.size(); ++i)
            characters += (i ? u"\n" : u"") + std::u16string(u"item");
        TextData text = interText(characters);
        text.lines = c.paragraphs;
        const auto r = TextLayout::layout(text, {400, 0});
        ASSERT_EQ(r->lines().size(), c.markers.size());
        for (std::size_t i = 0; i < c.markers.size(); ++i)
            EXPECT_EQ(markerOf(r->lines()[i]), c.markers[i]) << "paragraph " << i;
    }
}

TEST(TextLayout, ListIndentAndMarkerPlacement) {
    const double size = 20;
    struct Case {
        const char* name;
        TextLine paragraph;
        double paragraphIndent;
        double start;
    };
    const Case cases[] = {
        {"level 0 item", {ListType::ordered, 0}, 0, 1.5 * size},
        {"level 2 item", {ListType::unordered, 2}, 0, 1.5 * size * 3},
        {"list items never take the paragraph indent", {ListType::ordered, 0}, 15, 1.5 * size},
        {"plain nested paragraph", {ListType::none, 1}, 15, 1.5 * size + 15},
        {"plain paragraph", {ListType::none, 0}, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"item", size);
        text.lines = {c.paragraph};
        text.paragraphIndent = c.paragraphIndent;
        for (TextAlignH align : {TextAlignH::left, TextAlignH::right}) {
            text.alignH = align;
            const auto r = TextLayout::layout(text, {300, 0});
            const LaidOutLine& line = r->lines()[0];
            if (align == TextAlignH::left) {
                EXPECT_NEAR(line.origin.x, c.start, eps);
            }
            if (c.paragraph.list == ListType::none) {
                EXPECT_FALSE(line.marker);
                continue;
            }
            ASSERT_TRUE(line.marker);
            // Markers hang left of the indent with a gap, whatever the alignment.
            EXPECT_NEAR(line.marker->origin.x + line.marker->line->width(), c.start - 0.4 * size, eps);
            EXPECT_NEAR(line.marker->origin.y, line.origin.y, eps);
        }
    }
}

TEST(TextLayout, WrappedListItemContinuesAtTheIndent) {
    TextData text = interText(words(30), 16);
    text.lines = {TextLine{ListType::unordered, 0}};
    const auto r = TextLayout::layout(text, {200, 0});
    ASSERT_GT(r->lineCount(), 1);
    EXPECT_TRUE(r->lines()[0].marker);
    for (std::size_t i = 1; i < r->lines().size(); ++i) {
        EXPECT_FALSE(r->lines()[i].marker);
        EXPECT_NEAR(r->lines()[i].origin.x, 1.5 * 16, eps);
        EXPECT_LE(r->lines()[i].width, 200 + eps);
    }
}

TEST(TextLayout, FinalEmptyListLineCarriesAMarker) {
    TextData text = interText(u"one\ntwo\n");
    text.lines = {TextLine{ListType::ordered, 0}, TextLine{ListType::ordered, 0},
                  TextLine{ListType::ordered, 0}};
    text.listSpacing = 5;
    const auto r = TextLayout::layout(text, {300, 0});
    ASSERT_EQ(r->lines().size(), 3u);
    EXPECT_EQ(r->lines()[2].range, (TextRange{8, 8}));
    EXPECT_EQ(markerOf(r->lines()[2]), u"3.");
    EXPECT_NEAR(r->lines()[1].top, r->lines()[0].height + 5, eps);
}

TEST(TextLayout, MarkerTakesTheStyleOfItsLine) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> runLengths;
        std::vector<std::int64_t> markerStyles; // per paragraph: index into the result's styles
    };
    // "ab\ncdefgh": the second paragraph starts at 3.
    const Case cases[] = {
        {"no stored runs", {}, {0, 0}},
        {"one run per paragraph", {3, 6}, {0, 1}},
        {"empty runs add no style and shift nothing", {3, 0, 0, 3, 3}, {0, 1}},
        {"past the stored runs: the last one, as for the font", {1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"ab\ncdefgh");
        text.lines = {TextLine{ListType::unordered, 0}, TextLine{ListType::unordered, 0}};
        for (std::size_t i = 0; i < c.runLengths.size(); ++i) {
            TextStyle s = text.style;
            s.fontSize = 10 + static_cast<double>(i);
            text.runs.push_back(TextRun(c.runLengths[i], s));
        }
        const auto r = TextLayout::layout(text, {300, 0});
        ASSERT_EQ(r->lines().size(), 2u);
        for (std::size_t p = 0; p < 2; ++p) {
            ASSERT_TRUE(r->lines()[p].marker);
            EXPECT_EQ(r->lines()[p].marker->line->runs().front().runIndex, c.markerStyles[p])
                << "paragraph " << p;
        }
    }
}

TEST(TextLayout, TruncationAndLineLimits) {
    struct Case {
        const char* name;
        bool truncate;
        std::optional<std::int64_t> maxLines;
        TextAutoResize resize;
        double boxHeight; // in lines
        std::size_t kept; // 0: all
    };
    const Case cases[] = {
        {"no truncation keeps all lines", false, 2, TextAutoResize::height, 0, 0},
        {"max lines", true, 2, TextAutoResize::height, 0, 2},
        {"max lines above the count", true, 50, TextAutoResize::height, 0, 0},
        {"max lines 0 is no limit", true, 0, TextAutoResize::height, 0, 0},
        {"negative max lines is no limit", true, -3, TextAutoResize::height, 0, 0},
        {"box fits 2.6 lines", true, std::nullopt, TextAutoResize::none, 2.6, 2},
        {"box lower than a line keeps one", true, std::nullopt, TextAutoResize::none, 0.3, 1},
        {"max lines below the box", true, 1, TextAutoResize::none, 3.2, 1},
        {"box ignored when the height follows the text", true, std::nullopt, TextAutoResize::height, 2.6, 0},
    };
    const double lineHeight = 20;
    const std::u16string characters = words(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(characters, 16);
        text.style.lineHeight = {LineHeightUnit::pixels, lineHeight};
        text.truncate = c.truncate;
        text.maxLines = c.maxLines;
        text.autoResize = c.resize;
        const double width = 150;
        TextData untruncated = text;
        untruncated.truncate = false;
        untruncated.autoResize = TextAutoResize::height;
        const auto full = TextLayout::build(untruncated, {width, 0});
        const auto r = TextLayout::layout(text, {width, c.boxHeight * lineHeight});
        ASSERT_GE(full->lineCount(), 5);
        if (c.kept == 0) {
            EXPECT_EQ(r->lineCount(), full->lineCount());
            EXPECT_EQ(drawnText(*r->lines().back().line, u"\u2026").find(u'\u2026'), std::u16string::npos);
            continue;
        }
        ASSERT_EQ(r->lines().size(), c.kept);
        const LaidOutLine& last = r->lines().back();
        const std::u16string drawn = drawnText(*last.line, lettersAndMarks);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), u'\u2026');
        EXPECT_LE(last.line->width(), width + eps);
        // The record itself keeps its place and range.
        EXPECT_EQ(last.range, full->lines()[c.kept - 1].range);
        EXPECT_EQ(last.top, full->lines()[c.kept - 1].top);
    }
}

TEST(TextLayout, TruncatedLineStopsAtTheParagraphEnd) {
    TextData text = interText(u"short\nnext paragraph", 20, TextAutoResize::widthAndHeight);
    text.truncate = true;
    text.maxLines = 1;
    const auto r = TextLayout::layout(text, {0, 0});
    ASSERT_EQ(r->lineCount(), 1);
    const std::u16string drawn = drawnText(*r->lines()[0].line, lettersAndMarks);
    EXPECT_EQ(drawn.back(), u'\u2026');
    EXPECT_EQ(drawn.find(u'n'), std::u16string::npos) << "the next paragraph ran on";
    EXPECT_LE(r->lines()[0].line->width(), r->lines()[0].width + eps);
}

TEST(TextLayout, TruncationWithOnlyBlankLinesCutShowsNoToken) {
    TextData text = interText(u"abc\n\n", 20);
    text.truncate = true;
    text.maxLines = 1;
    const auto r = TextLayout::layout(text, {300, 0});
    ASSERT_EQ(r->lineCount(), 1);
    EXPECT_EQ(drawnText(*r->lines()[0].line, lettersAndMarks), u"abc");
}

TEST(TextLayout, RunsCutAndFilled) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> lengths;
        std::size_t styles;
    };
    const Case cases[] = {
        {"runs shorter than the text leave the rest in the base style", {2, 1}, 3},
        {"runs longer than the text are cut", {3, 10, 4}, 2},
        {"runs of length 0 or less add nothing", {0, -2, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"hello");
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            TextStyle s = text.style;
            s.fontSize = 10 + static_cast<double>(i);
            text.runs.push_back(TextRun(c.lengths[i], s));
        }
        const auto r = TextLayout::layout(text, {300, 0});
        EXPECT_EQ(r->styles().size(), c.styles);
        EXPECT_EQ(r->length(), 5);
        std::int64_t covered = 0;
        for (const GlyphRun& run : r->lines()[0].line->runs()) {
            EXPECT_GE(run.runIndex, 0);
            EXPECT_LT(run.runIndex, static_cast<std::int64_t>(r->styles().size()));
            covered += static_cast<std::int64_t>(run.length);
        }
        EXPECT_EQ(covered, 5);
    }
}

TEST(TextLayout, CharactersTheFontLacksUseAFallbackFont) {
    if (FontLibrary::members("Noto Color Emoji").empty())
        GTEST_SKIP() << "no colour emoji font installed";
    const auto r = TextLayout::layout(interText(u"a\U0001F600b", 20, TextAutoResize::widthAndHeight), {0, 0});
    const auto& runs = r->lines()[0].line->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].font->family(), "Inter");
    EXPECT_TRUE(runs[1].font->hasColorGlyphs());
    EXPECT_EQ(runs[2].font->family(), "Inter");
    EXPECT_EQ(runs[1].start, 1u);
    EXPECT_EQ(runs[1].length, 2u);
    for (const GlyphRun& run : runs)
        EXPECT_EQ(run.runIndex, 0);
}

TEST(TextLayout, RightToLeftTextReadsRightToLeft) {
    // Hebrew alef, bet, gimel in a left-to-right paragraph: drawn in reverse order.
    const std::u16string characters = u"ab \u05D0\u05D1\u05D2";
    const auto r = TextLayout::layout(interText(characters, 20, TextAutoResize::widthAndHeight), {0, 0});
    const TypesetLine& line = *r->lines()[0].line;
    // Alef stands right of bet: its caret (leading edge) is further right.
    EXPECT_GT(line.offset(3), line.offset(4));
    EXPECT_GT(line.offset(4), line.offset(5));
    EXPECT_LT(line.offset(0), line.offset(1));
}

TEST(TextLayout, CacheSharesResultsOfEqualInputs) {
    TextData text = interText(u"cache me", 17);
    const auto first = TextLayout::layout(text, {123, 45});
    EXPECT_EQ(TextLayout::layout(text, {123, 45}).get(), first.get());

    struct Case {
        const char* name;
        std::function<void(TextData&)> change;
    };
    const Case cases[] = {
        {"characters", [](TextData& t) { t.characters += u"!"; }},
        {"font size", [](TextData& t) { t.style.fontSize = 18; }},
        {"style field outside the key", [](TextData& t) { t.style.letterSpacing.value = 1; }},
        {"runs",
         [](TextData& t) {
             t.runs = {TextRun(3, t.style), TextRun(5, t.style)};
         }},
        {"lines",
         [](TextData& t) {
             t.lines = {TextLine{ListType::unordered, 0}};
         }},
        {"alignV", [](TextData& t) { t.alignV = TextAlignV::bottom; }},
        {"truncate", [](TextData& t) { t.truncate = true; }},
        {"maxLines", [](TextData& t) { t.maxLines = 3; }},
        {"leadingTrim", [](TextData& t) { t.leadingTrim = LeadingTrim::capHeight; }},
        {"hangingPunctuation", [](TextData& t) { t.hangingPunctuation = true; }},
        {"hangingList", [](TextData& t) { t.hangingList = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData changed = text;
        c.change(changed);
        const auto other = TextLayout::layout(changed, {123, 45});
        EXPECT_NE(other.get(), first.get());
        EXPECT_EQ(TextLayout::layout(changed, {123, 45}).get(), other.get());
    }
    EXPECT_NE(TextLayout::layout(text, {123, 46}).get(), first.get());
    EXPECT_NE(TextLayout::layout(text, {124, 45}).get(), first.get());
}

TEST(TextLayout, KeyCoversTheFieldsThatOftenDiffer) {
    const TextData text = interText(u"key");
    const std::uint64_t base = TextLayout::key(text, {10, 20});
    EXPECT_EQ(TextLayout::key(text, {10, 20}), base);
    TextData other = text;
    other.alignH = TextAlignH::center;
    EXPECT_NE(TextLayout::key(other, {10, 20}), base);
    other = text;
    other.style.fontStyle = "Bold";
    EXPECT_NE(TextLayout::key(other, {10, 20}), base);
    EXPECT_NE(TextLayout::key(text, {20, 10}), base);
}

TEST(TextLayout, Metrics) {
    TextData text = interText(u"ab", 20, TextAutoResize::none);
    text.alignV = TextAlignV::bottom;
    const auto unbounded = TextLayout::metrics(text, std::nullopt);
    TextData measured = text;
    measured.alignV = TextAlignV::top;
    measured.autoResize = TextAutoResize::widthAndHeight;
    const auto r = TextLayout::layout(measured, {0, 0});
    EXPECT_EQ(unbounded.size.width, std::ceil(r->lines()[0].width));
    EXPECT_EQ(unbounded.size.height, std::ceil(r->lines()[0].height));
    EXPECT_EQ(unbounded.firstBaseline, r->lines()[0].origin.y);

    const auto bounded = TextLayout::metrics(text, 100);
    EXPECT_EQ(bounded.size.width, 100);
    EXPECT_EQ(bounded.size.height, unbounded.size.height);
    EXPECT_EQ(bounded.firstBaseline, unbounded.firstBaseline);

    const auto wrapped = TextLayout::metrics(interText(words(40), 16), 120);
    EXPECT_EQ(wrapped.size.width, 120);
    EXPECT_GT(wrapped.size.height, 5 * 16);
}

TEST(TextLayout, HostileInputsStillGiveLines) {
    struct Case {
        const char* name;
        std::function<void(TextData&)> change;
        Size box;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"huge font size", [](TextData& t) { t.style.fontSize = 1e300; }, {200, 100}},
        {"negative font size", [](TextData& t) { t.style.fontSize = -20; }, {200, 100}},
        {"font size not a number", [&](TextData& t) { t.style.fontSize = nan; }, {200, 100}},
        {"box not a number", [](TextData&) {}, {nan, nan}},
        {"infinite box", [](TextData&) {}, {inf, inf}},
        {"negative box", [](TextData& t) { t.autoResize = TextAutoResize::none; }, {-50, -50}},
        {"huge percent line height",
         [](TextData& t) {
             t.style.lineHeight = {LineHeightUnit::percent, 1e308};
         },
         {200, 100}},
        {"line height not a number",
         [&](TextData& t) {
             t.style.lineHeight = {LineHeightUnit::pixels, nan};
         },
         {200, 100}},
        {"deepest list level",
         [](TextData& t) {
             t.lines = {TextLine{ListType::ordered, INT64_MAX}};
         },
         {200, 0}},
        {"lowest list level",
         [](TextData& t) {
             t.lines = {TextLine{ListType::ordered, INT64_MIN}};
         },
         {200, 0}},
        {"huge run lengths",
         [](TextData& t) {
             t.runs = {TextRun(INT64_MAX, t.style), TextRun(INT64_MIN, t.style)};
         },
         {200, 0}},
        {"truncate with max lines 1 in a box without room",
         [](TextData& t) {
             t.truncate = true;
             t.maxLines = 1;
             t.autoResize = TextAutoResize::none;
         },
         {0, 0}},
        {"max lines at the integer limit",
         [](TextData& t) {
             t.truncate = true;
             t.maxLines = INT64_MAX;
         },
         {200, 0}},
        {"spacings not numbers",
         [&](TextData& t) {
             t.paragraphSpacing = nan;
             t.paragraphIndent = nan;
             t.listSpacing = inf;
         },
         {200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"Some text\nthat wraps here and there", 20);
        c.change(text);
        for (TextAlignH align :
             {TextAlignH::left, TextAlignH::right, TextAlignH::justified, TextAlignH::center}) {
            text.alignH = align;
            const auto r = TextLayout::build(text, c.box);
            EXPECT_GE(r->lineCount(), 1);
            EXPECT_EQ(r->lineCount(), static_cast<std::int64_t>(r->lines().size()));
            (void)r->outlines();
            (void)r->caretRect(3);
            (void)r->offset({10, 10});
        }
    }
}

TEST(TextLayout, ConcurrentLayoutsAgree) {
    const std::u16string characters = words(60);
    const auto reference = TextLayout::build(interText(characters, 15), {170, 0});
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const auto r = TextLayout::layout(interText(characters, 15), {170.0 + (i % 3), 0});
                if (i % 3 == 0 && r->lines().size() != reference->lines().size())
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace textlayouttest
} // namespace pelto
