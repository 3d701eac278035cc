#pragma once

// The link's identity and the keys derived from it: an X25519 key pair per link, the key two peers
// share (X25519, then HKDF-SHA256 over both client numbers), and the route ids two peers agree on for
// a helper (HKDF-SHA256 over their shared key). OpenSSL does the arithmetic; nothing here is logged.

#include "cloud/livelink/Datagram.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::livelink {

/// The 12 bytes of shared info before the client numbers, and the 13 bytes of the route label. Fixed
/// once for every installation: links with other labels cannot talk to each other.
inline constexpr std::string_view keyLabel = "PeltoLiveKey";
inline constexpr std::string_view routeLabel = "PeltoLiveRout";

/// Standard Base64 with padding, and its strict reader (any character outside the alphabet, wrong
/// padding or a length that is not a multiple of 4 fails).
[[nodiscard]] std::string base64(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<Bytes> fromBase64(std::string_view text);

/// An X25519 key-agreement key pair, drawn fresh for a link's life.
class KeyPair {
public:
    /// A fresh random pair; throws std::runtime_error when the system cannot make one.
    KeyPair();
    /// A pair from a known private key (tests that compare bytes with another implementation).
    static std::optional<KeyPair> fromPrivate(const std::array<std::uint8_t, 32>& privateKey);
    ~KeyPair();
    KeyPair(KeyPair&&) noexcept;
    KeyPair& operator=(KeyPair&&) noexcept;

    [[nodiscard]] const std::array<std::uint8_t, 32>& publicKey() const { return public_; }
    [[nodiscard]] std::string publicKeyText() const { return base64(public_); }

    /// The 32-byte X25519 shared secret with a peer's raw public key; nothing for a key of the wrong
    /// size, a failing agreement, or a secret of all zeros (a low-order point a peer could pick to
    /// force a known key).
    [[nodiscard]] std::optional<std::array<std::uint8_t, 32>>
    agree(std::span<const std::uint8_t> peerPublic) const;

private:
    struct Key;
    explicit KeyPair(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
    std::array<std::uint8_t, 32> public_{};
};

/// HKDF-SHA256 with an empty salt.
[[nodiscard]] std::optional<Bytes> hkdfSha256(std::span<const std::uint8_t> secret,
                                              std::span<const std::uint8_t> info, std::size_t length);

/// The key shared with a peer whose endpoint key text is `peerKeyText`: X25519 with this link's pair,
/// then HKDF-SHA256 with the info "PeltoLiveKey" + min(client) + max(client) (both u32 BE). Both
/// peers arrive at the same key. Nothing when the text is no Base64 of a usable public key.
[[nodiscard]] std::optional<SymmetricKey> deriveSharedKey(const KeyPair& own, std::uint32_t ownClient,
                                                          std::string_view peerKeyText,
                                                          std::uint32_t peerClient);

/// The 8-byte route id of the peer sharing `key` through `helper`: HKDF-SHA256 over the key with the
/// info "PeltoLiveRout" + helper (u32 BE).
[[nodiscard]] std::array<std::uint8_t, 8> routeId(const SymmetricKey& key, std::uint32_t helper);

} // namespace pelto::livelink
