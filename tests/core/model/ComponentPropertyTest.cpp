#include "core/model/ComponentProperty.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace componentpropertytest {

using testing::decodeFailure;
using testing::FailureCase;
using testing::ModeFailureCase;

TEST(ComponentProperty, TypeNames) {
    testing::expectCaseNames<ComponentPropertyType>({"boolean", "text", "instanceSwap", "variant"});
    EXPECT_FALSE(fromString<ComponentPropertyType>("INSTANCE_SWAP"));
}

TEST(PropValue, Json) {
    struct Case {
        PropValue value;
        const char* json;
    };
    const Case cases[] = {
        {PropValue::makeBool(true), R"({"bool":{"_0":true}})"},
        {PropValue::makeString(""), R"({"string":{"_0":""}})"},
        {PropValue::makeString("Label"), R"({"string":{"_0":"Label"}})"},
        {PropValue::makeNode(NodeID(1, 2)), R"({"node":{"_0":4294967298}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeJson(c.value), parseJson(c.json)) << c.json;
        EXPECT_EQ(decodeJson<PropValue>(parseJson(c.json)), c.value) << c.json;
    }
    EXPECT_EQ(decodeJson<PropValue>(parseJson(R"({"bool":{"_0":true},"note":1})")),
              PropValue::makeBool(true));
    EXPECT_NE(PropValue::makeBool(false), PropValue::makeString(""));
    EXPECT_EQ(*PropValue::makeString("x").stringValue(), "x");
    EXPECT_FALSE(PropValue::makeString("x").boolValue());
    EXPECT_EQ(*PropValue::makeNode(NodeID(9)).nodeValue(), NodeID(9));

    const FailureCase failures[] = {
        {R"({"bool":{"_0":false},"string":{"_0":"x"}})", "Invalid number of keys found, expected one."},
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"Bool":{"_0":true}})", "Invalid number of keys found, expected one."},
        {R"({"bool":{}})", "No value for \"_0\" and no default."},
        {R"({"bool":{"_0":"yes"}})", "Expected Bool, found String"},
        {R"({"node":{"_0":-1}})", "-1 does not fit UInt64"},
        {R"(["bool"])", "Expected Dictionary<String, Any>, found Array"},
    };
    for (const FailureCase& f : failures)
        EXPECT_EQ(decodeFailure<PropValue>(f.json), f.error) << f.json;
}

TEST(ComponentPropertyDef, Json) {
    const ComponentPropertyDef label{"p1", "Label", ComponentPropertyType::text,
                                     PropValue::makeString("Button")};
    EXPECT_EQ(encodeJson(label), parseJson(R"({"id":"p1","name":"Label","type":"text",
        "defaultValue":{"string":{"_0":"Button"}},"options":[],"preferred":[]})"));

    ComponentPropertyDef swap{"p2", "Icon", ComponentPropertyType::instanceSwap,
                              PropValue::makeNode(NodeID(3, 7))};
    swap.preferred = {NodeID(3, 7), NodeID(3, 8)};
    testing::expectRoundTrip(swap);
    EXPECT_EQ(encodeJson(swap)["preferred"], parseJson("[12884901895, 12884901896]"));

    ComponentPropertyDef size{"p3", "Size", ComponentPropertyType::variant, PropValue::makeString("Small")};
    size.options = {"Small", "Large"};
    ComponentPropertyDef reordered = size;
    reordered.options = {"Large", "Small"};
    EXPECT_NE(size, reordered);
    testing::expectRoundTrip(size);

    // A value whose case does not match the type is kept as it is.
    testing::expectRoundTrip(
        ComponentPropertyDef{"p4", "Odd", ComponentPropertyType::boolean, PropValue::makeString("x")});

    testing::expectEmptyObjectReadsAsDefault<ComponentPropertyDef>();
    EXPECT_EQ(decodeJson<ComponentPropertyDef>(Json::object(), DecodeMode::tolerant).defaultValue,
              PropValue::makeBool(false));

    const ModeFailureCase cases[] = {
        {R"({"id":"p","name":"n","type":"boolean","defaultValue":{"bool":{"_0":true}},"options":[]})",
         DecodeMode::strict, "No value for \"preferred\" and no default."},
        {R"({"type":"INSTANCE_SWAP"})", DecodeMode::tolerant,
         "\"INSTANCE_SWAP\" is not a case of ComponentPropertyType."},
        {R"({"options":[1]})", DecodeMode::tolerant, "Expected String, found Number"},
        {R"({"preferred":["1"]})", DecodeMode::tolerant, "Expected Double, found String"},
        {R"({"defaultValue":{}})", DecodeMode::tolerant, "Invalid number of keys found, expected one."},
    };
    for (const ModeFailureCase& c : cases)
        EXPECT_EQ(decodeFailure<ComponentPropertyDef>(c.json, c.mode), c.error) << c.json;
}

} // namespace componentpropertytest
} // namespace pelto
