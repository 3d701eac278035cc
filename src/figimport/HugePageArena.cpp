#include "figimport/HugePageArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

namespace pelto {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
constexpr std::size_t largestBlock = std::size_t{64} << 20;

std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// Released blocks waiting for the next arena, and the bytes they hold.
struct Kept {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
};

Kept& kept() {
    static Kept k;
    return k;
}

} // namespace

HugePageArena::~HugePageArena() {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    for (const Block& b : blocks_) {
        if (k.bytes + b.size <= keptBytes) {
            k.blocks.emplace_back(b.base, b.size);
            k.bytes += b.size;
        } else {
            munmap(b.base, b.size);
        }
    }
}

void HugePageArena::grow(std::size_t atLeast) {
    const std::size_t wanted = std::max(roundUp(atLeast, hugePage), nextBlock_);
    nextBlock_ = std::min(largestBlock, std::max(nextBlock_, wanted) * 2);
    const std::size_t mapped = wanted + hugePage;
    // Room first: a block taken below must not be lost to a failing push_back.
    blocks_.reserve(blocks_.size() + 1);
    void* base = nullptr;
    {
        // The smallest kept block that holds what is wanted: arenas grow through the same sizes, so
        // a later import finds each of its blocks again.
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        auto best = k.blocks.end();
        for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it)
            if (it->second >= mapped && (best == k.blocks.end() || it->second < best->second))
                best = it;
        if (best != k.blocks.end()) {
            base = best->first;
            k.bytes -= best->second;
            blocks_.push_back({base, best->second});
            k.blocks.erase(best);
        }
    }
    if (!base) {
        base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        blocks_.push_back({base, mapped});
    }
    const std::size_t size = blocks_.back().size;
    const auto at = reinterpret_cast<std::uintptr_t>(base);
    auto* aligned = reinterpret_cast<std::byte*>(roundUp(at, hugePage));
    // Only advice: without transparent huge pages the block works with small pages.
    const std::size_t usable = (at + size - reinterpret_cast<std::uintptr_t>(aligned)) / hugePage * hugePage;
    madvise(aligned, usable, MADV_HUGEPAGE);
    next_ = aligned;
    end_ = aligned + usable;
    reserved_ += size;
}

void* HugePageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    const auto align = [&](std::byte* p) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        return reinterpret_cast<std::byte*>(roundUp(at, alignment));
    };
    std::byte* at = next_ ? align(next_) : nullptr;
    if (!at || static_cast<std::size_t>(end_ - at) < bytes) {
        grow(bytes + alignment);
        at = align(next_);
    }
    next_ = at + bytes;
    return at;
}

} // namespace pelto
