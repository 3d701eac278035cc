#include "core/model/MoodboardSource.h"
#include "core/model/MoodboardLook.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace {

std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

template <class T> std::string strictFailure(const char* json) {
    try {
        (void)decodeJson<T>(parseJson(json), DecodeMode::strict);
    } catch (const DecodingError& e) {
        return e.text();
    }
    return "(no error)";
}

struct FailureCase {
    const char* json;
    const char* error;
};

MoodboardColors someColors() {
    return MoodboardColors{{{MoodboardHue::blue, 0.75, RGBA{0.1, 0.2, 0.9, 1}},
                            {MoodboardHue::neutral, 0.25, RGBA{0.5, 0.5, 0.5, 1}}},
                           0.4};
}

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
    EXPECT_EQ(strictFailure<MoodboardSource>(complete), "(no error)");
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
        EXPECT_EQ(strictFailure<MoodboardSource>(c.json), c.error) << c.json;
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
        EXPECT_EQ(strictFailure<MoodboardItemRef>(c.json), c.error) << c.json;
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
        EXPECT_EQ(strictFailure<MoodboardFilter>(c.json), c.error) << c.json;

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

} // namespace
} // namespace pelto
