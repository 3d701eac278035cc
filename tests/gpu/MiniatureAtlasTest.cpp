// Miniature pages: cell allocation, validity across page reuse, batches in flight, and drawing.

#include "gpu/MiniatureAtlas.h"
#include "gpu/CPUDevice.h"
#include "gpu/Renderer.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace miniatureatlastest {

using Cell = MiniatureAtlas::Cell;

struct Atlas {
    std::shared_ptr<CPUDevice> device = std::make_shared<CPUDevice>();
    std::unique_ptr<Renderer> renderer =
        std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}));
    MiniatureAtlas atlas{*renderer};
};

TEST(MiniatureAtlasTest, CellsArePackedOnShelvesOfEightPixelSteps) {
    struct Step {
        std::string name;
        int width, height;
        std::optional<std::pair<int, int>> at; // top-left of the cell, page 0
    };
    const std::vector<std::pair<std::string, std::vector<Step>>> sequences = {
        {"gutter limits",
         {{"4093 wide is 4097 with the gutter", 4093, 10, std::nullopt},
          {"4093 high", 10, 4093, std::nullopt},
          {"4092 wide fits an empty page", 4092, 10, std::pair{2, 2}}}},
        {"shelf sharing",
         {{"height 1 takes a shelf of 8", 10, 1, std::pair{2, 2}},
          {"height 4 (8 with the gutter) shares it", 10, 4, std::pair{16, 2}},
          {"height 5 (9) starts a shelf of 16", 10, 5, std::pair{2, 10}},
          {"height 12 (16) shares that one", 20, 12, std::pair{16, 10}},
          {"height 4 again goes back to the first shelf", 30, 4, std::pair{30, 2}}}},
        {"a full row starts a new shelf",
         {{"most of a row", 4000, 4, std::pair{2, 2}},
          {"the rest is too narrow", 100, 4, std::pair{2, 10}},
          {"a narrow one still fits the first row", 80, 4, std::pair{4006, 2}}}},
    };
    for (const auto& [name, steps] : sequences) {
        Atlas a;
        const std::int64_t epoch = a.atlas.begin();
        for (const Step& s : steps) {
            const std::optional<Cell> cell = a.atlas.reserve(s.width, s.height, epoch);
            ASSERT_EQ(cell.has_value(), s.at.has_value()) << name << ": " << s.name;
            if (!cell)
                continue;
            EXPECT_EQ(cell->page, 0) << name << ": " << s.name;
            EXPECT_EQ(std::pair(cell->x, cell->y), *s.at) << name << ": " << s.name;
            EXPECT_EQ(std::pair(cell->width, cell->height), std::pair(s.width, s.height))
                << name << ": " << s.name;
        }
    }
}

TEST(MiniatureAtlasTest, PagesInUseByABatchInFlightAreNeverEmptied) {
    Atlas a;
    const std::int64_t first = a.atlas.begin();
    std::vector<Cell> cells;
    for (std::uint64_t key = 1; key <= 4; ++key) {
        const std::optional<Cell> cell = a.atlas.reserve(4092, 4092, first);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->page, int(key) - 1);
        EXPECT_TRUE(a.atlas.commit(key, *cell, {}));
        cells.push_back(*cell);
    }
    EXPECT_EQ(a.atlas.pageCount(), 4u);
    EXPECT_FALSE(a.atlas.reserve(10, 10, first)) << "every page is used by the open batch";
    a.atlas.end(12345); // never begun: changes nothing
    EXPECT_FALSE(a.atlas.reserve(10, 10, first));

    a.atlas.end(first);
    const std::int64_t second = a.atlas.begin();
    // Pages 1–3 are used by the second batch, so page 0 is the least recently used.
    const std::vector<std::uint64_t> used = {2, 3, 4};
    EXPECT_TRUE(a.atlas.valid(used, second));
    const std::optional<Cell> cell = a.atlas.reserve(10, 10, second);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->page, 0);
    EXPECT_EQ(cell->generation, 1);
    EXPECT_EQ(a.atlas.pageCount(), 4u);
    const std::vector<std::uint64_t> evicted = {1};
    EXPECT_FALSE(a.atlas.valid(evicted, second)) << "its cell went with the page";
    EXPECT_FALSE(a.atlas.commit(1, cells[0], {})) << "a stale cell cannot be committed";
    EXPECT_TRUE(a.atlas.valid(used, second));
    {
        std::lock_guard g(a.atlas.lock());
        EXPECT_EQ(a.atlas.live(2, second), cells[1]);
        EXPECT_EQ(a.atlas.live(1, second), std::nullopt);
    }
    EXPECT_EQ(a.atlas.pendingCount(), 3u) << "the emptied page's job was dropped";
}

TEST(MiniatureAtlasTest, FlushDrawsCellsIntoTheirPage) {
    Atlas a;
    EXPECT_EQ(a.atlas.flush().count, 0);
    EXPECT_TRUE(a.atlas.flush().ok);

    const std::int64_t epoch = a.atlas.begin();
    const std::optional<Cell> first = a.atlas.reserve(8, 8, epoch);
    const std::optional<Cell> second = a.atlas.reserve(6, 6, epoch);
    ASSERT_TRUE(first && second);
    const auto square = [](const Cell& c, Color colour) {
        return std::vector<Item>{
            Item::fill(Path::rect({{double(c.x), double(c.y)}, {double(c.width), double(c.height)}}),
                       Paint::solid(colour), {})};
    };
    EXPECT_TRUE(a.atlas.commit(7, *first, square(*first, {1, 0, 0, 1})));
    EXPECT_TRUE(a.atlas.commit(8, *second, square(*second, {0, 0, 1, 1})));
    const MiniatureAtlas::FlushResult r = a.atlas.flush();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 2);
    a.atlas.end(epoch);

    const test::Pixels page = test::readBack(*a.device, a.atlas.pageTexture(0));
    struct Probe {
        std::string name;
        int x, y;
        test::RGBA8 expected;
    };
    const std::vector<Probe> probes = {
        {"first cell", first->x + 3, first->y + 3, {255, 0, 0, 255}},
        {"second cell", second->x + 2, second->y + 2, {0, 0, 255, 255}},
        {"gutter stays clear", first->x - 1, first->y, {0, 0, 0, 0}},
        {"outside the cells", 100, 100, {0, 0, 0, 0}},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(page.at(p.x, p.y), p.expected) << p.name;
}

TEST(MiniatureAtlasTest, KeysWhoseDrawingFailedAreRefusedUntilPurge) {
    Atlas a;
    const std::int64_t epoch = a.atlas.begin();
    const std::optional<Cell> cell = a.atlas.reserve(20, 20, epoch);
    ASSERT_TRUE(cell);
    // Clips nested deeper than the kernel keeps make the render answer false.
    std::vector<Item> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(
            Item::pushClip(Path::rect({{double(cell->x), double(cell->y)}, {20, 20}}), {}, false));
    items.push_back(Item::fill(Path::rect({{double(cell->x), double(cell->y)}, {20, 20}}),
                               Paint::solid({1, 0, 0, 1}), {}));
    for (int i = 0; i < 4; ++i)
        items.push_back(Item::popClip());
    ASSERT_TRUE(a.atlas.commit(5, *cell, items));
    EXPECT_FALSE(a.atlas.flush().ok);
    const std::vector<std::uint64_t> key = {5};
    EXPECT_FALSE(a.atlas.valid(key, epoch));
    const std::optional<Cell> again = a.atlas.reserve(20, 20, epoch);
    ASSERT_TRUE(again);
    EXPECT_FALSE(a.atlas.commit(5, *again, {})) << "refused";

    a.atlas.purge();
    EXPECT_EQ(a.atlas.pageCount(), 1u) << "pages stay";
    const std::optional<Cell> fresh = a.atlas.reserve(20, 20, epoch);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->generation, 1);
    EXPECT_EQ(std::pair(fresh->x, fresh->y), std::pair(2, 2)) << "the page was emptied";
    EXPECT_FALSE(a.atlas.commit(5, *again, {})) << "the cell from before the purge is stale";
    EXPECT_TRUE(a.atlas.commit(5, *fresh, {}));
}

} // namespace miniatureatlastest
} // namespace pelto::GPU
