#pragma once

// Sibling order keys: every layer keeps its place among its siblings as a short text key, and siblings
// sort by key in plain byte order. A key for a new place is always strictly between its neighbours'
// keys, so inserting or moving one layer rewrites only that layer, and two peers inserting into the
// same list at once merge by taking each layer's key as it comes.
//
// A key is base-62 fractional indexing: an integer part whose length is fixed by its first byte (the
// head: "a".."z" count up from zero with 2..27 bytes, "Z".."A" count down below zero with 2..27
// bytes), then an optional fraction that never ends in "0". Byte order of valid keys is the order of
// the numbers they stand for.
//
// All functions are pure; views passed in are only read during the call.

#include "core/model/NodeID.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::OrderKey {

/// The 62 digits in ascending order; a digit's value is its index.
inline constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

/// Marks a byte that is not a digit in `value`.
inline constexpr std::uint8_t notADigit = 0xFF;

/// The value of each byte as a digit, or `notADigit`.
inline constexpr std::array<std::uint8_t, 256> value = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(notADigit);
    for (std::size_t i = 0; i < digits.size(); ++i)
        table[static_cast<unsigned char>(digits[i])] = static_cast<std::uint8_t>(i);
    return table;
}();

/// The key of the first element of an empty list.
inline constexpr std::string_view first = "a0";

/// The lowest integer part there is: "A" and 26 zeros. Not a valid key on its own.
inline constexpr std::string_view smallestInteger = "A00000000000000000000000000";

/// Byte order; a proper prefix precedes. For valid keys this is numeric order.
[[nodiscard]] bool less(std::string_view a, std::string_view b);

/// Whether `key` is a well-formed key: a letter head, at least the integer part's length, digits
/// after the head, no trailing "0" in a fraction, and not "A" followed by zeros only.
[[nodiscard]] bool isValid(std::string_view key);

/// One key strictly between the bounds. A bound that is missing or not valid counts as open; when
/// lower does not precede upper, the upper bound is dropped.
[[nodiscard]] std::string between(std::optional<std::string_view> lower,
                                  std::optional<std::string_view> upper);

/// `count` ascending keys between the bounds (read as for `between`); none when count <= 0.
[[nodiscard]] std::vector<std::string> keys(std::optional<std::string_view> lower,
                                            std::optional<std::string_view> upper, std::int64_t count);

/// How `repair` treats two neighbours with equal keys.
enum class RepairMode {
    lenient, ///< equal keys are in order when the ids ascend, as siblings with equal keys sort by id
    strict,  ///< equal keys are out of order
};

/// Nothing when `keys` (with the layer `ids` beside them) is already in order and every key is valid;
/// otherwise a full array of strictly ascending keys in which the keys of a longest increasing run
/// are kept and only the others are new. An id missing from `ids` never breaks a tie.
[[nodiscard]] std::optional<std::vector<std::string>> repair(std::span<const std::string> keys,
                                                             std::span<const NodeID> ids, RepairMode mode);

/// One key between two valid keys with lower < upper (missing = open end). No checks: use `between`
/// for keys from outside.
[[nodiscard]] std::string generate(std::optional<std::string_view> lower,
                                   std::optional<std::string_view> upper);

/// `count` ascending keys between two valid keys, with the preconditions of `generate`.
[[nodiscard]] std::vector<std::string> generateN(std::optional<std::string_view> lower,
                                                 std::optional<std::string_view> upper, std::int64_t count);

/// A fraction strictly between fractions `a` and `b` (missing `b` = no upper end); `a` reads as
/// padded with "0" on the right.
[[nodiscard]] std::string midpoint(std::string_view a, std::optional<std::string_view> b);

/// The integer part and the fraction of a valid key. The views point into `key`.
struct Split {
    std::string_view integer;
    std::string_view fraction;
};
[[nodiscard]] Split split(std::string_view key);

/// The next integer part, or nothing after the largest ("z" and 26 "z" digits).
[[nodiscard]] std::optional<std::string> increment(std::string_view integer);

/// The previous integer part, or nothing before `smallestInteger`.
[[nodiscard]] std::optional<std::string> decrement(std::string_view integer);

/// One flag per key: true for the keys kept by a longest strictly increasing run of valid keys. Of
/// several equal keys at most one is kept.
[[nodiscard]] std::vector<bool> longestIncreasingRun(std::span<const std::string> keys);

} // namespace pelto::OrderKey
