#include "commands/svg/SVGValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace pelto::SVGImport {
namespace {

TEST(SVGValues, PlainNumbersAndLengths) {
    struct Case {
        std::string text;
        std::optional<double> plain;
        std::optional<double> length;
    };
    const std::vector<Case> cases{
        {"2", 2, 2},
        {"-1.5e2", -150, -150},
        {"+.5", 0.5, 0.5},
        {"5.", 5, 5},
        {" 2", std::nullopt, 2},
        {"2px", std::nullopt, 2},
        {"\t40px ", std::nullopt, 40},
        {"2pt", std::nullopt, std::nullopt},
        {"50%", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        // Never a non-finite value.
        {"nan", std::nullopt, std::nullopt},
        {"NaN", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-infinity", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"-1e999px", std::nullopt, std::nullopt},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000",
         std::nullopt, std::nullopt},
        {"1e-999", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainNumber(c.text), c.plain) << c.text;
        EXPECT_EQ(length(c.text), c.length) << c.text;
    }
}

TEST(SVGValues, NumberLists) {
    struct Case {
        std::string text;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"10-5.5.5e-3", {10, -5.5, 0.0005}},
        {"10px", {10}},
        {"1,2 3", {1, 2, 3}},
        {"e - 4", {4}},
        {"1e5-2", {100000, -2}},
        {"M10,20L30-40", {10, 20, 30, -40}},
        {"1 nan 2 inf 3 1e999", {1, 2, 3}},
        {"", {}},
        // A non-ASCII numeric character spoils its token; other characters end it.
        {"1\u00bd 2", {2}},
        {"1\u00e9 2", {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numbers(c.text), c.expected) << c.text;
}

TEST(SVGValues, Colors) {
    struct Case {
        std::optional<std::string> text;
        std::optional<RGBA> expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"none", std::nullopt},
        {" Transparent", std::nullopt},
        {"#FFF", RGBA{1, 1, 1, 1}},
        {"#f0c", RGBA{1, 0, 0.8, 1}},
        {"#ff000080", RGBA{1, 0, 0, 128.0 / 255}},
        {"#f008", RGBA{1, 0, 0, 136.0 / 255}},
        {"#102030", RGBA{16.0 / 255, 32.0 / 255, 48.0 / 255, 1}},
        {"#1", RGBA{0, 0, 1.0 / 255, 1}},
        {"#", std::nullopt},
        {"#ggg", std::nullopt},
        {"#12345678901234567", std::nullopt},
        {"rgb(100%, 50%, 0%)", RGBA{1, 0.5, 0, 1}},
        {"rgba(255,0,0,0.5)", RGBA{1, 0, 0, 0.5}},
        {"rgb(300,0,0)", RGBA{300.0 / 255, 0, 0, 1}},
        {"rgba(255,0,0,50%)", RGBA{2.55, 0, 0, 0.5}},
        {"rgba(0,0,255,80)", RGBA{0, 0, 1, 0.8}},
        {"rgb(1,2)", std::nullopt},
        {"rgb(nan,0,0)", std::nullopt},
        {"CurrentColor", RGBA{0, 0, 0, 1}},
        {"hsl(0,100%,50%)", std::nullopt},
        {"rebeccapurple", std::nullopt},
        {"black", RGBA{0, 0, 0, 1}},
        {"white", RGBA{1, 1, 1, 1}},
        {"red", RGBA{1, 0, 0, 1}},
        {"green", RGBA{0, 0.5, 0, 1}},
        {"lime", RGBA{0, 1, 0, 1}},
        {"blue", RGBA{0, 0, 1, 1}},
        {"yellow", RGBA{1, 1, 0, 1}},
        {"orange", RGBA{1, 0.647, 0, 1}},
        {"purple", RGBA{0.5, 0, 0.5, 1}},
        {"gray", RGBA{0.5, 0.5, 0.5, 1}},
        {"grey", RGBA{0.5, 0.5, 0.5, 1}},
        {"silver", RGBA{0.753, 0.753, 0.753, 1}},
        {"navy", RGBA{0, 0, 0.5, 1}},
        {"teal", RGBA{0, 0.5, 0.5, 1}},
        {"maroon", RGBA{0.5, 0, 0, 1}},
        {"olive", RGBA{0.5, 0.5, 0, 1}},
        {"Aqua", RGBA{0, 1, 1, 1}},
        {"cyan", RGBA{0, 1, 1, 1}},
        {"fuchsia", RGBA{1, 0, 1, 1}},
        {"magenta", RGBA{1, 0, 1, 1}},
        {"pink", RGBA{1, 0.753, 0.796, 1}},
    };
    for (const Case& c : cases) {
        const std::optional<RGBA> got = color(c.text);
        const std::string label = c.text.value_or("(absent)");
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
        if (!got)
            continue;
        EXPECT_DOUBLE_EQ(got->r, c.expected->r) << label;
        EXPECT_DOUBLE_EQ(got->g, c.expected->g) << label;
        EXPECT_DOUBLE_EQ(got->b, c.expected->b) << label;
        EXPECT_DOUBLE_EQ(got->a, c.expected->a) << label;
    }
}

TEST(SVGValues, TransformLists) {
    struct Case {
        std::optional<std::string> text;
        Point from;
        Point to;
    };
    const std::vector<Case> cases{
        {std::nullopt, {3, 4}, {3, 4}},
        {"rotate(90 10 10)", {10, 0}, {20, 10}},
        {"rotate(45 10)", {1, 0}, {std::sqrt(0.5), std::sqrt(0.5)}},
        {"scale(2) translate(5,0)", {0, 0}, {10, 0}},
        {"translate(10) scale(2)", {1, 1}, {12, 2}},
        {"translate(5", {1, 1}, {1, 1}},
        {"translate(5) scale(2", {1, 1}, {6, 1}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"matrix(1 2 3 4 5)", {1, 1}, {1, 1}},
        {"scale(2, 3)", {1, 1}, {2, 3}},
        {"SCALE(2)", {1, 1}, {2, 2}},
        {" ,translate (1 2)", {0, 0}, {1, 2}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"wobble(3) translate(1)", {0, 0}, {1, 0}},
        {"translate(nan 2)", {0, 0}, {2, 0}},
    };
    for (const Case& c : cases) {
        const Point got = transform(c.text).apply(c.from);
        EXPECT_NEAR(got.x, c.to.x, 1e-9) << c.text.value_or("(absent)");
        EXPECT_NEAR(got.y, c.to.y, 1e-9) << c.text.value_or("(absent)");
    }
}

} // namespace
} // namespace pelto::SVGImport
