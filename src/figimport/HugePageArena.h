#pragma once

// Memory for the short-lived bulk of one import (decoded Kiwi objects, the importer's indexes):
// handed out front to back from large blocks of anonymous memory that ask the kernel for huge
// pages, and given back whole when the arena goes. A first import in a fresh process otherwise
// spends much of its time taking one page fault for every 4 KiB of heap it touches for the first
// time; a huge page is one fault for 2 MiB. Freeing single allocations does nothing, so the arena
// only suits data that lives as long as the arena.
//
// Blocks an arena gives back are kept, up to `keptBytes` in all, for the process' next arena: their
// pages are already backed, so a later import neither faults them in again nor waits for the kernel
// to clear and assemble new huge pages. Arenas may live on several threads at once.

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace pelto {

class HugePageArena final : public std::pmr::memory_resource {
public:
    HugePageArena() = default;
    HugePageArena(const HugePageArena&) = delete;
    HugePageArena& operator=(const HugePageArena&) = delete;
    ~HugePageArena() override;

    /// Bytes of blocks taken from the kernel so far (touched or not).
    [[nodiscard]] std::size_t reserved() const noexcept { return reserved_; }

    /// The most bytes of released blocks the process keeps for later arenas.
    static constexpr std::size_t keptBytes = std::size_t{128} << 20;

private:
    struct Block {
        void* base;
        std::size_t size;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) noexcept override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void grow(std::size_t atLeast);

    std::vector<Block> blocks_;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t reserved_ = 0;
    // Blocks double from the first size up to 64 MiB, so that a small import reserves little and a
    // large one takes few blocks.
    std::size_t nextBlock_ = std::size_t{4} << 20;
};

} // namespace pelto
