#include "base/Slab.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>

namespace pelto {

namespace {

// The size of the system's large pages on the machines we run on; a block is aligned to it so that
// every whole large page of it can be one.
constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t headerBytes = 64;

std::atomic<std::size_t> inUse{0};

std::uintptr_t roundUp(std::uintptr_t value, std::size_t to) {
    return (value + to - 1) / to * to;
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

Slab::Slab(void* mapping, std::size_t mappedBytes, char* begin, char* end)
    : mapping_(mapping), mappedBytes_(mappedBytes), begin_(begin), next_(begin), end_(end) {}

Slab::Handle Slab::make(std::size_t bytes) {
    // One large page more than asked, so that the block can start on one.
    const std::size_t mappedBytes = roundUp(headerBytes + bytes, largePage) + largePage;
    void* mapping = ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return Handle();
    char* const start =
        reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(mapping), largePage));
    char* const end = start + headerBytes + bytes;
    // Only the pages the block will fill: a large page the objects leave mostly empty would still
    // take its whole size. The advice is a wish; without it the block works the same.
    const std::size_t wholePages = static_cast<std::size_t>(end - start) / largePage * largePage;
    if (wholePages != 0)
        (void)::madvise(start, wholePages, MADV_HUGEPAGE);
    static_assert(sizeof(Slab) <= headerBytes);
    Slab* slab = ::new (start) Slab(mapping, mappedBytes, start + headerBytes, end);
    return Handle(slab);
}

void* Slab::allocate(std::size_t bytes, std::size_t alignment) {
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

void Slab::release() noexcept {
    // The last hold unmaps the block, which every earlier release must have finished with.
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    void* const mapping = mapping_;
    const std::size_t mappedBytes = mappedBytes_;
    inUse.fetch_sub(counted_, std::memory_order_relaxed);
    this->~Slab();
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

} // namespace pelto
