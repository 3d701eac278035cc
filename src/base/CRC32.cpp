#include "base/CRC32.h"

#include "base/ParallelFor.h"

namespace pelto {

namespace {

constexpr std::uint32_t polynomial = 0xEDB88320;

constexpr std::array<std::uint32_t, 2048> makeTables() {
    std::array<std::uint32_t, 2048> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int step = 0; step < 8; ++step)
            c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        t[i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = t[(k - 1) * 256 + i];
            t[k * 256 + i] = t[previous & 0xFF] ^ (previous >> 8);
        }
    return t;
}

constexpr std::array<std::uint32_t, 2048> builtTables = makeTables();

// Below this many bytes in all, starting threads costs more than the checksums themselves.
constexpr std::size_t parallelThreshold = 256 * 1024;

} // namespace

const std::array<std::uint32_t, 2048>& CRC32::tables() {
    return builtTables;
}

std::uint32_t CRC32::checksum(std::span<const std::uint8_t> data) {
    const std::uint32_t* t = builtTables.data();
    std::uint32_t value = 0xFFFFFFFF;
    const std::uint8_t* p = data.data();
    std::size_t remaining = data.size();
    if (remaining >= 8) {
        for (; remaining >= 8; remaining -= 8, p += 8) {
            value ^= static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            value = t[7 * 256 + (value & 0xFF)] ^ t[6 * 256 + (value >> 8 & 0xFF)] ^
                    t[5 * 256 + (value >> 16 & 0xFF)] ^ t[4 * 256 + (value >> 24)] ^ t[3 * 256 + p[4]] ^
                    t[2 * 256 + p[5]] ^ t[1 * 256 + p[6]] ^ t[p[7]];
        }
    }
    for (; remaining > 0; --remaining, ++p)
        value = t[(value ^ *p) & 0xFF] ^ (value >> 8);
    return ~value;
}

std::vector<std::uint32_t> CRC32::checksums(std::span<const std::span<const std::uint8_t>> strings) {
    std::vector<std::uint32_t> results(strings.size(), 0);
    std::size_t total = 0;
    for (const auto& s : strings)
        total += s.size();
    const auto body = [&](std::size_t i) { results[i] = checksum(strings[i]); };
    if (strings.size() < 2 || total < parallelThreshold) {
        for (std::size_t i = 0; i < strings.size(); ++i)
            body(i);
    } else {
        parallelFor(strings.size(), body);
    }
    return results;
}

} // namespace pelto
