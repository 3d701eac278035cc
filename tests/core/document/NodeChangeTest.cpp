#include "core/document/sync/NodeChange.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include "TextBytes.h"

#include <gtest/gtest.h>

namespace pelto {
namespace nodechangetest {

using testing::decodeFailure;
using testing::keysOf;
using testing::utf8;

TEST(NodeChange, KindTexts) {
    EXPECT_EQ(toString(NodeChange::Kind::create), "create");
    EXPECT_EQ(toString(NodeChange::Kind::update), "update");
    EXPECT_EQ(toString(NodeChange::Kind::delete_), "delete");
    for (NodeChange::Kind k : allCases<NodeChange::Kind>())
        EXPECT_EQ(fromString<NodeChange::Kind>(toString(k)), k);
    EXPECT_EQ(fromString<NodeChange::Kind>("Delete"), std::nullopt);
}

TEST(NodeChange, EqualityComparesGroupsInOrderAndValuesByteForByte) {
    const NodeChange base{
        NodeChange::Kind::update, {NodeID(5), {}}, {"fills", "name"}, utf8(R"({"name":"A"})"), std::nullopt};
    struct Case {
        const char* label;
        void (*edit)(NodeChange&);
    };
    const Case cases[] = {
        {"kind", [](NodeChange& c) { c.kind = NodeChange::Kind::create; }},
        {"ref path", [](NodeChange& c) { c.ref.path.push_back(NodeID(1)); }},
        {"group order", [](NodeChange& c) { std::swap(c.groups[0], c.groups[1]); }},
        {"values", [](NodeChange& c) { c.values.data.push_back(' '); }},
        {"root swap seen",
         [](NodeChange& c) {
             c.rootSwapSeen = SyncStamp{3, 7};
         }},
        {"groups following the component",
         [](NodeChange& c) { c.followsComponent = std::vector<std::string>{"fills"}; }},
    };
    for (const Case& c : cases) {
        NodeChange edited = base;
        c.edit(edited);
        EXPECT_NE(edited, base) << c.label;
    }
}

TEST(NodeChangeCoding, ValuesAreJsonInsideBase64) {
    const NodeChange update{NodeChange::Kind::update,
                            {NodeID(5), {NodeID(12), NodeID(13)}},
                            {"name"},
                            utf8(R"({"name":"Åsa"})"),
                            std::nullopt};
    const Json tree = encodeJson(update);
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"kind", "ref", "groups", "values"}));
    EXPECT_EQ(tree["kind"], "update");
    EXPECT_EQ(tree["ref"], parseJson(R"({"root":5,"path":[12,13]})"));
    EXPECT_EQ(tree["values"], "eyJuYW1lIjoiw4VzYSJ9");
    EXPECT_EQ(decodeJson<NodeChange>(parseJson(writeJson(tree))), update);
}

TEST(NodeChangeCoding, DeleteWritesEmptyGroupsAndEmptyValues) {
    const NodeChange removal{NodeChange::Kind::delete_, {NodeID(1, 7), {}}, {}, {}, std::nullopt};
    const std::string text = writeJson(encodeJson(removal));
    EXPECT_EQ(text, R"({"groups":[],"kind":"delete","ref":{"path":[],"root":4294967303},"values":""})");
    EXPECT_EQ(decodeJson<NodeChange>(parseJson(text)), removal);
    const NodeChange unwritable{
        NodeChange::Kind::create, {NodeID(3), {}}, {"tree"}, utf8("{}"), std::nullopt};
    EXPECT_EQ(encodeJson(unwritable)["values"], "e30=");
    EXPECT_EQ(decodeJson<NodeChange>(encodeJson(unwritable)), unwritable);
}

TEST(NodeChangeCoding, TheRootSwapSeenIsWrittenOnlyWhenKnown) {
    // Older peers step over the key; their changes, without it, read as knowing nothing of it.
    const NodeChange seen{
        NodeChange::Kind::update, {NodeID(5), {NodeID(12)}}, {"fills"}, utf8("{}"), SyncStamp{4, 9}};
    const Json tree = encodeJson(seen);
    EXPECT_EQ(tree["rootSwapSeen"], parseJson(R"({"counter":4,"client":9})"));
    EXPECT_EQ(decodeJson<NodeChange>(parseJson(writeJson(tree))), seen);
    Json older = tree;
    older.erase("rootSwapSeen");
    EXPECT_EQ(decodeJson<NodeChange>(older).rootSwapSeen, std::nullopt);
}

TEST(NodeChangeCoding, TheGroupsFollowingTheComponentAreWrittenOnlyWhenThereAreSome) {
    // Older peers step over the key; their changes, without it, read as values written.
    NodeChange reset{NodeChange::Kind::update, {NodeID(5), {}}, {"fills", "overrides"}, utf8("{}")};
    EXPECT_FALSE(encodeJson(reset).contains("followsComponent"));
    reset.followsComponent = std::vector<std::string>{"fills"};
    const Json tree = encodeJson(reset);
    EXPECT_EQ(tree["followsComponent"], parseJson(R"(["fills"])"));
    EXPECT_EQ(decodeJson<NodeChange>(parseJson(writeJson(tree))), reset);
    EXPECT_TRUE(reset.follows("fills"));
    EXPECT_FALSE(reset.follows("overrides"));
    Json older = tree;
    older.erase("followsComponent");
    EXPECT_EQ(decodeJson<NodeChange>(older).followsComponent, std::nullopt);
}

TEST(NodeChangeCoding, DecodingFailures) {
    const char* ref = R"("ref":{"root":5,"path":[]})";
    struct Case {
        std::string json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {std::string(R"({"groups":[],"values":"",)") + ref + "}", DecodeMode::strict,
         "No value for \"kind\" and no default."},
        {R"({"kind":"delete","groups":[],"values":""})", DecodeMode::strict,
         "No value for \"ref\" and no default."},
        {std::string(R"({"kind":"delete","values":"",)") + ref + "}", DecodeMode::strict,
         "No value for \"groups\" and no default."},
        {std::string(R"({"kind":"delete","groups":[],)") + ref + "}", DecodeMode::strict,
         "No value for \"values\" and no default."},
        {std::string(R"({"kind":"remove","groups":[],"values":"",)") + ref + "}", DecodeMode::strict,
         "\"remove\" is not a case of NodeChange.Kind."},
        {std::string(R"({"kind":"update","groups":["name"],"values":"eyJu!",)") + ref + "}",
         DecodeMode::strict, "Expected Data, found String"},
        {std::string(R"({"kind":"update","groups":"name","values":"",)") + ref + "}", DecodeMode::strict,
         "Expected Array<Any>, found String"},
        {std::string(R"({"kind":"update","groups":[],"values":[123],)") + ref + "}", DecodeMode::strict,
         "Expected Data, found Array"},
        {R"({"kind":"update","groups":[],"values":"","ref":{"root":5}})", DecodeMode::strict,
         "No value for \"path\" and no default."},
        {R"({})", DecodeMode::tolerant, "No value for \"kind\" and no default."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<NodeChange>(parseJson(c.json), c.mode), c.error) << c.json;
}

} // namespace nodechangetest
} // namespace pelto
