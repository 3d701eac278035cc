#include "core/model/Style.h"
#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace styletest {

using testing::decodeFailure;
using testing::keysOf;

const std::set<std::string> allKeys{"id",   "kind",    "name",  "description", "paints",
                                    "text", "effects", "grids", "order"};

Style richStyle() {
    Style s("S:abcdefgh", StyleKind::effect, "Card shadow");
    s.description = "Soft elevation";
    s.paints = {Paint::solid(RGBA{0, 0, 1, 1}, 1)};
    s.text.fontSize = 24;
    s.effects = {Effect::dropShadow(RGBA{0, 0, 0, 0.2}, Point{0, 2}, 8, 0), Effect::layerBlur(4)};
    s.grids = {LayoutGrid()};
    s.order = 3;
    return s;
}

TEST(Style, MadeWithIdKindAndName) {
    const Style s("S:12345678", StyleKind::text, "Heading");
    Style expected = Style::schemaDefault();
    expected.id = "S:12345678";
    expected.kind = StyleKind::text;
    expected.name = "Heading";
    EXPECT_EQ(s, expected) << "every other field at its initial value";
    EXPECT_EQ(s.text, TextStyle());
    EXPECT_EQ(s.order, 0);
}

TEST(Style, WritesAllNineKeysWhateverTheKind) {
    const Json json = encodeJson(Style("S:12345678", StyleKind::paint, "Brand"));
    EXPECT_EQ(keysOf(json), allKeys);
    EXPECT_EQ(json["kind"], "paint");
    EXPECT_EQ(json["text"], encodeJson(TextStyle()));
    EXPECT_EQ(json["effects"], Json::array());
    EXPECT_EQ(json["grids"], Json::array());
    EXPECT_EQ(json["paints"], Json::array());
    EXPECT_EQ(json["description"], "");
    EXPECT_EQ(json["order"], 0);

    const Style rich = richStyle();
    EXPECT_EQ(keysOf(encodeJson(rich)), allKeys);
    testing::expectRoundTrip(rich);
}

TEST(Style, EqualityCoversEveryField) {
    const Style a = richStyle();
    struct Case {
        const char* name;
        void (*edit)(Style&);
    };
    const Case cases[] = {
        {"id", [](Style& s) { s.id = "S:zzzzzzzz"; }},
        {"kind", [](Style& s) { s.kind = StyleKind::grid; }},
        {"name", [](Style& s) { s.name += " 2"; }},
        {"description", [](Style& s) { s.description.clear(); }},
        {"paints", [](Style& s) { s.paints.clear(); }},
        {"text", [](Style& s) { s.text.fontFamily = "Roboto"; }},
        {"effects order", [](Style& s) { std::swap(s.effects[0], s.effects[1]); }},
        {"grids", [](Style& s) { s.grids[0].count = 12; }},
        {"order", [](Style& s) { s.order = 4; }},
    };
    for (const Case& c : cases) {
        Style b = a;
        c.edit(b);
        EXPECT_NE(a, b) << c.name;
    }
}

TEST(Style, ChangingTheKindKeepsEveryPayload) {
    Style s = richStyle();
    const Style before = s;
    for (StyleKind kind : allCases<StyleKind>()) {
        s.kind = kind;
        EXPECT_EQ(s.paints, before.paints);
        EXPECT_EQ(s.text, before.text);
        EXPECT_EQ(s.effects, before.effects);
        EXPECT_EQ(s.grids, before.grids);
    }
}

TEST(Style, Decoding) {
    testing::expectEmptyObjectReadsAsDefault<Style>();
    EXPECT_TRUE(structsWithoutSchemaDefault(richStyle()).empty());

    for (const std::string& key : allKeys) {
        Json tree = encodeJson(richStyle());
        tree.erase(key);
        EXPECT_EQ(decodeFailure<Style>(tree), "No value for \"" + key + "\" and no default.") << key;
        Style expected = richStyle();
        const Style defaults = Style::schemaDefault();
        std::apply(
            [&](const auto&... f) {
                ((f.name == key ? (void)(expected.*(f.member) = defaults.*(f.member)) : (void)0), ...);
            },
            Style::codingFields());
        EXPECT_EQ(decodeJson<Style>(tree, DecodeMode::tolerant), expected) << key;
    }

    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"kind":"fill"})", "\"fill\" is not a case of StyleKind."},
        {R"({"kind":"Paint"})", "\"Paint\" is not a case of StyleKind."},
        {R"({"order":"1"})", "Expected Double, found String"},
        {R"({"paints":{}})", "Expected Array<Any>, found Dictionary"},
        {R"({"text":{"textCase":"Upper"}})", "\"Upper\" is not a case of TextCase."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<Style>(c.json, DecodeMode::tolerant), c.error) << c.json;
    EXPECT_EQ(
        decodeJson<Style>(parseJson(R"({"id":"S:1","kind":"grid","order":-2})"), DecodeMode::tolerant).order,
        -2);
}

TEST(StyleKind, CaseNames) {
    const auto cases = allCases<StyleKind>();
    const std::array<std::string_view, 4> expected{"paint", "text", "effect", "grid"};
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(toString(cases[i]), expected[i]);
    EXPECT_FALSE(fromString<StyleKind>("fill"));
}

} // namespace styletest
} // namespace pelto
