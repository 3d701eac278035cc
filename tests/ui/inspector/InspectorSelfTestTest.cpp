#include "ui/inspector/InspectorSelfTest.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(InspectorSelfTest, BuiltChecksPassAndTheOthersSayNotBuilt) {
    const InspectorSelfTest::Result result = InspectorSelfTest::run();
    EXPECT_EQ(result.run, 31);
    // The colour-token list checks wait for the paint sections.
    EXPECT_EQ(result.failures.size(), 2u);
    for (const std::string& failure : result.failures) {
        EXPECT_TRUE(failure.ends_with(InspectorSelfTest::notBuilt)) << failure;
    }
}

} // namespace
} // namespace pelto
