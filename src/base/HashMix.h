#pragma once

// Mixing the fields of a cache key into one 64-bit hash. The standard library's hash of an integer
// is the integer itself, which leaves sharded caches choosing shards from a few unmixed bits; this
// chain runs every field through the SplitMix64 finaliser instead, so every bit of every field
// reaches every bit of the result.
//
//     HashMix h;
//     h.add(serial).add(radius).add(level);
//     return h.value();

#include <bit>
#include <cstdint>
#include <string_view>

namespace pelto {

/// The SplitMix64 finaliser: a bijection of 64-bit values with good avalanche.
[[nodiscard]] constexpr std::uint64_t splitMix64(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

class HashMix {
public:
    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;

    constexpr HashMix& add(std::uint64_t v) noexcept {
        h_ = splitMix64(h_ + golden + v);
        return *this;
    }
    constexpr HashMix& add(std::int64_t v) noexcept { return add(static_cast<std::uint64_t>(v)); }
    constexpr HashMix& add(int v) noexcept { return add(static_cast<std::uint64_t>(std::int64_t{v})); }
    constexpr HashMix& add(bool v) noexcept { return add(std::uint64_t{v ? 1u : 0u}); }
    /// By bit pattern, with -0 taken as 0 so that values that compare equal hash alike.
    constexpr HashMix& add(double v) noexcept { return add(std::bit_cast<std::uint64_t>(v + 0.0)); }
    /// FNV-1a over the bytes, then mixed like any other field.
    constexpr HashMix& add(std::string_view text) noexcept {
        std::uint64_t fnv = 0xCBF29CE484222325ull;
        for (char c : text)
            fnv = (fnv ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        return add(fnv);
    }

    [[nodiscard]] constexpr std::uint64_t value() const noexcept { return h_; }

private:
    std::uint64_t h_ = 0;
};

} // namespace pelto
