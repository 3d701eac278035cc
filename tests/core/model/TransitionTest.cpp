#include "core/model/Transition.h"
#include "core/coding/Record.h"

#include "core/model/Easing.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace pelto {
namespace transitiontest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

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
    const Json full = encodeJson(Transition());
    const ModeFailureCase cases[] = {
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
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<Transition>(parseJson(c.json), c.mode), c.error) << c.json;
    for (const auto& [key, value] : full.items()) {
        Json missing = full;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<Transition>(missing, DecodeMode::strict),
                  "No value for \"" + key + "\" and no default.");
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

} // namespace transitiontest
} // namespace pelto

namespace pelto {
namespace transitiontest {

Transition makeTransition(TransitionKind kind, double duration, EasingKind easing) {
    Transition t;
    t.kind = kind;
    t.duration = duration;
    t.easing = easing;
    return t;
}

TEST(TransitionProgress, EasesBetweenExactEnds) {
    const Transition dissolve = makeTransition(TransitionKind::dissolve, 0.4, EasingKind::linear);
    EXPECT_NEAR(dissolve.progress(0.2), 0.5, 0.001);
    EXPECT_NEAR(dissolve.progress(0.1), 0.25, 0.001);
    for (double at : {-1.0, -0.0, 0.0})
        EXPECT_EQ(dissolve.progress(at), 0) << at;
    for (double at : {0.4, 9.0})
        EXPECT_EQ(dissolve.progress(at), 1) << at;

    const Transition push = makeTransition(TransitionKind::push, 2, EasingKind::easeOut);
    EXPECT_EQ(push.progress(1), Easing::value(EasingKind::easeOut, 0.5, {}, Spring{}));
}

TEST(TransitionProgress, NoAnimationGivesTheEndAtOnce) {
    struct Case {
        const char* name;
        Transition transition;
    };
    const Case cases[] = {
        {"instant", makeTransition(TransitionKind::instant, 0.3, EasingKind::linear)},
        {"instant, long", makeTransition(TransitionKind::instant, 5, EasingKind::bouncy)},
        {"zero duration", makeTransition(TransitionKind::dissolve, 0, EasingKind::linear)},
        {"negative duration", makeTransition(TransitionKind::moveIn, -1, EasingKind::easeIn)},
        {"NaN duration", makeTransition(TransitionKind::slideIn, std::numeric_limits<double>::quiet_NaN(),
                                        EasingKind::gentle)},
    };
    for (const Case& c : cases) {
        for (double at : {-1.0, 0.0, 0.1, 5.0})
            EXPECT_EQ(c.transition.progress(at), 1) << c.name << " at " << at;
    }
}

TEST(TransitionProgress, EffectiveDuration) {
    struct Case {
        TransitionKind kind;
        double duration;
        double effective;
    };
    const Case cases[] = {
        {TransitionKind::instant, 0.3, 0},    {TransitionKind::instant, 7, 0},
        {TransitionKind::dissolve, 0.3, 0.3}, {TransitionKind::smartAnimate, 0, 0},
        {TransitionKind::push, -1, 0},        {TransitionKind::slideOut, 12.5, 12.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeTransition(c.kind, c.duration, EasingKind::linear).effectiveDuration(), c.effective)
            << toString(c.kind) << " " << c.duration;
}

TEST(TransitionProgress, CustomCurvesComeFromTheTransition) {
    Transition bezier = makeTransition(TransitionKind::dissolve, 1, EasingKind::customBezier);
    bezier.bezier = {0.42, 0, 1, 1};
    EXPECT_NEAR(bezier.progress(0.5), 0.3153, 0.002);
    bezier.bezier = {0.42, 0, 1};
    EXPECT_NEAR(bezier.progress(0.5), 0.8024, 0.001) << "a list of three eases with the default curve";

    Transition spring = makeTransition(TransitionKind::moveIn, 0.5, EasingKind::customSpring);
    spring.springMass = 2;
    spring.springStiffness = 300;
    spring.springDamping = 10;
    EXPECT_EQ(spring.progress(0.2), Easing::springValue(2, 300, 10, 0.4));
    EXPECT_NEAR(spring.progress(0.4999), 1, 0.01) << "a spring settles within the transition's duration";

    spring.easing = EasingKind::quick;
    EXPECT_EQ(spring.progress(0.2), Easing::springValue(1, 300, 20, 0.4)) << "presets ignore the own spring";
}

} // namespace transitiontest
} // namespace pelto
