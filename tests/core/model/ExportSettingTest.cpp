#include "core/model/ExportSetting.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace exportsettingtest {

using testing::decodeFailure;
using testing::ModeFailureCase;

TEST(ExportSetting, Json) {
    EXPECT_EQ(encodeJson(ExportSetting()),
              parseJson(R"({"format":"png","constraint":"scale","value":1,"suffix":""})"));
    testing::expectRoundTrip(ExportSetting{ExportFormat::webp, ExportConstraint::height, 640, "@small"});
    testing::expectEmptyObjectReadsAsDefault<ExportSetting>();
    EXPECT_EQ(toString(ExportFormat::jpg), "jpg");
    EXPECT_EQ(allCases<ExportFormat>().back(), ExportFormat::webp);

    const ModeFailureCase cases[] = {
        {R"({"format":"png","constraint":"scale","value":1})", DecodeMode::strict,
         "No value for \"suffix\" and no default."},
        {R"({"format":"PNG"})", DecodeMode::tolerant, "\"PNG\" is not a case of ExportFormat."},
        {R"({"format":"jpeg"})", DecodeMode::tolerant, "\"jpeg\" is not a case of ExportFormat."},
        {R"({"constraint":"size"})", DecodeMode::tolerant, "\"size\" is not a case of ExportConstraint."},
        {R"({"suffix":2})", DecodeMode::tolerant, "Expected String, found Number"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<ExportSetting>(c.json, c.mode), c.error) << c.json;
}

} // namespace exportsettingtest
} // namespace pelto
