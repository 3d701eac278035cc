#include "core/model/ProtoAction.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace protoactiontest {

using testing::decodeFailure;
using testing::keysOf;
using testing::ModeFailureCase;

TEST(ProtoActionCoding, DefaultWritesOnlyTheRequiredKeys) {
    const Json tree = encodeJson(ProtoAction());
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"kind", "transition", "preserveScroll"}));
    EXPECT_EQ(tree["kind"], "navigate");
    EXPECT_EQ(tree["transition"], encodeJson(Transition()));
    EXPECT_EQ(tree["preserveScroll"], false);
}

TEST(ProtoActionCoding, OptionalFieldsRoundTrip) {
    struct Case {
        const char* name;
        ProtoAction action;
        std::set<std::string> keys;
    };
    ProtoAction navigate;
    navigate.destination = NodeID(3, 17);
    navigate.preserveScroll = true;
    navigate.transition.kind = TransitionKind::push;
    ProtoAction open;
    open.kind = ActionKind::openURL;
    open.url = "https://example.com/a?b=c";
    ProtoAction set;
    set.kind = ActionKind::setVariable;
    set.variable = "V:12345678";
    set.value = VariableValue::makeNumber(42);
    ProtoAction alias = set;
    alias.value = VariableValue::makeAlias("V:87654321");
    const Case cases[] = {
        {"navigate", navigate, {"kind", "destination", "transition", "preserveScroll"}},
        {"openURL", open, {"kind", "url", "transition", "preserveScroll"}},
        {"setVariable", set, {"kind", "variable", "value", "transition", "preserveScroll"}},
        {"alias", alias, {"kind", "variable", "value", "transition", "preserveScroll"}},
    };
    for (const Case& c : cases) {
        const Json tree = encodeJson(c.action);
        EXPECT_EQ(keysOf(tree), c.keys) << c.name;
        EXPECT_EQ(decodeJson<ProtoAction>(parseJson(writeJson(tree))), c.action) << c.name;
    }
    EXPECT_EQ(encodeJson(navigate)["destination"], NodeID(3, 17).raw) << "identifiers are bare numbers";
    EXPECT_EQ(encodeJson(set)["value"], parseJson(R"({"number":{"_0":42}})"));
}

TEST(ProtoActionCoding, TolerantReadOfAnEmptyObjectIsTheSchemaDefault) {
    EXPECT_EQ(decodeJson<ProtoAction>(Json::object(), DecodeMode::tolerant), ProtoAction::schemaDefault());
    const ProtoAction nulls = decodeJson<ProtoAction>(
        parseJson(
            R"({"destination":null,"url":null,"variable":null,"value":null,"transition":{"duration":1}})"),
        DecodeMode::tolerant);
    ProtoAction expected;
    expected.transition.duration = 1;
    EXPECT_EQ(nulls, expected) << "null optionals stay absent; the nested transition fills from defaults";
}

TEST(ProtoActionCoding, DecodingFailures) {
    const ModeFailureCase cases[] = {
        {R"({"kind":"openUrl"})", DecodeMode::tolerant, "\"openUrl\" is not a case of ActionKind."},
        {R"({"destination":"12"})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"destination":-1})", DecodeMode::tolerant, "-1 does not fit UInt64"},
        {R"({"value":{"number":{"_0":1},"bool":{"_0":true}}})", DecodeMode::tolerant,
         "Invalid number of keys found, expected one."},
        {R"({"transition":[]})", DecodeMode::tolerant, "Expected Dictionary<String, Any>, found Array"},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<ProtoAction>(parseJson(c.json), c.mode), c.error) << c.json;
    const Json full = encodeJson(ProtoAction());
    for (const auto& [key, value] : full.items()) {
        Json missing = full;
        missing.erase(key);
        EXPECT_EQ(decodeFailure<ProtoAction>(missing, DecodeMode::strict),
                  "No value for \"" + key + "\" and no default.");
    }
    Json nested = full;
    nested["transition"].erase("easing");
    EXPECT_EQ(decodeFailure<ProtoAction>(nested, DecodeMode::strict),
              "No value for \"easing\" and no default.");
}

TEST(ProtoActionEnums, ActionKindNames) {
    const auto cases = allCases<ActionKind>();
    ASSERT_EQ(cases.size(), 11u);
    EXPECT_EQ(toString(cases.front()), "navigate");
    EXPECT_EQ(toString(cases[4]), "openURL");
    EXPECT_EQ(toString(cases.back()), "conditional");
    for (ActionKind k : cases)
        EXPECT_EQ(fromString<ActionKind>(toString(k)), k) << toString(k);
}

} // namespace protoactiontest
} // namespace pelto
