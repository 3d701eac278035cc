#include "core/document/tree/NodeIDMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace pelto {
namespace {

// Ids of many clients and none (raw 0), inserted twice over while the map grows from its smallest
// size, must keep every value and report each id new exactly once.
TEST(NodeIDMap, KeepsEveryIdThroughGrowth) {
    NodeIDMap<std::uint32_t> map;
    std::map<std::uint64_t, std::uint32_t> expected;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t k = 0; k < 5'000; ++k) {
            const NodeID id = k == 0 ? NodeID(0) : NodeID(k % 7, k * 2'654'435'761u);
            const bool fresh = !expected.contains(id.raw);
            EXPECT_EQ(map.insert(id), fresh) << id.raw;
            map[id] += k;
            expected[id.raw] += k;
        }
    }
    EXPECT_EQ(map.size(), expected.size());
    for (const auto& [raw, value] : expected) {
        const std::uint32_t* found = map.find(NodeID(raw));
        ASSERT_NE(found, nullptr) << raw;
        EXPECT_EQ(*found, value) << raw;
    }
    EXPECT_FALSE(map.contains(NodeID(7, 1)));
}

} // namespace
} // namespace pelto
