#include "core/model/MoodboardItemRef.h"
#include "RecordChecks.h"
#include "core/coding/Record.h"

#include <gtest/gtest.h>

namespace pelto {
namespace moodboarditemreftest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::keysOf;

MoodboardColors someColors() {
    return MoodboardColors{{{MoodboardHue::blue, 0.75, RGBA{0.1, 0.2, 0.9, 1}},
                            {MoodboardHue::neutral, 0.25, RGBA{0.5, 0.5, 0.5, 1}}},
                           0.4};
}

TEST(MoodboardItemRef, CodingKeysAndRoundTrip) {
    const MoodboardItemRef unread{"id1", "https://example.com/i.jpg", std::nullopt, false};
    const Json json = encodeJson(unread);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"id", "link", "hiddenByFilter"}));
    EXPECT_EQ(decodeJson<MoodboardItemRef>(json), unread);

    const MoodboardItemRef read{"id1", "l", someColors(), true};
    const Json full = encodeJson(read);
    EXPECT_EQ(keysOf(full), (std::set<std::string>{"id", "link", "colors", "hiddenByFilter"}));
    EXPECT_EQ(keysOf(full["colors"]), (std::set<std::string>{"swatches", "lightness"}));
    EXPECT_EQ(keysOf(full["colors"]["swatches"][0]), (std::set<std::string>{"hue", "share", "color"}));
    EXPECT_EQ(full["colors"]["swatches"][0]["hue"], "blue");
    EXPECT_EQ(keysOf(full["colors"]["swatches"][0]["color"]), (std::set<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(decodeJson<MoodboardItemRef>(full), read);
}

TEST(MoodboardItemRef, StrictFailures) {
    const FailureCase cases[] = {
        {R"({"link":"l","hiddenByFilter":false})", "No value for \"id\" and no default."},
        {R"({"id":"i","hiddenByFilter":false})", "No value for \"link\" and no default."},
        {R"({"id":"i","link":"l"})", "No value for \"hiddenByFilter\" and no default."},
        {R"({"id":"i","link":"l","hiddenByFilter":0})", "Expected Bool, found Number"},
        {R"({"id":"i","link":"l","hiddenByFilter":false,"colors":{"swatches":[]}})",
         "No value for \"lightness\" and no default."},
        {R"({"id":"i","link":"l","hiddenByFilter":false,"colors":{"lightness":0,"swatches":[{"hue":"grey","share":1,"color":{"r":0,"g":0,"b":0,"a":1}}]}})",
         "\"grey\" is not a case of MoodboardHue."},
        {R"({"id":"i","link":"l","hiddenByFilter":false,"colors":{"lightness":0,"swatches":[{"hue":"red","color":{"r":0,"g":0,"b":0,"a":1}}]}})",
         "No value for \"share\" and no default."},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<MoodboardItemRef>(c.json), c.error) << c.json;
}

TEST(MoodboardItemRef, TolerantDefaults) {
    const MoodboardItemRef ref = decodeJson<MoodboardItemRef>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(ref, MoodboardItemRef::schemaDefault());
    EXPECT_FALSE(ref.colors);
    EXPECT_FALSE(ref.hiddenByFilter);

    EXPECT_EQ(decodeJson<MoodboardColors>(Json::object(), DecodeMode::tolerant), MoodboardColors{});
    const MoodboardSwatch swatch = decodeJson<MoodboardSwatch>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(swatch, (MoodboardSwatch{MoodboardHue::neutral, 0, RGBA{0, 0, 0, 1}}));
    const MoodboardColors colors = decodeJson<MoodboardColors>(
        parseJson(R"({"lightness":0.5,"swatches":[{"hue":"red"}]})"), DecodeMode::tolerant);
    EXPECT_EQ(colors.swatches, (std::vector<MoodboardSwatch>{{MoodboardHue::red, 0, RGBA{0, 0, 0, 1}}}));
}

} // namespace moodboarditemreftest
} // namespace pelto
