#include "core/document/sync/NodeRef.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pelto {
namespace nodereftest {

using testing::decodeFailure;
using testing::keysOf;

TEST(NodeRef, TextFormAndInstanceLayers) {
    struct Case {
        NodeRef ref;
        const char* text;
        bool instanceLayer;
    };
    const Case cases[] = {
        {{NodeID(5), {}}, "5", false},
        {{NodeID(5), {NodeID(12), NodeID(13)}}, "5/12/13", true},
        {{NodeID(1, 2), {NodeID(0)}}, "4294967298/0", true},
        {{NodeID(0xFFFFFFFFFFFFFFFFull), {}}, "18446744073709551615", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ref.description(), c.text);
        EXPECT_EQ(c.ref.isInstanceLayer(), c.instanceLayer) << c.text;
    }
}

TEST(NodeRef, EqualityAndHashingFollowRootAndPath) {
    const NodeRef a{NodeID(5), {NodeID(12), NodeID(13)}};
    const NodeRef cases[] = {
        {NodeID(5), {}},
        {NodeID(5), {NodeID(12)}},
        {NodeID(5), {NodeID(13), NodeID(12)}},
        {NodeID(5), {NodeID(12), NodeID(13), NodeID(0)}},
        {NodeID(12), {NodeID(5), NodeID(13)}},
    };
    for (const NodeRef& other : cases)
        EXPECT_NE(other, a) << other.description();
    const std::unordered_set<NodeRef> set{a, NodeRef{NodeID(5), {NodeID(12), NodeID(13)}}, cases[0]};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(NodeRef{NodeID(5), {}}));
    EXPECT_FALSE(set.contains(cases[2]));
}

TEST(NodeRefCoding, WritesRootAndPathAsBareNumbers) {
    const NodeRef ref{NodeID((1ull << 53) + 1), {NodeID(1, 2), NodeID(0xFFFFFFFFFFFFFFFFull)}};
    const Json tree = encodeJson(ref);
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"root", "path"}));
    EXPECT_EQ(writeJson(tree), R"({"path":[4294967298,18446744073709551615],"root":9007199254740993})");
    EXPECT_EQ(writeJson(encodeJson(NodeRef{NodeID(5), {}})), R"({"path":[],"root":5})");
    for (const NodeRef& r : {ref, NodeRef{NodeID(5), {}}})
        EXPECT_EQ(decodeJson<NodeRef>(parseJson(writeJson(encodeJson(r)))), r) << r.description();
}

TEST(NodeRefCoding, DecodingFailures) {
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {R"({"path":[]})", DecodeMode::strict, "No value for \"root\" and no default."},
        {R"({"root":5})", DecodeMode::strict, "No value for \"path\" and no default."},
        {R"({"root":5,"path":null})", DecodeMode::strict, "No value for \"path\" and no default."},
        {R"({"root":"5","path":[]})", DecodeMode::strict, "Expected Double, found String"},
        {R"({"root":-5,"path":[]})", DecodeMode::strict, "-5 does not fit UInt64"},
        {R"({"root":5,"path":[1,null]})", DecodeMode::strict, "Expected Double, found Null"},
        {R"({"root":5,"path":"12/13"})", DecodeMode::strict, "Expected Array<Any>, found String"},
        // A reference is wire data, never stored in a document: it has no schema default to fall back on.
        {R"({})", DecodeMode::tolerant, "No value for \"root\" and no default."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<NodeRef>(c.json, c.mode), c.error) << c.json;
}

} // namespace nodereftest
} // namespace pelto
