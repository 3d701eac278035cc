#include "core/model/StrokeProps.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace strokepropstest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

StrokeProps profiled(double weight, std::vector<WidthStop> stops) {
    StrokeProps s;
    s.weight = weight;
    s.widthProfile = std::move(stops);
    return s;
}

TEST(StrokeProps, WidthWithoutAProfileIsTheWeight) {
    StrokeProps plain;
    StrokeProps empty;
    empty.widthProfile = std::vector<WidthStop>{};
    for (const StrokeProps& s : {plain, empty}) {
        EXPECT_FALSE(s.hasVariableWidth());
        EXPECT_EQ(s.widthAt(0.5), 1);
    }
    EXPECT_NE(plain, empty) << "absent and empty profiles are distinct values";
    EXPECT_TRUE(profiled(1, {{0.5, 3}}).hasVariableWidth());
}

TEST(StrokeProps, WidthAlongAProfile) {
    struct Case {
        const char* name;
        StrokeProps stroke;
        double t;
        double expected;
    };
    const StrokeProps middle = profiled(2, {{0.5, 10}});
    const StrokeProps atStart = profiled(2, {{0, 10}});
    const StrokeProps atEnd = profiled(2, {{1, 10}});
    const StrokeProps twins = profiled(2, {{0.2, 4}, {0.2, 8}});
    const StrokeProps two = profiled(2, {{0.2, 4}, {0.8, 8}});
    const StrokeProps three = profiled(1, {{0.8, 8}, {0.2, 4}, {0.5, 6}});
    const Case cases[] = {
        {"middle stop, start", middle, 0, 2},
        {"middle stop, rising", middle, 0.25, 6},
        {"middle stop, at it", middle, 0.5, 10},
        {"middle stop, falling", middle, 0.75, 6},
        {"middle stop, end", middle, 1, 2},
        {"middle stop, before the path", middle, -1, 2},
        {"middle stop, past the path", middle, 2, 2},
        {"stop at 0, at it", atStart, 0, 10},
        {"stop at 0, before it", atStart, -0.5, 10},
        {"stop at 0, halfway", atStart, 0.5, 6},
        {"stop at 0, end", atStart, 1, 2},
        {"stop at 1, at it", atEnd, 1, 10},
        {"stop at 1, beyond it", atEnd, 1.5, 10},
        {"stop at 1, halfway", atEnd, 0.5, 6},
        {"stop at 1, start", atEnd, 0, 2},
        {"equal positions take the first stored", twins, 0.2, 4},
        {"equal positions ramp from the last stored", twins, 0.6, 5},
        {"between two stops, halfway", two, 0.5, 6},
        {"between two stops, at the second", two, 0.8, 8},
        {"unsorted stops, first pair", three, 0.35, 5},
        {"unsorted stops, second pair", three, 0.65, 7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.stroke.widthAt(c.t), c.expected, 1e-12) << c.name;
}

TEST(StrokeProps, UnsortedStopsBehaveAsSortedAndKeepTheirOrder) {
    const StrokeProps unsorted = profiled(2, {{0.8, 8}, {0.2, 4}});
    const StrokeProps sorted = profiled(2, {{0.2, 4}, {0.8, 8}});
    for (double t = -0.25; t <= 1.25; t += 0.05)
        EXPECT_EQ(unsorted.widthAt(t), sorted.widthAt(t)) << "t = " << t;
    EXPECT_EQ(unsorted.widthProfile->front(), (WidthStop{0.8, 8}));
    EXPECT_EQ(encodeJson(unsorted)["widthProfile"][0]["position"], 0.8);
}

TEST(StrokeProps, NaNPlaceFallsBackToTheWeight) {
    EXPECT_EQ(profiled(3, {{0.2, 4}, {0.8, 8}}).widthAt(std::numeric_limits<double>::quiet_NaN()), 3);
}

TEST(StrokeProps, DashesWithoutAPositiveLengthAreSolid) {
    struct Case {
        std::vector<double> dashes;
        bool dashed;
    };
    const Case cases[] = {{{}, false}, {{0, 0}, false}, {{0}, false}, {{4, 2}, true}, {{0, 2}, true}};
    for (const Case& c : cases) {
        StrokeProps s;
        s.dashes = c.dashes;
        EXPECT_EQ(s.isDashed(), c.dashed) << writeJson(encodeJson(c.dashes));
    }
}

TEST(StrokeProps, DefaultJson) {
    const Json expected = parseJson(R"({"weight":1,"align":"inside","startCap":"none","endCap":"none",
        "join":"miter","miterLimit":4,"dashes":[]})");
    EXPECT_EQ(encodeJson(StrokeProps()), expected);
    StrokeProps empty;
    empty.widthProfile = std::vector<WidthStop>{};
    EXPECT_EQ(encodeJson(empty)["widthProfile"], Json::array());
}

TEST(StrokeProps, RoundTripsEveryField) {
    StrokeProps s;
    s.weight = 2.5;
    s.sides = EdgeInsets4{1, 2, 3, 4};
    s.align = StrokeAlign::outside;
    s.startCap = StrokeCap::reversedTriangle;
    s.endCap = StrokeCap::diamondArrow;
    s.join = StrokeJoin::round;
    s.miterLimit = 10;
    s.dashes = {4, 2};
    s.widthProfile = std::vector<WidthStop>{{0.3, 5}, {0.1, 2}};
    const Json json = encodeJson(s);
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"weight", "sides", "align", "startCap", "endCap", "join",
                                                   "miterLimit", "dashes", "widthProfile"}));
    EXPECT_EQ(json["sides"], parseJson(R"({"top":1,"right":2,"bottom":3,"left":4})"));
    EXPECT_EQ(json["widthProfile"][1], parseJson(R"({"position":0.1,"width":2})"));
    testing::expectRoundTrip(s);
}

TEST(StrokeProps, EnumerationsByCaseName) {
    EXPECT_EQ(toString(StrokeCap::triangleArrow), "triangleArrow");
    EXPECT_EQ(allCases<StrokeCap>().size(), 8u);
    EXPECT_EQ(allCases<StrokeAlign>()[0], StrokeAlign::center);
    EXPECT_EQ(allCases<StrokeJoin>()[1], StrokeJoin::bevel);
    EXPECT_FALSE(fromString<StrokeAlign>("Inside"));
    EXPECT_FALSE(fromString<StrokeJoin>("Miter"));
}

TEST(StrokeProps, Decoding) {
    EXPECT_EQ(decodeJson<StrokeProps>(Json::object(), DecodeMode::tolerant), StrokeProps());
    EXPECT_EQ(decodeJson<WidthStop>(Json::object(), DecodeMode::tolerant), (WidthStop{0, 0}));
    const char* complete = R"({"weight":1,"align":"inside","startCap":"none","endCap":"none",
        "join":"miter","miterLimit":4,"dashes":[],"sides":null,"widthProfile":null,"extra":true})";
    EXPECT_EQ(decodeJson<StrokeProps>(parseJson(complete)), StrokeProps()) << "null optionals are absent";

    const ModeFailureCase cases[] = {
        {R"({"weight":1,"align":"inside","startCap":"none","endCap":"none","join":"miter","miterLimit":4})",
         DecodeMode::strict, "No value for \"dashes\" and no default."},
        {R"({"align":"Inside"})", DecodeMode::tolerant, "\"Inside\" is not a case of StrokeAlign."},
        {R"({"join":"square"})", DecodeMode::tolerant, "\"square\" is not a case of StrokeJoin."},
        {R"({"weight":"1"})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"dashes":[1,"2"]})", DecodeMode::tolerant, "Expected Double, found String"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<StrokeProps>(c.json, c.mode), c.error) << c.json;
    EXPECT_EQ(decodeFailure<WidthStop>(R"({"position":0})"), "No value for \"width\" and no default.");
}

} // namespace strokepropstest
} // namespace pelto
