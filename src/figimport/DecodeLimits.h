#pragma once

// How far the decoders of foreign files trust the sizes those files declare. A declared size is only
// a hint: it never decides an allocation on its own, because twenty bytes of frame header or a ZIP64
// field can claim gigabytes. Buffers start at `reservation(hint, input)` and grow as data arrives.
// The total a decoder may produce is bounded as well, so that a small file cannot expand without end.

#include "base/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pelto::DecodeLimits {

/// The most any single up-front reservation takes, whatever a file declares.
inline constexpr std::uint64_t maxReservation = std::uint64_t{256} << 20;
/// How many times its input a reservation may be.
inline constexpr std::uint64_t maxExpansionReserved = 64;
/// The most bytes one decompression may produce unless its caller allows more.
inline constexpr std::uint64_t defaultOutputLimit = std::uint64_t{2} << 30;

/// The bytes to reserve for an output announced as `hint` bytes, decoded from `inputSize` bytes:
/// min(hint, 64 × input, 256 MiB).
[[nodiscard]] constexpr std::size_t reservation(std::uint64_t hint, std::size_t inputSize) noexcept {
    const std::uint64_t byInput = static_cast<std::uint64_t>(inputSize) * maxExpansionReserved;
    return static_cast<std::size_t>(std::min({hint, byInput, maxReservation}));
}

/// Thrown when decompressed data grows past the limit the caller set.
class OutputTooLarge : public Error {
public:
    OutputTooLarge() : Error("The file expands to more data than Pelto can import.") {}
};

} // namespace pelto::DecodeLimits
