#include "core/model/Variable.h"
#include "core/coding/SchemaDefault.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <set>

namespace pelto {
namespace variabletest {

using testing::decodeFailure;
using testing::keysOf;

Json completeVariable() {
    return parseJson(R"({"id":"V:1","name":"n","collection":"C:1","type":"number",
        "valuesByMode":{"M:1":{"number":{"_0":4}}},"scopes":["gap"],"description":"",
        "hiddenFromPublishing":false,"codeSyntax":{}})");
}

TEST(Variable, DefaultValueOfEachType) {
    const struct {
        VariableType type;
        VariableValue expected;
    } cases[] = {
        {VariableType::color, VariableValue::makeColor({1, 1, 1, 1})},
        {VariableType::number, VariableValue::makeNumber(0)},
        {VariableType::string, VariableValue::makeString("String value")},
        {VariableType::boolean, VariableValue::makeBool(false)},
    };
    for (const auto& c : cases) {
        const VariableValue v = Variable::defaultValue(c.type);
        EXPECT_EQ(v, c.expected) << toString(c.type);
        EXPECT_EQ(v.type(), c.type) << toString(c.type);
    }
}

TEST(Variable, NewVariableWritesTheNineKeysAndNoCategory) {
    const Variable v("V:1", "Primary", "C:1", VariableType::color);
    EXPECT_EQ(v.scopes, std::vector<VariableScope>{VariableScope::allScopes});
    const Json tree = encodeJson(v);
    EXPECT_EQ(keysOf(tree),
              (std::set<std::string>{"id", "name", "collection", "type", "valuesByMode", "scopes",
                                     "description", "hiddenFromPublishing", "codeSyntax"}));
    EXPECT_EQ(tree["scopes"], parseJson(R"(["allScopes"])"));
    EXPECT_EQ(tree["valuesByMode"], Json::object());
    EXPECT_EQ(tree["codeSyntax"], Json::object());
    EXPECT_EQ(tree["type"], "color");
}

TEST(Variable, RoundTripsEveryField) {
    Variable v("V:2", "Space", "C:1", VariableType::number);
    v.valuesByMode = {{"M:a", VariableValue::makeNumber(16)},
                      {"M:b", VariableValue::makeAlias("V:3")},
                      {"M:c", VariableValue::makeColor({0.1, 0.2, 0.3, 0.4})},
                      {"M:d", VariableValue::makeString("x")},
                      {"M:e", VariableValue::makeBool(true)}};
    v.scopes = {VariableScope::gap, VariableScope::duration};
    v.description = "free text";
    v.hiddenFromPublishing = true;
    v.codeSyntax = {{"WEB", "--space"}};
    v.category = TokenCategory::spacing;
    const Json tree = encodeJson(v);
    EXPECT_EQ(tree["category"], "spacing");
    EXPECT_EQ(tree["valuesByMode"]["M:b"], parseJson(R"({"alias":{"_0":"V:3"}})"));
    EXPECT_EQ(tree["valuesByMode"]["M:a"], parseJson(R"({"number":{"_0":16}})"));
    EXPECT_EQ(decodeJson<Variable>(parseJson(writeJson(tree))), v);
}

TEST(Variable, EmptyObjectReadsAsTheSchemaDefault) {
    const Variable d = Variable::schemaDefault();
    EXPECT_EQ(d, Variable("", "", "", VariableType::color));
    EXPECT_EQ(decodeJson<Variable>(Json::object(), DecodeMode::tolerant), d);
    EXPECT_FALSE(decodeJson<Variable>(Json::object(), DecodeMode::tolerant).category);
    EXPECT_TRUE(structsWithoutSchemaDefault(d).empty());
}

TEST(Variable, CategoryMayBeMissingOrNull) {
    Json tree = completeVariable();
    EXPECT_FALSE(decodeJson<Variable>(tree).category);
    tree["category"] = nullptr;
    EXPECT_FALSE(decodeJson<Variable>(tree).category);
    tree["category"] = "radius";
    EXPECT_EQ(decodeJson<Variable>(tree).category, TokenCategory::radius);
}

TEST(Variable, StrictDecodingFailures) {
    const struct {
        const char* key;
        Json value; // null: the key is removed
        const char* error;
    } cases[] = {
        {"id", nullptr, "No value for \"id\" and no default."},
        {"collection", nullptr, "No value for \"collection\" and no default."},
        {"valuesByMode", nullptr, "No value for \"valuesByMode\" and no default."},
        {"scopes", nullptr, "No value for \"scopes\" and no default."},
        {"codeSyntax", nullptr, "No value for \"codeSyntax\" and no default."},
        {"hiddenFromPublishing", nullptr, "No value for \"hiddenFromPublishing\" and no default."},
        {"scopes", parseJson(R"(["ALL_SCOPES"])"), "\"ALL_SCOPES\" is not a case of VariableScope."},
        {"type", "Color", "\"Color\" is not a case of VariableType."},
        {"category", "colour", "\"colour\" is not a case of TokenCategory."},
        {"valuesByMode", parseJson(R"({"M:1":{"number":{"_0":4},"alias":{"_0":"x"}}})"),
         "Invalid number of keys found, expected one."},
        {"valuesByMode", parseJson(R"({"M:1":{}})"), "Invalid number of keys found, expected one."},
        {"valuesByMode", parseJson(R"({"M:1":{"number":{"_0":"4"}}})"), "Expected Double, found String"},
        {"valuesByMode", parseJson(R"({"M:1":{"number":{}}})"), "No value for \"_0\" and no default."},
        {"codeSyntax", parseJson(R"({"WEB":1})"), "Expected String, found Number"},
        {"scopes", "gap", "Expected Array<Any>, found String"},
    };
    for (const auto& c : cases) {
        Json tree = completeVariable();
        if (c.value.is_null())
            tree.erase(c.key);
        else
            tree[c.key] = c.value;
        EXPECT_EQ(decodeFailure<Variable>(tree, DecodeMode::strict), c.error) << c.key << " " << c.value;
        if (!c.value.is_null()) { // tolerance is for absence only
            EXPECT_EQ(decodeFailure<Variable>(tree, DecodeMode::tolerant), c.error)
                << c.key << " " << c.value;
        }
    }
}

TEST(Variable, DecodingKeepsValuesThatDisagreeWithTheType) {
    Json tree = completeVariable();
    tree["valuesByMode"] = parseJson(R"({"M:zz":{"string":{"_0":"t"}},"M:1":{"alias":{"_0":"V:missing"}}})");
    const Variable v = decodeJson<Variable>(tree);
    EXPECT_EQ(v.type, VariableType::number);
    EXPECT_EQ(v.valuesByMode.at("M:zz"), VariableValue::makeString("t"));
    EXPECT_EQ(v.valuesByMode.at("M:1"), VariableValue::makeAlias("V:missing"));
}

TEST(Variable, EqualityComparesMapsAsSetsAndListsInOrder) {
    Variable a("V:1", "n", "C:1", VariableType::number);
    Variable b = a;
    a.valuesByMode = {{"M:1", VariableValue::makeNumber(1)}, {"M:2", VariableValue::makeNumber(2)}};
    b.valuesByMode = {{"M:2", VariableValue::makeNumber(2)}, {"M:1", VariableValue::makeNumber(1)}};
    EXPECT_EQ(a, b);
    a.scopes = {VariableScope::gap, VariableScope::opacity};
    b.scopes = {VariableScope::opacity, VariableScope::gap};
    EXPECT_NE(a, b);
    b = a;
    b.category = TokenCategory::color;
    EXPECT_NE(a, b);
}

TEST(VariableValue, TypeAndCaseRules) {
    EXPECT_EQ(VariableValue::makeAlias("V:1").type(), std::nullopt);
    EXPECT_EQ(VariableValue::makeBool(true).type(), VariableType::boolean);
    EXPECT_NE(VariableValue::makeString("V:1"), VariableValue::makeAlias("V:1"))
        << "same payload, other case";
    EXPECT_NE(VariableValue::makeColor({1, 1, 1, 1}), VariableValue::makeColor({1, 1, 1, 0.5}));
}

TEST(VariableScope, NamesAreTheCaseNames) {
    const auto cases = allCases<VariableScope>();
    ASSERT_EQ(cases.size(), 23u);
    EXPECT_EQ(toString(cases.front()), "allScopes");
    EXPECT_EQ(toString(cases.back()), "duration");
    for (VariableScope s : cases)
        EXPECT_EQ(fromString<VariableScope>(toString(s)), s) << toString(s);
    EXPECT_EQ(fromString<VariableScope>("ALL_SCOPES"), std::nullopt);
    EXPECT_EQ(fromString<VariableScope>("allscopes"), std::nullopt);
    EXPECT_EQ(decodeJson<VariableScope>(Json("allScopes")), VariableScope::allScopes);
}

} // namespace variabletest
} // namespace pelto
