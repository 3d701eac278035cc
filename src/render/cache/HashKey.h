#pragma once

// A cache key that is already a hash: the caller mixes whatever identifies the cached thing (a
// serial, a transform, a code) into 64 well-spread bits and the cache takes them as they are. Two
// keys are the same key exactly when their values are equal, so the caller's mixing must be good
// enough that distinct things practically never meet.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pelto {

struct HashKey {
    std::uint64_t value = 0;

    bool operator==(const HashKey&) const = default;
};

} // namespace pelto

// The value is already mixed, so hashing it again would only cost time.
template <> struct std::hash<pelto::HashKey> {
    std::size_t operator()(const pelto::HashKey& key) const noexcept {
        return static_cast<std::size_t>(key.value);
    }
};
