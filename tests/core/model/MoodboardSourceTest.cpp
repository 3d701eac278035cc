#include "core/model/MoodboardSource.h"
#include "core/coding/Record.h"
#include "core/model/MoodboardLook.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace moodboardsourcetest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::keysOf;

TEST(MoodboardSource, ConstructionDefaultsOrderAndBoardOrder) {
    const MoodboardSource source{MoodboardLink(MoodboardService::arena, "slug"), "Title", {"a"}, 1, {}};
    EXPECT_EQ(source.order, MoodboardOrder::board);
    EXPECT_TRUE(source.boardOrder.empty());
}

TEST(MoodboardSource, CodingKeysAndRoundTrip) {
    MoodboardSource source{MoodboardLink(MoodboardService::pinterest, "a/b", "https://pin.it/x"),
                           "Kitchen",
                           {"1", "2"},
                           MoodboardLook::version,
                           MoodboardFilter{{MoodboardHue::red}, MoodboardShape::square, std::nullopt, "sun"}};
    source.order = MoodboardOrder::color;
    source.boardOrder = {"2", "1"};
    const Json json = encodeJson(source);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"link", "title", "seen", "lookVersion", "filter", "order",
                                                   "boardOrder"}));
    EXPECT_EQ(json["order"], "color");
    EXPECT_EQ(json["lookVersion"], 1);
    EXPECT_EQ(decodeJson<MoodboardSource>(json), source);

    const Json empty = encodeJson(MoodboardSource{});
    EXPECT_EQ(keysOf(empty), keysOf(json)) << "every key is written at its initial value too";
}

TEST(MoodboardSource, StrictFailures) {
    const char* complete = R"({"link":{"service":"arena","board":"x"},"title":"","seen":[],"lookVersion":1,)"
                           R"("filter":{"hues":[],"text":""},"order":"board","boardOrder":[]})";
    EXPECT_EQ(decodeFailure<MoodboardSource>(complete), "(no error)");
    const FailureCase cases[] = {
        {R"({"link":{"service":"arena","board":"x"},"title":"","seen":[],"filter":{"hues":[],"text":""},"order":"board","boardOrder":[]})",
         "No value for \"lookVersion\" and no default."},
        {R"({"link":{"service":"arena","board":"x"},"title":"","seen":[],"lookVersion":1.5,"filter":{"hues":[],"text":""},"order":"board","boardOrder":[]})",
         "1.5 does not fit Int"},
        {R"({"link":{"service":"arena","board":"x"},"title":"","seen":[],"lookVersion":1,"filter":{"hues":[],"text":""},"order":"hue","boardOrder":[]})",
         "\"hue\" is not a case of MoodboardOrder."},
        {R"({"link":{"service":"arena"},"title":"","seen":[],"lookVersion":1,"filter":{"hues":[],"text":""},"order":"board","boardOrder":[]})",
         "No value for \"board\" and no default."},
        {R"({"link":{"service":"arena","board":"x"},"title":"","seen":[1],"lookVersion":1,"filter":{"hues":[],"text":""},"order":"board","boardOrder":[]})",
         "Expected String, found Number"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<MoodboardSource>(c.json), c.error) << c.json;
}

TEST(MoodboardSource, TolerantEmptyObjectIsTheSchemaDefault) {
    const MoodboardSource source = decodeJson<MoodboardSource>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(source, MoodboardSource::schemaDefault());
    EXPECT_EQ(source.link, MoodboardLink(MoodboardService::arena, ""));
    EXPECT_EQ(source.lookVersion, 0) << "a frame read without the value has look version 0";
    EXPECT_EQ(source.order, MoodboardOrder::board);
    EXPECT_TRUE(source.filter.isEmpty());

    const MoodboardSource partial = decodeJson<MoodboardSource>(
        parseJson(R"({"title":"T","filter":{"tone":"dark"}})"), DecodeMode::tolerant);
    EXPECT_EQ(partial.title, "T");
    EXPECT_EQ(partial.filter.tone, MoodboardTone::dark);
    EXPECT_EQ(partial.filter.shape, std::nullopt);
}

TEST(MoodboardEnumerations, RawValuesInDeclarationOrder) {
    EXPECT_EQ(EnumNames<MoodboardShape>::names,
              (std::array<std::string_view, 3>{"portrait", "landscape", "square"}));
    EXPECT_EQ(EnumNames<MoodboardTone>::names, (std::array<std::string_view, 2>{"light", "dark"}));
    EXPECT_EQ(EnumNames<MoodboardOrder>::names, (std::array<std::string_view, 2>{"board", "color"}));
    EXPECT_EQ(fromString<MoodboardOrder>("Board"), std::nullopt);
}

TEST(MoodboardLook, Constants) {
    EXPECT_EQ(MoodboardLook::emptyHeight, 304);
    EXPECT_EQ(MoodboardLook::emptyHeight, 2 * MoodboardLook::padding + MoodboardLook::itemHeight);
    EXPECT_EQ(MoodboardLook::background, (RGBA{242.0 / 255, 242.0 / 255, 242.0 / 255, 1}));
    EXPECT_EQ(MoodboardLook::darkBackground, (RGBA{42.0 / 255, 42.0 / 255, 42.0 / 255, 1}));
}

} // namespace moodboardsourcetest
} // namespace pelto
