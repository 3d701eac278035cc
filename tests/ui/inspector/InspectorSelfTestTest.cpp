#include "ui/inspector/InspectorSelfTest.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(InspectorSelfTest, EveryCheckRunsAndPasses) {
    const InspectorSelfTest::Result result = InspectorSelfTest::run();
    EXPECT_EQ(result.run, 31);
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
}

} // namespace
} // namespace pelto
