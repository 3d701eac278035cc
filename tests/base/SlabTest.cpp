#include "base/Slab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace slabtest {

struct Counted {
    explicit Counted(std::atomic<int>& alive, std::string text) : alive(alive), text(std::move(text)) {
        ++alive;
    }
    ~Counted() { --alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    std::atomic<int>& alive;
    std::string text;
};

std::shared_ptr<Counted> make(Slab* slab, std::atomic<int>& alive, std::string text) {
    return std::allocate_shared<Counted>(SlabAllocator<Counted>(slab), alive, std::move(text));
}

TEST(Slab, ObjectsOutliveTheHandleAndAreDestroyedWhenLastFreed) {
    const std::size_t inUseBefore = Slab::bytesInUse();
    std::atomic<int> alive{0};
    std::vector<std::shared_ptr<Counted>> objects;
    {
        Slab::Handle slab = Slab::make(100 * sizeof(Counted) + 100 * 64);
        ASSERT_NE(slab.get(), nullptr);
        for (int i = 0; i < 100; ++i) {
            objects.push_back(
                make(slab.get(), alive, "object number " + std::to_string(i) + " of a hundred"));
            EXPECT_TRUE(slab.get()->holds(objects.back().get()));
        }
        EXPECT_GT(slab.get()->used(), 100 * sizeof(Counted));
    }
    // The block is still there: the objects read what they were made with.
    EXPECT_EQ(alive, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(objects[static_cast<std::size_t>(i)]->text,
                  "object number " + std::to_string(i) + " of a hundred");
    objects.erase(objects.begin(), objects.begin() + 50);
    EXPECT_EQ(alive, 50);
    EXPECT_GT(Slab::bytesInUse(), inUseBefore);
    objects.clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Slab::bytesInUse(), inUseBefore) << "the last object gives the block back";
}

TEST(Slab, AllocationsPastTheBlockComeFromTheHeap) {
    std::atomic<int> alive{0};
    Slab::Handle slab = Slab::make(2 * sizeof(Counted));
    ASSERT_NE(slab.get(), nullptr);
    std::vector<std::shared_ptr<Counted>> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back(make(slab.get(), alive, std::to_string(i)));
    EXPECT_TRUE(slab.get()->holds(objects.front().get()));
    EXPECT_FALSE(slab.get()->holds(objects.back().get()));
    EXPECT_LE(slab.get()->used(), 2 * sizeof(Counted) + 64);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(objects[static_cast<std::size_t>(i)]->text, std::to_string(i));
    objects.clear();
    EXPECT_EQ(alive, 0);
}

TEST(Slab, AllocationsKeepTheirAlignment) {
    Slab::Handle slab = Slab::make(4096);
    ASSERT_NE(slab.get(), nullptr);
    for (const std::size_t alignment : {std::size_t{1}, std::size_t{8}, std::size_t{16}, std::size_t{64}}) {
        void* odd = slab.get()->allocate(3, 1);
        void* p = slab.get()->allocate(24, alignment);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << "alignment " << alignment;
        slab.get()->deallocate(p, alignment);
        slab.get()->deallocate(odd, 1);
    }
}

TEST(Slab, AllocatorOverNullUsesTheHeap) {
    std::atomic<int> alive{0};
    std::shared_ptr<Counted> object = make(nullptr, alive, "on the heap");
    EXPECT_EQ(object->text, "on the heap");
    EXPECT_EQ(alive, 1);
    object.reset();
    EXPECT_EQ(alive, 0);
}

TEST(Slab, ObjectsMayBeFreedOnSeveralThreads) {
    std::atomic<int> alive{0};
    constexpr int perThread = 2000;
    constexpr int threads = 4;
    std::vector<std::vector<std::shared_ptr<Counted>>> parts(threads);
    {
        Slab::Handle slab = Slab::make(threads * perThread * (sizeof(Counted) + 64));
        for (auto& part : parts)
            for (int i = 0; i < perThread; ++i)
                part.push_back(
                    make(slab.get(), alive, "a text long enough to live on the heap " + std::to_string(i)));
    }
    std::vector<std::thread> freeing;
    for (auto& part : parts)
        freeing.emplace_back([&part] { part.clear(); });
    for (std::thread& t : freeing)
        t.join();
    EXPECT_EQ(alive, 0);
}

TEST(Slab, RecycledMemoryGoesToTheNextAllocationItCanHold) {
    struct Case {
        const char* name;
        std::size_t given;     // bytes recycled
        std::size_t asked;     // bytes then allocated
        std::size_t alignment; // of that allocation
        bool taken;            // whether it lands on the recycled memory
    };
    const Case cases[] = {
        {"same size", 96, 96, 8, true},
        {"smaller", 96, 40, 8, true},
        {"larger", 96, 97, 8, false},
        {"too small to keep", 8, 8, 8, false},
        {"aligned wider than the recycled memory", 96, 64, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slab::Handle slab = Slab::make(64 * 1024);
        ASSERT_NE(slab.get(), nullptr);
        void* before = slab.get()->allocate(c.given, 8);
        EXPECT_NE(slab.get()->allocate(1, 1), nullptr); // the recycled memory is not the last handed out
        slab.get()->recycle(before, c.given, 8);
        const std::size_t used = slab.get()->used();
        void* p = slab.get()->allocate(c.asked, c.alignment);
        EXPECT_EQ(p == before, c.taken);
        EXPECT_EQ(slab.get()->used() == used, c.taken) << "recycled memory takes no new room";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.alignment, 0u);
    }
}

TEST(Slab, BoxesMadeFromRecycledEntriesTakeTheEntriesMemory) {
    // An importer's shape: records built in a map, each moved into an object the slab keeps just
    // after its entry left the map. The objects outlive the map and the maker's hold.
    constexpr int count = 500;
    std::atomic<int> alive{0};
    std::vector<std::shared_ptr<Counted>> kept;
    std::size_t usedByEntries = 0;
    {
        Slab::Handle slab = Slab::make(count * 256);
        ASSERT_NE(slab.get(), nullptr);
        using Entries = std::map<int, std::string, std::less<int>,
                                 SlabRecyclingAllocator<std::pair<const int, std::string>>>;
        Entries entries{Entries::allocator_type(slab.get())};
        for (int i = 0; i < count; ++i)
            entries.emplace(i, "record " + std::to_string(i) + ", long enough for the heap");
        usedByEntries = slab.get()->used();
        for (int i = 0; i < count; ++i) {
            std::string text = std::move(entries.extract(i).mapped());
            kept.push_back(make(slab.get(), alive, std::move(text)));
            EXPECT_TRUE(slab.get()->holds(kept.back().get()));
        }
        EXPECT_LE(slab.get()->used(), usedByEntries + 256) << "at most the first object takes new room";
    }
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(kept[static_cast<std::size_t>(i)]->text,
                  "record " + std::to_string(i) + ", long enough for the heap");
    std::thread freeing([&kept] { kept.clear(); });
    freeing.join();
    EXPECT_EQ(alive, 0);
}

TEST(Slab, RecyclingWithoutABlockOrPastItUsesTheHeap) {
    std::map<int, std::string, std::less<int>, SlabRecyclingAllocator<std::pair<const int, std::string>>>
        onHeap{SlabRecyclingAllocator<std::pair<const int, std::string>>(nullptr)};
    Slab::Handle slab = Slab::make(64);
    ASSERT_NE(slab.get(), nullptr);
    std::map<int, std::string, std::less<int>, SlabRecyclingAllocator<std::pair<const int, std::string>>>
        past{SlabRecyclingAllocator<std::pair<const int, std::string>>(slab.get())};
    for (int i = 0; i < 100; ++i) {
        onHeap.emplace(i, std::to_string(i));
        past.emplace(i, std::to_string(i));
    }
    for (int i = 0; i < 100; i += 2) {
        onHeap.erase(i);
        past.erase(i);
    }
    for (int i = 0; i < 100; i += 2)
        past.emplace(i, std::to_string(i));
    EXPECT_EQ(onHeap.size(), 50u);
    EXPECT_EQ(past.size(), 100u);
    EXPECT_EQ(past.at(42), "42");
}

TEST(Slab, AKeptBlockGoesToOneLaterSlabOfAboutItsSize) {
    constexpr std::size_t size = 6 << 20;
    std::atomic<int> alive{0};
    const std::size_t keptBefore = Slab::bytesKept();
    std::shared_ptr<Counted> first;
    {
        Slab::Handle slab = Slab::make(size, Slab::Keep::forNextSlab);
        ASSERT_NE(slab.get(), nullptr);
        first = make(slab.get(), alive, "in the first block");
    }
    EXPECT_EQ(Slab::bytesKept(), keptBefore) << "a block is kept only once nothing lives in it";
    Counted* const firstAt = first.get();
    first.reset();
    const std::size_t keptAfter = Slab::bytesKept();
    ASSERT_GT(keptAfter, keptBefore);

    // A slab far smaller leaves it; one of the same size takes it, and another made beside it gets
    // memory of its own.
    Slab::Handle small = Slab::make(4096, Slab::Keep::forNextSlab);
    EXPECT_EQ(Slab::bytesKept(), keptAfter);
    Slab::Handle again = Slab::make(size);
    ASSERT_NE(again.get(), nullptr);
    EXPECT_TRUE(again.get()->holds(firstAt));
    EXPECT_EQ(Slab::bytesKept(), keptBefore);
    Slab::Handle beside = Slab::make(size);
    ASSERT_NE(beside.get(), nullptr);
    EXPECT_FALSE(beside.get()->holds(firstAt));
    std::shared_ptr<Counted> second = make(again.get(), alive, "in the same block again");
    EXPECT_EQ(second->text, "in the same block again");
    EXPECT_EQ(alive, 1);

    // A slab made without keeping gives even a kept block back to the system.
    second.reset();
    again = Slab::Handle();
    EXPECT_EQ(Slab::bytesKept(), keptBefore);
}

TEST(Slab, TheProcessKeepsAtMostItsLimit) {
    const std::size_t keptBefore = Slab::bytesKept();
    std::vector<Slab::Handle> slabs;
    // Blocks that are never touched: what they take is address space.
    for (int i = 0; i < 4; ++i) {
        slabs.push_back(Slab::make(Slab::keptBytes / 3, Slab::Keep::forNextSlab));
        ASSERT_NE(slabs.back().get(), nullptr);
    }
    slabs.clear();
    EXPECT_LE(Slab::bytesKept(), Slab::keptBytes);
    EXPECT_GT(Slab::bytesKept(), keptBefore);
    // Taken again, so that other tests find the process as it was.
    while (Slab::bytesKept() > keptBefore)
        slabs.push_back(Slab::make(Slab::keptBytes / 3));
}

} // namespace slabtest
} // namespace pelto
