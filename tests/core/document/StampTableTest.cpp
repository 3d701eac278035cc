#include "core/document/tree/StampTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pelto {
namespace stamptabletest {

static_assert(sizeof(StampTable) == 2 * sizeof(void*), "copying a stamp table must cost two words");

TEST(StampTable, NeverStampedReadsZero) {
    StampTable stamps;
    EXPECT_EQ(stamps[NodeID(5, 1000)], 0u) << "empty table";
    stamps.set(NodeID(5, 1000), 42);

    struct Case {
        const char* name;
        NodeID id;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"stamped", NodeID(5, 1000), 42},          {"no lane", NodeID(6, 1000), 0},
        {"placeholder block", NodeID(5, 3), 0},    {"empty slot", NodeID(5, 999), 0},
        {"beyond the blocks", NodeID(5, 5000), 0}, {"far", NodeID(5, 0xFFFFFFFF), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stamps[c.id], c.expected) << c.name;
}

TEST(StampTable, RestampingOverwrites) {
    StampTable stamps;
    stamps.set(NodeID(1, 1), 7);
    stamps.set(NodeID(1, 1), 9);
    EXPECT_EQ(stamps[NodeID(1, 1)], 9u);
}

TEST(StampTable, CopiesAreIndependent) {
    StampTable a;
    for (std::uint32_t local = 0; local < 2000; local += 3)
        a.set(NodeID(2, local), local + 1);
    StampTable b = a;
    for (std::uint32_t local = 0; local < 2000; local += 3)
        b.set(NodeID(2, local), 1);
    b.set(NodeID(2, 0xFFFFFFFF), 5);

    for (std::uint32_t local = 0; local < 2000; local += 3) {
        EXPECT_EQ(a[NodeID(2, local)], local + 1u) << "local " << local;
        EXPECT_EQ(b[NodeID(2, local)], 1u) << "local " << local;
    }
    EXPECT_EQ(a[NodeID(2, 0xFFFFFFFF)], 0u);
    EXPECT_EQ(b[NodeID(2, 0xFFFFFFFF)], 5u);
}

TEST(StampTable, FarIdsStaySmall) {
    StampTable stamps;
    for (std::uint32_t client = 1; client <= 8; ++client) {
        stamps.set(NodeID(client, 0xFFFFFFFF), client);
        stamps.set(NodeID(client, 0xFFFFFF00), client + 100);
    }
    EXPECT_LE(stamps.blockCount(), 8u);
    for (std::uint32_t client = 1; client <= 8; ++client) {
        EXPECT_EQ(stamps[NodeID(client, 0xFFFFFFFF)], client);
        EXPECT_EQ(stamps[NodeID(client, 0xFFFFFF00)], client + 100u);
    }
}

} // namespace stamptabletest
} // namespace pelto
