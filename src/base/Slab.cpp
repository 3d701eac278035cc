#include "base/Slab.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pelto {

namespace {

// The size of the system's large pages on the machines we run on; a block is aligned to it so that
// every whole large page of it can be one.
constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t headerBytes = 128;

std::atomic<std::size_t> inUse{0};

std::uintptr_t roundUp(std::uintptr_t value, std::size_t to) {
    return (value + to - 1) / to * to;
}

// Blocks kept for later slabs (mapping and mapped size), and their bytes. Never destroyed: a block may
// be let go of by an object freed while the process ends.
struct KeptBlocks {
    std::mutex lock;
    std::vector<std::pair<void*, std::size_t>> blocks;
    std::size_t bytes = 0;
};

KeptBlocks& kept() {
    static KeptBlocks& blocks = *new KeptBlocks;
    return blocks;
}

// The smallest kept block of at least `bytes` and at most twice that, taken from the kept ones; null
// when none fits. A far larger block would stay mapped for a few small objects.
std::pair<void*, std::size_t> takeKept(std::size_t bytes) {
    KeptBlocks& k = kept();
    std::lock_guard guard(k.lock);
    auto best = k.blocks.end();
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it)
        if (it->second >= bytes && it->second / 2 <= bytes &&
            (best == k.blocks.end() || it->second < best->second))
            best = it;
    if (best == k.blocks.end())
        return {nullptr, 0};
    const std::pair<void*, std::size_t> block = *best;
    k.bytes -= block.second;
    k.blocks.erase(best);
    return block;
}

// Whether the block joined the kept ones; false when they hold too much already (or no room could be
// made for it).
bool keep(void* mapping, std::size_t mappedBytes) noexcept {
    KeptBlocks& k = kept();
    std::lock_guard guard(k.lock);
    if (k.bytes + mappedBytes > Slab::keptBytes)
        return false;
    try {
        k.blocks.emplace_back(mapping, mappedBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    k.bytes += mappedBytes;
    return true;
}

} // namespace

Slab::Handle& Slab::Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        if (slab_)
            slab_->releaseHandle();
        slab_ = other.slab_;
        other.slab_ = nullptr;
    }
    return *this;
}

Slab::Handle::~Handle() {
    if (slab_)
        slab_->releaseHandle();
}

Slab::Slab(void* mapping, std::size_t mappedBytes, char* begin, char* end, Keep keep)
    : mapping_(mapping), mappedBytes_(mappedBytes), begin_(begin), next_(begin), end_(end), keep_(keep) {}

Slab::Handle Slab::make(std::size_t bytes, Keep keep) {
    // One large page more than asked, so that the block can start on one.
    const std::size_t wanted = roundUp(headerBytes + bytes, largePage) + largePage;
    auto [mapping, mappedBytes] = takeKept(wanted);
    if (!mapping) {
        mapping = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return Handle();
        mappedBytes = wanted;
    }
    char* const start =
        reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(mapping), largePage));
    char* const end = start + headerBytes + bytes;
    // Only the pages the block will fill: a large page the objects leave mostly empty would still
    // take its whole size. The advice is a wish; without it the block works the same.
    const std::size_t wholePages = static_cast<std::size_t>(end - start) / largePage * largePage;
    if (wholePages != 0)
        (void)::madvise(start, wholePages, MADV_HUGEPAGE);
    static_assert(sizeof(Slab) <= headerBytes);
    Slab* slab = ::new (start) Slab(mapping, mappedBytes, start + headerBytes, end, keep);
    return Handle(slab);
}

void* Slab::allocate(std::size_t bytes, std::size_t alignment) {
    if (spare_ && spare_->bytes >= bytes && reinterpret_cast<std::uintptr_t>(spare_) % alignment == 0) {
        void* const p = spare_;
        spare_ = spare_->next;
        holds_.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    const std::uintptr_t at = roundUp(reinterpret_cast<std::uintptr_t>(next_), alignment);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(end_);
    if (at > end || end - at < bytes)
        return ::operator new(bytes, std::align_val_t(alignment));
    next_ = reinterpret_cast<char*>(at + bytes);
    holds_.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(at);
}

void Slab::deallocate(void* p, std::size_t alignment) noexcept {
    if (!holds(p)) {
        ::operator delete(p, std::align_val_t(alignment));
        return;
    }
    release();
}

void Slab::recycle(void* p, std::size_t bytes, std::size_t alignment) noexcept {
    if (!holds(p)) {
        ::operator delete(p, std::align_val_t(alignment));
        return;
    }
    if (bytes >= sizeof(Spare) && reinterpret_cast<std::uintptr_t>(p) % alignof(Spare) == 0)
        spare_ = ::new (p) Spare{spare_, bytes};
    release();
}

void Slab::release() noexcept {
    // The last hold unmaps or keeps the block, which every earlier release must have finished with.
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    void* const mapping = mapping_;
    const std::size_t mappedBytes = mappedBytes_;
    const Keep keepBlock = keep_;
    inUse.fetch_sub(counted_, std::memory_order_relaxed);
    this->~Slab();
    if (keepBlock == Keep::forNextSlab && keep(mapping, mappedBytes))
        return;
    ::munmap(mapping, mappedBytes);
}

void Slab::releaseHandle() noexcept {
    counted_ = used();
    inUse.fetch_add(counted_, std::memory_order_relaxed);
    release();
}

std::size_t Slab::bytesInUse() {
    return inUse.load(std::memory_order_relaxed);
}

std::size_t Slab::bytesKept() {
    KeptBlocks& k = kept();
    std::lock_guard guard(k.lock);
    return k.bytes;
}

} // namespace pelto
