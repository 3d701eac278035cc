#include "base/PortableSHA256.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace pelto {
namespace portablesha256test {

using testing::bytesOf;

std::string hex(const PortableSHA256::Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// Straight from libcrypto, so that neither of our two functions checks itself.
PortableSHA256::Digest openSSLDigest(std::span<const std::uint8_t> data) {
    PortableSHA256::Digest out{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EXPECT_EQ(EVP_DigestInit_ex(context, EVP_sha256(), nullptr), 1);
    EXPECT_EQ(EVP_DigestUpdate(context, data.data(), data.size()), 1);
    unsigned int length = 0;
    EXPECT_EQ(EVP_DigestFinal_ex(context, out.data(), &length), 1);
    EVP_MD_CTX_free(context);
    EXPECT_EQ(length, out.size());
    return out;
}

TEST(PortableSHA256, PublishedTestVectors) {
    struct Case {
        const char* name;
        std::string message;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"one million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"one byte 0xbd", "\xbd", "68325720aabd7c82f30f554b313d0570c95accbb7dc4b5aae11204c08ffe732b"},
        {"four bytes", "\xc9\x8c\x8e\x55",
         "7abc22c0ae5af26ce93dbb94433a0e0b2e119d014f8e7f65bd56c61ccccd9504"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(PortableSHA256::compute(bytesOf(c.message))), c.expected) << c.name;
        EXPECT_EQ(hex(PortableSHA256::digest(bytesOf(c.message))), c.expected) << c.name;
    }
}

// Every length around the block edges (55, 56, 63, 64 bytes and their multiples decide whether the
// padding takes one final block or two), then random contents of random lengths.
TEST(PortableSHA256, AgreesWithOpenSSL) {
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> data;
    for (std::size_t length = 0; length <= 300; ++length) {
        data.resize(length);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        const auto expected = openSSLDigest(data);
        ASSERT_EQ(PortableSHA256::compute(data), expected) << "length " << length;
        ASSERT_EQ(PortableSHA256::digest(data), expected) << "length " << length;
    }
    for (int round = 0; round < 40; ++round) {
        data.resize(rng() % 100'000);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(PortableSHA256::compute(data), openSSLDigest(data)) << "length " << data.size();
    }
}

} // namespace portablesha256test
} // namespace pelto
