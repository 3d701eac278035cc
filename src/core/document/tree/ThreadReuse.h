#pragma once

// Memory of freed small objects, kept by the thread that let them go for the next object of the same
// size it makes. A write after a document copy makes the same few small objects every time (a layer
// box, the detached table roots and lane lists, a copied tree node, a patched block) and letting the
// copy go frees them again. From the C library's heap these come, in a large document, off free lists
// whose neighbouring chunks are cold, so each costs cache misses of its own; kept here, one write
// after another reuses the same few, still in cache. At most `keep` of one size a thread; what is left
// when the thread ends goes back to the heap.

#include <cstddef>
#include <new>

namespace pelto::detail {

template <std::size_t Bytes> class ThreadReuse {
public:
    static constexpr int keep = 8;

    // Out of line, as the heap's own calls are: the release paths that end here sit inside every
    // copy's destructor, and inlined they would swell the code of callers that never reach them.
    [[nodiscard, gnu::noinline]] static void* take() {
        Kept& kept = kept_;
        if (kept.count > 0)
            return kept.items[--kept.count];
        return ::operator new(Bytes);
    }

    [[gnu::noinline]] static void give(void* memory) noexcept {
        if (!gone_) {
            Kept& kept = kept_;
            if (kept.count < keep) {
                kept.items[kept.count++] = memory;
                return;
            }
        }
        ::operator delete(memory);
    }

private:
    struct Kept {
        void* items[keep];
        int count = 0;
        ~Kept() {
            for (int i = 0; i < count; ++i)
                ::operator delete(items[i]);
            count = 0;
            gone_ = true; // memory freed later in the thread's teardown goes straight to the heap
        }
    };
    static inline thread_local Kept kept_;
    static inline thread_local bool gone_ = false;
};

/// Serves single objects through `ThreadReuse`, arrays from the heap: for `std::allocate_shared`
/// (the object with its count is one object) and for containers that mostly hold one element.
template <class T> struct ReuseAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    ReuseAllocator() noexcept = default;
    template <class U> ReuseAllocator(const ReuseAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n == 1)
            return static_cast<T*>(ThreadReuse<sizeof(T)>::take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1)
            ThreadReuse<sizeof(T)>::give(p);
        else
            ::operator delete(static_cast<void*>(p));
    }
    template <class U> bool operator==(const ReuseAllocator<U>&) const noexcept { return true; }
};

} // namespace pelto::detail
