#include "core/model/TextData.h"
#include "core/coding/Record.h"
#include "core/model/TextMetrics.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pelto {

// Failures print styles and runs as their JSON rather than as bytes.
[[maybe_unused]] static void PrintTo(const TextStyle& style, std::ostream* out) {
    *out << writeJson(encodeJson(style));
}
[[maybe_unused]] static void PrintTo(const TextRun& run, std::ostream* out) {
    *out << writeJson(encodeJson(run));
}

namespace textdatatest {

using testing::decodeFailure;
using testing::keysOf;

TextStyle sized(double size) {
    TextStyle s;
    s.fontSize = size;
    return s;
}

const TextStyle base = TextStyle();
const TextStyle styleA = sized(10);
const TextStyle styleB = sized(20);

TextData withRuns(std::u16string characters, std::vector<TextRun> runs, TextStyle baseStyle = base) {
    TextData t(std::move(characters), std::move(baseStyle));
    t.runs = std::move(runs);
    return t;
}

/// Runs as "3x10 2x24" (length × font size), so a failing case prints readably.
std::string describe(const std::vector<TextRun>& runs) {
    std::ostringstream out;
    for (const TextRun& run : runs)
        out << (out.tellp() > 0 ? " " : "") << run.length << "x" << run.style.fontSize;
    return out.str();
}

const std::function<void(TextStyle&)> grow = [](TextStyle& s) { s.fontSize += 1; };
const std::function<void(TextStyle&)> unchanged = [](TextStyle&) {};
const std::function<void(TextStyle&)> makeBold = [](TextStyle& s) { s.fontStyle = "Bold"; };

TextStyle grown(TextStyle s) {
    grow(s);
    return s;
}

TextStyle bold(TextStyle s) {
    makeBold(s);
    return s;
}

TEST(TextData, PlainTextHasOneStyle) {
    const TextData t(u"Hello", styleA);
    EXPECT_TRUE(t.runs.empty());
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.styleAt(3), styleA);
    EXPECT_EQ(t.effectiveRuns(), (std::vector<TextRun>{{5, styleA}}));
    EXPECT_EQ(TextData().effectiveRuns(), (std::vector<TextRun>{{0, base}})) << "empty text";

    TextData expected;
    expected.characters = u"Hello";
    expected.style = styleA;
    EXPECT_EQ(t, expected) << "paragraph settings keep their initial values";
}

TEST(TextData, OffsetsCountUtf16Units) {
    // A letter, U+1F600 (two units) and a letter.
    TextData t(u"a\U0001F600b", base);
    EXPECT_EQ(t.effectiveRuns(), (std::vector<TextRun>{{4, base}}));
    t.updateStyle(1, 3, makeBold);
    EXPECT_EQ(t.runs, (std::vector<TextRun>{{1, base}, {2, bold(base)}, {1, base}}));
    EXPECT_EQ(t.styleAt(2), bold(base));
    EXPECT_EQ(encodeJson(t)["characters"], "a\xF0\x9F\x98\x80"
                                           "b");
    EXPECT_EQ(decodeJson<TextData>(encodeJson(t)), t);
}

TEST(TextData, StyleAtAnOffset) {
    const TextData t = withRuns(u"abcdef", {{3, styleA}, {3, styleB}});
    struct Case {
        std::int64_t offset;
        TextStyle expected;
    };
    const Case cases[] = {{-1, styleA}, {0, styleA}, {2, styleA}, {3, styleB},
                          {5, styleB},  {6, styleB}, {99, styleB}};
    for (const Case& c : cases)
        EXPECT_EQ(t.styleAt(c.offset), c.expected) << "offset " << c.offset;
    EXPECT_EQ(TextData(u"abc", styleA).styleAt(99), styleA) << "without runs";
}

TEST(TextData, Restyling) {
    struct Case {
        const char* name;
        TextData before;
        std::int64_t lo;
        std::int64_t hi;
        std::function<void(TextStyle&)> change;
        std::vector<TextRun> runs;
        TextStyle style;
    };
    const Case cases[] = {
        {"whole text without runs", TextData(u"abcde", styleA), 0, 5, grow, {}, grown(styleA)},
        {"range past both ends", TextData(u"abcde", styleA), -3, 99, grow, {}, grown(styleA)},
        {"empty text, empty range", TextData(u"", styleA), 0, 0, grow, {}, grown(styleA)},
        {"empty text, range after it", TextData(u"", styleA), 1, 5, grow, {}, styleA},
        {"middle of a text without runs",
         TextData(u"abcdef", styleA),
         2,
         4,
         grow,
         {{2, styleA}, {2, grown(styleA)}, {2, styleA}},
         styleA},
        {"change that alters nothing", TextData(u"abcdef", styleA), 2, 4, unchanged, {}, styleA},
        {"range past the end", TextData(u"abcdef", styleA), 10, 20, grow, {}, styleA},
        {"inverted range", TextData(u"abcdef", styleA), 4, 2, grow, {}, styleA},
        {"empty range inside", TextData(u"abcdef", styleA), 3, 3, grow, {}, styleA},
        {"every run keeps its own differences",
         withRuns(u"abcdef", {{3, styleA}, {3, styleB}}),
         0,
         6,
         grow,
         {{3, grown(styleA)}, {3, grown(styleB)}},
         grown(styleA)},
        {"inside one run",
         withRuns(u"abcdef", {{3, styleA}, {3, styleB}}),
         1,
         2,
         grow,
         {{1, styleA}, {1, grown(styleA)}, {1, styleA}, {3, styleB}},
         base},
        {"across a run boundary",
         withRuns(u"abcdef", {{3, styleA}, {3, styleB}}),
         2,
         4,
         grow,
         {{2, styleA}, {1, grown(styleA)}, {1, grown(styleB)}, {2, styleB}},
         base},
        {"a run restyled like its neighbour merges with it",
         withRuns(u"abcdef", {{2, styleA}, {2, styleB}, {2, styleA}}),
         2,
         4,
         [](TextStyle& s) { s = styleA; },
         {},
         styleA},
        {"partial range of runs keeps the base style",
         withRuns(u"abcdef", {{3, styleA}, {3, styleB}}),
         0,
         5,
         grow,
         {{3, grown(styleA)}, {2, grown(styleB)}, {1, styleB}},
         base},
        {"runs that fall short give the rest no run",
         withRuns(u"abcdef", {{2, styleA}, {2, styleB}}),
         3,
         6,
         grow,
         {{2, styleA}, {1, styleB}, {1, grown(styleB)}},
         base},
        {"bad run lengths are dropped",
         withRuns(u"abcd", {{2, styleA}, {0, styleB}, {2, styleB}}),
         0,
         1,
         grow,
         {{1, grown(styleA)}, {1, styleA}, {2, styleB}},
         base},
    };
    for (const Case& c : cases) {
        TextData t = c.before;
        t.updateStyle(c.lo, c.hi, c.change);
        EXPECT_EQ(describe(t.runs), describe(c.runs)) << c.name;
        EXPECT_EQ(t.runs, c.runs) << c.name;
        EXPECT_EQ(t.style, c.style) << c.name;
        EXPECT_EQ(t.characters, c.before.characters) << c.name;
    }
}

TEST(TextData, RestylingTheRestFoldsTheRunsBack) {
    TextData t(u"abcdef", styleA);
    const auto toB = [](TextStyle& s) { s = styleB; };
    t.updateStyle(2, 4, toB);
    EXPECT_EQ(t.runs, (std::vector<TextRun>{{2, styleA}, {2, styleB}, {2, styleA}}));
    t.updateStyle(0, 6, toB);
    EXPECT_TRUE(t.runs.empty());
    EXPECT_EQ(t.style, styleB);
}

TEST(TextData, Replacing) {
    struct Case {
        const char* name;
        TextData before;
        std::int64_t lo;
        std::int64_t hi;
        std::u16string text;
        std::u16string characters;
        std::vector<TextRun> runs;
        TextStyle style;
    };
    const TextData twoRuns = withRuns(u"abcdef", {{3, styleA}, {3, styleB}});
    // "a", U+1F600, "b" with the emoji in its own style.
    const TextData emoji = withRuns(u"a\U0001F600b", {{1, styleA}, {2, styleB}, {1, styleA}});
    const Case cases[] = {
        {"insert at a run boundary takes the style before",
         twoRuns,
         3,
         3,
         u"xy",
         u"abcxydef",
         {{5, styleA}, {3, styleB}},
         base},
        {"insert at the start takes the first style",
         twoRuns,
         0,
         0,
         u"xy",
         u"xyabcdef",
         {{5, styleA}, {3, styleB}},
         base},
        {"insert at the end", twoRuns, 6, 6, u"xy", u"abcdefxy", {{3, styleA}, {5, styleB}}, base},
        {"replace everything folds the single run", twoRuns, 0, 6, u"xy", u"xy", {}, styleA},
        {"delete everything keeps the base style", twoRuns, 0, 6, u"", u"", {}, base},
        {"delete across a boundary", twoRuns, 2, 4, u"", u"abef", {{2, styleA}, {2, styleB}}, base},
        {"replace across a boundary", twoRuns, 2, 4, u"z", u"abzef", {{3, styleA}, {2, styleB}}, base},
        {"range clamped to the end", twoRuns, 4, 99, u"z", u"abcdz", {{3, styleA}, {2, styleB}}, base},
        {"range clamped to the start", twoRuns, -5, 1, u"z", u"zbcdef", {{3, styleA}, {3, styleB}}, base},
        {"inverted range inserts at its start",
         twoRuns,
         5,
         2,
         u"z",
         u"abcdezf",
         {{3, styleA}, {4, styleB}},
         base},
        {"without runs only the characters change",
         TextData(u"abc", styleA),
         1,
         2,
         u"XYZ",
         u"aXYZc",
         {},
         styleA},
        {"insert inside a surrogate pair goes before it",
         emoji,
         2,
         2,
         u"x",
         u"ax\U0001F600b",
         {{2, styleA}, {2, styleB}, {1, styleA}},
         base},
        {"a range cutting a pair takes the whole pair", emoji, 2, 4, u"", u"a", {}, styleA},
        {"a range ending inside a pair takes the whole pair", emoji, 0, 2, u"", u"b", {}, styleA},
        {"an astral insert counts two units",
         twoRuns,
         6,
         6,
         u"\U0001F600",
         u"abcdef\U0001F600",
         {{3, styleA}, {5, styleB}},
         base},
    };
    for (const Case& c : cases) {
        TextData t = c.before;
        t.replace(c.lo, c.hi, c.text);
        EXPECT_EQ(t.characters, c.characters) << c.name;
        EXPECT_EQ(describe(t.runs), describe(c.runs)) << c.name;
        EXPECT_EQ(t.runs, c.runs) << c.name;
        EXPECT_EQ(t.style, c.style) << c.name;
    }
}

TEST(TextData, Merging) {
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        std::vector<TextRun> expected;
    };
    const Case cases[] = {
        {"empty and equal runs",
         {{0, styleA}, {2, styleA}, {3, styleB}, {1, styleB}},
         {{2, styleA}, {4, styleB}}},
        {"an empty run between equal ones", {{2, styleA}, {0, styleB}, {3, styleA}}, {{5, styleA}}},
        {"negative runs are dropped", {{-1, styleA}, {2, styleB}}, {{2, styleB}}},
        {"alternating styles stay",
         {{1, styleA}, {1, styleB}, {1, styleA}},
         {{1, styleA}, {1, styleB}, {1, styleA}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextData::merged(c.runs), c.expected) << c.name;
}

TEST(TextData, HugeRunLengthsFromAFileDoNotOverflow) {
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    TextData t = withRuns(u"abcdef", {{huge, styleA}, {huge, styleB}});
    EXPECT_EQ(t.styleAt(5), styleA);
    EXPECT_EQ(t.styleAt(huge), styleB) << "at or past the end of the runs";
    EXPECT_EQ(TextData::merged({{huge, styleA}, {huge, styleA}}), (std::vector<TextRun>{{huge, styleA}}));
    t.updateStyle(0, 2, grow);
    t.replace(1, 2, u"z");
    EXPECT_EQ(t.characters, u"azcdef");
}

TEST(TextData, EnumerationsByCaseName) {
    EXPECT_EQ(toString(LineHeightUnit::auto_), "auto");
    EXPECT_EQ(fromString<LineHeightUnit>("auto"), LineHeightUnit::auto_);
    struct Case {
        std::vector<std::string_view> names;
        std::vector<std::string_view> expected;
    };
    auto namesOf = [](auto cases) {
        std::vector<std::string_view> out;
        for (auto c : cases)
            out.push_back(toString(c));
        return out;
    };
    const Case cases[] = {
        {namesOf(allCases<LineHeightUnit>()), {"auto", "pixels", "percent"}},
        {namesOf(allCases<LetterSpacingUnit>()), {"pixels", "percent"}},
        {namesOf(allCases<TextCase>()),
         {"original", "upper", "lower", "title", "smallCaps", "smallCapsForced"}},
        {namesOf(allCases<TextDecoration>()), {"none", "underline", "strikethrough"}},
        {namesOf(allCases<TextAlignH>()), {"left", "center", "right", "justified"}},
        {namesOf(allCases<TextAlignV>()), {"top", "center", "bottom"}},
        {namesOf(allCases<TextAutoResize>()), {"widthAndHeight", "height", "none"}},
        {namesOf(allCases<ListType>()), {"none", "unordered", "ordered"}},
        {namesOf(allCases<LeadingTrim>()), {"none", "capHeight"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, c.expected) << c.expected.front();
    EXPECT_FALSE(fromString<TextCase>("Upper"));
    EXPECT_FALSE(fromString<LineHeightUnit>("auto_"));
    EXPECT_FALSE(fromString<LeadingTrim>("capheight"));
}

TEST(TextData, Json) {
    const Json plain = encodeJson(TextData());
    EXPECT_EQ(keysOf(plain),
              (std::set<std::string>{"characters", "style", "runs", "lines", "alignH", "alignV", "autoResize",
                                     "paragraphSpacing", "paragraphIndent", "listSpacing", "truncate",
                                     "leadingTrim", "hangingPunctuation", "hangingList"}));
    EXPECT_EQ(plain["runs"], Json::array());
    EXPECT_EQ(plain["characters"], "");

    TextData full = withRuns(u"one\ntwo", {{4, styleA}, {3, styleB}});
    full.lines = {TextLine{ListType::ordered, 2}, TextLine{}};
    full.alignH = TextAlignH::justified;
    full.alignV = TextAlignV::bottom;
    full.autoResize = TextAutoResize::none;
    full.paragraphSpacing = 4;
    full.paragraphIndent = 8;
    full.listSpacing = 2;
    full.truncate = true;
    full.maxLines = 3;
    full.leadingTrim = LeadingTrim::capHeight;
    full.hangingPunctuation = true;
    full.hangingList = true;
    const Json json = encodeJson(full);
    EXPECT_EQ(json["maxLines"], 3);
    EXPECT_EQ(json["lines"][0], parseJson(R"({"list":"ordered","indent":2})"));
    EXPECT_EQ(json["runs"][1]["length"], 3);
    EXPECT_EQ(decodeJson<TextData>(json), full);
}

TEST(TextData, Decoding) {
    testing::expectEmptyObjectReadsAsDefault<TextData>();
    testing::expectEmptyObjectReadsAsDefault<TextRun>();
    testing::expectEmptyObjectReadsAsDefault<TextLine>();
    EXPECT_EQ(decodeJson<TextRun>(Json::object(), DecodeMode::tolerant), TextRun(0, TextStyle()));

    Json noHangingList = encodeJson(TextData());
    noHangingList.erase("hangingList");
    EXPECT_EQ(decodeFailure<TextData>(noHangingList), "No value for \"hangingList\" and no default.");
    Json nullMaxLines = encodeJson(TextData());
    nullMaxLines["maxLines"] = nullptr;
    EXPECT_EQ(decodeJson<TextData>(nullMaxLines), TextData()) << "null optional reads as absent";

    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"length":2})", "No value for \"style\" and no default."},
        {R"({"length":2.5,"style":{}})", "2.5 does not fit Int"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<TextRun>(c.json), c.error) << c.json;
    EXPECT_EQ(decodeFailure<TextLine>(R"({"list":"none"})"), "No value for \"indent\" and no default.");
    EXPECT_EQ(decodeFailure<TextLine>(R"({"list":"Ordered","indent":0})"),
              "\"Ordered\" is not a case of ListType.");
    EXPECT_EQ(decodeFailure<TextData>(R"({"alignH":"middle"})", DecodeMode::tolerant),
              "\"middle\" is not a case of TextAlignH.");
}

TEST(TextMetrics, ComparesAllThreeNumbers) {
    const TextMetrics m(Size{100, 20}, 15);
    EXPECT_EQ(m, TextMetrics(Size{100, 20}, 15));
    EXPECT_NE(m, TextMetrics(Size{100, 21}, 15));
    EXPECT_NE(m, TextMetrics(Size{100, 20}, 14));
}

} // namespace textdatatest
} // namespace pelto
