#include "core/model/TextStyle.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace textstyletest {

using testing::decodeFailure;

TEST(TextStyle, InitialValues) {
    EXPECT_EQ(LineHeight::auto_, LineHeight());
    EXPECT_EQ(LineHeight(), LineHeight(LineHeightUnit::auto_, 0));
    EXPECT_EQ(LetterSpacing(), LetterSpacing(LetterSpacingUnit::percent, 0));
    EXPECT_NE(LetterSpacing(), LetterSpacing(LetterSpacingUnit::pixels, 0));
    const LineHeight h(LineHeightUnit::percent, 120);
    EXPECT_EQ(h.unit, LineHeightUnit::percent);
    EXPECT_EQ(h.value, 120);
}

TEST(TextStyle, DefaultJsonHasNineKeys) {
    const Json expected = parseJson(R"({
        "fontFamily": "Inter", "fontStyle": "Regular", "fontSize": 12,
        "lineHeight": {"unit": "auto", "value": 0},
        "letterSpacing": {"unit": "percent", "value": 0},
        "textCase": "original", "decoration": "none", "features": {}, "axes": {}})");
    EXPECT_EQ(encodeJson(TextStyle()), expected);
}

TEST(TextStyle, RoundTripsEveryField) {
    TextStyle s;
    s.fontFamily = "Roboto Mono";
    s.fontStyle = "Bold Italic";
    s.fontSize = 17.5;
    s.lineHeight = LineHeight(LineHeightUnit::pixels, 22);
    s.letterSpacing = LetterSpacing(LetterSpacingUnit::pixels, -0.5);
    s.textCase = TextCase::smallCapsForced;
    s.decoration = TextDecoration::strikethrough;
    s.fills = std::vector<Paint>{Paint::solid(RGBA{1, 0, 0, 1}, 0.5)};
    s.link = "https://example.com";
    s.features = {{"liga", false}, {"ss01", true}};
    s.axes = {{"wght", 650}};
    s.styleID = "S:abcdefgh";
    const Json json = encodeJson(s);
    EXPECT_EQ(testing::keysOf(json).size(), 12u);
    EXPECT_EQ(json["features"], parseJson(R"({"liga":false,"ss01":true})"));
    EXPECT_EQ(json["lineHeight"], parseJson(R"({"unit":"pixels","value":22})"));
    EXPECT_EQ(decodeJson<TextStyle>(json), s);

    TextStyle emptyFills;
    emptyFills.fills = std::vector<Paint>{};
    EXPECT_NE(emptyFills, TextStyle()) << "an empty paint list is not an absent one";
    EXPECT_EQ(encodeJson(emptyFills)["fills"], Json::array());
}

TEST(TextStyle, Decoding) {
    testing::expectEmptyObjectReadsAsDefault<TextStyle>();
    testing::expectEmptyObjectReadsAsDefault<LineHeight>();
    testing::expectEmptyObjectReadsAsDefault<LetterSpacing>();

    const auto without = [](const char* key) {
        Json tree = encodeJson(TextStyle());
        tree.erase(key);
        return tree;
    };
    EXPECT_EQ(decodeFailure<TextStyle>(without("features")), "No value for \"features\" and no default.");
    EXPECT_EQ(decodeFailure<TextStyle>(without("fontSize")), "No value for \"fontSize\" and no default.");
    EXPECT_EQ(decodeJson<TextStyle>(without("styleID")), TextStyle()) << "optional keys may be missing";

    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"textCase":"Upper"})", "\"Upper\" is not a case of TextCase."},
        {R"({"lineHeight":{"unit":"Auto"}})", "\"Auto\" is not a case of LineHeightUnit."},
        {R"({"lineHeight":{"unit":"auto_"}})", "\"auto_\" is not a case of LineHeightUnit."},
        {R"({"decoration":"overline"})", "\"overline\" is not a case of TextDecoration."},
        {R"({"features":{"liga":1}})", "Expected Bool, found Number"},
        {R"({"textCase":"upper"})", "(no error)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<TextStyle>(c.json, DecodeMode::tolerant), c.error) << c.json;
    EXPECT_EQ(decodeFailure<LetterSpacing>(R"({"unit":"percent"})"),
              "No value for \"value\" and no default.");
}

} // namespace textstyletest
} // namespace pelto
