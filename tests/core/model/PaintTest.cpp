#include "core/model/Paint.h"
#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace pelto {
namespace painttest {

using testing::decodeFailure;
using testing::keysOf;

/// A fully written default paint with one key changed or removed.
Json paintJsonWith(const std::string& key, const std::optional<Json>& value) {
    Json tree = encodeJson(Paint());
    if (value)
        tree[key] = *value;
    else
        tree.erase(key);
    return tree;
}

TEST(PaintKind, GradientKindsAndCaseNames) {
    struct Case {
        PaintKind kind;
        const char* name;
        bool gradient;
    };
    const Case cases[] = {
        {PaintKind::solid, "solid", false},
        {PaintKind::linearGradient, "linearGradient", true},
        {PaintKind::radialGradient, "radialGradient", true},
        {PaintKind::angularGradient, "angularGradient", true},
        {PaintKind::diamondGradient, "diamondGradient", true},
        {PaintKind::image, "image", false},
        {PaintKind::pattern, "pattern", false},
    };
    ASSERT_EQ(allCases<PaintKind>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allCases<PaintKind>()[i], c.kind) << c.name << ": declaration order";
        EXPECT_EQ(toString(c.kind), c.name);
        EXPECT_EQ(fromString<PaintKind>(c.name), c.kind) << c.name;
        EXPECT_EQ(isGradient(c.kind), c.gradient) << c.name;
    }
    const char* scaleNames[] = {"fill", "fit", "crop", "tile"};
    for (std::size_t i = 0; i < std::size(scaleNames); ++i)
        EXPECT_EQ(toString(allCases<ImageScaleMode>()[i]), scaleNames[i]);
}

TEST(Paint, DefaultValuesAndJsonKeys) {
    const Paint p;
    EXPECT_EQ(p.color, (RGBA{0.85, 0.85, 0.85, 1}));
    EXPECT_EQ(p.gradientHandles, (std::vector<Point>{{0.5, 0}, {0.5, 1}, {0, 0}}));
    EXPECT_TRUE(p.imageTransform.isIdentity());
    EXPECT_EQ(Paint::schemaDefault(), p);

    const Json tree = encodeJson(p);
    EXPECT_EQ(keysOf(tree),
              (std::set<std::string>{"kind", "visible", "opacity", "blendMode", "color", "stops",
                                     "gradientHandles", "scaleMode", "imageTransform", "scalingFactor",
                                     "imageRotation", "filters", "patternSpacing"}));
    EXPECT_EQ(tree["kind"], "solid");
    EXPECT_EQ(tree["blendMode"], "normal");
    EXPECT_EQ(tree["scaleMode"], "fill");
    EXPECT_EQ(tree["stops"], Json::array());
    EXPECT_EQ(tree["gradientHandles"], parseJson("[[0.5,0],[0.5,1],[0,0]]"));
    EXPECT_EQ(tree["imageTransform"], parseJson("[1,0,0,1,0,0]"));
    EXPECT_EQ(tree["patternSpacing"], parseJson("[0,0]"));
    EXPECT_EQ(keysOf(tree["filters"]),
              (std::set<std::string>{"exposure", "contrast", "saturation", "temperature", "tint",
                                     "highlights", "shadows"}));
    EXPECT_EQ(decodeJson<Paint>(tree), p);
}

TEST(Paint, EveryFieldRoundTrips) {
    Paint p = Paint::gradient(PaintKind::angularGradient, {GradientStop{0, RGBA::white(), "VariableID:1"},
                                                           GradientStop{1.5, RGBA::clear()}});
    p.visible = false;
    p.opacity = 0.4;
    p.blendMode = BlendMode::luminosity;
    p.color = {0.1, 0.2, 0.3, 0.4};
    p.colorVariable = "VariableID:2";
    p.imageHash = "abc";
    p.scaleMode = ImageScaleMode::tile;
    p.imageTransform = {2, 0.5, -0.5, 2, 0.25, -0.25};
    p.scalingFactor = 0.5;
    p.imageRotation = -7;
    p.filters.tint = -0.3;
    p.filters.shadows = 1;
    p.patternSource = NodeID(3, 9);
    p.patternSpacing = {4, -2};
    const Json tree = encodeJson(p);
    EXPECT_EQ(tree["patternSource"], NodeID(3, 9).raw);
    EXPECT_EQ(tree["stops"][0]["variable"], "VariableID:1");
    EXPECT_FALSE(tree["stops"][1].contains("variable"));
    EXPECT_EQ(decodeJson<Paint>(parseJson(writeJson(tree))), p);
}

TEST(Paint, OptionalKeysFollowPresence) {
    Paint p;
    p.colorVariable = "VariableID:7";
    EXPECT_EQ(encodeJson(p)["colorVariable"], "VariableID:7");
    p.colorVariable.reset();
    EXPECT_FALSE(encodeJson(p).contains("colorVariable"));

    // A null optional reads as absent, in both modes.
    for (DecodeMode mode : {DecodeMode::strict, DecodeMode::tolerant}) {
        const Paint read = decodeJson<Paint>(paintJsonWith("imageHash", Json()), mode);
        EXPECT_FALSE(read.imageHash);
    }
}

TEST(Paint, GradientFactoryHandles) {
    const std::vector<Point> linear{{0.5, 0}, {0.5, 1}, {0, 0}};
    const std::vector<Point> centred{{0.5, 0.5}, {0.5, 1}, {0, 0.5}};
    const std::vector<GradientStop> stops{{0, RGBA::black()}, {1, RGBA::white()}};
    struct Case {
        PaintKind kind;
        const std::vector<Point>& handles;
    };
    const Case cases[] = {
        {PaintKind::linearGradient, linear},   {PaintKind::radialGradient, centred},
        {PaintKind::angularGradient, centred}, {PaintKind::diamondGradient, centred},
        {PaintKind::solid, centred},           {PaintKind::image, centred},
    };
    for (const Case& c : cases) {
        const Paint p = Paint::gradient(c.kind, stops);
        EXPECT_EQ(p.kind, c.kind) << toString(c.kind);
        EXPECT_EQ(p.gradientHandles, c.handles) << toString(c.kind);
        EXPECT_EQ(p.stops, stops) << toString(c.kind);
        // Everything else stays at the default.
        Paint rest = p;
        rest.kind = PaintKind::solid;
        rest.stops.clear();
        rest.gradientHandles = Paint().gradientHandles;
        EXPECT_EQ(rest, Paint()) << toString(c.kind);
    }
}

TEST(Paint, SolidAndImageFactories) {
    Paint expected;
    expected.color = RGBA::white();
    expected.opacity = 0.5;
    EXPECT_EQ(Paint::solid(RGBA::white(), 0.5), expected);

    expected = Paint();
    expected.kind = PaintKind::image;
    expected.imageHash = "deadbeef";
    expected.scaleMode = ImageScaleMode::crop;
    EXPECT_EQ(Paint::image("deadbeef", ImageScaleMode::crop), expected);
}

TEST(Paint, Invisibility) {
    auto with = [](auto edit) {
        Paint p;
        edit(p);
        return p;
    };
    struct Case {
        const char* label;
        Paint paint;
        bool invisible;
    };
    const Case cases[] = {
        {"default", Paint(), false},
        {"hidden", with([](Paint& p) { p.visible = false; }), true},
        {"solid at opacity 0", Paint::solid(RGBA::black(), 0), true},
        {"negative opacity", with([](Paint& p) { p.opacity = -0.1; }), true},
        {"tiny opacity", with([](Paint& p) { p.opacity = 1e-9; }), false},
        {"solid with clear colour", Paint::solid(RGBA::clear(), 1), true},
        {"solid with negative alpha", Paint::solid({1, 0, 0, -1}, 1), true},
        {"linear gradient with clear colour", with([](Paint& p) {
             p.kind = PaintKind::linearGradient;
             p.color = RGBA::clear();
         }),
         false},
        {"image with clear colour", with([](Paint& p) {
             p.kind = PaintKind::image;
             p.color.a = 0;
         }),
         false},
        {"hidden gradient", with([](Paint& p) {
             p.kind = PaintKind::radialGradient;
             p.visible = false;
         }),
         true},
        {"pattern at opacity 0", with([](Paint& p) {
             p.kind = PaintKind::pattern;
             p.opacity = 0;
         }),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.paint.isInvisible(), c.invisible) << c.label;
}

TEST(Paint, QuarterTurnsUseTheLowTwoBits) {
    const std::pair<std::int64_t, int> cases[] = {
        {0, 0},  {1, 1},  {3, 3},  {4, 0},  {5, 1},
        {-1, 3}, {-2, 2}, {-4, 0}, {-5, 3}, {std::numeric_limits<std::int64_t>::min(), 0}};
    for (const auto& [rotation, turns] : cases) {
        Paint p;
        p.imageRotation = rotation;
        EXPECT_EQ(p.quarterTurns(), turns) << rotation;
    }
}

TEST(Paint, StrictAndTolerantReading) {
    // A missing required key fails strictly and comes from the default tolerantly.
    EXPECT_EQ(decodeFailure<Paint>(paintJsonWith("scaleMode", std::nullopt), DecodeMode::strict),
              "No value for \"scaleMode\" and no default.");
    EXPECT_EQ(decodeFailure<Paint>(paintJsonWith("stops", Json()), DecodeMode::strict),
              "No value for \"stops\" and no default.");
    Paint expected;
    expected.opacity = 0.5;
    Json partial = paintJsonWith("opacity", 0.5);
    partial.erase("scaleMode");
    EXPECT_EQ(decodeJson<Paint>(partial, DecodeMode::tolerant), expected);

    EXPECT_EQ(decodeJson<Paint>(Json::object(), DecodeMode::tolerant), Paint::schemaDefault());

    // Nested records fill their own gaps: a stop without a colour takes GradientStop's black, filters
    // missing a value take 0.
    const Paint nested = decodeJson<Paint>(
        parseJson(R"({"stops":[{"position":0.25}],"filters":{"tint":0.5}})"), DecodeMode::tolerant);
    ASSERT_EQ(nested.stops.size(), 1u);
    EXPECT_EQ(nested.stops[0], (GradientStop{0.25, RGBA::black()}));
    ImageFilters filters;
    filters.tint = 0.5;
    EXPECT_EQ(nested.filters, filters);

    // Present values of the wrong kind, or unknown case names, fail in both modes.
    struct Case {
        const char* key;
        Json value;
        const char* error;
    };
    const Case cases[] = {
        {"kind", "conicGradient", "\"conicGradient\" is not a case of PaintKind."},
        {"scaleMode", "stretch", "\"stretch\" is not a case of ImageScaleMode."},
        {"blendMode", "Normal", "\"Normal\" is not a case of BlendMode."},
        {"visible", 1, "Expected Bool, found Number"},
        {"opacity", "1", "Expected Double, found String"},
        {"imageRotation", 1.5, "1.5 does not fit Int"},
        {"stops", Json::object(), "Expected Array<Any>, found Dictionary"},
        {"colorVariable", 3, "Expected String, found Number"},
    };
    for (const Case& c : cases) {
        for (DecodeMode mode : {DecodeMode::strict, DecodeMode::tolerant})
            EXPECT_EQ(decodeFailure<Paint>(paintJsonWith(c.key, c.value), mode), c.error) << c.key;
    }
}

TEST(GradientStop, CodingAndDefaults) {
    const GradientStop stop{0.5, RGBA::white()};
    EXPECT_EQ(keysOf(encodeJson(stop)), (std::set<std::string>{"position", "color"}));
    EXPECT_EQ(keysOf(encodeJson(GradientStop{0.5, RGBA::white(), "V"})),
              (std::set<std::string>{"position", "color", "variable"}));
    EXPECT_EQ(decodeJson<GradientStop>(Json::object(), DecodeMode::tolerant), GradientStop::schemaDefault());
    EXPECT_EQ(GradientStop::schemaDefault(), (GradientStop{0, RGBA{0, 0, 0, 1}, std::nullopt}));
    EXPECT_EQ(decodeFailure<GradientStop>(parseJson(R"({"position":0})"), DecodeMode::strict),
              "No value for \"color\" and no default.");
}

TEST(ImageFilters, IdentityIsExactZero) {
    auto with = [](double ImageFilters::*member, double value) {
        ImageFilters f;
        f.*member = value;
        return f;
    };
    struct Case {
        const char* label;
        ImageFilters filters;
        bool identity;
    };
    const Case cases[] = {
        {"default", ImageFilters(), true},
        {"negative zero", ImageFilters{-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}, true},
        {"tiny exposure", with(&ImageFilters::exposure, 0.0001), false},
        {"negative shadows", with(&ImageFilters::shadows, -1), false},
        {"out-of-range contrast", with(&ImageFilters::contrast, 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filters.isIdentity(), c.identity) << c.label;

    EXPECT_EQ(decodeJson<ImageFilters>(Json::object(), DecodeMode::tolerant), ImageFilters());
    EXPECT_EQ(decodeFailure<ImageFilters>(parseJson(R"({"exposure":0})"), DecodeMode::strict),
              "No value for \"contrast\" and no default.");
    // Values outside the editing range are stored as given.
    const ImageFilters wide = with(&ImageFilters::temperature, -3);
    EXPECT_EQ(decodeJson<ImageFilters>(encodeJson(wide)), wide);
}

TEST(Paint, EveryReachableRecordHasASchemaDefault) {
    const Paint p = Paint::gradient(PaintKind::linearGradient, {{0, RGBA::black()}, {1, RGBA::white()}});
    EXPECT_TRUE(structsWithoutSchemaDefault(p).empty());
}

} // namespace painttest
} // namespace pelto
