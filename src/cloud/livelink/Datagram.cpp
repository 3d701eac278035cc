#include "cloud/livelink/Datagram.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace datagramfile {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

bool startsWith(std::span<const std::uint8_t> data, const std::array<std::uint8_t, 4>& m) {
    return data.size() >= 4 && std::equal(m.begin(), m.end(), data.begin());
}

} // namespace datagramfile
using namespace datagramfile;

bool secureRandom(std::span<std::uint8_t> out) {
    return out.size() <= INT_MAX && RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::optional<Bytes> seal(std::uint32_t sender, std::uint64_t seq, std::uint8_t kind,
                          std::span<const std::uint8_t> payload, const SymmetricKey& key,
                          const std::array<std::uint8_t, nonceSize>* fixedNonce) {
    if (payload.size() > INT_MAX - 64)
        return std::nullopt;
    std::array<std::uint8_t, nonceSize> nonce{};
    if (fixedNonce)
        nonce = *fixedNonce;
    else if (!secureRandom(nonce))
        return std::nullopt;

    Bytes plain;
    plain.reserve(9 + payload.size());
    putU64(plain, seq);
    plain.push_back(kind);
    plain.insert(plain.end(), payload.begin(), payload.end());

    Bytes out;
    out.reserve(headerSize + nonceSize + plain.size() + tagSize);
    out.insert(out.end(), magic.begin(), magic.end());
    putU32(out, sender);
    out.insert(out.end(), nonce.begin(), nonce.end());
    const std::size_t cipherAt = out.size();
    out.resize(cipherAt + plain.size() + tagSize);

    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.bytes.data(), nonce.data()) !=
            1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(headerSize)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + cipherAt, &len, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + cipherAt + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagSize),
                            out.data() + cipherAt + plain.size()) != 1)
        return std::nullopt;
    OPENSSL_cleanse(plain.data(), plain.size());
    return out;
}

std::optional<std::uint32_t> peekSender(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < minDatagram || !startsWith(datagram, magic))
        return std::nullopt;
    return readU32(datagram.data() + 4);
}

std::optional<Opened> open(std::span<const std::uint8_t> datagram, const SymmetricKey& key) {
    const auto sender = peekSender(datagram);
    if (!sender || datagram.size() > INT_MAX)
        return std::nullopt;
    const std::uint8_t* nonce = datagram.data() + headerSize;
    const std::uint8_t* cipher = nonce + nonceSize;
    const std::size_t cipherSize = datagram.size() - headerSize - nonceSize - tagSize;
    // The tag is handed to OpenSSL through a non-const pointer; keep a copy rather than cast.
    std::array<std::uint8_t, tagSize> tag{};
    std::copy_n(cipher + cipherSize, tagSize, tag.begin());

    Bytes plain(cipherSize);
    Cipher ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, datagram.data(), static_cast<int>(headerSize)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher, static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &len) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    if (plain.size() < 9)
        return std::nullopt;
    Opened o;
    o.sender = *sender;
    o.seq = readU64(plain.data());
    o.kind = plain[8];
    o.payload.assign(plain.begin() + 9, plain.end());
    OPENSSL_cleanse(plain.data(), plain.size());
    return o;
}

bool isRelayFrame(std::span<const std::uint8_t> datagram) {
    return datagram.size() > relayHeaderSize && startsWith(datagram, relayMagic);
}

Bytes wrapFrame(std::span<const std::uint8_t> routeId, std::span<const std::uint8_t> datagram) {
    Bytes out;
    out.reserve(4 + routeId.size() + datagram.size());
    out.insert(out.end(), relayMagic.begin(), relayMagic.end());
    out.insert(out.end(), routeId.begin(), routeId.end());
    out.insert(out.end(), datagram.begin(), datagram.end());
    return out;
}

} // namespace pelto::livelink
