#pragma once

// Memory for many objects that are made together on one thread and live about as long as each other
// (the layers of a file being read): one mapped block handed out by bumping a pointer, which goes back
// to the system when the last object made in it is freed.
//
// Why not the heap: a document read from a large file takes a few hundred megabytes at once, and the
// heap takes them from the system a page at a time, each page a fault that on some machines costs
// microseconds, while the reading threads queue on the lock that grows their heaps. A slab asks for
// large pages where the system offers them, so the same memory costs a few hundred faults.
//
//     Slab::Handle slab = Slab::make(count * bytesPerObject);
//     auto p = std::allocate_shared<Thing>(SlabAllocator<Thing>(slab.get()), ...);
//
// The block stays mapped while any object in it lives: a document whose layers are replaced one by one
// keeps the block of its first layers until the last of them is gone, never more than it held when
// read. Only one thread may allocate from a slab at a time; objects may be freed on any thread.
//
// A maker that builds records on the way to the objects it keeps (an importer's layers before they are
// boxed) takes them from the slab too, through `SlabRecyclingAllocator`: each record given back is
// taken again by the next allocation it can hold, so the kept objects fill the pages the records
// touched first, and the block holds one of the two, not both.
//
// A block whose maker asked to keep it (`Keep::forNextSlab`) is not given back to the system when its
// last object goes: the process keeps such blocks, up to `keptBytes`, and a later slab of about the same
// size takes one. Its pages are already backed, so the next file of that size (a document read again,
// a second import) costs no faults for them, just as memory freed to the heap costs none when reused.

#include <atomic>
#include <cstddef>
#include <new>

namespace pelto {

class Slab final {
public:
    /// The maker's hold on a slab: while it lives, the block stays even when every object is freed.
    class Handle {
    public:
        Handle() = default;
        explicit Handle(Slab* slab) : slab_(slab) {}
        Handle(Handle&& other) noexcept : slab_(other.slab_) { other.slab_ = nullptr; }
        Handle& operator=(Handle&& other) noexcept;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle();

        /// Null when the system gave no block; a `SlabAllocator` over null uses the heap.
        [[nodiscard]] Slab* get() const { return slab_; }

    private:
        Slab* slab_ = nullptr;
    };

    /// What becomes of the block when its last object and its maker's hold are gone.
    enum class Keep {
        no,          ///< back to the system
        forNextSlab, ///< kept for a later slab while the process keeps less than `keptBytes`
    };

    /// The most bytes of blocks the process keeps for later slabs.
    static constexpr std::size_t keptBytes = std::size_t{128} << 20;

    /// A slab with room for about `bytes`; allocations past it come from the heap. Takes a kept
    /// block that fits (and is at most twice the size wanted) before asking the system for one. A
    /// handle over null when the system refuses the block.
    [[nodiscard]] static Handle make(std::size_t bytes, Keep keep = Keep::no);

    /// `bytes` aligned to `alignment` (a power of two), from the block while it has room, else the heap.
    [[nodiscard]] void* allocate(std::size_t bytes, std::size_t alignment);
    /// Gives back what `allocate` returned.
    void deallocate(void* p, std::size_t alignment) noexcept;
    /// Gives back what `allocate` returned for `bytes`, for the next `allocate` to take again when it
    /// asks for at most that many (the last memory given back is offered first, and only it). Only on
    /// the thread that allocates, while the maker holds its handle.
    void recycle(void* p, std::size_t bytes, std::size_t alignment) noexcept;

    /// The bytes handed out from every block of the process that its maker has let go of and that is
    /// not yet given back: memory the heap's own counts do not see.
    [[nodiscard]] static std::size_t bytesInUse();
    /// The bytes of the blocks the process keeps for later slabs (`Keep::forNextSlab`).
    [[nodiscard]] static std::size_t bytesKept();

    /// The bytes handed out from the block so far (not counting the heap's).
    [[nodiscard]] std::size_t used() const { return static_cast<std::size_t>(next_ - begin_); }
    /// Whether `p` lies in the block.
    [[nodiscard]] bool holds(const void* p) const {
        const char* c = static_cast<const char*>(p);
        return c >= begin_ && c < end_;
    }

    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;

private:
    // Memory given back by `recycle`, kept in the memory itself.
    struct Spare {
        Spare* next;
        std::size_t bytes;
    };

    Slab(void* mapping, std::size_t mappedBytes, char* begin, char* end, Keep keep);
    ~Slab() = default;

    // Drops one hold (the handle's or an object's); the last one unmaps or keeps the block, this header
    // with it.
    void release() noexcept;
    // The handle lets go: what the block handed out joins `bytesInUse`, then its hold is dropped.
    void releaseHandle() noexcept;

    void* mapping_;
    std::size_t mappedBytes_;
    char* begin_;
    char* next_;
    char* end_;
    // What `bytesInUse` counts for this block.
    std::size_t counted_ = 0;
    Spare* spare_ = nullptr;
    Keep keep_;
    // The handle's hold plus one per object in the block.
    std::atomic<std::size_t> holds_{1};
};

/// A standard allocator over a `Slab` (null: the heap), for `std::allocate_shared`. Copies share the
/// slab; the slab must outlive them, which its holds see to for whatever they allocated in it.
template <class T> class SlabAllocator {
public:
    using value_type = T;

    explicit SlabAllocator(Slab* slab) : slab_(slab) {}
    template <class U> SlabAllocator(const SlabAllocator<U>& other) : slab_(other.slab()) {} // NOLINT

    [[nodiscard]] T* allocate(std::size_t n) {
        if (!slab_)
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        return static_cast<T*>(slab_->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t /*n*/) noexcept {
        if (!slab_)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            slab_->deallocate(p, alignof(T));
    }

    [[nodiscard]] Slab* slab() const { return slab_; }
    template <class U> bool operator==(const SlabAllocator<U>& other) const { return slab_ == other.slab(); }

private:
    Slab* slab_;
};

/// A `SlabAllocator` whose frees go to `Slab::recycle`, for a container the maker fills and empties on
/// its own thread while it holds the slab (records on their way to the objects the slab keeps). The
/// slab's handle must outlive the container.
template <class T> class SlabRecyclingAllocator {
public:
    using value_type = T;

    explicit SlabRecyclingAllocator(Slab* slab) : slab_(slab) {}
    template <class U>
    SlabRecyclingAllocator(const SlabRecyclingAllocator<U>& other) : slab_(other.slab()) {} // NOLINT

    [[nodiscard]] T* allocate(std::size_t n) { return SlabAllocator<T>(slab_).allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        if (!slab_)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            slab_->recycle(p, n * sizeof(T), alignof(T));
    }

    [[nodiscard]] Slab* slab() const { return slab_; }
    template <class U> bool operator==(const SlabRecyclingAllocator<U>& other) const {
        return slab_ == other.slab();
    }

private:
    Slab* slab_;
};

} // namespace pelto
