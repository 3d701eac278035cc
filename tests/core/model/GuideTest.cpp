#include "core/model/Guide.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace guidetest {

using testing::decodeFailure;
using testing::ModeFailureCase;

TEST(Guide, Json) {
    EXPECT_EQ(encodeJson(Guide{GuideAxis::y, 12.5}), parseJson(R"({"axis":"y","offset":12.5})"));
    testing::expectRoundTrip(Guide{GuideAxis::y, -3});
    testing::expectEmptyObjectReadsAsDefault<Guide>();
    EXPECT_EQ(decodeJson<Guide>(Json::object(), DecodeMode::tolerant), (Guide{GuideAxis::x, 0}));

    const ModeFailureCase cases[] = {
        {R"({"axis":"X","offset":1})", DecodeMode::strict, "\"X\" is not a case of GuideAxis."},
        {R"({"axis":"x"})", DecodeMode::strict, "No value for \"offset\" and no default."},
        {R"({"offset":1})", DecodeMode::strict, "No value for \"axis\" and no default."},
        {R"({"axis":"y","offset":null})", DecodeMode::strict, "No value for \"offset\" and no default."},
        {R"({"offset":"1"})", DecodeMode::tolerant, "Expected Double, found String"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<Guide>(c.json, c.mode), c.error) << c.json;
}

} // namespace guidetest
} // namespace pelto
