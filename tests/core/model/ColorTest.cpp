#include "core/model/Color.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace pelto {
namespace colortest {

using testing::decodeFailure;
using testing::keysOf;

constexpr double byte(int v) {
    return v / 255.0;
}

TEST(RGBA, ReadsHexText) {
    const RGBA grey{byte(0xD9), byte(0xD9), byte(0xD9), 1};
    struct Case {
        const char* text;
        std::optional<RGBA> expected;
    };
    const Case cases[] = {
        {"#D9D9D9", grey},
        {"d9d9d9", grey},
        {"  D9D9D9  ", grey},
        {"\t#d9D9d9 ", grey},
        {"\u00A0D9D9D9\u3000", grey}, // other space separators are trimmed too
        {"#abc", RGBA{byte(0xAA), byte(0xBB), byte(0xCC), 1}},
        {"#7", RGBA{byte(0x77), byte(0x77), byte(0x77), 1}},
        {"#7f", RGBA{byte(0x7F), byte(0x7F), byte(0x7F), 1}},
        {"#A1B2C3D4", RGBA{byte(0xA1), byte(0xB2), byte(0xC3), byte(0xD4)}},
        {"+abcde", RGBA{byte(0x0A), byte(0xBC), byte(0xDE), 1}}, // a sign counts as a character
        {"-00000", RGBA{0, 0, 0, 1}},                            // "-" only with a zero value
        {"-00001", std::nullopt},
        {"#1234", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"   ", std::nullopt},
        {"##abc", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"D9D9D9\n", std::nullopt}, // line breaks are not trimmed
        {"ab\r\n", std::nullopt},
        {"\r\n", std::nullopt},
        {"+", std::nullopt},        // "++++++": a sign without digits
        {"+ab", std::nullopt},      // "++aabb"
        {"ab cd", std::nullopt},
        {"0x1234", std::nullopt},
        {"a\u0301b", std::nullopt},     // two characters, one with a combining mark: "a\u0301ba\u0301b..."
        {"abcde\u0301", std::nullopt},  // six characters, not six hexadecimal digits
        {"\xFF\xFE\xFD", std::nullopt}, // not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(RGBA::fromHex(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RGBA, WritesHexText) {
    struct Case {
        RGBA color;
        const char* hex;
    };
    const Case cases[] = {
        {RGBA{byte(0xD9), byte(0xD9), byte(0xD9), 1}, "D9D9D9"},
        {RGBA{byte(0xA1), byte(0xB2), byte(0xC3), byte(0xD4)}, "A1B2C3"},
        {RGBA{1.7, -0.2, 0.5, 1}, "FF0080"},
        {RGBA{0, 1, 0.001, 0}, "00FF00"},
        {RGBA{std::nan(""), 0, 0, 1}, "000000"},
        {RGBA{INFINITY, -INFINITY, 0.002, 1}, "FF0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.hex(), c.hex) << c.hex;
    for (int v = 0; v < 256; ++v) {
        const RGBA c{byte(v), byte(255 - v), byte(v / 2), 1};
        EXPECT_EQ(RGBA::fromHex(c.hex()), c) << v;
    }
}

TEST(RGBA, HueSaturationBrightness) {
    struct Case {
        const char* name;
        RGBA color;
        HSB hsb;
    };
    const Case cases[] = {
        {"red", {1, 0, 0, 1}, {0, 1, 1}},
        {"green", {0, 1, 0, 1}, {1.0 / 3, 1, 1}},
        {"blue", {0, 0, 1, 0.2}, {2.0 / 3, 1, 1}},
        {"magenta leans below zero", {1, 0, 0.5, 1}, {1 - 0.5 / 6, 1, 1}},
        {"grey", {0.4, 0.4, 0.4, 1}, {0, 0, 0.4}},
        {"black", {0, 0, 0, 1}, {0, 0, 0}},
        {"dark orange", {0.5, 0.25, 0, 1}, {1.0 / 12, 1, 0.5}},
    };
    for (const Case& c : cases) {
        const HSB got = c.color.hsb();
        EXPECT_NEAR(got.h, c.hsb.h, 1e-12) << c.name;
        EXPECT_NEAR(got.s, c.hsb.s, 1e-12) << c.name;
        EXPECT_NEAR(got.b, c.hsb.b, 1e-12) << c.name;
    }
}

TEST(RGBA, FromHueSaturationBrightness) {
    struct Case {
        double h;
        RGBA expected;
    };
    // Saturation 1, brightness 1, halfway through each sector.
    const Case cases[] = {
        {0, {1, 0, 0, 0.5}},           {1.0 / 12, {1, 0.5, 0, 0.5}}, {3.0 / 12, {0.5, 1, 0, 0.5}},
        {5.0 / 12, {0, 1, 0.5, 0.5}},  {7.0 / 12, {0, 0.5, 1, 0.5}}, {9.0 / 12, {0.5, 0, 1, 0.5}},
        {11.0 / 12, {1, 0, 0.5, 0.5}}, {1, {1, 0, 0, 0.5}},          {-1.0 / 12, {1, 0, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const RGBA got = RGBA::fromHSB(c.h, 1, 1, 0.5);
        EXPECT_NEAR(got.r, c.expected.r, 1e-12) << c.h;
        EXPECT_NEAR(got.g, c.expected.g, 1e-12) << c.h;
        EXPECT_NEAR(got.b, c.expected.b, 1e-12) << c.h;
        EXPECT_EQ(got.a, 0.5);
    }
    for (double h : {0.0, 0.1, 0.5, 0.99, 1.0})
        EXPECT_EQ(RGBA::fromHSB(h, 0, 0.3), (RGBA{0.3, 0.3, 0.3, 1})) << h;
    EXPECT_EQ(RGBA::fromHSB(1, 0.7, 0.6), RGBA::fromHSB(0, 0.7, 0.6));
    const RGBA color{0.2, 0.6, 0.4, 1};
    const HSB hsb = color.hsb();
    const RGBA back = RGBA::fromHSB(hsb.h, hsb.s, hsb.b);
    EXPECT_NEAR(back.r, color.r, 1e-12);
    EXPECT_NEAR(back.g, color.g, 1e-12);
    EXPECT_NEAR(back.b, color.b, 1e-12);
    // Outside the model, but must not reach an undefined integer conversion.
    (void)RGBA::fromHSB(1e300, 1, 1);
    (void)RGBA::fromHSB(std::nan(""), 1, 1);
}

TEST(RGBA, AlphaAndMixing) {
    const RGBA a{0.25, 0.5, 0.75, 1};
    const RGBA b{1, 0, 0.75, 0};
    EXPECT_EQ(a.withAlpha(0.3), (RGBA{0.25, 0.5, 0.75, 0.3}));
    EXPECT_EQ(a.mixed(b, 0), a);
    EXPECT_EQ(a.mixed(b, 1), b);
    EXPECT_EQ(a.mixed(b, 0.5), (RGBA{0.625, 0.25, 0.75, 0.5}));
    EXPECT_EQ(a.mixed(b, 2), (RGBA{1.75, -0.5, 0.75, -1})) << "t is not clamped";
}

TEST(RGBA, HashAgreesWithEquality) {
    const std::unordered_set<RGBA> set{RGBA{0, 0, 0, 1}, RGBA{-0.0, 0, 0, 1}, RGBA::white()};
    EXPECT_EQ(set.size(), 2u);
}

TEST(BlendMode, NamesAndDisplayNames) {
    struct Case {
        BlendMode mode;
        const char* raw;
        const char* shown;
    };
    const Case cases[] = {
        {BlendMode::passThrough, "passThrough", "Pass through"},
        {BlendMode::linearBurn, "linearBurn", "Plus darker"},
        {BlendMode::colorBurn, "colorBurn", "Color burn"},
        {BlendMode::linearDodge, "linearDodge", "Plus lighter"},
        {BlendMode::colorDodge, "colorDodge", "Color dodge"},
        {BlendMode::softLight, "softLight", "Soft light"},
        {BlendMode::luminosity, "luminosity", "Luminosity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toString(c.mode), c.raw);
        EXPECT_EQ(displayName(c.mode), c.shown) << c.raw;
        EXPECT_EQ(encodeJson(c.mode), c.raw);
    }
    for (BlendMode mode : allCases<BlendMode>()) {
        EXPECT_FALSE(displayName(mode).empty()) << toString(mode);
        EXPECT_EQ(decodeJson<BlendMode>(encodeJson(mode)), mode);
    }
    EXPECT_EQ(decodeJson<BlendMode>(Json("multiply")), BlendMode::multiply);
    EXPECT_EQ(decodeFailure<BlendMode>(Json("Multiply")), "\"Multiply\" is not a case of BlendMode.");
}

TEST(CornerRadii, Helpers) {
    const CornerRadii four = CornerRadii::all(4);
    EXPECT_TRUE(four.isUniform());
    EXPECT_FALSE(four.isZero());
    EXPECT_EQ(four.maxValue(), 4);
    EXPECT_TRUE(CornerRadii::zero().isZero());
    const CornerRadii mixed{1, 7, 3, 2};
    EXPECT_FALSE(mixed.isUniform());
    EXPECT_EQ(mixed.maxValue(), 7);
    EXPECT_EQ(CornerRadii({-3, -1, -2, -5}).maxValue(), -1);
    EXPECT_EQ(encodeJson(four), parseJson(R"({"topLeft":4,"topRight":4,"bottomRight":4,"bottomLeft":4})"));
}

TEST(EdgeInsets4, Helpers) {
    const EdgeInsets4 sides{1, 2, 3, 4};
    EXPECT_EQ(sides.horizontal(), 6);
    EXPECT_EQ(sides.vertical(), 4);
    EXPECT_FALSE(sides.isUniform());
    EXPECT_TRUE(EdgeInsets4::all(2).isUniform());
    EXPECT_EQ(EdgeInsets4::zero(), EdgeInsets4{});
    EXPECT_EQ(encodeJson(sides), parseJson(R"({"top":1,"right":2,"bottom":3,"left":4})"));
}

TEST(ColorRecords, Decoding) {
    testing::expectEmptyObjectReadsAsDefault<RGBA>();
    testing::expectEmptyObjectReadsAsDefault<CornerRadii>();
    testing::expectEmptyObjectReadsAsDefault<EdgeInsets4>();
    EXPECT_EQ(decodeJson<RGBA>(Json::object(), DecodeMode::tolerant), RGBA::black());
    EXPECT_EQ(decodeJson<RGBA>(parseJson(R"({"r":0.5})"), DecodeMode::tolerant), (RGBA{0.5, 0, 0, 1}));
    EXPECT_EQ(keysOf(encodeJson(RGBA::white())), (std::set<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(decodeJson<RGBA>(parseJson(R"({"r":2,"g":-1,"b":0,"a":1})")), (RGBA{2, -1, 0, 1}))
        << "no clamping";

    EXPECT_EQ(decodeFailure<RGBA>(R"({"r":1,"g":1,"b":1})"), "No value for \"a\" and no default.");
    EXPECT_EQ(decodeFailure<RGBA>(R"({"r":"1"})", DecodeMode::tolerant), "Expected Double, found String");
    EXPECT_EQ(decodeFailure<CornerRadii>(R"({"topLeft":1,"topRight":1,"bottomRight":1})"),
              "No value for \"bottomLeft\" and no default.");
    EXPECT_EQ(decodeFailure<EdgeInsets4>(R"({"top":1,"right":1,"bottom":1})"),
              "No value for \"left\" and no default.");
}

} // namespace colortest
} // namespace pelto
