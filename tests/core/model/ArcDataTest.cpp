#include "core/model/ArcData.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <numbers>

namespace pelto {
namespace arcdatatest {

using testing::decodeFailure;

TEST(ArcData, FullEllipse) {
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char* name;
        ArcData arc;
        bool full;
    };
    const Case cases[] = {
        {"default", ArcData(), true},
        {"a full turn the other way", ArcData{pi, -pi, 0}, true},
        {"a full turn from elsewhere", ArcData{1, 1 + 2 * pi, 0}, true},
        {"within the tolerance", ArcData{0, 2 * pi + 1e-7, 0}, true},
        {"past the tolerance", ArcData{0, 2 * pi + 1e-5, 0}, false},
        {"a ring", ArcData{0, 2 * pi, 0.5}, false},
        {"a half", ArcData{0, pi, 0}, false},
        {"two turns", ArcData{0, 4 * pi, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arc.isFullEllipse(), c.full) << c.name;
}

TEST(ArcData, Json) {
    EXPECT_EQ(ArcData().end, 6.283185307179586);
    EXPECT_EQ(encodeJson(ArcData()), parseJson(R"({"start":0,"end":6.283185307179586,"innerRatio":0})"));
    testing::expectRoundTrip(ArcData{0.5, 1.5, 0.25});
    testing::expectEmptyObjectReadsAsDefault<ArcData>();
    EXPECT_EQ(decodeFailure<ArcData>(R"({"start":0,"innerRatio":0})"),
              "No value for \"end\" and no default.");
    EXPECT_EQ(decodeFailure<ArcData>(R"({"start":"0"})", DecodeMode::tolerant),
              "Expected Double, found String");
}

} // namespace arcdatatest
} // namespace pelto
