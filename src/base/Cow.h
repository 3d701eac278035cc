#pragma once

// A value shared between copies until one of them writes: copying a `Cow` costs one reference count,
// and `write()` copies the value first when anyone else still holds it. Records put their heavy
// members (lists of paints, effects, runs, networks, reactions, maps) behind it, so copying a layer or
// a document for an unrelated edit never copies them.
//
//     Cow<std::vector<Paint>> fills;
//     fills->size();                    // read
//     fills.write().push_back(paint);   // copy-on-write
//
// Not for sharing one `Cow` object between threads while it is written; separate copies may be used
// on separate threads freely.

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace pelto {

template <class T> class Cow {
public:
    /// The empty value, shared by every default-made `Cow` of the type without a reference count: a
    /// count on one shared value would be touched by every thread that makes records.
    Cow() = default;
    Cow(T value) : block_(new Block(std::move(value))) {} // NOLINT: a value converts implicitly
    Cow(const Cow& other) noexcept : block_(other.block_) {
        if (block_)
            block_->holders.fetch_add(1, std::memory_order_relaxed);
    }
    Cow(Cow&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Cow& operator=(const Cow& other) noexcept {
        Cow(other).swap(*this);
        return *this;
    }
    Cow& operator=(Cow&& other) noexcept {
        Cow(std::move(other)).swap(*this);
        return *this;
    }
    ~Cow() { release(block_); }

    [[nodiscard]] const T& get() const { return block_ ? block_->value : empty(); }
    [[nodiscard]] const T& operator*() const { return get(); }
    [[nodiscard]] const T* operator->() const { return &get(); }
    operator const T&() const { return get(); } // NOLINT: reads should look like reads of a T

    /// A shared record has the default of the record it holds, so the tolerant reader can fill it.
    [[nodiscard]] static Cow schemaDefault() requires requires { T::schemaDefault(); }
    { return Cow(T::schemaDefault()); }

    /// The value for writing, detached from every other holder first.
    [[nodiscard]] T& write() {
        // The acquire pairs with the release of a holder that let go on another thread, so its last
        // reads of the value happen before this holder's writes.
        if (!block_ || block_->holders.load(std::memory_order_acquire) != 1)
            Cow(T(get())).swap(*this);
        return block_->value;
    }

    /// True when both hold the same storage (so they are equal without looking).
    [[nodiscard]] bool sharesStorageWith(const Cow& other) const { return block_ == other.block_; }

    void swap(Cow& other) noexcept { std::swap(block_, other.block_); }

    friend bool operator==(const Cow& a, const Cow& b) { return a.block_ == b.block_ || a.get() == b.get(); }
    friend bool operator==(const Cow& a, const T& b) { return a.get() == b; }

private:
    // The value with its count of holders in one allocation, so that a `Cow` is one pointer: records
    // hold many of them, and a large document holds one record per layer.
    struct Block {
        explicit Block(T&& v) : value(std::move(v)) {}
        std::atomic<std::size_t> holders{1};
        T value;
    };

    static void release(Block* block) noexcept {
        if (block && block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete block;
    }

    static const T& empty() {
        static const T value{};
        return value;
    }

    // Null for the shared empty value.
    Block* block_ = nullptr;
};

} // namespace pelto
