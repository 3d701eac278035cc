#include <gtest/gtest.h>
TEST(LayoutPlaceholder, Builds) { SUCCEED(); }
