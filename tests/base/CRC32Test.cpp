#include "base/CRC32.h"

#include "TestBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <string_view>

namespace pelto {
namespace crc32test {

using testing::bytesOf;

std::uint32_t zlibChecksum(std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

TEST(CRC32Test, KnownChecksums) {
    struct Case {
        std::string_view text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"1234567", 0x5003699F},  // just under one group of eight
        {"12345678", 0x9AE0DAAF}, // exactly one group
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRC32::checksum(bytesOf(c.text)), c.expected) << '"' << c.text << '"';
}

TEST(CRC32Test, ByteTableIsTheReflectedPolynomialTable) {
    const auto& tables = CRC32::tables();
    EXPECT_EQ(tables[0], 0u);
    EXPECT_EQ(tables[1], 0x77073096u);
    EXPECT_EQ(tables[128], 0xEDB88320u);
    EXPECT_EQ(tables[255], 0x2D02EF8Du);
}

// Every length around the eight-byte groups and every alignment of the start, against zlib.
TEST(CRC32Test, MatchesZlibForEveryLengthAndAlignment) {
    const auto bytes = randomBytes(4096 + 16, 7);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 72; ++length) {
            const auto slice = std::span(bytes).subspan(offset, length);
            EXPECT_EQ(CRC32::checksum(slice), zlibChecksum(slice))
                << "offset " << offset << " length " << length;
        }
    }
    const auto whole = std::span(bytes).subspan(3, 4096 + 5);
    EXPECT_EQ(CRC32::checksum(whole), zlibChecksum(whole));
}

TEST(CRC32Test, ChecksumsKeepTheOrderOfTheList) {
    struct Case {
        const char* label;
        std::vector<std::size_t> lengths;
    };
    // The second and third lists are large enough to be checked on several threads.
    const Case cases[] = {
        {"empty list", {}},
        {"small strings", {0, 1, 9, 100, 0}},
        {"one large among many small", {3, 600'000, 0, 17, 8, 1, 2, 5, 64, 4096, 7}},
        {"many equal strings", std::vector<std::size_t>(300, 2048)},
    };
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        std::vector<std::vector<std::uint8_t>> strings;
        for (const auto length : c.lengths)
            strings.push_back(randomBytes(length, seed++));
        std::vector<std::span<const std::uint8_t>> views(strings.begin(), strings.end());

        const auto results = CRC32::checksums(views);
        ASSERT_EQ(results.size(), views.size()) << c.label;
        for (std::size_t i = 0; i < views.size(); ++i)
            EXPECT_EQ(results[i], zlibChecksum(views[i])) << c.label << ", string " << i;
    }
}

} // namespace crc32test
} // namespace pelto
