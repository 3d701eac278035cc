// Shelf packing of effect jobs into the shared atlas.

#include "gpu/EffectAtlas.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace effectatlastest {

TEST(EffectAtlasTest, JobsArePackedOnShelves) {
    const AtlasRegion missing{0, 0, 0, 0, true};
    struct Case {
        std::string name;
        std::vector<std::pair<int, int>> sizes;
        AtlasLayout expected;
    };
    const std::vector<Case> cases = {
        {"one drop shadow", {{300, 200}}, {2048, 200, {{0, 0, 300, 200, false}}}},
        {"a new shelf when the row is full",
         {{1500, 100}, {1000, 100}, {600, 100}},
         {2048, 200, {{0, 0, 1500, 100, false}, {0, 100, 1000, 100, false}, {1000, 100, 600, 100, false}}}},
        {"shelf height is the tallest job on it",
         {{1000, 50}, {1000, 120}, {100, 10}},
         {2048, 130, {{0, 0, 1000, 50, false}, {1000, 0, 1000, 120, false}, {0, 120, 100, 10, false}}}},
        {"the widest job sets the width",
         {{3000, 10}, {10, 10}},
         {3000, 20, {{0, 0, 3000, 10, false}, {0, 10, 10, 10, false}}}},
        {"too wide for any atlas",
         {{500, 40}, {20000, 40}, {500, 40}},
         // The missing job still started a shelf, so the next one goes below.
         {16384, 80, {{0, 0, 500, 40, false}, missing, {0, 40, 500, 40, false}}}},
        {"no jobs", {}, {2048, 1, {}}},
        {"an empty job", {{0, 0}}, {2048, 1, {{0, 0, 0, 0, false}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packEffectAtlas(c.sizes), c.expected) << c.name;
}

TEST(EffectAtlasTest, AtlasesStayWithinTheirPixelBudget) {
    // Tall jobs pile up: once the next would take the atlas past its budget it is missing, and a
    // later one that still fits on the open shelf is placed.
    const int limit = int(maxAtlasPixels / minAtlasWidth); // 8192 rows at the narrowest width
    const std::vector<std::pair<int, int>> sizes = {{2048, limit - 100}, {2048, 200}, {2048, 100}};
    const AtlasLayout got = packEffectAtlas(sizes);
    EXPECT_EQ(got.width, 2048);
    ASSERT_EQ(got.regions.size(), 3u);
    EXPECT_FALSE(got.regions[0].missing);
    EXPECT_TRUE(got.regions[1].missing);
    EXPECT_FALSE(got.regions[2].missing);
    EXPECT_EQ(got.regions[2].y, float(limit - 100));
    EXPECT_LE(std::int64_t(got.width) * got.height, maxAtlasPixels);

    // The widest atlas has the fewest rows, never gigabytes of them.
    const AtlasLayout wide = packEffectAtlas(std::vector<std::pair<int, int>>{{16384, 1000}, {16384, 1000}});
    EXPECT_FALSE(wide.regions[0].missing);
    EXPECT_TRUE(wide.regions[1].missing);
    EXPECT_LE(std::int64_t(wide.width) * wide.height, maxAtlasPixels);
}

// Places taken and given back in turn; each step's answer is checked, so a place handed out twice
// or a gap that is never reused shows at the step where it happens.
TEST(EffectAtlasTest, KeptPlacesAreReusedOnceGivenBack) {
    using Place = std::optional<std::pair<int, int>>;
    struct Step {
        bool take;
        int x, y, w, h;
        Place expected;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        int bottom;
    };
    const std::vector<Case> cases = {
        {"shelves of rounded heights",
         {{true, 0, 0, 60, 30, Place{{0, 0}}},
          {true, 0, 0, 40, 20, Place{{60, 0}}},
          {true, 0, 0, 40, 10, Place{{0, 32}}},
          {true, 0, 0, 10, 33, Place{{0, 48}}}},
         88},
        {"a gap given back takes a job of its width or less",
         {{true, 0, 0, 50, 16, Place{{0, 0}}},
          {true, 0, 0, 50, 16, Place{{50, 0}}},
          {false, 0, 0, 50, 0, {}},
          {true, 0, 0, 40, 16, Place{{0, 0}}},
          {true, 0, 0, 20, 16, Place{{0, 16}}}},
         32},
        {"empty bottom shelves close",
         {{true, 0, 0, 100, 40, Place{{0, 0}}},
          {true, 0, 0, 100, 40, Place{{0, 40}}},
          {false, 0, 40, 100, 0, {}},
          {true, 0, 0, 10, 64, Place{{0, 40}}}},
         104},
        {"no room",
         {{true, 0, 0, 101, 8, {}},
          {true, 0, 0, 0, 8, {}},
          {true, 0, 0, 100, 100, Place{{0, 0}}},
          {true, 0, 0, 1, 1, {}}},
         104},
    };
    for (const Case& c : cases) {
        ShelfAllocator places(100, 104);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.take)
                EXPECT_EQ(places.allocate(s.w, s.h), s.expected) << c.name << ", step " << i;
            else
                places.release(s.x, s.y, s.w);
        }
        EXPECT_EQ(places.bottom(), c.bottom) << c.name;
    }
}

} // namespace effectatlastest
} // namespace pelto::GPU
