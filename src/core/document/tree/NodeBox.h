#pragma once

// The immutable box in which a document keeps one layer value. A write never edits a box; it stores a
// new one, so a box can be shared by any number of document copies, change logs and threads, and its
// serial identifies exactly that stored value. Restoring a saved box puts the very same box back.
//
// The box is generic over the stored value so that the table can be built and tested apart from the
// layer record; documents use it with `Node`.

#include "base/Slab.h"
#include "core/document/tree/Serial.h"
#include "core/document/tree/ThreadReuse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace pelto {

template <class Value> class BasicNodeBox final {
public:
    /// Boxes are held through this pointer: shared, never written.
    using Ptr = std::shared_ptr<const BasicNodeBox>;

    /// A box holding `node`, with a serial freshly drawn from `Serial::next()`. A value handed over is
    /// moved once, straight into the box: a layer record is large, and each move of it (and each
    /// destruction of the moved-from record) walks every member.
    explicit BasicNodeBox(Value&& node) : node(std::move(node)), serial(Serial::next()) {}
    explicit BasicNodeBox(const Value& node) : node(node), serial(Serial::next()) {}

    /// Same as the constructor, already behind a shared pointer. A layer box is larger than the sizes
    /// the C library keeps per thread, so it comes from the memory the thread's last freed boxes left
    /// (see ThreadReuse.h): one write after another reuses the same few boxes.
    [[nodiscard]] static Ptr make(Value&& node) {
        return std::allocate_shared<const BasicNodeBox>(detail::ReuseAllocator<BasicNodeBox>(),
                                                        std::move(node));
    }
    [[nodiscard]] static Ptr make(const Value& node) {
        return std::allocate_shared<const BasicNodeBox>(detail::ReuseAllocator<BasicNodeBox>(), node);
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
