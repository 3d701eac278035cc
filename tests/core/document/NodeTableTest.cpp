#include "core/document/tree/NodeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {
namespace nodetabletest {

// The table does not look inside the boxed value; a small one keeps these tests apart from the layer.
struct Fake {
    int tag = 0;
};

using Table = BasicNodeTable<Fake>;
using BoxPtr = Table::BoxPtr;

static_assert(sizeof(Table) == 2 * sizeof(void*), "copying a table must cost two words");
static_assert(std::input_iterator<Table::Iterator> &&
                  std::sentinel_for<std::default_sentinel_t, Table::Iterator>,
              "the table works with range algorithms");

BoxPtr box(int tag = 0) {
    return Table::Box::make(Fake{tag});
}

std::string describe(NodeID id) {
    return "(" + std::to_string(id.client()) + ", " + std::to_string(id.local()) + ")";
}

std::string describe(const std::vector<NodeID>& ids) {
    std::string out;
    for (NodeID id : ids)
        out += (out.empty() ? "" : " ") + describe(id);
    return "[" + out + "]";
}

std::vector<std::pair<NodeID, const Table::Box*>> entries(const Table& table) {
    std::vector<std::pair<NodeID, const Table::Box*>> out;
    for (const auto& [id, stored] : table)
        out.emplace_back(id, stored.get());
    return out;
}

constexpr std::uint32_t maxLocal = 0xFFFFFFFF;

TEST(NodeTable, EmptyTableHoldsNothing) {
    const Table table;
    for (NodeID id : {NodeID(0, 0), NodeID(1, 1), NodeID(5, 1000), NodeID(maxLocal, maxLocal)})
        EXPECT_EQ(table[id], nullptr) << describe(id);
    for (std::uint32_t client : {0u, 1u, 5u, maxLocal})
        EXPECT_EQ(table.highestLocal(client), 0u) << "client " << client;
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(table.keys().empty());
    EXPECT_TRUE(table.begin() == table.end());
    auto it = table.makeIterator();
    EXPECT_FALSE(it.next().has_value());
    EXPECT_EQ(table.blockCount(), 0u);
}

TEST(NodeTable, LocalThousandSitsInSlot488OfBlockOne) {
    Table table;
    const BoxPtr stored = box();
    table.set(NodeID(5, 1000), stored);

    EXPECT_EQ(table.laneIndex(5), 0u);
    EXPECT_EQ(table.block(5, 0), nullptr) << "block 0 is a placeholder";
    ASSERT_NE(table.block(5, 1), nullptr);
    EXPECT_EQ((*table.block(5, 1))[488], stored);
    EXPECT_EQ(table.blockCount(), 2u);
    EXPECT_EQ(table.count(), 1);

    struct Case {
        NodeID id;
        bool found;
    };
    const Case cases[] = {
        {NodeID(5, 1000), true},  {NodeID(5, 999), false},  {NodeID(5, 1001), false}, {NodeID(5, 488), false},
        {NodeID(5, 1512), false}, {NodeID(4, 1000), false}, {NodeID(6, 1000), false}, {NodeID(1000), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table[c.id], c.found ? stored : nullptr) << describe(c.id);
}

TEST(NodeTable, ClearingWhatWasNeverStoredChangesNothing) {
    Table table;
    table.set(NodeID(5, 1000), box());
    const Table before = table;

    const NodeID cases[] = {
        NodeID(6, 1),               // no lane
        NodeID(5, 5000),            // beyond the lane's blocks
        NodeID(5, 1),               // placeholder block
        NodeID(5, 999),             // empty slot of a written block
        NodeID(5, maxLocal),        // far beyond
        NodeID(maxLocal, maxLocal), // no lane, extreme id
    };
    for (NodeID id : cases) {
        EXPECT_EQ(table.removeValue(id), nullptr) << describe(id);
        table.set(id, nullptr);
        EXPECT_EQ(table.count(), 1) << describe(id);
        EXPECT_EQ(table.blockCount(), 2u) << describe(id);
        EXPECT_FALSE(table.laneIndex(id.client()).has_value() && id.client() != 5) << describe(id);
        // Not even the block is unshared from the copy.
        EXPECT_EQ(table.block(5, 1), before.block(5, 1)) << describe(id);
    }
}

TEST(NodeTable, OverwritingKeepsCountAndClearingKeepsLaneAndBlock) {
    Table table;
    const NodeID id(3, 700);
    const BoxPtr first = box(1), second = box(2);

    table.set(id, first);
    table.set(id, second);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table[id], second);

    EXPECT_EQ(table.removeValue(id), second);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table[id], nullptr);
    EXPECT_EQ(table.laneIndex(3), 0u);
    EXPECT_NE(table.block(3, 1), nullptr);
    EXPECT_TRUE(table.keys().empty());
    EXPECT_TRUE(table.begin() == table.end()) << "an emptied block yields nothing";

    EXPECT_EQ(table.removeValue(id), nullptr);
    EXPECT_EQ(table.count(), 0);
}

TEST(NodeTable, LanesAndIterationFollowAscendingIds) {
    Table table;
    const std::vector<NodeID> stored = {NodeID(9, 4), NodeID(2, 600),      NodeID(5, 1), NodeID(9, 1),
                                        NodeID(2, 3), NodeID(5, maxLocal), NodeID(2, 0), NodeID(9, 2000)};
    std::map<NodeID, BoxPtr> model;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        model[stored[i]] = box(static_cast<int>(i));
        table.set(stored[i], model[stored[i]]);
    }

    EXPECT_EQ(table.laneIndex(2), 0u);
    EXPECT_EQ(table.laneIndex(5), 1u);
    EXPECT_EQ(table.laneIndex(9), 2u);
    EXPECT_FALSE(table.laneIndex(3).has_value());

    std::vector<NodeID> expected;
    for (const auto& [id, b] : model)
        expected.push_back(id);
    EXPECT_EQ(table.keys(), expected) << describe(table.keys());

    auto it = table.makeIterator();
    for (const auto& [id, b] : model) {
        auto entry = it.next();
        ASSERT_TRUE(entry.has_value()) << "missing " << describe(id);
        EXPECT_EQ(entry->key, id);
        EXPECT_EQ(entry->value, b) << describe(id);
    }
    EXPECT_FALSE(it.next().has_value());
}

TEST(NodeTable, HighestLocalIsTheLargestStoredLocal) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> stored, cleared;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"three locals", {3, 700, 1}, {}, 700},
        {"after clearing the highest", {3, 700, 1}, {700}, 3},
        {"block edge", {511, 512}, {}, 512},
        {"last slot of a block", {1, 1023}, {}, 1023},
        {"far local", {1, maxLocal}, {}, maxLocal},
        {"far after clearing the farthest", {1, 0xFFFFFF00, maxLocal}, {maxLocal}, 0xFFFFFF00},
        {"far block emptied", {7, 0x80000000}, {0x80000000}, 7},
        {"lane with no box", {5}, {5}, 0},
    };
    for (const Case& c : cases) {
        Table table;
        for (std::uint32_t local : c.stored)
            table.set(NodeID(4, local), box());
        for (std::uint32_t local : c.cleared)
            table.removeValue(NodeID(4, local));
        EXPECT_EQ(table.highestLocal(4), c.expected) << c.name;
        EXPECT_EQ(table.highestLocal(3), 0u) << c.name;
        EXPECT_EQ(table.highestLocal(5), 0u) << c.name;
    }
}

TEST(NodeTable, CopiesAreIndependent) {
    Table a;
    for (std::uint32_t local = 1; local <= 1200; local += 7)
        a.set(NodeID(5, local), box(static_cast<int>(local)));
    a.set(NodeID(7, 3), box());
    const auto original = entries(a);

    Table b = a;
    b.set(NodeID(5, 600), box());      // new id in block 1
    b.set(NodeID(5, 8), box());        // overwrite in block 0
    b.removeValue(NodeID(5, 1));       // clear in block 0
    b.set(NodeID(6, 1), box());        // new lane
    b.set(NodeID(5, maxLocal), box()); // far block
    EXPECT_EQ(entries(a), original) << "writes to the copy reached the original";
    EXPECT_EQ(a.count(), static_cast<std::int64_t>(original.size()));

    const auto copied = entries(b);
    a.set(NodeID(5, 15), box());
    a.removeValue(NodeID(7, 3));
    a.set(NodeID(8, 2), box());
    EXPECT_EQ(entries(b), copied) << "writes to the original reached the copy";
}

TEST(NodeTable, WriteAfterCopyUnsharesOnlyOneBlock) {
    Table a;
    for (std::uint32_t local = 0; local < 3 * 512; local += 5) {
        a.set(NodeID(5, local), box());
        a.set(NodeID(7, local), box());
    }
    a.set(NodeID(5, maxLocal), box());
    Table b = a;
    b.set(NodeID(5, 600), box());

    EXPECT_NE(a.block(5, 1), b.block(5, 1)) << "the written block is the copy's own";
    for (std::uint32_t number : {0u, 2u, maxLocal >> Table::shift})
        EXPECT_EQ(a.block(5, number), b.block(5, number)) << "block " << number << " of client 5";
    for (std::uint32_t number : {0u, 1u, 2u})
        EXPECT_EQ(a.block(7, number), b.block(7, number)) << "block " << number << " of client 7";
}

TEST(NodeTable, IteratorKeepsTheTableAsItWas) {
    Table table;
    table.set(NodeID(1, 1), box());
    table.set(NodeID(1, 2), box());
    const auto before = entries(table);

    auto it = table.makeIterator();
    table.set(NodeID(1, 3), box());
    table.removeValue(NodeID(1, 2));
    table.set(NodeID(1, 1), box());

    std::vector<std::pair<NodeID, const Table::Box*>> seen;
    while (auto entry = it.next())
        seen.emplace_back(entry->key, entry->value.get());
    EXPECT_EQ(seen, before);
}

TEST(NodeTable, FarLocalsStaySmall) {
    // One id near 2^32 would otherwise grow its lane by millions of empty blocks.
    constexpr std::uint32_t clients = 8;
    const std::vector<std::uint32_t> locals = {1, 0x10000, 0x80000000, 0xFFFFFF00, maxLocal};
    Table table;
    std::vector<NodeID> expected;
    for (std::uint32_t client = 1; client <= clients; ++client) {
        for (auto it = locals.rbegin(); it != locals.rend(); ++it)
            table.set(NodeID(client, *it), box());
        for (std::uint32_t local : locals)
            expected.push_back(NodeID(client, local));
    }

    // Four written blocks per client: 0, 128, 0x400000 and 0x7FFFFF.
    EXPECT_LE(table.blockCount(), 4u * clients);
    EXPECT_EQ(table.count(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(table.keys(), expected) << describe(table.keys());
    for (std::uint32_t client = 1; client <= clients; ++client) {
        EXPECT_EQ(table.highestLocal(client), maxLocal) << "client " << client;
        for (std::uint32_t local : {0xFFFFFFFEu, 0xFFFFFEFFu, 0x7FFFFFFFu, 0x80000001u, 0x10200u})
            EXPECT_EQ(table[NodeID(client, local)], nullptr) << describe(NodeID(client, local));
    }

    for (std::uint32_t client = 1; client <= clients; ++client) {
        for (std::uint32_t local : locals) {
            if (local != 1) {
                EXPECT_NE(table.removeValue(NodeID(client, local)), nullptr)
                    << describe(NodeID(client, local));
            }
        }
    }
    EXPECT_EQ(table.count(), clients);
    EXPECT_EQ(table.highestLocal(3), 1u);
}

TEST(NodeTable, FarBlocksJoinTheDensePrefixWhenItReachesThem) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> blocks; // written in this order, one id per block
    };
    const Case cases[] = {
        {"descending",
         [] {
             std::vector<std::uint32_t> v;
             for (std::uint32_t b = 200; b-- > 0;)
                 v.push_back(b);
             return v;
         }()},
        {"far first, then filled", {0, 40, 80, 120, 160, 1, 2, 3, 10, 20, 30, 50, 60, 70, 100, 140}},
        {"just past the gap, then within it", {0, 18, 17, 1}},
        {"at the edge of the gap", {0, 17, 35, 300, 316}},
    };
    for (const Case& c : cases) {
        Table table;
        std::vector<NodeID> expected;
        for (std::uint32_t b : c.blocks) {
            const NodeID id(2, b * 512 + (b % 512));
            table.set(id, box());
            expected.push_back(id);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(table.keys(), expected) << c.name;
        for (NodeID id : expected)
            EXPECT_NE(table[id], nullptr) << c.name << " " << describe(id);
        const std::uint32_t highest = *std::max_element(c.blocks.begin(), c.blocks.end());
        EXPECT_LE(table.blockCount(), c.blocks.size() * (LaneTable<BoxPtr>::denseGap + 1)) << c.name;
        EXPECT_EQ(table.highestLocal(2), expected.back().local()) << c.name << " highest block " << highest;
    }
}

// Long lanes: the dense prefix of one client grows through one, two, three and four levels of its
// block tree (64, 4096 and 262144 blocks), by steps that stay within the gap so that every block in
// between is a placeholder. A copy taken halfway keeps what it saw, and a write to a copy of the full
// table unshares the written block alone.
TEST(NodeTable, LongLanesKeepEveryBlockAcrossCopies) {
    constexpr std::uint32_t gap = LaneTable<BoxPtr>::denseGap;
    auto steps = [](std::uint32_t from, std::uint32_t to, std::uint32_t step) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t b = from; b <= to; b += step)
            v.push_back(b);
        return v;
    };
    auto join = [](std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::uint32_t> blocks; // written in this order, one id per block
    };
    const Case cases[] = {
        {"a full root of blocks", steps(0, 63, 1)},
        {"one block past the root", steps(0, 64, 1)},
        {"two full levels", join(steps(0, 4095, gap), {4095})},
        {"three levels", steps(0, 5000, gap)},
        {"four levels", steps(0, 64 * 4096 + 40, gap)},
        {"far blocks absorbed into a deeper tree", join({0, 4200, 4100}, steps(gap, 4190, gap))},
        {"descending across a level",
         [] {
             std::vector<std::uint32_t> v;
             for (std::uint32_t b = 70; b-- > 0;)
                 v.push_back(b);
             return v;
         }()},
    };
    constexpr std::uint32_t client = 9;
    for (const Case& c : cases) {
        Table table;
        std::vector<NodeID> written;
        Table halfway;
        std::vector<NodeID> writtenHalfway;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            const std::uint32_t b = c.blocks[i];
            const NodeID id(client, b << Table::shift | (b % 512));
            table.set(id, box(static_cast<int>(b)));
            written.push_back(id);
            if (i + 1 == c.blocks.size() / 2) {
                halfway = table;
                writtenHalfway = written;
            }
        }
        std::sort(written.begin(), written.end());
        std::sort(writtenHalfway.begin(), writtenHalfway.end());
        ASSERT_EQ(table.keys(), written) << c.name;
        ASSERT_EQ(halfway.keys(), writtenHalfway) << c.name << ": the copy saw later writes";
        EXPECT_EQ(table.highestLocal(client), written.back().local()) << c.name;
        EXPECT_LE(table.blockCount(), c.blocks.size() * (gap + 1)) << c.name;
        for (NodeID id : written) {
            ASSERT_NE(table[id], nullptr) << c.name << " " << describe(id);
            ASSERT_EQ(table[id]->node.tag, static_cast<int>(id.local() >> Table::shift)) << c.name;
            ASSERT_EQ(table[NodeID(client, id.local() + 1)], nullptr) << c.name << " " << describe(id);
        }

        // Write into a block in the middle of the copy: every other block stays shared.
        const NodeID target = written[written.size() / 2];
        const std::uint32_t targetBlock = target.local() >> Table::shift;
        Table copy = table;
        const BoxPtr replacement = box(-1);
        copy.set(target, replacement);
        EXPECT_EQ(copy[target], replacement) << c.name;
        EXPECT_NE(table[target], replacement) << c.name << ": the write reached the original";
        EXPECT_NE(copy.block(client, targetBlock), table.block(client, targetBlock)) << c.name;
        for (NodeID id : written) {
            const std::uint32_t number = id.local() >> Table::shift;
            if (number != targetBlock) {
                ASSERT_EQ(copy.block(client, number), table.block(client, number))
                    << c.name << " block " << number;
            }
        }
    }
}

// An editing history over a long lane: each version is a copy of an earlier one with a few writes, and
// versions are let go of in any order. Copied tree nodes show the nodes they came from, so a version
// may outlive the versions whose nodes it shows; every version must read back its own writes only, and
// once all are gone no box may keep a count.
TEST(NodeTable, HistoriesOfCopiesOfALongLaneKeepEveryVersionAndLetGoOfEveryBox) {
    struct Case {
        const char* name;
        std::uint32_t blocks; // blocks of the lane filled before the history starts
    };
    const Case cases[] = {
        {"two levels", 1000},
        {"three levels", 4300},
    };
    constexpr std::uint32_t client = 3;
    for (const Case& c : cases) {
        std::mt19937_64 rng(c.blocks);
        auto pick = [&](std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); };
        std::vector<BoxPtr> made;
        auto fresh = [&] {
            made.push_back(box(static_cast<int>(made.size())));
            return made.back();
        };
        struct Version {
            Table table;
            std::map<NodeID, BoxPtr> model;
        };
        std::vector<Version> versions(1);
        for (std::uint32_t b = 0; b < c.blocks; ++b) {
            const NodeID id(client, b << Table::shift | (b * 7 % 512));
            versions[0].model[id] = fresh();
            versions[0].table.set(id, versions[0].model[id]);
        }
        auto verify = [&](const Version& v, const std::string& where) {
            ASSERT_EQ(v.table.count(), static_cast<std::int64_t>(v.model.size())) << where;
            std::vector<std::pair<NodeID, const Table::Box*>> expected;
            for (const auto& [id, b] : v.model)
                expected.emplace_back(id, b.get());
            ASSERT_EQ(entries(v.table), expected) << where;
        };

        for (int step = 0; step < 600; ++step) {
            const std::string where = std::string(c.name) + " step " + std::to_string(step);
            // Mostly the newest version, as an editor does; sometimes an older one, as undo does.
            const std::size_t from = pick(4) == 0 ? pick(versions.size()) : versions.size() - 1;
            Version next = versions[from];
            for (std::uint32_t w = 1 + pick(3); w-- > 0;) {
                // Blocks just past the filled ones grow the lane; a few land on an existing layer.
                const std::uint32_t number = pick(c.blocks + 40);
                const NodeID id(client,
                                number << Table::shift | pick(static_cast<std::uint64_t>(Table::blockSize)));
                if (pick(5) == 0) {
                    const auto found = next.model.find(id);
                    ASSERT_EQ(next.table.removeValue(id), found == next.model.end() ? nullptr : found->second)
                        << where << " clear " << describe(id);
                    next.model.erase(id);
                } else {
                    next.model[id] = fresh();
                    next.table.set(id, next.model[id]);
                }
            }
            versions.push_back(std::move(next));
            if (versions.size() > 12)
                versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(pick(versions.size() - 1)));
            if (step % 200 == 199)
                for (std::size_t i = 0; i < versions.size(); ++i)
                    verify(versions[i], where + " version " + std::to_string(i));
        }
        for (std::size_t i = 0; i < versions.size(); ++i)
            verify(versions[i], std::string(c.name) + " at the end, version " + std::to_string(i));

        versions.clear();
        std::size_t held = 0;
        for (const BoxPtr& b : made)
            held += b.use_count() > 1 ? 1 : 0;
        EXPECT_EQ(held, 0u) << c.name << ": boxes still held after every version was let go of";
    }
}

// The first writes into a shared block keep its other slots shared with the block it came from; the
// written slots, clears, growth past the block's size and further copies must read back in every
// version, and the version copied from must never see them.
TEST(NodeTable, WritesIntoASharedBlockShowInTheirCopyOnly) {
    struct Write {
        int version;         // index into the versions below; -1 copies the last version into a new one
        std::uint32_t local; // of client 3
        bool clear = false;
    };
    struct Case {
        std::string name;
        std::uint32_t filled; // locals 1 .. filled stored before the first copy
        std::vector<Write> writes;
    };
    auto spread = [](int version, std::uint32_t first, std::uint32_t count, std::uint32_t step) {
        std::vector<Write> out;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back({version, first + i * step});
        return out;
    };
    auto joined = [](std::vector<Write> a, const std::vector<Write>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"one slot of a full block", 600, {{-1, 0}, {1, 700}}},
        {"the same slot again and again", 600, joined({{-1, 0}}, spread(1, 530, 40, 0))},
        {"as many slots as stay beside the shared block", 600, joined({{-1, 0}}, spread(1, 512, 16, 3))},
        {"one slot more than that", 600, joined({{-1, 0}}, spread(1, 512, 17, 3))},
        {"many slots", 600, joined({{-1, 0}}, spread(1, 512, 100, 1))},
        {"clearing stored slots", 600, {{-1, 0}, {1, 520, true}, {1, 521, true}, {1, 530}, {1, 520}}},
        {"past the end of a small block", 3, {{-1, 0}, {1, 200}, {1, 511}, {1, 2, true}}},
        {"a copy of a written copy",
         600,
         {{-1, 0}, {1, 513}, {1, 514}, {-1, 0}, {2, 513, true}, {2, 515}, {1, 516}, {0, 517}}},
        {"copies written past the patches in turn", 600,
         joined(joined({{-1, 0}}, spread(1, 512, 15, 1)), joined({{-1, 0}}, spread(2, 540, 5, 1)))},
        {"the original written after the copy", 600, {{-1, 0}, {0, 600}, {1, 600}, {0, 601, true}}},
    };
    int tag = 0;
    for (const Case& c : cases) {
        std::vector<Table> versions(1);
        std::vector<std::map<NodeID, BoxPtr>> models(1);
        for (std::uint32_t local = 1; local <= c.filled; ++local) {
            const BoxPtr b = box(++tag);
            versions[0].set(NodeID(3, local), b);
            models[0][NodeID(3, local)] = b;
        }
        for (const Write& w : c.writes) {
            if (w.version < 0) {
                versions.push_back(versions.back());
                models.push_back(models.back());
                continue;
            }
            const NodeID id(3, w.local);
            auto& model = models[static_cast<std::size_t>(w.version)];
            if (w.clear) {
                versions[static_cast<std::size_t>(w.version)].removeValue(id);
                model.erase(id);
            } else {
                const BoxPtr b = box(++tag);
                versions[static_cast<std::size_t>(w.version)].set(id, b);
                model[id] = b;
            }
        }
        for (std::size_t v = 0; v < versions.size(); ++v) {
            const Table& table = versions[v];
            const auto& model = models[v];
            const std::string where = c.name + ", version " + std::to_string(v);
            std::vector<std::pair<NodeID, const Table::Box*>> expected;
            for (const auto& [id, b] : model)
                expected.emplace_back(id, b.get());
            EXPECT_EQ(entries(table), expected) << where;
            EXPECT_EQ(table.count(), static_cast<std::int64_t>(model.size())) << where;
            EXPECT_EQ(table.highestLocal(3), model.empty() ? 0u : model.rbegin()->first.local()) << where;
            for (std::uint32_t local = 0; local < 2 * Table::blockSize; ++local) {
                const auto found = model.find(NodeID(3, local));
                ASSERT_EQ(table[NodeID(3, local)], found == model.end() ? nullptr : found->second)
                    << where << " " << describe(NodeID(3, local));
            }
        }
    }
}

// Random writes, clears and copies over several tables, each checked against a std::map.
TEST(NodeTable, AgreesWithAMapModelUnderRandomOperations) {
    struct Subject {
        Table table;
        std::map<NodeID, BoxPtr> model;
        std::set<std::pair<std::uint32_t, std::uint32_t>> written; // (client, block) ever stored into
    };
    const std::vector<std::uint32_t> clients = {0, 1, 2, 7, 0x1FFFFF, maxLocal};

    std::mt19937_64 rng(20240611);
    auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
    auto randomId = [&]() {
        const std::uint32_t client = clients[pick(clients.size())];
        std::uint32_t local = 0;
        switch (pick(6)) {
        case 0:
        case 1:
            local = static_cast<std::uint32_t>(pick(3000)); // dense
            break;
        case 2:
            local = static_cast<std::uint32_t>(pick(200 * 512)); // around the gap rule
            break;
        case 3:
            local = static_cast<std::uint32_t>(rng()); // anywhere
            break;
        case 4:
            local = maxLocal - static_cast<std::uint32_t>(pick(1500)); // top of the range
            break;
        default:
            local = static_cast<std::uint32_t>(pick(2)) * 0x80000000u + static_cast<std::uint32_t>(pick(600));
            break;
        }
        return NodeID(client, local);
    };

    auto verify = [&](const Subject& s, const std::string& where) {
        ASSERT_EQ(s.table.count(), static_cast<std::int64_t>(s.model.size())) << where;
        std::vector<std::pair<NodeID, const Table::Box*>> expected;
        for (const auto& [id, b] : s.model)
            expected.emplace_back(id, b.get());
        ASSERT_EQ(entries(s.table), expected) << where;
        std::vector<NodeID> keys;
        for (const auto& [id, b] : s.model)
            keys.push_back(id);
        ASSERT_EQ(s.table.keys(), keys) << where;
        for (std::uint32_t client : clients) {
            std::uint32_t highest = 0;
            for (const auto& [id, b] : s.model)
                if (id.client() == client)
                    highest = std::max(highest, id.local());
            ASSERT_EQ(s.table.highestLocal(client), highest) << where << " client " << client;
        }
        for (const auto& [id, b] : s.model)
            ASSERT_EQ(s.table[id], b) << where << " " << describe(id);
        ASSERT_LE(s.table.blockCount(), s.written.size() * (LaneTable<BoxPtr>::denseGap + 1)) << where;
    };

    std::vector<Subject> subjects(4);
    int tag = 0;
    for (int step = 0; step < 20000; ++step) {
        const std::string where = "step " + std::to_string(step);
        Subject& s = subjects[pick(subjects.size())];
        const std::size_t op = pick(20);
        NodeID id;
        if (op < 11) {
            id = randomId();
            BoxPtr b = box(++tag);
            s.table.set(id, b);
            s.model[id] = b;
            s.written.emplace(id.client(), id.local() >> Table::shift);
        } else if (op < 19) {
            if (!s.model.empty() && pick(2) == 0) {
                auto it = s.model.begin();
                std::advance(it, static_cast<std::ptrdiff_t>(pick(s.model.size())));
                id = it->first;
            } else {
                id = randomId();
            }
            const auto found = s.model.find(id);
            const BoxPtr expected = found == s.model.end() ? nullptr : found->second;
            ASSERT_EQ(s.table.removeValue(id), expected) << where << " clear " << describe(id);
            s.model.erase(id);
        } else {
            Subject& target = subjects[pick(subjects.size())];
            target = s;
            id = randomId();
        }
        const auto found = s.model.find(id);
        ASSERT_EQ(s.table[id], found == s.model.end() ? nullptr : found->second)
            << where << " " << describe(id);
        if (step % 250 == 249)
            for (std::size_t i = 0; i < subjects.size(); ++i)
                verify(subjects[i], where + " table " + std::to_string(i));
    }
}

// A file may carry a client number per layer. Each such lane must cost a few slots, not a whole
// block, and be found among thousands of others.
TEST(NodeTable, ManyClientsWithOneLayerEachKeepSmallBlocks) {
    constexpr std::uint32_t clients = 3000;
    std::vector<std::uint32_t> order;
    for (std::uint32_t c = 1; c <= clients; ++c)
        order.push_back(c * 7919 % 0x1FFFFF + 1);
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::shuffle(order.begin(), order.end(), std::mt19937_64(4));

    Table table;
    std::map<std::uint32_t, BoxPtr> stored;
    for (std::uint32_t client : order) {
        const BoxPtr b = box(static_cast<int>(client));
        table.set(NodeID(client, 1), b);
        stored[client] = b;
    }

    ASSERT_EQ(table.count(), static_cast<std::int64_t>(clients));
    std::size_t rank = 0;
    std::vector<NodeID> expected;
    for (const auto& [client, b] : stored) {
        const NodeID id(client, 1);
        expected.push_back(id);
        ASSERT_NE(table.block(client, 0), nullptr) << describe(id);
        EXPECT_LE(table.block(client, 0)->size(), 16u) << "a lane of one layer holds a few slots";
        EXPECT_EQ(table[id], b) << describe(id);
        EXPECT_EQ(table[NodeID(client, 2)], nullptr) << describe(id);
        EXPECT_EQ(table[NodeID(client + 1, 1)], stored.contains(client + 1) ? stored[client + 1] : nullptr);
        EXPECT_EQ(table.laneIndex(client), rank++) << describe(id);
        EXPECT_EQ(table.highestLocal(client), 1u) << describe(id);
    }
    EXPECT_EQ(table.keys(), expected);
    EXPECT_LE(table.slotCount(), 16u * clients);

    // A block grows to hold what is written into it, up to a full block, and keeps its contents.
    table.set(NodeID(sorted[5], 300), box(-1));
    table.set(NodeID(sorted[5], 511), box(-2));
    EXPECT_EQ(table.block(sorted[5], 0)->size(), 512u);
    EXPECT_EQ(table[NodeID(sorted[5], 1)], stored[sorted[5]]);
    EXPECT_EQ(table.highestLocal(sorted[5]), 511u);
}

// Random writes, clears and copies over thousands of clients (lanes made in every order, groups of
// lanes split and shared between copies), each table checked against a std::map.
TEST(NodeTable, ManyClientsAgreeWithAMapModelAcrossCopies) {
    struct Subject {
        Table table;
        std::map<NodeID, BoxPtr> model;
    };
    std::mt19937_64 rng(99);
    auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
    auto randomId = [&] {
        const auto client = static_cast<std::uint32_t>(pick(2) == 0 ? pick(4000) : rng());
        return NodeID(client, static_cast<std::uint32_t>(pick(4) == 0 ? pick(5000) : pick(20)));
    };
    auto verify = [&](const Subject& s, const std::string& where) {
        std::vector<std::pair<NodeID, const Table::Box*>> expected;
        for (const auto& [id, b] : s.model)
            expected.emplace_back(id, b.get());
        ASSERT_EQ(entries(s.table), expected) << where;
        ASSERT_EQ(s.table.count(), static_cast<std::int64_t>(s.model.size())) << where;
        // Lanes stay when their last layer goes, so lane positions only rise with the client.
        std::optional<std::uint32_t> previous;
        std::optional<std::size_t> previousLane;
        for (const auto& [id, b] : s.model) {
            ASSERT_EQ(s.table[id], b) << where << " " << describe(id);
            if (previous != id.client()) {
                const std::optional<std::size_t> lane = s.table.laneIndex(id.client());
                ASSERT_TRUE(lane.has_value()) << where << " " << describe(id);
                ASSERT_TRUE(!previousLane || *lane > *previousLane) << where << " " << describe(id);
                previous = id.client();
                previousLane = lane;
            }
        }
    };

    std::vector<Subject> subjects(3);
    int tag = 0;
    for (int step = 0; step < 30000; ++step) {
        const std::string where = "step " + std::to_string(step);
        Subject& s = subjects[pick(subjects.size())];
        const std::size_t op = pick(50);
        NodeID id = randomId();
        if (op < 40) {
            BoxPtr b = box(++tag);
            s.table.set(id, b);
            s.model[id] = b;
        } else if (op < 49) {
            if (!s.model.empty() && pick(2) == 0) {
                auto it = s.model.begin();
                std::advance(it, static_cast<std::ptrdiff_t>(pick(s.model.size())));
                id = it->first;
            }
            const auto found = s.model.find(id);
            ASSERT_EQ(s.table.removeValue(id), found == s.model.end() ? nullptr : found->second) << where;
            s.model.erase(id);
        } else {
            subjects[pick(subjects.size())] = s;
        }
        const auto found = s.model.find(id);
        ASSERT_EQ(s.table[id], found == s.model.end() ? nullptr : found->second)
            << where << " " << describe(id);
        if (step % 3000 == 2999)
            for (std::size_t i = 0; i < subjects.size(); ++i)
                verify(subjects[i], where + " table " + std::to_string(i));
    }
}

} // namespace nodetabletest
} // namespace pelto
