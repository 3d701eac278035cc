#include "core/model/TokenCategory.h"
#include "core/coding/Record.h"
#include "core/model/Variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pelto {
namespace tokencategorytest {

using S = VariableScope;
using T = TokenCategory;

TEST(TokenCategory, PropertiesOfEachCategory) {
    const struct {
        T category;
        const char* title;
        VariableType type;
        std::vector<S> scopes;
        const char* prefix;
        VariableValue defaultValue;
        const char* unit;
    } cases[] = {
        {T::color,
         "Color",
         VariableType::color,
         {S::allFills, S::strokeColor, S::effectColor},
         "color",
         VariableValue::makeColor({0.6, 0.6, 0.6, 1}),
         ""},
        {T::opacity,
         "Opacity",
         VariableType::number,
         {S::opacity},
         "opacity",
         VariableValue::makeNumber(50),
         "%"},
        {T::radius,
         "Radius",
         VariableType::number,
         {S::cornerRadius},
         "radius",
         VariableValue::makeNumber(8),
         ""},
        {T::spacing, "Spacing", VariableType::number, {S::gap}, "spacing", VariableValue::makeNumber(16), ""},
        {T::container,
         "Container",
         VariableType::number,
         {S::widthHeight},
         "container",
         VariableValue::makeNumber(640),
         ""},
        {T::breakpoint,
         "Breakpoint",
         VariableType::number,
         {S::widthHeight},
         "breakpoint",
         VariableValue::makeNumber(1024),
         ""},
        {T::fontFamily,
         "Font family",
         VariableType::string,
         {S::fontFamily},
         "font",
         VariableValue::makeString("Inter"),
         ""},
        {T::fontWeight,
         "Font weight",
         VariableType::number,
         {S::fontWeight},
         "font-weight",
         VariableValue::makeNumber(400),
         ""},
        {T::fontSize,
         "Font size",
         VariableType::number,
         {S::fontSize},
         "text",
         VariableValue::makeNumber(16),
         ""},
        {T::lineHeight,
         "Line height",
         VariableType::number,
         {S::lineHeight},
         "leading",
         VariableValue::makeNumber(150),
         "%"},
        {T::letterSpacing,
         "Letter spacing",
         VariableType::number,
         {S::letterSpacing},
         "tracking",
         VariableValue::makeNumber(0),
         "%"},
        {T::motion,
         "Motion",
         VariableType::number,
         {S::duration},
         "motion",
         VariableValue::makeNumber(200),
         "ms"},
    };
    ASSERT_EQ(std::size(cases), allCases<T>().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string_view name = toString(c.category);
        EXPECT_EQ(c.category, allCases<T>()[i]) << name << ": declaration order";
        EXPECT_EQ(creatableTokenCategories()[i], c.category) << name;
        EXPECT_EQ(title(c.category), c.title) << name;
        EXPECT_EQ(type(c.category), c.type) << name;
        const auto s = scopes(c.category);
        EXPECT_EQ(std::vector<S>(s.begin(), s.end()), c.scopes) << name;
        EXPECT_EQ(prefix(c.category), c.prefix) << name;
        EXPECT_EQ(defaultValue(c.category), c.defaultValue) << name;
        EXPECT_EQ(defaultValue(c.category).type(), type(c.category)) << name << ": default fits the type";
        EXPECT_EQ(unit(c.category), c.unit) << name;
    }
    EXPECT_EQ(creatableTokenCategories().size(), 12u);
}

TEST(TokenCategory, StoredAsItsCaseName) {
    EXPECT_EQ(encodeJson(T::fontSize), "fontSize");
    EXPECT_EQ(decodeJson<T>(Json("letterSpacing")), T::letterSpacing);
    EXPECT_EQ(fromString<T>("FontSize"), std::nullopt);
    try {
        (void)decodeJson<T>(Json("FontSize"));
        FAIL() << "a text that names no case must not decode";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingErrorKind::dataCorrupted);
        EXPECT_EQ(e.text(), "\"FontSize\" is not a case of TokenCategory.");
    }
}

TEST(TokenCategory, DisplayOfValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        T category;
        std::optional<VariableValue> value;
        const char* text;
    } cases[] = {
        {T::color, defaultValue(T::color), "999999"},
        {T::color, VariableValue::makeColor({1.2, -0.1, 0.5, 0.3}), "FF0080"},
        {T::color, VariableValue::makeColor({0, 0, 0, 0}), "000000"},
        {T::color, VariableValue::makeColor({nan, 1, 0.1, 1}), "00FF1A"},
        {T::opacity, VariableValue::makeNumber(50), "50%"},
        {T::opacity, VariableValue::makeNumber(0.5), "0.5%"},
        {T::radius, VariableValue::makeNumber(12.5), "12.5"},
        {T::motion, VariableValue::makeNumber(200), "200ms"},
        {T::spacing, VariableValue::makeNumber(16), "16"},
        {T::lineHeight, VariableValue::makeNumber(137.5), "137.5%"},
        {T::letterSpacing, VariableValue::makeNumber(-2.5), "-2.5%"},
        {T::letterSpacing, VariableValue::makeNumber(-0.0), "0%"},
        {T::spacing, VariableValue::makeNumber(1234567), "1234567"},
        {T::spacing, VariableValue::makeNumber(0.1234567), "0.123457"},
        {T::spacing, VariableValue::makeNumber(999999999999999), "999999999999999"},
        // Past 15 digits, the compact form: magnitude and sign stay readable in a token row.
        {T::spacing, VariableValue::makeNumber(1e20), "1e20"},
        {T::spacing, VariableValue::makeNumber(-1e19), "-1e19"},
        {T::spacing, VariableValue::makeNumber(1e300), "1e300"},
        {T::spacing, VariableValue::makeNumber(-1e300), "-1e300"},
        {T::radius, VariableValue::makeNumber(2.5e18), "2.5e18"},
        {T::spacing, VariableValue::makeNumber(HUGE_VAL), "inf"},
        {T::fontFamily, VariableValue::makeString("Inter"), "Inter"},
        {T::fontFamily, VariableValue::makeString(""), ""},
        {T::color, VariableValue::makeBool(true), "True"},
        {T::color, VariableValue::makeBool(false), "False"},
        {T::opacity, std::nullopt, ""},
        {T::opacity, VariableValue::makeAlias("V:1"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display(c.category, c.value), c.text) << toString(c.category) << " -> " << c.text;
}

TEST(TokenCategory, StyleNameOfTheNearestWeight) {
    const struct {
        double weight;
        const char* name;
    } cases[] = {
        {450, "Regular"},
        {650, "SemiBold"},
        {0, "Thin"},
        {1000, "Black"},
        {150, "Thin"},
        {850, "ExtraBold"},
        {451, "Medium"},
        {-300, "Thin"},
        {700, "Bold"},
        {249.9, "ExtraLight"},
        {std::numeric_limits<double>::quiet_NaN(), "Thin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styleNameForWeight(c.weight), c.name) << c.weight;
}

TEST(TokenCategory, InferenceFromTypeAndScopes) {
    const auto variable = [](VariableType type, std::vector<S> scopes, std::optional<T> category = {}) {
        Variable v("V:1", "v", "C:1", type);
        v.scopes = std::move(scopes);
        v.category = category;
        return v;
    };
    const struct {
        const char* label;
        Variable variable;
        std::optional<T> expected;
    } cases[] = {
        {"stored wins over type", variable(VariableType::boolean, {S::gap}, T::motion), T::motion},
        {"stored wins over scopes", variable(VariableType::color, {S::fontSize}, T::fontSize), T::fontSize},
        {"any colour", variable(VariableType::color, {}), T::color},
        {"colour with text scopes", variable(VariableType::color, {S::fontFamily}), T::color},
        {"font family text", variable(VariableType::string, {S::textContent, S::fontFamily}), T::fontFamily},
        {"font style text", variable(VariableType::string, {S::fontStyle}), std::nullopt},
        {"boolean", variable(VariableType::boolean, {S::allScopes}), std::nullopt},
        {"radius before spacing", variable(VariableType::number, {S::gap, S::cornerRadius}), T::radius},
        {"opacity first", variable(VariableType::number, {S::fontSize, S::opacity}), T::opacity},
        {"all scopes only", variable(VariableType::number, {S::allScopes}), std::nullopt},
        {"no scopes", variable(VariableType::number, {}), std::nullopt},
        {"size", variable(VariableType::number, {S::widthHeight}), T::breakpoint},
        {"size before font weight", variable(VariableType::number, {S::fontWeight, S::widthHeight}),
         T::breakpoint},
        {"font weight", variable(VariableType::number, {S::fontWeight}), T::fontWeight},
        {"font size", variable(VariableType::number, {S::fontSize, S::lineHeight}), T::fontSize},
        {"line height", variable(VariableType::number, {S::lineHeight}), T::lineHeight},
        {"letter spacing", variable(VariableType::number, {S::letterSpacing}), T::letterSpacing},
        {"duration", variable(VariableType::number, {S::duration}), T::motion},
        {"stroke weight", variable(VariableType::number, {S::strokeFloat}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenCategoryOf(c.variable), c.expected) << c.label;
}

} // namespace tokencategorytest
} // namespace pelto
