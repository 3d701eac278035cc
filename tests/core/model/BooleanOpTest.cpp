#include "core/model/BooleanOp.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace booleanoptest {

TEST(BooleanOp, CaseNames) {
    const std::array<std::string_view, 4> expected{"union", "subtract", "intersect", "exclude"};
    const auto cases = allCases<BooleanOp>();
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), expected[i]);
        EXPECT_EQ(decodeJson<BooleanOp>(encodeJson(cases[i])), cases[i]) << expected[i];
    }
    EXPECT_EQ(fromString<BooleanOp>("union"), BooleanOp::union_);
    EXPECT_FALSE(fromString<BooleanOp>("union_"));
    EXPECT_FALSE(fromString<BooleanOp>("Union"));
    EXPECT_EQ(testing::decodeFailure<BooleanOp>(R"("Subtract")"), "\"Subtract\" is not a case of BooleanOp.");
}

} // namespace booleanoptest
} // namespace pelto
