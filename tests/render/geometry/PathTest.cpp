#include "render/geometry/Path.h"
#include <gtest/gtest.h>
TEST(PathPlaceholder, Builds) { SUCCEED(); }
