// The number entry grammar: the published entry table, units, percentages, formatting, and a bounded
// depth for pasted runs of signs and parentheses.

#include "ui/controls/NumberExpression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace numberexpressiontest {

using namespace pelto;
namespace NE = NumberExpression;

struct Case {
    const char* entry;
    const char* unit;
    std::optional<double> resolved; // resolved against 10; nothing: the parse fails
    bool relative;
};

const Case cases[] = {
    {"12", "", 12, false},
    {"  12  ", "", 12, false},
    {"12px", "px", 12, false},
    {"12 PX", "", 12, false},
    {"12pt", "", 12, false},
    {"45\u00B0", "", 45, false},
    {"45deg", "px", 45, false},
    {"2+3*4", "", 14, false},
    {"(2+3)*4", "", 20, false},
    {"(2+3)x4", "", 20, false},
    {"(2+3)\u00D74", "", 20, false},
    {"(4+8)px", "", 12, false},
    {"7/2", "", 3.5, false},
    {"7\u00F72", "", 3.5, false},
    {"-5", "", -5, false},
    {"\u22125", "", -5, false},
    {"--5", "", 5, false},
    {"10\u22122", "", 8, false},
    {"2*-3", "", -6, false},
    {"+5", "", 15, true},
    {"+5px", "px", 15, true},
    {"*2", "", 20, true},
    {"x2", "", 20, true},
    {"X2", "", 20, true},
    {"\u00D72", "", 20, true},
    {"/4", "", 2.5, true},
    {"\u00F74", "", 2.5, true},
    {"/0", "", std::nullopt, false},
    {"1/0", "", std::nullopt, false},
    {"2/(1-1)", "", std::nullopt, false},
    {"50%", "", 5, true},
    {"50 %", "px", 5, true},
    {"50%+1", "", 6, true},
    {"(10+40)%", "", 5, true},
    {"-50%", "", -5, true},
    {"+10%", "", 20, true},
    {"*50%", "", 500, true},
    {"100/50%", "", std::nullopt, false},
    {"1,5", "", 1.5, false},
    {".5", "", 0.5, false},
    {"5.", "", 5, false},
    {"1,000", "", 1, false}, // the comma is a decimal separator, never a thousands separator
    {"1e3", "", std::nullopt, false},
    {"2(3)", "", std::nullopt, false},
    {"1 2", "", std::nullopt, false},
    {"1.2.3", "", std::nullopt, false},
    {".", "", std::nullopt, false},
    {"px", "", std::nullopt, false},
    {"12apx", "", std::nullopt, false},
    {"abc", "", std::nullopt, false},
    {"", "", std::nullopt, false},
    {"   ", "", std::nullopt, false},
    {"+", "", std::nullopt, false},
    {"*", "", std::nullopt, false},
    {"/", "", std::nullopt, false},
    {"1\t+2", "", std::nullopt, false},        // a tab inside the text is not a space
    {"\u0661\u0662", "", std::nullopt, false}, // digits of another script do not make a number
    // Percentage fields: the percent sign is the unit.
    {"50%", "%", 50, false},
    {"50", "%", 50, false},
    {"50%%", "%", 50, false},
    // A unit of the field's own.
    {"100ms", "ms", 100, false},
    {"100 MS", "ms", 100, false},
    {"100px", "ms", 100, false},
};

TEST(NumberExpression, EntriesResolveAgainstTheCurrentValue) {
    for (const Case& c : cases) {
        const std::optional<NE::Result> result =
            NE::parse(QString::fromUtf8(c.entry), QString::fromUtf8(c.unit));
        ASSERT_EQ(result.has_value(), c.resolved.has_value()) << '"' << c.entry << "\" unit " << c.unit;
        if (result) {
            EXPECT_EQ(result->isRelative(), c.relative) << c.entry;
            EXPECT_DOUBLE_EQ(result->resolve(10), *c.resolved) << c.entry;
        }
    }
}

TEST(NumberExpression, ARelativeFormOnlyEvaluatesToFiniteValues) {
    EXPECT_EQ(NE::evaluate(QStringLiteral("*2"), 10, {}), 20);
    EXPECT_EQ(NE::evaluate(QStringLiteral("50%"), 40, {}), 20);
    EXPECT_FALSE(NE::evaluate(QStringLiteral("*2"), 1.5e308, {}).has_value());
    EXPECT_FALSE(NE::evaluate(QStringLiteral("nonsense"), 10, {}).has_value());
    // A percentage that ends up dividing by zero keeps the current value.
    EXPECT_EQ(NE::evaluate(QStringLiteral("100/(50%)"), 0, {}), std::nullopt);
}

TEST(NumberExpression, DeepNestingFailsInsteadOfExhaustingTheStack) {
    const int deep = 100000;
    EXPECT_FALSE(NE::parse(QString(deep, QLatin1Char('-')) + QStringLiteral("1"), {}).has_value());
    EXPECT_FALSE(
        NE::parse(QString(deep, QLatin1Char('(')) + QStringLiteral("1") + QString(deep, QLatin1Char(')')), {})
            .has_value());
    // Up to the limit, nesting still reads.
    const int limit = NE::maximumDepth;
    const QString nested =
        QString(limit, QLatin1Char('(')) + QStringLiteral("7") + QString(limit, QLatin1Char(')'));
    EXPECT_EQ(NE::evaluate(nested, 0, {}), 7);
    EXPECT_EQ(NE::evaluate(QString(limit, QLatin1Char('-')) + QStringLiteral("3"), 0, {}), 3);
    EXPECT_FALSE(NE::evaluate(QString(limit + 1, QLatin1Char('-')) + QStringLiteral("3"), 0, {}).has_value());
}

TEST(NumberExpression, FormatRoundsHalfAwayAndDropsTrailingZeros) {
    struct FormatCase {
        double value;
        int precision;
        const char* text;
    };
    const FormatCase formats[] = {
        {12, 2, "12"},
        {12.3456, 2, "12.35"},
        {1.10, 2, "1.1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.001, 2, "0"},
        {999999999999999, 0, "999999999999999"},
        // Past 15 digits, the compact form: the magnitude and the sign stay readable in any field.
        {2e15, 0, "2e15"},
        {1e300, 2, "1e300"},
        {-1e300, 2, "-1e300"},
        {1.7e308, 2, "1.7e308"},
        {-1e307, 2, "-1e307"},
        {1234567890123456789.0, 0, "1.23457e18"},
        {0.5, -1, "1"},
        {1234.5678, 3, "1234.568"},
        {NAN, 2, "nan"},
        {INFINITY, 2, "inf"},
        {-INFINITY, 0, "-inf"},
        {-3, 2, "-3"},
        {0.125, 2, "0.13"},
    };
    for (const FormatCase& f : formats) {
        EXPECT_EQ(NE::format(f.value, f.precision).toStdString(), f.text) << f.value << " at " << f.precision;
    }
}

} // namespace numberexpressiontest
