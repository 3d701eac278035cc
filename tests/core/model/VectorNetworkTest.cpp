#include "core/model/VectorNetwork.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace pelto {

// Failures print records as their JSON rather than as bytes.
[[maybe_unused]] static void PrintTo(const VectorVertex& v, std::ostream* out) {
    *out << writeJson(encodeJson(v));
}
[[maybe_unused]] static void PrintTo(const VectorSegment& s, std::ostream* out) {
    *out << writeJson(encodeJson(s));
}
[[maybe_unused]] static void PrintTo(const VectorNetwork& n, std::ostream* out) {
    *out << writeJson(encodeJson(n));
}

namespace vectornetworktest {

using testing::decodeFailure;

VectorVertex vertex(double x, double y, double cornerRadius = 0,
                    HandleMirroring mirroring = HandleMirroring::none,
                    std::optional<StrokeCap> cap = std::nullopt,
                    std::optional<StrokeJoin> join = std::nullopt) {
    VectorVertex v(Point{x, y});
    v.cornerRadius = cornerRadius;
    v.mirroring = mirroring;
    v.cap = cap;
    v.join = join;
    return v;
}

/// Two vertices (0, 0) and (10, 0) joined by one segment with the given tangents.
VectorNetwork arch(Point tangentStart, Point tangentEnd, std::int64_t endIndex = 1) {
    VectorNetwork n;
    n.vertices = {vertex(0, 0), vertex(10, 0)};
    n.segments = {VectorSegment(0, endIndex, tangentStart, tangentEnd)};
    return n;
}

TEST(VectorVertex, WritesTheShortFormWhenPlain) {
    struct Case {
        const char* name;
        VectorVertex vertex;
        const char* json;
    };
    const Case cases[] = {
        {"plain", vertex(10, 20), "[10,20]"},
        {"corner radius", vertex(10, 20, 4), R"({"position":[10,20],"cornerRadius":4})"},
        {"mirroring only", vertex(10, 20, 0, HandleMirroring::angle),
         R"({"position":[10,20],"mirroring":"angle"})"},
        {"cap only", vertex(1, 2, 0, HandleMirroring::none, StrokeCap::round),
         R"({"position":[1,2],"cap":"round"})"},
        {"join only", vertex(1, 2, 0, HandleMirroring::none, std::nullopt, StrokeJoin::miter),
         R"({"position":[1,2],"join":"miter"})"},
        {"everything",
         vertex(1, 2, 3, HandleMirroring::angleAndLength, StrokeCap::circleArrow, StrokeJoin::bevel),
         R"({"position":[1,2],"cornerRadius":3,"mirroring":"angleAndLength","cap":"circleArrow","join":"bevel"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeJson(c.vertex), parseJson(c.json)) << c.name;
        EXPECT_EQ(decodeJson<VectorVertex>(parseJson(c.json)), c.vertex) << c.name;
    }
}

TEST(VectorVertex, Reading) {
    struct Case {
        const char* json;
        DecodeMode mode;
        std::optional<VectorVertex> expected;
        const char* error;
    };
    const Case cases[] = {
        {"[10,20,30]", DecodeMode::strict, vertex(10, 20), nullptr},
        {"[10]", DecodeMode::strict, std::nullopt, "Unkeyed container is at end"},
        {"[]", DecodeMode::tolerant, std::nullopt, "Unkeyed container is at end"},
        {R"([10,"20"])", DecodeMode::strict, std::nullopt, "Expected Double, found String"},
        {R"({"position":[1,2],"extra":true})", DecodeMode::strict, vertex(1, 2), nullptr},
        {R"({"cornerRadius":4})", DecodeMode::strict, std::nullopt,
         "No value for \"position\" and no default."},
        {R"({"cornerRadius":4})", DecodeMode::tolerant, vertex(0, 0, 4), nullptr},
        {"{}", DecodeMode::tolerant, VectorVertex::schemaDefault(), nullptr},
        {R"({"position":[1,2],"mirroring":"Angle"})", DecodeMode::strict, std::nullopt,
         "\"Angle\" is not a case of HandleMirroring."},
        {R"({"position":[1,2],"cap":"butt"})", DecodeMode::strict, std::nullopt,
         "\"butt\" is not a case of StrokeCap."},
        {R"("10,20")", DecodeMode::strict, std::nullopt, "Expected Dictionary<String, Any>, found String"},
    };
    for (const Case& c : cases) {
        if (c.expected)
            EXPECT_EQ(decodeJson<VectorVertex>(parseJson(c.json), c.mode), *c.expected) << c.json;
        else
            EXPECT_EQ(decodeFailure<VectorVertex>(c.json, c.mode), c.error) << c.json;
    }
}

TEST(VectorSegment, WritesIndicesAndTangentsAsOneArray) {
    EXPECT_TRUE(VectorSegment(0, 1).isStraight());
    EXPECT_FALSE(VectorSegment(0, 1, {}, {0, -5}).isStraight());
    struct Case {
        VectorSegment segment;
        const char* json;
    };
    const Case cases[] = {
        {VectorSegment(0, 1), "[0,1]"},
        {VectorSegment(0, 1, {}, {0, -5}), "[0,1,0,0,0,-5]"},
        {VectorSegment(3, 2, {1.5, 2}, {}), "[3,2,1.5,2,0,0]"},
        {VectorSegment(-1, 7), "[-1,7]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeJson(c.segment), parseJson(c.json)) << c.json;
        EXPECT_EQ(decodeJson<VectorSegment>(parseJson(c.json)), c.segment) << c.json;
    }
}

TEST(VectorSegment, Reading) {
    struct Case {
        const char* json;
        DecodeMode mode;
        std::optional<VectorSegment> expected;
        const char* error;
    };
    const Case cases[] = {
        {"[0,1,2]", DecodeMode::strict, std::nullopt, "Unkeyed container is at end"},
        {"[0,1,2,3]", DecodeMode::strict, std::nullopt, "Unkeyed container is at end"},
        {"[0,1,2,3,4]", DecodeMode::tolerant, std::nullopt, "Unkeyed container is at end"},
        {"[0,1,1,2,3,4,99]", DecodeMode::strict, VectorSegment(0, 1, {1, 2}, {3, 4}), nullptr},
        {"[0]", DecodeMode::strict, std::nullopt, "Unkeyed container is at end"},
        {"[0.5,1]", DecodeMode::strict, std::nullopt, "0.5 does not fit Int"},
        {R"({"start":0,"end":1})", DecodeMode::strict, VectorSegment(0, 1), nullptr},
        {R"({"start":0,"end":1,"tangentStart":[1,2]})", DecodeMode::strict, VectorSegment(0, 1, {1, 2}, {}),
         nullptr},
        {R"({"start":0})", DecodeMode::strict, std::nullopt, "No value for \"end\" and no default."},
        {R"({"start":4})", DecodeMode::tolerant, VectorSegment(4, 0), nullptr},
        {"{}", DecodeMode::tolerant, VectorSegment::schemaDefault(), nullptr},
        {R"({"start":0,"end":1,"tangentEnd":[1]})", DecodeMode::strict, std::nullopt,
         "Unkeyed container is at end"},
    };
    for (const Case& c : cases) {
        if (c.expected)
            EXPECT_EQ(decodeJson<VectorSegment>(parseJson(c.json), c.mode), *c.expected) << c.json;
        else
            EXPECT_EQ(decodeFailure<VectorSegment>(c.json, c.mode), c.error) << c.json;
    }
}

TEST(VectorNetwork, Json) {
    EXPECT_EQ(encodeJson(VectorNetwork()), parseJson(R"({"vertices":[],"segments":[],"regions":[]})"));

    VectorNetwork n = arch({0, 10}, {0, 10});
    n.vertices.push_back(vertex(5, 5, 2));
    n.segments.push_back(VectorSegment(1, 9)); // names a vertex that does not exist: kept as it is
    VectorRegion filled({{0, 1}, {7}}, WindingRule::evenOdd);
    filled.fills = std::vector<Paint>{};
    n.regions = {VectorRegion({{0}}, WindingRule::nonZero), filled};
    const Json json = encodeJson(n);
    EXPECT_EQ(json["vertices"], parseJson(R"([[0,0],[10,0],{"position":[5,5],"cornerRadius":2}])"));
    EXPECT_EQ(json["segments"], parseJson("[[0,1,0,10,0,10],[1,9]]"));
    EXPECT_EQ(json["regions"][0], parseJson(R"({"windingRule":"nonZero","loops":[[0]]})"));
    EXPECT_EQ(json["regions"][1], parseJson(R"({"windingRule":"evenOdd","loops":[[0,1],[7]],"fills":[]})"));
    EXPECT_EQ(decodeJson<VectorNetwork>(json), n);
}

TEST(VectorNetwork, Decoding) {
    testing::expectEmptyObjectReadsAsDefault<VectorNetwork>();
    testing::expectEmptyObjectReadsAsDefault<VectorRegion>();
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {R"({"vertices":[],"segments":[]})", DecodeMode::strict, "No value for \"regions\" and no default."},
        {R"({"vertices":[[1]]})", DecodeMode::tolerant, "Unkeyed container is at end"},
        {R"({"regions":[{"windingRule":"EvenOdd"}]})", DecodeMode::tolerant,
         "\"EvenOdd\" is not a case of WindingRule."},
        {R"({"regions":[{"windingRule":"evenOdd"}]})", DecodeMode::tolerant, "(no error)"},
        {R"({"regions":[{"loops":[[1.5]]}]})", DecodeMode::tolerant, "1.5 does not fit Int"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<VectorNetwork>(c.json, c.mode), c.error) << c.json;
    EXPECT_EQ(decodeFailure<VectorRegion>(R"({"windingRule":"nonZero"})"),
              "No value for \"loops\" and no default.");
    EXPECT_EQ(decodeJson<VectorRegion>(parseJson(R"({"windingRule":"evenOdd","loops":[]})")),
              VectorRegion({}, WindingRule::evenOdd));
}

TEST(VectorNetwork, Bounds) {
    const double root2 = std::sqrt(2.0);
    const double root3 = std::sqrt(3.0);
    VectorNetwork onlySegments;
    onlySegments.segments = {VectorSegment(0, 1, {5, 5}, {})};
    VectorNetwork single;
    single.vertices = {vertex(3, 4)};
    VectorNetwork unused = arch({}, {});
    unused.vertices.push_back(vertex(-4, 9));
    struct Case {
        const char* name;
        VectorNetwork network;
        Rect expected;
    };
    const Case cases[] = {
        {"empty", VectorNetwork(), Rect{}},
        {"segments without vertices", onlySegments, Rect{}},
        {"one vertex", single, Rect{{3, 4}, {0, 0}}},
        {"a vertex no segment uses", unused, Rect{{-4, 0}, {14, 9}}},
        {"straight segment", arch({}, {}), Rect{{0, 0}, {10, 0}}},
        {"arch peaking at t = 0.5", arch({0, 10}, {0, 10}), Rect{{0, 0}, {10, 7.5}}},
        {"wave with two turning points", arch({0, 10}, {0, -10}), Rect{{0, -5 / root3}, {10, 10 / root3}}},
        {"overshoot on x", arch({-10, 0}, {10, 0}), Rect{{5 * (1 - root2), 0}, {10 * root2, 0}}},
        {"end index past the vertices", arch({0, 10}, {0, 10}, 5), Rect{{0, 0}, {10, 0}}},
        {"negative end index", arch({0, 10}, {0, 10}, -1), Rect{{0, 0}, {10, 0}}},
        {"handles inside the hull add nothing", arch({2, 0}, {-2, 0}), Rect{{0, 0}, {10, 0}}},
    };
    for (const Case& c : cases) {
        const Rect r = c.network.bounds();
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-9) << c.name;
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-9) << c.name;
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-9) << c.name;
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-9) << c.name;
    }
    const Rect peak = arch({0, 10}, {0, 10}).bounds();
    EXPECT_EQ(peak, (Rect{{0, 0}, {10, 7.5}})) << "the top lies exactly at x = 5, y = 7.5";
}

TEST(VectorNetwork, Resize) {
    VectorNetwork n = arch({0, 10}, {2, 4});
    n.vertices[1].cornerRadius = 3;
    struct Case {
        const char* name;
        Size from;
        Size to;
        double sx;
        double sy;
    };
    const Case cases[] = {
        {"same size", {100, 100}, {100, 100}, 1, 1},
        {"zero width keeps x", {0, 10}, {50, 20}, 1, 2},
        {"both axes", {100, 50}, {50, 100}, 0.5, 2},
        {"nearly zero height keeps y", {10, 1e-10}, {20, 30}, 2, 1},
        {"change within the tolerance", {100, 100}, {100 + 1e-8, 100}, 1, 1},
        {"to zero", {10, 10}, {0, 10}, 0, 1},
    };
    for (const Case& c : cases) {
        VectorNetwork resized = n;
        resized.resize(c.from, c.to);
        VectorNetwork expected = n;
        expected.vertices[1].position = {10 * c.sx, 0};
        expected.segments[0].tangentStart = {0, 10 * c.sy};
        expected.segments[0].tangentEnd = {2 * c.sx, 4 * c.sy};
        EXPECT_EQ(resized, expected) << c.name;
    }
}

TEST(VectorNetwork, ApplyMovesVerticesAndTurnsTangents) {
    VectorNetwork n = arch({0, 10}, {2, 4});
    n.vertices[0].join = StrokeJoin::round;
    n.regions = {VectorRegion({{0}}, WindingRule::evenOdd)};

    VectorNetwork moved = n;
    moved.apply(AffineTransform{1, 0, 0, 1, 5, -3});
    EXPECT_EQ(moved.vertices[0].position, (Point{5, -3}));
    EXPECT_EQ(moved.vertices[1].position, (Point{15, -3}));
    EXPECT_EQ(moved.segments, n.segments) << "a translation leaves the tangents alone";
    EXPECT_EQ(moved.vertices[0].join, StrokeJoin::round);
    EXPECT_EQ(moved.regions, n.regions);

    VectorNetwork turned = n;
    turned.apply(AffineTransform{0, 1, -1, 0, 1, 1}); // a quarter turn, then a move
    EXPECT_EQ(turned.vertices[1].position, (Point{1, 11}));
    EXPECT_EQ(turned.segments[0].tangentStart, (Point{-10, 0}));
    EXPECT_EQ(turned.segments[0].tangentEnd, (Point{-4, 2}));
}

TEST(VectorNetwork, EnumerationsByCaseName) {
    EXPECT_EQ(allCases<HandleMirroring>().size(), 3u);
    EXPECT_EQ(toString(HandleMirroring::angleAndLength), "angleAndLength");
    EXPECT_EQ(toString(allCases<WindingRule>()[1]), "evenOdd");
    EXPECT_EQ(fromString<WindingRule>("evenOdd"), WindingRule::evenOdd);
    EXPECT_FALSE(fromString<WindingRule>("EvenOdd"));
    EXPECT_FALSE(fromString<HandleMirroring>("None"));
}

} // namespace vectornetworktest
} // namespace pelto
