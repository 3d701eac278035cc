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

#include <memory>
#include <utility>

namespace pelto {

template <class T> class Cow {
public:
    /// The empty value, shared by every default-made `Cow` of the type without a reference count: a
    /// count on one shared value would be touched by every thread that makes records.
    Cow() = default;
    Cow(T value) : ptr_(std::make_shared<T>(std::move(value))) {} // NOLINT: a value converts implicitly

    [[nodiscard]] const T& get() const { return ptr_ ? *ptr_ : empty(); }
    [[nodiscard]] const T& operator*() const { return get(); }
    [[nodiscard]] const T* operator->() const { return &get(); }
    operator const T&() const { return get(); } // NOLINT: reads should look like reads of a T

    /// A shared record has the default of the record it holds, so the tolerant reader can fill it.
    [[nodiscard]] static Cow schemaDefault() requires requires { T::schemaDefault(); }
    { return Cow(T::schemaDefault()); }

    /// The value for writing, detached from every other holder first.
    [[nodiscard]] T& write() {
        if (!ptr_ || ptr_.use_count() != 1)
            ptr_ = std::make_shared<T>(get());
        return *ptr_;
    }

    /// True when both hold the same storage (so they are equal without looking).
    [[nodiscard]] bool sharesStorageWith(const Cow& other) const { return ptr_ == other.ptr_; }

    friend bool operator==(const Cow& a, const Cow& b) { return a.ptr_ == b.ptr_ || a.get() == b.get(); }
    friend bool operator==(const Cow& a, const T& b) { return a.get() == b; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }

    // Null for the shared empty value.
    std::shared_ptr<T> ptr_;
};

} // namespace pelto
