#pragma once

// The live link's wire format, byte by byte, and its sealing. Everything a link sends to a peer is one
// UDP datagram in one of two forms:
//
//   direct   "PLL1" | sender client u32 BE | nonce (12) | ChaCha20-Poly1305(seq u64 BE | kind u8 | payload) |
//   tag (16) relayed  "PLR1" | route id (8) | one complete direct datagram, unchanged
//
// The 8-byte header of a direct datagram travels in clear and is the seal's additional data, so a
// changed magic or sender fails to open. Opening is ordered so that a stranger costs no crypto: size,
// magic and sender are looked at first (`peekSender`), and only a known sender's key is tried once.
// No state lives here; the link keeps the sequence counter and the de-duplication records.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelto::livelink {

using Bytes = std::vector<std::uint8_t>;

/// The kind of a direct datagram, carried inside the sealed plaintext. Raw values of 7 or more are no
/// kind; they are still opened and de-duplicated, never handed on.
enum class Kind : std::uint8_t {
    state = 0,
    preview = 1,
    event = 2,
    pointer = 3,
    ping = 4,
    pong = 5,
    register_ = 6, ///< route registration with a helper; `register` is a C++ keyword
};

inline constexpr std::array<std::uint8_t, 4> magic{'P', 'L', 'L', '1'};
inline constexpr std::array<std::uint8_t, 4> relayMagic{'P', 'L', 'R', '1'};
inline constexpr std::size_t headerSize = 8;
inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;
/// 8 header + 12 nonce + 9 plaintext (sequence number and kind) + 16 tag.
inline constexpr std::size_t minDatagram = headerSize + nonceSize + 9 + tagSize;
/// The largest preview or event payload; a datagram is then at most 12045 bytes, a frame 12057.
inline constexpr std::size_t maxPayload = 12000;
inline constexpr std::size_t routeIdSize = 8;
inline constexpr std::size_t relayHeaderSize = 4 + routeIdSize;

/// The 256-bit key two peers share. Never logged, never written anywhere.
struct SymmetricKey {
    std::array<std::uint8_t, 32> bytes{};
    bool operator==(const SymmetricKey&) const = default;
};

/// The 18-byte form of a direct path's socket address: the 16-byte IPv6 address (IPv4 peers as
/// IPv4-mapped) followed by the port in network order.
using AddressKey = std::array<std::uint8_t, 18>;

/// The way a datagram came in or is to go out; the key of a peer's paths. A relayed path names its
/// helper and has an all-zero `addr`.
struct PathID {
    std::optional<std::uint32_t> via;
    AddressKey addr{};

    [[nodiscard]] static PathID direct(const AddressKey& a) { return {std::nullopt, a}; }
    [[nodiscard]] static PathID relayed(std::uint32_t helper) { return {helper, AddressKey{}}; }
    [[nodiscard]] bool isDirect() const { return !via; }
    auto operator<=>(const PathID&) const = default;
    bool operator==(const PathID&) const = default;
};

/// A direct datagram after it opened.
struct Opened {
    std::uint32_t sender = 0;
    std::uint64_t seq = 0;
    std::uint8_t kind = 0;
    Bytes payload;
};

/// Seals one direct datagram. `nonce` is drawn from the secure random source when absent (tests fix
/// it to compare bytes with another implementation). Nothing when sealing fails.
[[nodiscard]] std::optional<Bytes> seal(std::uint32_t sender, std::uint64_t seq, std::uint8_t kind,
                                        std::span<const std::uint8_t> payload, const SymmetricKey& key,
                                        const std::array<std::uint8_t, nonceSize>* nonce = nullptr);

/// The sender's client number of a datagram that has the size and magic of a direct datagram;
/// nothing otherwise. Costs no crypto.
[[nodiscard]] std::optional<std::uint32_t> peekSender(std::span<const std::uint8_t> datagram);

/// Opens a direct datagram with the sender's key: checks size and magic again, authenticates the
/// header and box, and requires a plaintext of at least 9 bytes. Nothing on any failure.
[[nodiscard]] std::optional<Opened> open(std::span<const std::uint8_t> datagram, const SymmetricKey& key);

/// Whether a datagram is a relayed frame: longer than 12 bytes and beginning with "PLR1".
[[nodiscard]] bool isRelayFrame(std::span<const std::uint8_t> datagram);

/// "PLR1" + route id + datagram.
[[nodiscard]] Bytes wrapFrame(std::span<const std::uint8_t> routeId, std::span<const std::uint8_t> datagram);

// ---- small big-endian helpers shared by the link's files

inline void putU64(Bytes& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void putU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
[[nodiscard]] inline std::uint64_t readU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}
[[nodiscard]] inline std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

/// Fills `out` from the system's secure random source; false when it has none to give.
[[nodiscard]] bool secureRandom(std::span<std::uint8_t> out);

} // namespace pelto::livelink
