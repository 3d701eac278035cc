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

} // namespace
} // namespace pelto
