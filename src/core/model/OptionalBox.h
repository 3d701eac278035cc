#pragma once

// An optional value kept behind one owned pointer: the size of a pointer whether or not it holds a
// value, where a `std::optional` always takes the value's full size. The layer record has optionals
// that almost every layer leaves empty (style ids, a flow name, a moodboard item, size limits); kept
// inline they made every layer of a large document hundreds of bytes larger.
//
// Reads and writes are those of `std::optional`:
//
//     OptionalBox<std::string> style;
//     style = "S:1";                       // holds "S:1"
//     if (style && *style == "S:1") ...
//     style.reset();                       // or `= std::nullopt`
//
// Copying copies the value (no sharing); a box converts to and from `std::optional<T>`, and the
// coders treat it as an optional field (written only when it holds a value).

#include "core/coding/CompiledCoder.h"

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pelto {

template <class T> class OptionalBox;

template <class T> struct IsOptionalBox : std::false_type {};
template <class T> struct IsOptionalBox<OptionalBox<T>> : std::true_type {};

template <class T> class OptionalBox {
    // A value that stands for the held value itself, not for another box or optional.
    template <class U>
    static constexpr bool isPlainValue =
        !IsOptionalBox<std::remove_cvref_t<U>>::value && !IsOptional<std::remove_cvref_t<U>>::value &&
        !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>;

public:
    using value_type = T;

    OptionalBox() noexcept = default;
    OptionalBox(std::nullopt_t) noexcept {} // NOLINT: converts implicitly, as for std::optional
    OptionalBox(const OptionalBox& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    OptionalBox(OptionalBox&&) noexcept = default;
    OptionalBox(const std::optional<T>& other) // NOLINT: converts implicitly
        : ptr_(other ? std::make_unique<T>(*other) : nullptr) {}
    OptionalBox(std::optional<T>&& other) // NOLINT: converts implicitly
        : ptr_(other ? std::make_unique<T>(std::move(*other)) : nullptr) {}
    template <class U = T>
    requires(isPlainValue<U>&& std::is_constructible_v<T, U&&>) OptionalBox(U&& value)
        : ptr_(std::make_unique<T>(std::forward<U>(value))) {} // NOLINT: implicit

    ~OptionalBox() = default;

    OptionalBox& operator=(const OptionalBox& other) {
        if (this != &other)
            assignFrom(other.ptr_.get());
        return *this;
    }
    OptionalBox& operator=(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(std::nullopt_t) noexcept {
        ptr_.reset();
        return *this;
    }
    OptionalBox& operator=(const std::optional<T>& other) {
        assignFrom(other ? &*other : nullptr);
        return *this;
    }
    OptionalBox& operator=(std::optional<T>&& other) {
        if (!other)
            ptr_.reset();
        else
            *this = std::move(*other);
        return *this;
    }
    template <class U = T>
    requires(isPlainValue<U>&& std::is_constructible_v<T, U&&>&& std::is_assignable_v<T&, U&&>) OptionalBox&
    operator=(U&& value) {
        if (ptr_)
            *ptr_ = std::forward<U>(value);
        else
            ptr_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }

    template <class... Args> T& emplace(Args&&... args) {
        ptr_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *ptr_;
    }
    void reset() noexcept { ptr_.reset(); }
    void swap(OptionalBox& other) noexcept { ptr_.swap(other.ptr_); }
    friend void swap(OptionalBox& a, OptionalBox& b) noexcept { a.swap(b); }

    [[nodiscard]] bool has_value() const noexcept { return ptr_ != nullptr; } // NOLINT: std::optional's name
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    [[nodiscard]] T& operator*() & { return *ptr_; }
    [[nodiscard]] const T& operator*() const& { return *ptr_; }
    [[nodiscard]] T* operator->() { return ptr_.get(); }
    [[nodiscard]] const T* operator->() const { return ptr_.get(); }
    [[nodiscard]] T& value() & {
        if (!ptr_)
            throw std::bad_optional_access();
        return *ptr_;
    }
    [[nodiscard]] const T& value() const& {
        if (!ptr_)
            throw std::bad_optional_access();
        return *ptr_;
    }
    template <class U> [[nodiscard]] T value_or(U&& fallback) const& {
        return ptr_ ? *ptr_ : static_cast<T>(std::forward<U>(fallback));
    }

    operator std::optional<T>() const { // NOLINT: reads as the optional it stands for
        return ptr_ ? std::optional<T>(*ptr_) : std::nullopt;
    }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
        return a.ptr_ ? b.ptr_ && *a.ptr_ == *b.ptr_ : !b.ptr_;
    }
    friend bool operator==(const OptionalBox& a, std::nullopt_t) noexcept { return !a.ptr_; }
    friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
        return a.ptr_ ? b && *a.ptr_ == *b : !b;
    }
    // The box is a deduced parameter so that no other type converts to a box to reach this
    // comparison (a text compared with anything would otherwise ask itself whether it compares).
    template <std::same_as<OptionalBox> Box, class U>
    requires(isPlainValue<U>&& requires(const T& t, const U& u) { static_cast<bool>(t == u); }) friend bool
    operator==(const Box& a, const U& b) {
        return a.ptr_ && *a.ptr_ == b;
    }

private:
    void assignFrom(const T* source) {
        if (!source)
            ptr_.reset();
        else if (ptr_)
            *ptr_ = *source;
        else
            ptr_ = std::make_unique<T>(*source);
    }

    std::unique_ptr<T> ptr_;
};

/// The coders write and read a box exactly as the `std::optional` it stands for.
template <class T> struct IsOptional<OptionalBox<T>> : std::true_type {};

// The coding types stay incomplete here (the JSON library is not included): naming them through
// the box's type defers every use to the unit that codes a box, which has them all.
template <class T, class U> struct CodedThrough {
    using type = U;
};

template <class T> struct Coder<OptionalBox<T>> {
    using J = typename CodedThrough<T, Json>::type;
    static J encode(const OptionalBox<T>& value, const typename CodedThrough<T, Encoder>::type& e) {
        return value ? Coder<T>::encode(*value, e) : J();
    }
    static OptionalBox<T> decode(const typename CodedThrough<T, Decoder>::type& d) {
        return Coder<std::optional<T>>::decode(d);
    }
    static OptionalBox<T> read(typename CodedThrough<T, JsonPull>::type& p) { return Coder<std::optional<T>>::read(p); }
    static void write(const OptionalBox<T>& value, typename CodedThrough<T, JsonWriter>::type& w) {
        if (value)
            writeValue(*value, w);
        else
            w.null();
    }
};

} // namespace pelto
