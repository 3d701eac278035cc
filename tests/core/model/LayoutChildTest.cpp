#include "core/model/LayoutChild.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace layoutchildtest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

TEST(LayoutChild, Json) {
    testing::expectCaseNames<LayoutPositioning>({"auto", "absolute"});
    const Json json = encodeJson(LayoutChild());
    EXPECT_EQ(json,
              parseJson(R"({"positioning":"auto","gridColumn":0,"gridRow":0,"columnSpan":1,"rowSpan":1})"));
    EXPECT_EQ(decodeJson<LayoutChild>(json), LayoutChild());

    const LayoutChild read = decodeJson<LayoutChild>(parseJson(
        R"({"positioning":"absolute","gridColumn":2,"gridRow":0,"columnSpan":1,"rowSpan":1,"alignH":"center"})"));
    EXPECT_EQ(read.positioning, LayoutPositioning::absolute);
    EXPECT_EQ(read.gridColumn, 2);
    EXPECT_EQ(read.alignH, LayoutAlign::center);
    EXPECT_FALSE(read.alignV);
    EXPECT_FALSE(
        decodeJson<LayoutChild>(parseJson(
                                    R"({"positioning":"auto","gridColumn":0,"gridRow":0,"columnSpan":1,
                                                 "rowSpan":1,"alignH":null})"))
            .alignH);

    LayoutChild odd;
    odd.gridColumn = -2;
    odd.columnSpan = -1;
    odd.rowSpan = 1'000'000;
    odd.alignV = LayoutAlign::baseline;
    testing::expectRoundTrip(odd);
    EXPECT_EQ(keysOf(encodeJson(odd)).count("alignV"), 1u);
    EXPECT_EQ(keysOf(encodeJson(odd)).count("alignH"), 0u);

    testing::expectEmptyObjectReadsAsDefault<LayoutChild>();

    const ModeFailureCase cases[] = {
        {R"({"positioning":"auto","gridColumn":0,"gridRow":0,"columnSpan":1})", DecodeMode::strict,
         "No value for \"rowSpan\" and no default."},
        {R"({"positioning":"Auto"})", DecodeMode::tolerant, "\"Auto\" is not a case of LayoutPositioning."},
        {R"({"alignH":"middle"})", DecodeMode::tolerant, "\"middle\" is not a case of LayoutAlign."},
        {R"({"gridRow":1.5})", DecodeMode::tolerant, "1.5 does not fit Int"},
        {R"({"columnSpan":"2"})", DecodeMode::tolerant, "Expected Double, found String"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<LayoutChild>(c.json, c.mode), c.error) << c.json;
}

} // namespace layoutchildtest
} // namespace pelto
