#include "core/document/tree/NodeTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace threadreusetest {

struct Fake {
    int tag = 0;
    std::optional<NodeID> parent;
};

using Table = BasicNodeTable<Fake>;
// Stamps only, in a table whose slots are larger than the plain one's: its patched blocks are of
// another size, kept apart by the thread.
using Stamps = BasicNodeTable<Fake, true>;

// A table of one long lane (three levels of nodes), so that a write after a copy detaches the root,
// the lane list, full-width nodes and a patched block: the objects whose memory a thread keeps for
// its next write.
struct Base {
    Table nodes;
    Stamps stamps;
    static constexpr std::uint32_t client = 5;
    static constexpr std::uint32_t blocks = 4200;

    Base() {
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const NodeID id(client, b << Table::shift | 3);
            nodes.set(id, Table::Box::make(Fake{static_cast<int>(b), {}}));
            stamps.setStamp(id, b + 1);
        }
    }
    static NodeID idOf(std::uint32_t b) { return NodeID(client, b << Table::shift | 3); }
};

struct Copy {
    Table nodes;
    Stamps stamps;
    std::uint32_t written;
};

// Copies of `base`, each written once at its own layer.
std::vector<Copy> writtenCopies(const Base& base, int count, int seed) {
    std::vector<Copy> copies;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t b = static_cast<std::uint32_t>(seed * 131 + i * 977) % Base::blocks;
        Copy c{base.nodes, base.stamps, b};
        c.nodes.set(Base::idOf(b), Table::Box::make(Fake{-1 - i, {}}));
        c.stamps.setStamp(Base::idOf(b), 1'000'000u + static_cast<std::uint64_t>(i));
        copies.push_back(std::move(c));
    }
    return copies;
}

// Each copy shows its own write and the base everywhere else; the base shows none of them.
void expectIntact(const Base& base, const std::vector<Copy>& copies, const std::string& where) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const Copy& c = copies[i];
        const NodeID id = Base::idOf(c.written);
        ASSERT_TRUE(c.nodes[id]) << where << " copy " << i;
        EXPECT_EQ(c.nodes[id]->node.tag, -1 - static_cast<int>(i)) << where << " copy " << i;
        EXPECT_EQ(c.stamps.stamp(id), 1'000'000u + i) << where << " copy " << i;
        const NodeID other = Base::idOf((c.written + 1) % Base::blocks);
        EXPECT_EQ(c.nodes[other], base.nodes[other]) << where << " copy " << i;
        EXPECT_EQ(c.stamps.stamp(other), base.stamps.stamp(other)) << where << " copy " << i;
        EXPECT_EQ(c.nodes.count(), base.nodes.count()) << where << " copy " << i;
    }
    for (std::uint32_t b = 0; b < Base::blocks; b += 97) {
        ASSERT_TRUE(base.nodes[Base::idOf(b)]) << where;
        EXPECT_EQ(base.nodes[Base::idOf(b)]->node.tag, static_cast<int>(b)) << where;
        EXPECT_EQ(base.stamps.stamp(Base::idOf(b)), b + 1) << where;
    }
}

// The memory of what a write after a copy detaches is kept by the thread that lets the copy go, and
// handed to that thread's next write. Copies written on one thread and let go on another (as an
// editor's history may be), more of them than a thread keeps, and threads that end holding kept
// memory must all leave every copy and the base reading what was written.
TEST(ThreadReuse, CopiesWrittenAndLetGoOnDifferentThreadsReadBackTheirWrites) {
    struct Case {
        const char* name;
        int copies;       // copies alive at once
        bool letGoAcross; // let go on a worker thread instead of the one that wrote them
    };
    const Case cases[] = {
        {"one copy, same thread", 1, false},
        {"fewer than a thread keeps", 5, false},
        {"more than a thread keeps", 20, false},
        {"one copy, let go on a worker", 1, true},
        {"more than a thread keeps, let go on a worker", 20, true},
    };
    const Base base;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            const std::string where = std::string(c.name) + ", round " + std::to_string(round);
            std::vector<Copy> copies = writtenCopies(base, c.copies, round);
            expectIntact(base, copies, where);
            if (c.letGoAcross) {
                // The worker lets the copies go, then writes copies of its own from the memory it
                // was given, and ends with that memory kept.
                std::vector<Copy> own;
                std::thread worker([&] {
                    copies.clear();
                    own = writtenCopies(base, c.copies, round + 7);
                });
                worker.join();
                expectIntact(base, own, where + ", written on the worker");
                own.clear();
            } else {
                copies.clear();
            }
            std::vector<Copy> again = writtenCopies(base, c.copies, round + 3);
            expectIntact(base, again, where + ", written after letting go");
        }
    }
}

} // namespace threadreusetest
} // namespace pelto
