#include "core/document/sync/SyncStamp.h"
#include "core/coding/Record.h"

#include "../model/RecordChecks.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace pelto {
namespace syncstamptest {

using testing::decodeFailure;
using testing::keysOf;

constexpr std::uint64_t maxCounter = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t maxClient = std::numeric_limits<std::uint32_t>::max();

TEST(SyncStamp, OrdersByCounterThenClient) {
    struct Case {
        SyncStamp earlier, later;
    };
    const Case cases[] = {
        {{5, 9}, {6, 1}},
        {{6, 1}, {6, 2}},
        {{0, 0}, {0, 1}},
        {{0, maxClient}, {1, 0}},
        {{maxCounter - 1, maxClient}, {maxCounter, 0}},
        {{1ull << 63, 0}, {(1ull << 63) + 1, 0}}, // unsigned: the top bit is no sign
        {{7, 1u << 31}, {7, (1u << 31) + 1}},
    };
    for (const Case& c : cases) {
        EXPECT_LT(c.earlier, c.later) << c.earlier.description() << " < " << c.later.description();
        EXPECT_GT(c.later, c.earlier) << c.earlier.description() << " < " << c.later.description();
        EXPECT_NE(c.earlier, c.later);
    }
    EXPECT_EQ((SyncStamp{6, 2}), (SyncStamp{6, 2}));
    EXPECT_FALSE((SyncStamp{6, 2}) < (SyncStamp{6, 2}));
    EXPECT_EQ(SyncStamp::zero(), (SyncStamp{0, 0}));
}

TEST(SyncStamp, EqualStampsHashAlike) {
    const std::unordered_set<SyncStamp> seen{{1, 2}, {2, 1}, {1, 2}, SyncStamp::zero()};
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.contains(SyncStamp{2, 1}));
    EXPECT_FALSE(seen.contains(SyncStamp{2, 2}));
    EXPECT_EQ(std::hash<SyncStamp>{}({maxCounter, 4}), std::hash<SyncStamp>{}({maxCounter, 4}));
}

TEST(SyncStamp, TextForm) {
    struct Case {
        SyncStamp stamp;
        const char* text;
    };
    const Case cases[] = {
        {SyncStamp::zero(), "0@0"},
        {{12, 7}, "12@7"},
        {{maxCounter, maxClient}, "18446744073709551615@4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stamp.description(), c.text);
}

TEST(SyncStampCoding, WritesCounterAndClientExactly) {
    const SyncStamp stamp{(1ull << 53) + 1, 7};
    const Json tree = encodeJson(stamp);
    EXPECT_EQ(keysOf(tree), (std::set<std::string>{"counter", "client"}));
    EXPECT_EQ(writeJson(tree), R"({"client":7,"counter":9007199254740993})")
        << "counters beyond 2^53 are never rounded through a double";
    EXPECT_EQ(encodeJson(SyncStamp::zero()), parseJson(R"({"counter":0,"client":0})"));
    for (const SyncStamp& s : {stamp, SyncStamp::zero(), SyncStamp{maxCounter, maxClient}})
        EXPECT_EQ(decodeJson<SyncStamp>(parseJson(writeJson(encodeJson(s)))), s) << s.description();
}

TEST(SyncStampCoding, TolerantReadFillsMissingFieldsWithZero) {
    testing::expectEmptyObjectReadsAsDefault<SyncStamp>();
    EXPECT_EQ(decodeJson<SyncStamp>(parseJson(R"({"counter":4})"), DecodeMode::tolerant), (SyncStamp{4, 0}));
    EXPECT_EQ(decodeJson<SyncStamp>(parseJson(R"({"client":null,"counter":4})"), DecodeMode::tolerant),
              (SyncStamp{4, 0}));
}

TEST(SyncStampCoding, DecodingFailures) {
    struct Case {
        const char* json;
        DecodeMode mode;
        const char* error;
    };
    const Case cases[] = {
        {R"({"client":1})", DecodeMode::strict, "No value for \"counter\" and no default."},
        {R"({"counter":1})", DecodeMode::strict, "No value for \"client\" and no default."},
        {R"({"counter":1,"client":null})", DecodeMode::strict, "No value for \"client\" and no default."},
        {R"({"counter":1,"client":4294967296})", DecodeMode::strict, "4294967296 does not fit UInt32"},
        {R"({"counter":-1,"client":0})", DecodeMode::strict, "-1 does not fit UInt64"},
        {R"({"counter":18446744073709551616,"client":0})", DecodeMode::strict,
         "1.8446744073709552e+19 does not fit UInt64"},
        {R"({"counter":"5","client":0})", DecodeMode::strict, "Expected Double, found String"},
        {R"({"client":-3})", DecodeMode::tolerant, "-3 does not fit UInt32"},
        {R"([5, 1])", DecodeMode::strict, "Expected Dictionary<String, Any>, found Array"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeFailure<SyncStamp>(c.json, c.mode), c.error) << c.json;
}

} // namespace syncstamptest
} // namespace pelto
