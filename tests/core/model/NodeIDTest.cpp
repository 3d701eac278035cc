#include "core/model/NodeID.h"
#include "core/coding/Record.h"

#include "RecordChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace pelto {
namespace nodeidtest {

using testing::decodeFailure;
using testing::FailureCase;

TEST(NodeID, SplitsIntoClientAndCounter) {
    struct Case {
        std::uint32_t client;
        std::uint32_t local;
        std::uint64_t raw;
    };
    const Case cases[] = {
        {3, 7, 12'884'901'895u},
        {0x1FFFFF, 0xFFFFFFFF, 9'007'199'254'740'991u}, // 2^53 - 1, the largest id made here
        {0, 0, 0},
        {1, 2, 4'294'967'298u},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFu}, // no range check on construction
    };
    for (const Case& c : cases) {
        const NodeID id(c.client, c.local);
        EXPECT_EQ(id.raw, c.raw) << c.client << "/" << c.local;
        EXPECT_EQ(NodeID(c.raw), id);
        EXPECT_EQ(id.client(), c.client) << c.raw;
        EXPECT_EQ(id.local(), c.local) << c.raw;
        EXPECT_EQ(id.description(), std::to_string(c.raw));
    }
}

TEST(NodeID, OrdersByClientThenCounter) {
    const std::vector<NodeID> sorted{NodeID(0), NodeID(1, 0), NodeID(1, 9), NodeID(2, 0),
                                     NodeID(0x1FFFFF, 1)};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (std::size_t j = 0; j < sorted.size(); ++j) {
            EXPECT_EQ(sorted[i] < sorted[j], i < j)
                << sorted[i].description() << " vs " << sorted[j].description();
            EXPECT_EQ(sorted[i] == sorted[j], i == j);
        }
    }
    EXPECT_NE(NodeID(1, 5), NodeID(2, 5));
    const std::unordered_set<NodeID> set(sorted.begin(), sorted.end());
    EXPECT_EQ(set.size(), sorted.size());
    EXPECT_TRUE(set.contains(NodeID(1, 9)));
}

TEST(NodeID, JsonIsTheBareNumber) {
    EXPECT_EQ(writeJson(encodeJson(NodeID(1, 2))), "4294967298");
    EXPECT_EQ(decodeJson<NodeID>(parseJson("4294967298")), NodeID(1, 2));
    EXPECT_EQ(decodeJson<NodeID>(parseJson("18446744073709551615")).raw, 0xFFFFFFFFFFFFFFFFu);
    const FailureCase cases[] = {
        {"-1", "-1 does not fit UInt64"},
        {"\"4294967298\"", "Expected Double, found String"},
        {"{\"raw\":1}", "Expected Double, found Dictionary"},
    };
    for (const FailureCase& c : cases)
        EXPECT_EQ(decodeFailure<NodeID>(c.json), c.error) << c.json;
}

TEST(NodeID, RandomClientsStayInRange) {
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t client = NodeID::randomClient();
        ASSERT_GE(client, 1u);
        ASSERT_LE(client, NodeID::maxClient);
    }
}

TEST(NodeID, DefaultClientIsOneNumberUnderConcurrentFirstUse) {
    std::vector<std::uint32_t> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = NodeID::defaultClient(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](std::uint32_t c) { return c == seen[0]; }));
    EXPECT_TRUE(NodeID::isValidClient(seen[0]));
}

TEST(NodeID, LaunchRuleForTheStoredClient) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> stored;
        StoredClientAction action;
    };
    const Case cases[] = {
        {"absent", std::nullopt, StoredClientAction::storeCurrent},
        {"zero", 0, StoredClientAction::storeCurrent},
        {"one", 1, StoredClientAction::adopt},
        {"largest client", 0x1FFFFF, StoredClientAction::adopt},
        {"one past the largest", 0x200000, StoredClientAction::storeCurrent},
        {"largest 32-bit", 0xFFFFFFFF, StoredClientAction::storeCurrent},
        {"low 32 bits would be 5", 0x100000005, StoredClientAction::storeCurrent},
    };
    const std::uint32_t before = NodeID::defaultClient();
    for (const Case& c : cases) {
        EXPECT_EQ(storedClientAction(c.stored), c.action) << c.name;
        NodeID::setDefaultClient(77);
        const std::optional<std::uint32_t> writeBack = settleDefaultClient(c.stored);
        if (c.action == StoredClientAction::adopt) {
            EXPECT_FALSE(writeBack) << c.name;
            EXPECT_EQ(NodeID::defaultClient(), *c.stored) << c.name;
        } else {
            EXPECT_EQ(writeBack, 77u) << c.name << ": the current number is kept and written back";
            EXPECT_EQ(NodeID::defaultClient(), 77u) << c.name;
        }
    }
    NodeID::setDefaultClient(before);
}

TEST(MakeUID, PrefixColonAndEightLowerHexDigits) {
    for (const std::string prefix : {"S", "", "V", "Mode"}) {
        const std::string uid = makeUID(prefix);
        ASSERT_EQ(uid.size(), prefix.size() + 9) << uid;
        EXPECT_EQ(uid.substr(0, prefix.size() + 1), prefix + ":");
        EXPECT_TRUE(std::all_of(uid.end() - 8, uid.end(), [](char ch) {
            return std::isdigit(ch) || (ch >= 'a' && ch <= 'f');
        })) << uid;
    }
    std::set<std::string> uids;
    for (int i = 0; i < 100; ++i)
        uids.insert(makeUID("S"));
    EXPECT_GT(uids.size(), 95u) << "32 random bits per id";
}

} // namespace nodeidtest
} // namespace pelto
