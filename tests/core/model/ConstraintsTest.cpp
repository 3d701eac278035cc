#include "core/model/Constraints.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace constraintstest {

using testing::decodeFailure;

TEST(Constraints, Json) {
    testing::expectCaseNames<Constraint>({"min", "max", "center", "stretch", "scale"});
    EXPECT_EQ(encodeJson(Constraints()), parseJson(R"({"horizontal":"min","vertical":"min"})"));
    testing::expectRoundTrip(Constraints{Constraint::scale, Constraint::stretch});
    testing::expectEmptyObjectReadsAsDefault<Constraints>();
    EXPECT_EQ(decodeJson<Constraints>(parseJson(R"({"vertical":"center"})"), DecodeMode::tolerant),
              (Constraints{Constraint::min, Constraint::center}));
    EXPECT_EQ(decodeFailure<Constraints>(R"({"horizontal":"max"})"),
              "No value for \"vertical\" and no default.");
    EXPECT_EQ(decodeFailure<Constraints>(R"({"horizontal":"left"})", DecodeMode::tolerant),
              "\"left\" is not a case of Constraint.");
}

} // namespace constraintstest
} // namespace pelto
