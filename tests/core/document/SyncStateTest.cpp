#include "core/document/sync/SyncState.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

namespace pelto {
namespace syncstatetest {

using testing::decodeFailure;

TEST(SyncState, StartsAtClockZeroWithoutStamps) {
    const SyncState initial;
    EXPECT_EQ(initial.clock, 0u);
    EXPECT_TRUE(initial.nodeStamps.empty());
    EXPECT_TRUE(initial.entryStamps.empty());
}

TEST(SyncState, EqualWhenClockAndBothMapsAreEqual) {
    SyncState a;
    a.clock = 9;
    a.nodeStamps[NodeID(1, 2)] = {{"fills", {3, 1}}, {"name", {9, 1}}};
    a.entryStamps = {{"name", {4, 2}}, {"style:S:1", {5, 2}}};
    SyncState b;
    b.entryStamps = {{"style:S:1", {5, 2}}, {"name", {4, 2}}};
    b.nodeStamps[NodeID(1, 2)] = {{"name", {9, 1}}, {"fills", {3, 1}}};
    b.clock = 9;
    EXPECT_EQ(a, b) << "insertion order is no part of a map";

    struct Case {
        const char* label;
        void (*edit)(SyncState&);
    };
    const Case cases[] = {
        {"clock", [](SyncState& s) { s.clock = 10; }},
        {"group stamp",
         [](SyncState& s) {
             s.nodeStamps[NodeID(1, 2)]["fills"] = {3, 2};
         }},
        {"extra empty layer entry", [](SyncState& s) { s.nodeStamps[NodeID(1, 3)]; }},
        {"entry stamp",
         [](SyncState& s) {
             s.entryStamps["name"] = {4, 3};
         }},
        {"missing entry", [](SyncState& s) { s.entryStamps.erase("name"); }},
    };
    for (const Case& c : cases) {
        SyncState edited = a;
        c.edit(edited);
        EXPECT_NE(edited, a) << c.label;
    }
}

TEST(NodeStampsCoding, KeysAreDecimalLayerIdsSortedAsText) {
    NodeStamps stamps;
    stamps[NodeID(9)] = {{"tree", {1, 1}}};
    stamps[NodeID(10)] = {{"name", {2, 1}}, {"fills", {3, 5}}};
    stamps[NodeID(0xFFFFFFFFFFFFFFFFull)] = {{"kind", {4, 1}}};
    stamps[NodeID(1, 2)] = {};
    const Json tree = encodeJson(stamps);
    EXPECT_EQ(writeJson(tree), R"({"10":{"fills":{"client":5,"counter":3},"name":{"client":1,"counter":2}},)"
                               R"("18446744073709551615":{"kind":{"client":1,"counter":4}},)"
                               R"("4294967298":{},"9":{"tree":{"client":1,"counter":1}}})");
    EXPECT_EQ(decodeJson<NodeStamps>(parseJson(writeJson(tree))), stamps);
    EXPECT_EQ(decodeJson<NodeStamps>(parseJson(writeJson(tree)), DecodeMode::tolerant), stamps);
}

TEST(NodeStampsCoding, KeysThatAreNoDecimalIdAreSkipped) {
    const char* badKeys[] = {"", "abc", "-1", "+5", " 5", "5 ", "1.5", "1e3", "0x10", "18446744073709551616"};
    for (const char* key : badKeys) {
        Json tree = parseJson(R"({"7":{"name":{"counter":1,"client":2}}})");
        tree[key] = parseJson(R"({"name":{"counter":3,"client":4}})");
        const NodeStamps read = decodeJson<NodeStamps>(tree);
        EXPECT_EQ(read, (NodeStamps{{NodeID(7), {{"name", {1, 2}}}}})) << '"' << key << '"';
    }
    EXPECT_EQ(decodeJson<NodeStamps>(parseJson(R"({"0":{}})")), (NodeStamps{{NodeID(0), {}}}));
}

TEST(NodeStampsCoding, StampsInsideStillFollowTheStampRules) {
    EXPECT_EQ(decodeJson<NodeStamps>(parseJson(R"({"3":{"fills":{}}})"), DecodeMode::tolerant),
              (NodeStamps{{NodeID(3), {{"fills", SyncStamp::zero()}}}}))
        << "a stamp lacking keys reads as zero in the tolerant road";
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
        const char* path;
    };
    const Case cases[] = {
        {R"({"3":{"fills":{}}})", DecodeMode::strict, "No value for \"counter\" and no default.",
         "3/fills/counter"},
        {R"({"3":{"fills":{"counter":1,"client":-1}}})", DecodeMode::tolerant, "-1 does not fit UInt32",
         "3/fills/client"},
        {R"({"3":[]})", DecodeMode::tolerant, "Expected Dictionary<String, Any>, found Array", "3"},
        {R"({"3":null})", DecodeMode::strict, "Expected Dictionary<String, Any>, found Null", "3"},
        {R"([])", DecodeMode::strict, "Expected Dictionary<String, Any>, found Array", ""},
    };
    for (const Case& c : cases) {
        try {
            (void)decodeJson<NodeStamps>(parseJson(c.json), c.mode);
            ADD_FAILURE() << c.json << " read without error";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.text(), c.error) << c.json;
            EXPECT_EQ(e.codingPath(), c.path) << c.json;
        }
    }
    EXPECT_EQ(decodeFailure<NodeStamps>(R"({"x":[]})"), "(no error)") << "a skipped key is not read at all";
}

} // namespace syncstatetest
} // namespace pelto
