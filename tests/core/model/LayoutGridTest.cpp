#include "core/model/LayoutGrid.h"
#include "core/coding/Record.h"

#include "GridFixtures.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace layoutgridtest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

using testing::lanes;

TEST(LayoutGrid, LinePositions) {
    using P = LayoutGridPattern;
    using A = LayoutGridAlignment;
    LayoutGrid hidden;
    hidden.visible = false;
    LayoutGrid noCells;
    noCells.sectionSize = 0;
    LayoutGrid thirds;
    thirds.sectionSize = 0.1;
    struct Case {
        const char* name;
        LayoutGrid grid;
        Size frame;
        std::int64_t limit;
        GridLines expected;
    };
    const Case cases[] = {
        {"square grid", {}, {25, 12}, 2000, {{0, 10, 20}, {0, 10}}},
        {"far edge on a line", {}, {30, 10}, 2000, {{0, 10, 20, 30}, {0, 10}}},
        {"limit per axis", {}, {30, 10}, 2, {{0, 10}, {0, 10}}},
        {"no limit", {}, {30, 10}, 0, {}},
        {"negative limit", {}, {30, 10}, -4, {}},
        {"empty frame keeps the edge", {}, {0, 0}, 5, {{0}, {0}}},
        {"negative frame", {}, {-1, 5}, 5, {{}, {0}}},
        {"repeated addition", thirds, {0.3, 0}, 10, {{0, 0.1, 0.2}, {0}}},
        {"hidden", hidden, {100, 100}, 2000, {}},
        {"no cell size", noCells, {100, 100}, 2000, {}},
        {"stretch columns",
         lanes(P::columns, A::stretch, 5, 10, 20, 0),
         {340, 50},
         2000,
         {{0, 52, 72, 124, 144, 196, 216, 268, 288, 340}, {}}},
        {"limit does not bound columns",
         lanes(P::columns, A::stretch, 5, 10, 20, 0),
         {340, 50},
         1,
         {{0, 52, 72, 124, 144, 196, 216, 268, 288, 340}, {}}},
        {"centred rows",
         lanes(P::rows, A::center, 3, 100, 10, 7),
         {50, 400},
         2000,
         {{}, {40, 140, 150, 250, 260, 360}}},
        {"columns at the far edge",
         lanes(P::columns, A::max, 2, 50, 10, 20),
         {300, 10},
         2000,
         {{170, 220, 230, 280}, {}}},
        {"rows from the top", lanes(P::rows, A::min, 2, 30, 5, 4), {10, 300}, 2000, {{}, {4, 34, 39, 69}}},
        {"frame narrower than the offsets", lanes(P::columns, A::stretch, 1, 10, 0, 30), {50, 10}, 2000, {}},
        {"gutters eat the frame", lanes(P::columns, A::stretch, 5, 10, 30, 0), {100, 10}, 2000, {}},
        {"count 0 is one column",
         lanes(P::columns, A::stretch, 0, 10, 20, 15),
         {100, 10},
         2000,
         {{15, 85}, {}}},
        {"count -3 is one row", lanes(P::rows, A::stretch, -3, 10, 20, 15), {10, 100}, 2000, {{}, {15, 85}}},
        {"no section size", lanes(P::columns, A::min, 3, 0, 10, 0), {100, 10}, 2000, {}},
        {"overflowing columns are still listed",
         lanes(P::columns, A::min, 2, 80, 10, 0),
         {100, 10},
         2000,
         {{0, 80, 90, 170}, {}}},
    };
    for (const Case& c : cases) {
        const GridLines got = c.grid.lines(c.frame, c.limit);
        EXPECT_EQ(got.x, c.expected.x) << c.name;
        EXPECT_EQ(got.y, c.expected.y) << c.name;
    }
}

TEST(LayoutGrid, HugeCountFromAFileListsABoundedNumberOfItems) {
    LayoutGrid grid;
    grid.pattern = LayoutGridPattern::columns;
    grid.alignment = LayoutGridAlignment::stretch;
    grid.gutter = 0;
    grid.count = std::int64_t{1} << 40;
    const GridLines lines = grid.lines(Size{1e9, 10}, 2000);
    EXPECT_EQ(lines.x.size(), static_cast<std::size_t>(2 * LayoutGrid::maxListedItems));
    EXPECT_TRUE(lines.y.empty());
}

TEST(LayoutGrid, Json) {
    const Json expected = parseJson(R"({"pattern":"grid","visible":true,"color":{"r":1,"g":0,"b":0,"a":0.1},
        "sectionSize":10,"alignment":"stretch","count":5,"gutter":20,"offset":0})");
    EXPECT_EQ(encodeJson(LayoutGrid()), expected);
    EXPECT_TRUE(encodeJson(LayoutGrid())["count"].is_number_integer());
    testing::expectRoundTrip(lanes(LayoutGridPattern::rows, LayoutGridAlignment::center, 3, 100, 10, 7));
    testing::expectEmptyObjectReadsAsDefault<LayoutGrid>();
    EXPECT_EQ(decodeJson<LayoutGrid>(parseJson(R"({"color":{"a":0.5}})"), DecodeMode::tolerant).color,
              (RGBA{1, 0, 0, 0.5}))
        << "a partial colour takes the grid's own default colour, not black";

    const ModeFailureCase cases[] = {
        {R"({"pattern":"grid","visible":true,"color":{"r":1,"g":0,"b":0,"a":0.1},"sectionSize":10,
            "alignment":"stretch","count":5,"gutter":20})",
         DecodeMode::strict, "No value for \"offset\" and no default."},
        {R"({"pattern":"Columns"})", DecodeMode::tolerant, "\"Columns\" is not a case of LayoutGridPattern."},
        {R"({"alignment":"left"})", DecodeMode::tolerant, "\"left\" is not a case of LayoutGridAlignment."},
        {R"({"count":2.5})", DecodeMode::tolerant, "2.5 does not fit Int"},
        {R"({"visible":1})", DecodeMode::tolerant, "Expected Bool, found Number"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<LayoutGrid>(c.json, c.mode), c.error) << c.json;
}

} // namespace layoutgridtest
} // namespace pelto
