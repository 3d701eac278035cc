#include "core/model/AutoLayout.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace autolayouttest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

TEST(AutoLayout, CaseNames) {
    testing::expectCaseNames<LayoutMode>({"none", "horizontal", "vertical", "grid"});
    testing::expectCaseNames<LayoutAlign>({"min", "center", "max", "spaceBetween", "baseline"});
    testing::expectCaseNames<SizingMode>({"fixed", "hug", "fill"});
    testing::expectCaseNames<GridTrackSizing>({"fixed", "flex", "hug"});
    for (const char* text : {"SpaceBetween", "space-between", "spacebetween", "space_between"})
        EXPECT_FALSE(fromString<LayoutAlign>(text)) << text;
}

TEST(AutoLayout, IsActiveForEveryModeButNone) {
    for (LayoutMode mode : allCases<LayoutMode>()) {
        AutoLayout layout;
        layout.mode = mode;
        EXPECT_EQ(layout.isActive(), mode != LayoutMode::none) << toString(mode);
    }
}

TEST(AutoLayout, Equality) {
    AutoLayout a;
    a.columns = {GridTrack{GridTrackSizing::fixed, 100}, GridTrack{}};
    AutoLayout b = a;
    EXPECT_EQ(a, b);
    std::swap(b.columns[0], b.columns[1]);
    EXPECT_NE(a, b) << "track order matters";
}

TEST(AutoLayout, Json) {
    const Json json = encodeJson(AutoLayout());
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"mode", "wrap", "gap", "counterGap", "padding",
                                                   "primaryAlign", "counterAlign", "counterSpaceBetween",
                                                   "strokesIncluded", "reverseZ", "columns", "rows"}));
    EXPECT_EQ(json["columns"], Json::array());
    EXPECT_EQ(json["rows"], Json::array());
    EXPECT_EQ(json["padding"], parseJson(R"({"top":0,"right":0,"bottom":0,"left":0})"));
    EXPECT_EQ(decodeJson<AutoLayout>(json), AutoLayout());

    AutoLayout grid;
    grid.mode = LayoutMode::grid;
    grid.wrap = true;
    grid.gap = 8;
    grid.counterGap = 12;
    grid.padding = {1, 2, 3, 4};
    grid.primaryAlign = LayoutAlign::spaceBetween;
    grid.counterAlign = LayoutAlign::baseline;
    grid.counterSpaceBetween = true;
    grid.strokesIncluded = true;
    grid.reverseZ = true;
    grid.columns = {GridTrack{GridTrackSizing::fixed, 120}, GridTrack{GridTrackSizing::hug, 0}};
    grid.rows = {GridTrack{}};
    testing::expectRoundTrip(grid);
    EXPECT_EQ(encodeJson(grid)["columns"][0], parseJson(R"({"sizing":"fixed","value":120})"));

    testing::expectEmptyObjectReadsAsDefault<AutoLayout>();
    testing::expectEmptyObjectReadsAsDefault<GridTrack>();
    EXPECT_EQ(decodeJson<AutoLayout>(parseJson(R"({"columns":[{"sizing":"fixed"}]})"), DecodeMode::tolerant)
                  .columns,
              (std::vector<GridTrack>{{GridTrackSizing::fixed, 1}}));

    const ModeFailureCase cases[] = {
        {R"({"mode":"none","wrap":false,"gap":0,"counterGap":0,"padding":{"top":0,"right":0,"bottom":0,"left":0},
            "primaryAlign":"min","counterAlign":"min","counterSpaceBetween":false,"strokesIncluded":false,
            "reverseZ":false,"columns":[]})",
         DecodeMode::strict, "No value for \"rows\" and no default."},
        {R"({"mode":"Grid"})", DecodeMode::tolerant, "\"Grid\" is not a case of LayoutMode."},
        {R"({"primaryAlign":"space-between"})", DecodeMode::tolerant,
         "\"space-between\" is not a case of LayoutAlign."},
        {R"({"wrap":"true"})", DecodeMode::tolerant, "Expected Bool, found String"},
        {R"({"rows":{}})", DecodeMode::tolerant, "Expected Array<Any>, found Dictionary"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<AutoLayout>(c.json, c.mode), c.error) << c.json;
    EXPECT_EQ(decodeFailure<GridTrack>(R"({"sizing":"flex"})"), "No value for \"value\" and no default.");
}

} // namespace autolayouttest
} // namespace pelto
