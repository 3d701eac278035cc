#include "core/document/tree/NodeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace nodetablestamptest {

struct Fake {
    int tag = 0;
    std::optional<NodeID> parent;
};

using Table = BasicNodeTable<Fake, true>;

static_assert(sizeof(Table) == 2 * sizeof(void*), "copying a stamped table must cost two words");

Table::BoxPtr box(int tag, std::optional<NodeID> parent = std::nullopt) {
    return Table::Box::make(Fake{tag, parent});
}

TEST(NodeTableStamp, NeverStampedReadsZero) {
    Table stamps;
    EXPECT_EQ(stamps.stamp(NodeID(5, 1000)), 0u) << "empty table";
    stamps.setStamp(NodeID(5, 1000), 42);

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
        EXPECT_EQ(stamps.stamp(c.id), c.expected) << c.name;
}

TEST(NodeTableStamp, RestampingOverwrites) {
    Table stamps;
    stamps.setStamp(NodeID(1, 1), 7);
    stamps.setStamp(NodeID(1, 1), 9);
    EXPECT_EQ(stamps.stamp(NodeID(1, 1)), 9u);
}

TEST(NodeTableStamp, CopiesAreIndependent) {
    Table a;
    for (std::uint32_t local = 0; local < 2000; local += 3)
        a.setStamp(NodeID(2, local), local + 1);
    Table b = a;
    for (std::uint32_t local = 0; local < 2000; local += 3)
        b.setStamp(NodeID(2, local), 1);
    b.setStamp(NodeID(2, 0xFFFFFFFF), 5);

    for (std::uint32_t local = 0; local < 2000; local += 3) {
        EXPECT_EQ(a.stamp(NodeID(2, local)), local + 1u) << "local " << local;
        EXPECT_EQ(b.stamp(NodeID(2, local)), 1u) << "local " << local;
    }
    EXPECT_EQ(a.stamp(NodeID(2, 0xFFFFFFFF)), 0u);
    EXPECT_EQ(b.stamp(NodeID(2, 0xFFFFFFFF)), 5u);
}

TEST(NodeTableStamp, FarIdsStaySmall) {
    Table stamps;
    for (std::uint32_t client = 1; client <= 8; ++client) {
        stamps.setStamp(NodeID(client, 0xFFFFFFFF), client);
        stamps.setStamp(NodeID(client, 0xFFFFFF00), client + 100);
    }
    EXPECT_LE(stamps.blockCount(), 8u);
    for (std::uint32_t client = 1; client <= 8; ++client) {
        EXPECT_EQ(stamps.stamp(NodeID(client, 0xFFFFFFFF)), client);
        EXPECT_EQ(stamps.stamp(NodeID(client, 0xFFFFFF00)), client + 100u);
    }
}

// The box and the stamp share a slot but are written apart: each write leaves the other part as it
// was, and only the box decides whether the slot counts as stored (a removed layer keeps its stamp).
TEST(NodeTableStamp, BoxAndStampAreWrittenApart) {
    const NodeID id(3, 700);
    struct Case {
        const char* name;
        void (*write)(Table&, NodeID);
        int tag; // the box's tag after the write; 0: no box
        std::uint64_t stamp;
    };
    const Case cases[] = {
        {"stamp only", [](Table& t, NodeID x) { t.setStamp(x, 11); }, 0, 11},
        {"box only", [](Table& t, NodeID x) { t.set(x, box(1)); }, 1, 0},
        {"box, then stamp",
         [](Table& t, NodeID x) {
             t.set(x, box(1));
             t.setStamp(x, 11);
         },
         1, 11},
        {"stamp, then box",
         [](Table& t, NodeID x) {
             t.setStamp(x, 11);
             t.set(x, box(2));
         },
         2, 11},
        {"both at once", [](Table& t, NodeID x) { t.set(x, box(3), 12); }, 3, 12},
        {"both, then box removed",
         [](Table& t, NodeID x) {
             t.set(x, box(3), 12);
             EXPECT_EQ(t.removeValue(x)->node.tag, 3);
         },
         0, 12},
        {"both, then cleared by a null box",
         [](Table& t, NodeID x) {
             t.set(x, box(3), 12);
             t.set(x, nullptr);
         },
         0, 12},
        {"stamp, then a null box",
         [](Table& t, NodeID x) {
             t.setStamp(x, 11);
             t.set(x, nullptr);
         },
         0, 11},
    };
    for (const Case& c : cases) {
        Table table;
        table.set(NodeID(3, 1), box(9), 1);
        c.write(table, id);
        EXPECT_EQ(table.stamp(id), c.stamp) << c.name;
        EXPECT_EQ(table.contains(id), c.tag != 0) << c.name;
        if (c.tag != 0) {
            EXPECT_EQ(table[id]->node.tag, c.tag) << c.name;
        }
        EXPECT_EQ(table.count(), c.tag != 0 ? 2 : 1) << c.name;
        std::vector<NodeID> expectedKeys{NodeID(3, 1)};
        if (c.tag != 0)
            expectedKeys.push_back(id);
        EXPECT_EQ(table.keys(), expectedKeys) << c.name << ": a slot with a stamp and no box is not listed";
        EXPECT_EQ(table.highestLocal(3), c.tag != 0 ? 700u : 1u) << c.name;
        EXPECT_EQ(table.stamp(NodeID(3, 1)), 1u) << c.name;
    }
}

// Stamping a slot hands back the parent its box names, so a walk up a parent chain finds each next
// layer where it stamps: the slot must follow every write of the box, in this table and not in its
// copies.
TEST(NodeTableStamp, StampingHandsBackTheParentTheBoxNames) {
    const NodeID id(4, 2);
    const NodeID p(4, 1);
    const NodeID q(9, 3);
    struct Case {
        const char* name;
        void (*write)(Table&, NodeID, NodeID, NodeID);
        std::optional<NodeID> parent;
    };
    const Case cases[] = {
        {"no box", [](Table&, NodeID, NodeID, NodeID) {}, std::nullopt},
        {"a box without a parent", [](Table& t, NodeID x, NodeID, NodeID) { t.set(x, box(1)); },
         std::nullopt},
        {"a box with a parent", [](Table& t, NodeID x, NodeID a, NodeID) { t.set(x, box(1, a)); }, p},
        {"stored with its stamp", [](Table& t, NodeID x, NodeID a, NodeID) { t.set(x, box(1, a), 5); }, p},
        {"moved to another parent",
         [](Table& t, NodeID x, NodeID a, NodeID b) {
             t.set(x, box(1, a));
             t.set(x, box(2, b));
         },
         q},
        {"taken from its parent",
         [](Table& t, NodeID x, NodeID a, NodeID) {
             t.set(x, box(1, a), 5);
             t.set(x, box(2), 6);
         },
         std::nullopt},
        {"removed",
         [](Table& t, NodeID x, NodeID a, NodeID) {
             t.set(x, box(1, a));
             t.removeValue(x);
         },
         std::nullopt},
        {"cleared by a null box",
         [](Table& t, NodeID x, NodeID a, NodeID) {
             t.set(x, box(1, a));
             t.set(x, nullptr);
         },
         std::nullopt},
        {"a parent whose raw id is 0", [](Table& t, NodeID x, NodeID, NodeID) { t.set(x, box(1, NodeID())); },
         NodeID()},
    };
    for (const Case& c : cases) {
        Table table;
        table.set(p, box(7), 1);
        const Table before = table;
        c.write(table, id, p, q);
        EXPECT_EQ(table.setStamp(id, 8), c.parent) << c.name;
        EXPECT_EQ(table.stamp(id), 8u) << c.name;
        Table copy = table;
        copy.set(id, box(3, NodeID(6, 6)));
        EXPECT_EQ(table.setStamp(id, 9), c.parent) << c.name << ": after a copy was written";
        EXPECT_EQ(copy.setStamp(id, 9), NodeID(6, 6)) << c.name << ": the copy";
        Table early = before;
        EXPECT_EQ(early.setStamp(id, 9), std::nullopt) << c.name << ": a copy made before the write";
    }
}

// A copy written after it was made, stamps and boxes, shows its writes; the original shows none, and
// its patched blocks (more writes than a patched block holds, then fewer) keep both parts of a slot.
TEST(NodeTableStamp, WritesAfterACopyKeepBothPartsApartFromTheOriginal) {
    Table base;
    for (std::uint32_t local = 1; local <= 1500; ++local)
        base.set(NodeID(7, local), box(static_cast<int>(local)), local);
    for (const std::uint32_t writes : {3u, 40u}) {
        Table copy = base;
        for (std::uint32_t k = 0; k < writes; ++k) {
            const NodeID id(7, 1 + k * 29);
            if (k % 2)
                copy.setStamp(id, 100'000 + k);
            else
                copy.set(id, box(-static_cast<int>(k) - 1));
        }
        for (std::uint32_t k = 0; k < writes; ++k) {
            const std::uint32_t local = 1 + k * 29;
            const NodeID id(7, local);
            const std::string where = std::to_string(writes) + " writes, local " + std::to_string(local);
            EXPECT_EQ(copy.stamp(id), k % 2 ? 100'000u + k : local) << where;
            EXPECT_EQ(copy[id]->node.tag, k % 2 ? static_cast<int>(local) : -static_cast<int>(k) - 1)
                << where;
            EXPECT_EQ(base.stamp(id), local) << where;
            EXPECT_EQ(base[id]->node.tag, static_cast<int>(local)) << where;
        }
        EXPECT_EQ(copy.stamp(NodeID(7, 1500)), 1500u);
        EXPECT_EQ(copy.count(), 1500);
    }
}

} // namespace nodetablestamptest
} // namespace pelto
