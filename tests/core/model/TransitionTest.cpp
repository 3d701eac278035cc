#include "core/model/Transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace pelto {
namespace {

std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}

std::string decodeFailure(const Json& tree, DecodeMode mode) {
    try {
        (void)decodeJson<Transition>(tree, mode);
    } catch (const DecodingError& e) {
        return e.text();
    }
    return "(no error)";
}

TEST(TransitionCoding, DefaultWritesEveryRequiredKeyAndReadsBack) {
    const Json tree = encodeJson(Transition());
    EXPECT_EQ(keysOf(tree),
              (std::set<std::string>{"kind", "direction", "duration", "easing", "bezier", "springMass",
                                     "springStiffness", "springDamping", "matchLayers"}));
    EXPECT_EQ(tree, parseJson(R"({"kind":"instant","direction":"left","duration":0.3,"easing":"easeOut",
        "bezier":[0.25,0.1,0.25,1],"springMass":1,"springStiffness":100,"springDamping":15,
        "matchLayers":false})"));
    EXPECT_EQ(decodeJson<Transition>(tree), Transition());
}

TEST(TransitionCoding, RoundTripKeepsUnusualValuesAsWritten) {
    Transition t;
    t.kind = TransitionKind::slideOut;
    t.direction = TransitionDirection::bottom;
    t.duration = -2;
    t.easing = EasingKind::customSpring;
    t.bezier = {0.1, 0.2, 0.3};
    t.springMass = 0;
    t.matchLayers = true;
    t.durationVariable = "V:00ff00ff";
    const Json tree = encodeJson(t);
    EXPECT_EQ(tree["durationVariable"], "V:00ff00ff");
    EXPECT_EQ(tree["bezier"].size(), 3u) << "a bezier list of any length is written as it stands";
    EXPECT_EQ(decodeJson<Transition>(parseJson(writeJson(tree))), t);
}

TEST(TransitionCoding, TolerantReadOfAnEmptyObjectIsTheSchemaDefault) {
    const Transition t = decodeJson<Transition>(Json::object(), DecodeMode::tolerant);
    EXPECT_EQ(t, Transition::schemaDefault());
    EXPECT_FALSE(t.durationVariable);
    EXPECT_EQ(decodeJson<Transition>(parseJson(R"({"durationVariable":null,"duration":null})"),
                                     DecodeMode::tolerant),
              Transition());
}

TEST(TransitionCoding, DecodingFailures) {
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Json full = encodeJson(Transition());
    const Case cases[] = {
        {R"({})", DecodeMode::strict, "No value for \"kind\" and no default."},
        {R"({"easing":"EaseOut"})", DecodeMode::tolerant, "\"EaseOut\" is not a case of EasingKind."},
        {R"({"kind":"fade"})", DecodeMode::tolerant, "\"fade\" is not a case of TransitionKind."},
        {R"({"direction":"up"})", DecodeMode::tolerant, "\"up\" is not a case of TransitionDirection."},
        {R"({"duration":"0.3"})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"bezier":0.25})", DecodeMode::tolerant, "Expected Array<Any>, found Number"},
        {R"({"bezier":[0.25,"x"]})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"matchLayers":0})", DecodeMode::tolerant, "Expected Bool, found Number"},
        {R"({"durationVariable":7})", DecodeMode::tolerant, "Expected String, found Number"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure(parseJson(c.json), c.mode), c.error) << c.json;
    for (const auto& [key, value] : full.items()) {
        Json missing = full;
        missing.erase(key);
        EXPECT_EQ(decodeFailure(missing, DecodeMode::strict), "No value for \"" + key + "\" and no default.");
    }
}

TEST(TransitionTiming, BoundDurationIsSecondsWithAMillisecondFloor) {
    struct Case {
        double milliseconds;
        double seconds;
    };
    const Case cases[] = {
        {300, 0.3},
        {1, 0.001},
        {0, 0.001},
        {-40, 0.001},
        {0.5, 0.001},
        {2500, 2.5},
        {std::numeric_limits<double>::quiet_NaN(), 0.001},
        {std::numeric_limits<double>::infinity(), 0.001},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Transition::durationSeconds(c.milliseconds), c.seconds) << c.milliseconds;
}

TEST(TransitionEnums, NamesInDeclarationOrder) {
    EXPECT_EQ(allCases<EasingKind>().size(), 13u);
    EXPECT_EQ(toString(allCases<EasingKind>().back()), "customSpring");
    EXPECT_EQ(toString(allCases<TransitionKind>()[2]), "smartAnimate");
    EXPECT_EQ(fromString<TransitionDirection>("top"), TransitionDirection::top);
    EXPECT_EQ(fromString<EasingKind>("easeinandout"), std::nullopt);
    for (EasingKind k : allCases<EasingKind>())
        EXPECT_EQ(fromString<EasingKind>(toString(k)), k) << toString(k);
}

} // namespace
} // namespace pelto
