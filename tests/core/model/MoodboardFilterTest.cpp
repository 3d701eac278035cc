#include "core/model/MoodboardFilter.h"
#include "RecordChecks.h"
#include "core/coding/Record.h"

#include <gtest/gtest.h>

namespace pelto {
namespace moodboardfiltertest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::keysOf;

TEST(MoodboardFilter, CodingKeysAndFailures) {
    const MoodboardFilter any;
    EXPECT_EQ(keysOf(encodeJson(any)), (std::set<std::string>{"hues", "text"}));
    const MoodboardFilter all{
        {MoodboardHue::red, MoodboardHue::neutral}, MoodboardShape::portrait, MoodboardTone::light, "x"};
    const Json json = encodeJson(all);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"hues", "shape", "tone", "text"}));
    EXPECT_EQ(json["hues"], parseJson(R"(["red","neutral"])"));
    EXPECT_EQ(json["shape"], "portrait");
    EXPECT_EQ(decodeJson<MoodboardFilter>(json), all);

    const FailureCase cases[] = {
        {R"({"text":""})", "No value for \"hues\" and no default."},
        {R"({"hues":[]})", "No value for \"text\" and no default."},
        {R"({"hues":["Red"],"text":""})", "\"Red\" is not a case of MoodboardHue."},
        {R"({"hues":[],"text":"","shape":"round"})", "\"round\" is not a case of MoodboardShape."},
        {R"({"hues":[],"text":"","tone":"Dark"})", "\"Dark\" is not a case of MoodboardTone."},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<MoodboardFilter>(c.json), c.error) << c.json;

    const MoodboardFilter tolerant = decodeJson<MoodboardFilter>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(tolerant, MoodboardFilter::schemaDefault());
    EXPECT_FALSE(tolerant.shape || tolerant.tone);
}

TEST(MoodboardFilter, IsEmpty) {
    struct Case {
        const char* label;
        MoodboardFilter filter;
        bool expected;
    };
    const Case cases[] = {
        {"initial", {}, true},
        {"three spaces", {{}, std::nullopt, std::nullopt, "   "}, true},
        {"tabs and wide spaces", {{}, std::nullopt, std::nullopt, "\t\u3000\u00a0"}, true},
        {"a line break", {{}, std::nullopt, std::nullopt, "\n"}, false},
        {"a word", {{}, std::nullopt, std::nullopt, " sun "}, false},
        {"a hue", {{MoodboardHue::red}, std::nullopt, std::nullopt, ""}, false},
        {"a shape", {{}, MoodboardShape::square, std::nullopt, ""}, false},
        {"a tone", {{}, std::nullopt, MoodboardTone::dark, ""}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.isEmpty(), c.expected) << c.label;
}

TEST(MoodboardShape, FromSize) {
    struct Case {
        Size size;
        MoodboardShape expected;
    };
    const Case cases[] = {
        {{110, 100}, MoodboardShape::square},     {{111, 100}, MoodboardShape::landscape},
        {{100, 111}, MoodboardShape::portrait},   {{100, 110}, MoodboardShape::square},
        {{0, 100}, MoodboardShape::square},       {{100, 0}, MoodboardShape::square},
        {{-200, 100}, MoodboardShape::square},    {{100, 100}, MoodboardShape::square},
        {{1600, 240}, MoodboardShape::landscape},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moodboardShapeOf(c.size), c.expected) << c.size.width << " x " << c.size.height;
}

MoodboardItemRef itemWith(std::vector<MoodboardSwatch> swatches, double lightness) {
    return MoodboardItemRef{"id", "link", MoodboardColors{std::move(swatches), lightness}, false};
}

TEST(MoodboardFilter, Matches) {
    const MoodboardItemRef unread{"id", "link", std::nullopt, false};
    const MoodboardItemRef greyDark = itemWith({{MoodboardHue::neutral, 1, {}}}, 0.2);
    const MoodboardItemRef redLight =
        itemWith({{MoodboardHue::blue, 0.7, {}}, {MoodboardHue::red, 0.3, {}}}, 0.8);
    const MoodboardItemRef noSwatches = itemWith({}, 0.5);
    const Size square{100, 100};
    const Size wide{300, 100};

    struct Case {
        const char* label;
        MoodboardFilter filter;
        const char* name;
        Size size;
        const MoodboardItemRef* item;
        bool expected;
    };
    const MoodboardFilter redDark{{MoodboardHue::red}, std::nullopt, MoodboardTone::dark, ""};
    const Case cases[] = {
        {"empty filter, layer without item", {}, "x", square, nullptr, true},
        {"hue and tone skip unknown colours", redDark, "x", square, &unread, true},
        {"hue and tone skip layers without item", redDark, "x", square, nullptr, true},
        {"red fails a grey image", redDark, "x", square, &greyDark, false},
        {"red found, but light fails dark", redDark, "x", square, &redLight, false},
        {"any of the hues",
         {{MoodboardHue::green, MoodboardHue::blue}, std::nullopt, std::nullopt, ""},
         "x",
         square,
         &redLight,
         true},
        {"known colours without swatches fail a hue",
         {{MoodboardHue::neutral}, std::nullopt, std::nullopt, ""},
         "x",
         square,
         &noSwatches,
         false},
        {"tone light", {{}, std::nullopt, MoodboardTone::light, ""}, "x", square, &redLight, true},
        {"shape applies without colours",
         {{}, MoodboardShape::square, std::nullopt, ""},
         "x",
         wide,
         &unread,
         false},
        {"shape landscape", {{}, MoodboardShape::landscape, std::nullopt, ""}, "x", wide, nullptr, true},
        {"text around spaces, case",
         {{}, std::nullopt, std::nullopt, "  Sun\t"},
         "sunset",
         square,
         nullptr,
         true},
        {"text diacritics", {{}, std::nullopt, std::nullopt, " Sun "}, "Sûn", square, nullptr, true},
        {"text missing", {{}, std::nullopt, std::nullopt, "Sun"}, "moon", square, nullptr, false},
        {"blank text passes all", {{}, std::nullopt, std::nullopt, "   "}, "moon", square, nullptr, true},
        {"line break is not blank", {{}, std::nullopt, std::nullopt, "\n"}, "moon", square, nullptr, false},
        {"line break found", {{}, std::nullopt, std::nullopt, "\n"}, "two\nlines", square, nullptr, true},
        {"inner spaces kept", {{}, std::nullopt, std::nullopt, "a b"}, "ab", square, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.matches(c.name, c.size, c.item), c.expected) << c.label;
}

} // namespace moodboardfiltertest
} // namespace pelto
