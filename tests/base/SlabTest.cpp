#include "base/Slab.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

} // namespace slabtest
} // namespace pelto
