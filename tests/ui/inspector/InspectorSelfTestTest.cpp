#include "ui/inspector/InspectorSelfTest.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(InspectorSelfTest, BuiltChecksPassAndTheOthersSayNotBuilt) {
    const InspectorSelfTest::Result result = InspectorSelfTest::run();
    EXPECT_EQ(result.run, 31);
    // Checks of the style catalogue, frame presets, component names, swap index and colour-token
    // lists wait for the issues that build those parts.
    EXPECT_EQ(result.failures.size(), 17u);
    for (const std::string& failure : result.failures) {
        EXPECT_TRUE(failure.ends_with(InspectorSelfTest::notBuilt)) << failure;
    }
}

} // namespace
} // namespace pelto
