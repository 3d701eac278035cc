#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace pelto {
namespace {

TEST(DecimalText, ReadsOnlyAWholeSignedDecimalThatFits64Bits) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string_view text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", most},
        {"-9223372036854775808", least},
        {"9223372036854775808", std::nullopt}, // one past the largest
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"1.5", std::nullopt},
        {"١٢", std::nullopt}, // digits of another script are not decimal here
    };
    for (const auto& c : cases)
        EXPECT_EQ(wholeDecimal(c.text), c.value) << "\"" << c.text << "\"";
}

// Whether a number text past a double's range overflowed (order above 0) or underflowed decides
// between refusing it and reading it as zero.
TEST(DecimalText, TellsTheOrderOfANumberTooLargeOrTooSmallForADouble) {
    const struct {
        std::string_view mantissa, exponent;
        std::int64_t order;
    } cases[] = {
        {"1", "400", 401},
        {"0001", "400", 401}, // leading zeros add no order
        {"12.5", "+399", 401},
        {"0.001", "-400", -402},
        {".5", "-400", -400},
        {"0.0", "999", 0}, // zero has no order, whatever its exponent
        {"1", "", 1},
        {"1", "-99999999999999999999", -999'999}, // a huge exponent is clamped, never wraps
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalOrder(c.mantissa, c.exponent), c.order) << c.mantissa << "e" << c.exponent;
}

} // namespace
} // namespace pelto
