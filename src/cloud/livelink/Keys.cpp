#include "cloud/livelink/Keys.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <stdexcept>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace keysfile {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

} // namespace keysfile
using namespace keysfile;

std::string base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) |
                                (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? alphabet[n & 63] : '=');
    }
    return out;
}

std::optional<Bytes> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) // a letter after padding
                return std::nullopt;
            v[k] = sextet(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

struct KeyPair::Key {
    Pkey pkey;
};

KeyPair::KeyPair(std::unique_ptr<Key> key) : key_(std::move(key)) {
    std::size_t len = public_.size();
    if (EVP_PKEY_get_raw_public_key(key_->pkey.get(), public_.data(), &len) != 1 || len != public_.size())
        throw std::runtime_error("Pelto live link: no X25519 public key");
}

KeyPair::KeyPair()
    : KeyPair([] {
          Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
          if (!pkey)
              throw std::runtime_error("Pelto live link: cannot make an X25519 key");
          return std::make_unique<Key>(Key{std::move(pkey)});
      }()) {}

std::optional<KeyPair> KeyPair::fromPrivate(const std::array<std::uint8_t, 32>& privateKey) {
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    if (!pkey)
        return std::nullopt;
    return KeyPair(std::make_unique<Key>(Key{std::move(pkey)}));
}

KeyPair::~KeyPair() = default;
KeyPair::KeyPair(KeyPair&&) noexcept = default;
KeyPair& KeyPair::operator=(KeyPair&&) noexcept = default;

std::optional<std::array<std::uint8_t, 32>> KeyPair::agree(std::span<const std::uint8_t> peerPublic) const {
    if (peerPublic.size() != 32)
        return std::nullopt;
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic.data(), peerPublic.size()));
    if (!peer)
        return std::nullopt;
    PkeyCtx ctx(EVP_PKEY_CTX_new(key_->pkey.get(), nullptr));
    std::array<std::uint8_t, 32> secret{};
    std::size_t len = secret.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1 || len != secret.size())
        return std::nullopt;
    const std::array<std::uint8_t, 32> zero{};
    if (CRYPTO_memcmp(secret.data(), zero.data(), zero.size()) == 0)
        return std::nullopt;
    return secret;
}

std::optional<Bytes> hkdfSha256(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> info,
                                std::size_t length) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return std::nullopt;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx)
        return std::nullopt;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()),
                                          info.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    const bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<SymmetricKey> deriveSharedKey(const KeyPair& own, std::uint32_t ownClient,
                                            std::string_view peerKeyText, std::uint32_t peerClient) {
    const auto raw = fromBase64(peerKeyText);
    if (!raw || raw->size() != 32)
        return std::nullopt;
    auto secret = own.agree(*raw);
    if (!secret)
        return std::nullopt;
    Bytes info(keyLabel.begin(), keyLabel.end());
    putU32(info, std::min(ownClient, peerClient));
    putU32(info, std::max(ownClient, peerClient));
    const auto okm = hkdfSha256(*secret, info, 32);
    OPENSSL_cleanse(secret->data(), secret->size());
    if (!okm)
        return std::nullopt;
    SymmetricKey key;
    std::copy(okm->begin(), okm->end(), key.bytes.begin());
    return key;
}

std::array<std::uint8_t, 8> routeId(const SymmetricKey& key, std::uint32_t helper) {
    Bytes info(routeLabel.begin(), routeLabel.end());
    putU32(info, helper);
    std::array<std::uint8_t, 8> id{};
    if (const auto okm = hkdfSha256(key.bytes, info, id.size()))
        std::copy(okm->begin(), okm->end(), id.begin());
    return id;
}

} // namespace pelto::livelink
