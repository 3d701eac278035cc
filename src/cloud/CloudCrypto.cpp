#include "cloud/CloudCrypto.h"

#include "base/Error.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

namespace pelto::CloudCrypto {

namespace {

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

[[noreturn]] void fail() {
    throw Error("The sharing service's cryptography failed.");
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw Error("The system's random source failed.");
    return out;
}

std::string sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        fail();
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string hkdfSha256(const std::string& key, const std::string& salt, const std::string& info,
                       std::size_t length) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    std::string out(length, '\0');
    std::size_t outLength = length;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), bytes(key), static_cast<int>(key.size())) != 1 ||
        (!salt.empty() &&
         EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), bytes(salt), static_cast<int>(salt.size())) != 1) ||
        EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), bytes(info), static_cast<int>(info.size())) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength) != 1 ||
        outLength != length)
        fail();
    return out;
}

std::string chachaPolySeal(const std::string& key, const std::string& nonce, const std::string& plaintext,
                           const std::string& aad) {
    if (key.size() != 32 || nonce.size() != 12)
        fail();
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(plaintext.size() + 16, '\0');
    int length = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        (!aad.empty() &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(aad), static_cast<int>(aad.size())) != 1) ||
        EVP_EncryptUpdate(ctx.get(), o, &length, bytes(plaintext), static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, o + plaintext.size()) != 1)
        fail();
    return out;
}

std::optional<std::string> chachaPolyOpen(const std::string& key, const std::string& nonce,
                                          const std::string& sealed, const std::string& aad) {
    if (key.size() != 32 || nonce.size() != 12 || sealed.size() < 16)
        return std::nullopt;
    const std::size_t textSize = sealed.size() - 16;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(textSize, '\0');
    std::string tag = sealed.substr(textSize);
    int length = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, bytes(key), bytes(nonce)) != 1 ||
        (!aad.empty() &&
         EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(aad), static_cast<int>(aad.size())) != 1) ||
        EVP_DecryptUpdate(ctx.get(), o, &length, bytes(sealed), static_cast<int>(textSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), o + length, &tail) != 1)
        return std::nullopt;
    return out;
}

std::string sealBox(const std::string& key, const std::string& plaintext) {
    const std::string nonce = randomBytes(12);
    return nonce + chachaPolySeal(key, nonce, plaintext);
}

std::optional<std::string> openBox(const std::string& key, const std::string& box) {
    if (box.size() < 12 + 16)
        return std::nullopt;
    return chachaPolyOpen(key, box.substr(0, 12), box.substr(12));
}

std::string hex(const std::string& data) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(const std::string& text) {
    if (text.size() % 2)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key privateKey(const std::string& bytes32) {
    if (bytes32.size() != 32)
        return {nullptr, EVP_PKEY_free};
    return {EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(bytes32), 32), EVP_PKEY_free};
}

} // namespace

std::string x25519NewKey() {
    // The private key is 32 random bytes; OpenSSL clamps it when it is used.
    std::string key = randomBytes(32);
    if (!privateKey(key))
        fail();
    return key;
}

std::optional<std::string> x25519PublicKey(const std::string& secret) {
    Key key = privateKey(secret);
    if (!key)
        return std::nullopt;
    std::string out(32, '\0');
    std::size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
        length != 32)
        return std::nullopt;
    return out;
}

std::optional<std::string> x25519(const std::string& secret, const std::string& publicKey) {
    Key mine = privateKey(secret);
    if (!mine || publicKey.size() != 32)
        return std::nullopt;
    Key theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(publicKey), 32), EVP_PKEY_free);
    if (!theirs)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::string out(32, '\0');
    std::size_t length = out.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
        length != 32)
        return std::nullopt;
    if (out == std::string(32, '\0'))
        return std::nullopt;
    return out;
}

} // namespace pelto::CloudCrypto
