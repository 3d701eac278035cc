#include "core/model/Scrolling.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace scrollingtest {

TEST(Scrolling, CaseNames) {
    testing::expectCaseNames<OverflowDirection>({"none", "horizontal", "vertical", "both"});
    testing::expectCaseNames<ScrollBehavior>({"scrolls", "fixed", "sticky"});
}

} // namespace scrollingtest
} // namespace pelto
