// The layer list's icon images: AppIcons' set, platform-style names included, and the placeholder
// for anything else, one entry per key (device-pixel ratio included).

#include "ui/left/SymbolCache.h"
#include "ui/foundation/AppIcons.h"

#include <gtest/gtest.h>

namespace pelto::test {
namespace {

int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return count;
}

TEST(SymbolCacheTest, EveryNameDrawsSomething) {
    SymbolCache cache;
    const auto placeholder =
        cache.image("square-placeholder", 12, SymbolCache::Tint::text, 300, Appearance::light, 1);
    ASSERT_TRUE(placeholder);
    for (const char* name : {"triangle", "line.diagonal"}) {
        EXPECT_TRUE(AppIcons::isCustom(name)) << name;
        const auto image = cache.image(name, 12, SymbolCache::Tint::text, 300, Appearance::light, 1);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(inkedPixels(*image), 10) << name;
        EXPECT_NE(*image, *placeholder) << name;
    }
    const auto unknown = cache.image("no-such-icon", 12, SymbolCache::Tint::text, 300, Appearance::light, 1);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, *placeholder) << "an unknown name draws the placeholder";
}

TEST(SymbolCacheTest, KeysIncludeTheRatio) {
    SymbolCache cache;
    const auto one = cache.image("hashtag", 12, SymbolCache::Tint::accent, 300, Appearance::light, 1);
    const auto two = cache.image("hashtag", 12, SymbolCache::Tint::accent, 300, Appearance::light, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->width() * 2, two->width());
    EXPECT_EQ(cache.size(), 2u);
    (void)cache.image("hashtag", 12, SymbolCache::Tint::accent, 300, Appearance::light, 2);
    EXPECT_EQ(cache.size(), 2u);
    (void)cache.image("hashtag", 12, SymbolCache::Tint::accent, 300, Appearance::dark, 2);
    EXPECT_EQ(cache.size(), 3u);
}

} // namespace
} // namespace pelto::test
