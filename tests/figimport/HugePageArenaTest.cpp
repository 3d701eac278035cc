#include "figimport/HugePageArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace pelto {
namespace {

struct Request {
    std::size_t bytes;
    std::size_t alignment;
};

// Requests that fit the first block, fill it, cross into the next one, ask for more than the largest
// block size, and ask for every alignment a caller may need. Each answer must be aligned, writable
// over its whole length and overlap no earlier answer.
TEST(HugePageArena, HandsOutAlignedDisjointMemoryAcrossBlocks) {
    const std::vector<Request> requests{
        {1, 1},
        {24, 8},
        {3, 4},
        {48, 16},
        {1, 64},
        {4096, 4096},
        {5, 1},
        {(3u << 20) + 7, 8},
        {(2u << 20), 2u << 20},
        {100, 8},
        {(70u << 20), 16},
        {40, 8},
        {1, 1},
    };
    HugePageArena arena;
    struct Given {
        std::uintptr_t begin, end;
    };
    std::vector<Given> given;
    for (const Request& r : requests) {
        SCOPED_TRACE(::testing::Message() << r.bytes << " bytes aligned to " << r.alignment);
        void* p = arena.allocate(r.bytes, r.alignment);
        ASSERT_NE(p, nullptr);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ(at % r.alignment, 0u);
        // Both ends written: a block too small for the request would fault here.
        auto* bytes = static_cast<unsigned char*>(p);
        bytes[0] = 0xA5;
        bytes[r.bytes - 1] = 0x5A;
        for (const Given& g : given)
            EXPECT_TRUE(at + r.bytes <= g.begin || at >= g.end);
        given.push_back({at, at + r.bytes});
    }
    // Nothing written later reached memory handed out earlier.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(given[i].begin);
        if (requests[i].bytes > 1) {
            EXPECT_EQ(bytes[0], 0xA5) << i;
        }
        EXPECT_EQ(bytes[requests[i].bytes - 1], 0x5A) << i;
    }
    EXPECT_GE(arena.reserved(), std::size_t{70} << 20);
}

TEST(HugePageArena, HoldsGrowingContainersThatFreeNothingOneByOne) {
    HugePageArena arena;
    std::pmr::vector<std::pmr::vector<int>> rows(&arena);
    for (int r = 0; r < 200; ++r) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < 1000; ++i)
            row.push_back(r * 1000 + i);
    }
    for (int r = 0; r < 200; ++r) {
        ASSERT_EQ(rows[static_cast<std::size_t>(r)].size(), 1000u);
        EXPECT_EQ(rows[static_cast<std::size_t>(r)].front(), r * 1000);
        EXPECT_EQ(rows[static_cast<std::size_t>(r)].back(), r * 1000 + 999);
        EXPECT_EQ(rows[static_cast<std::size_t>(r)].get_allocator().resource(), &arena);
    }
}

// Blocks an arena gives back serve later arenas; two arenas alive at once must never share one.
TEST(HugePageArena, ReleasedBlocksGoToOneLaterArenaAtATime) {
    const std::size_t size = std::size_t{6} << 20;
    {
        HugePageArena first;
        for (int i = 0; i < 4; ++i)
            std::memset(first.allocate(size, 16), 0xEE, size);
    }
    HugePageArena a;
    HugePageArena b;
    std::vector<std::pair<unsigned char*, unsigned char>> given;
    for (int i = 0; i < 4; ++i) {
        given.emplace_back(static_cast<unsigned char*>(a.allocate(size, 16)), static_cast<unsigned char>(i));
        given.emplace_back(static_cast<unsigned char*>(b.allocate(size, 16)),
                           static_cast<unsigned char>(0x80 + i));
    }
    for (const auto& [p, mark] : given)
        std::memset(p, mark, size);
    for (const auto& [p, mark] : given) {
        EXPECT_EQ(p[0], mark);
        EXPECT_EQ(p[size / 2], mark);
        EXPECT_EQ(p[size - 1], mark);
    }
}

} // namespace
} // namespace pelto
