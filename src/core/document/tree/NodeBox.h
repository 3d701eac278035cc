#pragma once

// The immutable box in which a document keeps one layer value. A write never edits a box; it stores a
// new one, so a box can be shared by any number of document copies, change logs and threads, and its
// serial identifies exactly that stored value. Restoring a saved box puts the very same box back.
//
// The box is generic over the stored value so that the table can be built and tested apart from the
// layer record; documents use it with `Node`.

#include "base/Slab.h"
#include "core/document/tree/Serial.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace pelto {

namespace detail {

/// Memory of freed boxes of one type, kept by the thread that let them go for the next box it makes.
/// A layer box is larger than the sizes the C library keeps per thread, so without this every write
/// would take its box from the shared heap, whose free lists are cold in a large document; one write
/// after another reuses the same few boxes instead. At most `keep` a thread; what is left when the
/// thread ends goes back to the heap.
template <class T> class BoxReuse {
public:
    static constexpr int keep = 8;

    [[nodiscard]] static T* take() {
        Kept& kept = kept_;
        if (kept.count > 0)
            return static_cast<T*>(kept.items[--kept.count]);
        return static_cast<T*>(::operator new(sizeof(T)));
    }

    static void give(T* memory) noexcept {
        if (!gone_) {
            Kept& kept = kept_;
            if (kept.count < keep) {
                kept.items[kept.count++] = memory;
                return;
            }
        }
        ::operator delete(static_cast<void*>(memory));
    }

private:
    struct Kept {
        void* items[keep];
        int count = 0;
        ~Kept() {
            for (int i = 0; i < count; ++i)
                ::operator delete(items[i]);
            count = 0;
            gone_ = true; // a box freed later in the thread's teardown goes straight to the heap
        }
    };
    static inline thread_local Kept kept_;
    static inline thread_local bool gone_ = false;
};

/// Serves single objects (the box with its count) through `BoxReuse`, anything else from the heap.
template <class T> struct BoxAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    BoxAllocator() noexcept = default;
    template <class U> BoxAllocator(const BoxAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n == 1)
            return BoxReuse<T>::take();
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1)
            BoxReuse<T>::give(p);
        else
            ::operator delete(static_cast<void*>(p));
    }
    template <class U> bool operator==(const BoxAllocator<U>&) const noexcept { return true; }
};

} // namespace detail

template <class Value> class BasicNodeBox final {
public:
    /// Boxes are held through this pointer: shared, never written.
    using Ptr = std::shared_ptr<const BasicNodeBox>;

    /// A box holding `node`, with a serial freshly drawn from `Serial::next()`.
    explicit BasicNodeBox(Value node) : node(std::move(node)), serial(Serial::next()) {}

    /// Same as the constructor, already behind a shared pointer.
    [[nodiscard]] static Ptr make(Value node) {
        return std::allocate_shared<const BasicNodeBox>(detail::BoxAllocator<BasicNodeBox>(),
                                                        std::move(node));
    }

    /// A box holding the value `build()` returns, made in place (a large value is never moved), with
    /// the box and its count in `slab` (the heap when null): boxes made together on one thread, such
    /// as the layers of a file being read.
    template <class Build> [[nodiscard]] static Ptr buildIn(Slab* slab, Build&& build) {
        return std::allocate_shared<BasicNodeBox>(SlabAllocator<BasicNodeBox>(slab), InPlace{},
                                                  std::forward<Build>(build));
    }

    /// About the bytes a box of `buildIn` takes in its slab, with its count: the shared pointer's
    /// bookkeeping is the library's own, so this allows for more than it needs today.
    static constexpr std::size_t slabBytes = sizeof(Value) + sizeof(std::uint64_t) + 64;

    /// Tags the constructor `buildIn` uses; public only because `std::allocate_shared` calls it.
    struct InPlace {};
    template <class Build>
    BasicNodeBox(InPlace, Build&& build) : node(std::forward<Build>(build)()), serial(Serial::next()) {}

    // A copy would carry the same serial for a different box.
    BasicNodeBox(const BasicNodeBox&) = delete;
    BasicNodeBox& operator=(const BasicNodeBox&) = delete;

    const Value node;
    const std::uint64_t serial;
};

} // namespace pelto
