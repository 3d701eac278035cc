#pragma once

// The ZIP checksum: CRC-32 with the reflected IEEE 802.3 polynomial 0xEDB88320, initial value
// 0xFFFFFFFF and a complemented result, computed eight bytes at a time (slicing by 8).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pelto {

struct CRC32 {
    /// Eight lookup tables of 256 entries, one after the other. Table 0 is the classic byte table;
    /// table k maps a byte to its effect k bytes further on. Computed at compile time, read-only.
    [[nodiscard]] static const std::array<std::uint32_t, 2048>& tables();

    /// The checksum of one byte string; empty data gives 0.
    [[nodiscard]] static std::uint32_t checksum(std::span<const std::uint8_t> data);

    /// The checksum of each string, in the order given. Strings are checked in parallel, one whole
    /// string per iteration, while the caller waits; the spans are only read during the call.
    [[nodiscard]] static std::vector<std::uint32_t>
    checksums(std::span<const std::span<const std::uint8_t>> strings);
};

} // namespace pelto
