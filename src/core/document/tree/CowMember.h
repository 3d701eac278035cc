#pragma once

// A map or list member of the document that copies of the document share until one of them writes.
//
// The editor copies the whole document at every step (the undo baseline, the old side of each change
// notice, live previews), and design systems hold thousands of styles and variables: a member copied
// with the document would make every step cost in proportion to them. Reads go to the shared value
// and never copy; every write goes through a member function that detaches first, so a write to one
// copy never shows in another.
//
//     doc.styles.find(id);              // read, shared
//     doc.styles[id] = style;           // copies the map first when another document shares it
//     doc.styles.write().erase(it);     // anything else: detach, then use the container itself
//
// Iterators and references into the container are valid until the next write through any member
// function (a detach replaces the storage). Non-const reads through a non-const member never detach:
// only the functions below that change the container do.
//
// A container whose copies already share their storage and detach only what a write goes through
// (`PersistentMap`, marked by `copiesShareStorage`) is held as it is rather than behind a `Cow`: a
// write then copies a chunk of the table, not the whole. `write()` hands out that container, whose own
// write members do the detaching.

#include "base/Cow.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace pelto {

namespace cowmember {

template <class Container>
concept SharesOnCopy = requires { requires Container::copiesShareStorage; };

// A container that shares its storage between copies by itself, with the face of a `Cow`.
template <class Container> class Held {
public:
    Held() = default;
    Held(Container value) : value_(std::move(value)) {} // NOLINT: as `Cow`'s

    [[nodiscard]] const Container& operator*() const noexcept { return value_; }
    [[nodiscard]] const Container* operator->() const noexcept { return &value_; }
    [[nodiscard]] Container& write() noexcept { return value_; }
    [[nodiscard]] bool sharesStorageWith(const Held& other) const {
        return value_.sharesStorageWith(other.value_);
    }
    friend bool operator==(const Held& a, const Held& b) { return a.value_ == b.value_; }

private:
    Container value_;
};

template <class Container>
using Storage = std::conditional_t<SharesOnCopy<Container>, Held<Container>, Cow<Container>>;

} // namespace cowmember

template <class Container> class CowMember {
public:
    using value_type = typename Container::value_type;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;

    CowMember() = default;
    CowMember(Container value) : value_(std::move(value)) {} // NOLINT: a container converts implicitly
    CowMember& operator=(Container value) {
        value_ = Storage(std::move(value));
        return *this;
    }

    // ---- Reads (never copy)

    [[nodiscard]] const Container& get() const noexcept { return *value_; }
    operator const Container&() const noexcept { return *value_; } // NOLINT: reads look like reads
    [[nodiscard]] const Container* operator->() const noexcept { return &*value_; }

    [[nodiscard]] const_iterator begin() const noexcept { return value_->begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return value_->end(); }
    [[nodiscard]] size_type size() const noexcept { return value_->size(); }
    [[nodiscard]] bool empty() const noexcept { return value_->empty(); }

    template <class Key> [[nodiscard]] const_iterator find(const Key& key) const { return value_->find(key); }
    template <class Key> [[nodiscard]] bool contains(const Key& key) const { return value_->contains(key); }
    template <class Key> [[nodiscard]] size_type count(const Key& key) const { return value_->count(key); }
    template <class Key> [[nodiscard]] const auto& at(const Key& key) const { return value_->at(key); }
    [[nodiscard]] const auto& operator[](std::size_t index) const
        requires requires(const Container& c, std::size_t i) { c[i]; }
    { return (*value_)[index]; }
    [[nodiscard]] const auto& front() const { return value_->front(); }
    [[nodiscard]] const auto& back() const { return value_->back(); }

    // ---- Writes (detach first)

    /// The container for writing, copied first when another document shares it.
    [[nodiscard]] Container& write() { return value_.write(); }

    template <class Key> auto& operator[](Key&& key)
        requires requires(Container& c, Key&& k) { c[std::forward<Key>(k)]; } && (!std::is_integral_v<std::decay_t<Key>>)
    { return write()[std::forward<Key>(key)]; }

    template <class Key> size_type erase(const Key& key)
        requires requires(Container& c, const Key& k) { c.erase(k); } && (!std::is_same_v<std::decay_t<Key>, const_iterator>)
    { return write().erase(key); }
    template <class... Args> auto insert_or_assign(Args&&... args) {
        return write().insert_or_assign(std::forward<Args>(args)...);
    }
    template <class... Args> auto try_emplace(Args&&... args) {
        return write().try_emplace(std::forward<Args>(args)...);
    }
    template <class... Args> auto emplace(Args&&... args) { return write().emplace(std::forward<Args>(args)...); }
    template <class... Args> auto insert(Args&&... args) { return write().insert(std::forward<Args>(args)...); }
    template <class Value> void push_back(Value&& value) { write().push_back(std::forward<Value>(value)); }
    template <class... Args> auto& emplace_back(Args&&... args) {
        return write().emplace_back(std::forward<Args>(args)...);
    }
    void clear() { value_ = Storage(); }

    /// True when both share one storage.
    [[nodiscard]] bool sharesStorageWith(const CowMember& other) const {
        return value_.sharesStorageWith(other.value_);
    }

    friend bool operator==(const CowMember& a, const CowMember& b) { return a.value_ == b.value_; }
    friend bool operator==(const CowMember& a, const Container& b) { return *a.value_ == b; }

private:
    using Storage = cowmember::Storage<Container>;
    Storage value_;
};

} // namespace pelto
