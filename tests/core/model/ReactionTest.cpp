#include "core/model/Reaction.h"

#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace pelto {
namespace reactiontest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

TEST(ReactionCoding, DefaultWritesTheListsEvenWhenEmpty) {
    EXPECT_EQ(encodeJson(Reaction()),
              parseJson(R"({"trigger":"onClick","delay":0,"keyCodes":[],"actions":[]})"));
}

TEST(ReactionCoding, RoundTrips) {
    Reaction delayed;
    delayed.trigger = TriggerKind::afterDelay;
    delayed.delay = 1.5;
    ProtoAction go;
    go.destination = NodeID(1, 2);
    delayed.actions = {go};

    Reaction keys;
    keys.trigger = TriggerKind::keyDown;
    keys.keyCodes = {13, 37, 90, -4, 100000};
    keys.delayVariable = "V:0a0b0c0d";
    ProtoAction back;
    back.kind = ActionKind::back;
    ProtoAction close;
    close.kind = ActionKind::closeOverlay;
    keys.actions = {back, close};

    for (const Reaction& r : {delayed, keys, Reaction()}) {
        const Json tree = encodeJson(r);
        EXPECT_EQ(decodeJson<Reaction>(parseJson(writeJson(tree))), r) << tree;
        EXPECT_EQ(tree.contains("delayVariable"), r.delayVariable.has_value()) << tree;
    }
    EXPECT_EQ(keysOf(encodeJson(keys)),
              (std::set<std::string>{"trigger", "delay", "delayVariable", "keyCodes", "actions"}));
    Reaction reordered = keys;
    std::swap(reordered.actions[0], reordered.actions[1]);
    EXPECT_NE(reordered, keys) << "actions compare in order";
}

TEST(ReactionCoding, TolerantReadOfAnEmptyObjectIsTheSchemaDefault) {
    EXPECT_EQ(decodeJson<Reaction>(Json::object(), DecodeMode::tolerant), Reaction::schemaDefault());
    const Reaction r = decodeJson<Reaction>(
        parseJson(R"({"trigger":"afterDelay","actions":[{},{"kind":"back"}]})"), DecodeMode::tolerant);
    ASSERT_EQ(r.actions.size(), 2u);
    EXPECT_EQ(r.actions[0], ProtoAction());
    EXPECT_EQ(r.actions[1].kind, ActionKind::back);
    EXPECT_EQ(r.actions[1].transition, Transition());
}

TEST(ReactionCoding, DecodingFailures) {
    const ModeFailureCase cases[] = {
        {R"({"delay":0,"keyCodes":[],"actions":[]})", DecodeMode::strict,
         "No value for \"trigger\" and no default."},
        {R"({"trigger":"onClick","keyCodes":[],"actions":[]})", DecodeMode::strict,
         "No value for \"delay\" and no default."},
        {R"({"trigger":"onClick","delay":0,"actions":[]})", DecodeMode::strict,
         "No value for \"keyCodes\" and no default."},
        {R"({"trigger":"onClick","delay":0,"keyCodes":[]})", DecodeMode::strict,
         "No value for \"actions\" and no default."},
        {R"({"trigger":"OnClick"})", DecodeMode::tolerant, "\"OnClick\" is not a case of TriggerKind."},
        {R"({"trigger":"AfterDelay","delay":0,"keyCodes":[],"actions":[]})", DecodeMode::strict,
         "\"AfterDelay\" is not a case of TriggerKind."},
        {R"({"keyCodes":[13.5]})", DecodeMode::tolerant, "13.5 does not fit Int"},
        {R"({"keyCodes":["A"]})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"actions":[{"kind":"jump"}]})", DecodeMode::tolerant, "\"jump\" is not a case of ActionKind."},
        {R"({"delay":true})", DecodeMode::tolerant, "Expected Double, found Bool"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<Reaction>(parseJson(c.json), c.mode), c.error) << c.json;
}

TEST(ReactionCoding, EveryReachableRecordHasASchemaDefault) {
    Reaction r;
    ProtoAction set;
    set.value = VariableValue::makeColor(RGBA::white());
    r.actions = {set};
    EXPECT_TRUE(structsWithoutSchemaDefault(r).empty());
}

TEST(ReactionTiming, BoundDelayIsSecondsAndNeverNegative) {
    struct Case {
        double milliseconds;
        double seconds;
    };
    const Case cases[] = {
        {250, 0.25},
        {-5, 0},
        {0, 0},
        {0.5, 0.0005},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Reaction::delaySeconds(c.milliseconds), c.seconds) << c.milliseconds;
}

TEST(ReactionEnums, TriggerKindNames) {
    const auto cases = allCases<TriggerKind>();
    ASSERT_EQ(cases.size(), 10u);
    EXPECT_EQ(toString(cases.front()), "onClick");
    EXPECT_EQ(toString(cases.back()), "afterDelay");
    for (TriggerKind k : cases)
        EXPECT_EQ(fromString<TriggerKind>(toString(k)), k) << toString(k);
}

} // namespace reactiontest
} // namespace pelto
