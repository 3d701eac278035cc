#pragma once

// The STUN client's wire side (RFC 5389 Binding): the 20-byte request, the test every received
// datagram meets first, and the reading of a success answer within the datagram's bounds. Only an
// IPv4 XOR-MAPPED-ADDRESS is taken.

#include "cloud/livelink/Datagram.h"

#include <array>
#include <optional>
#include <string>

namespace pelto::livelink::stun {

using TransactionID = std::array<std::uint8_t, 12>;

inline constexpr std::uint32_t cookie = 0x2112A442;

[[nodiscard]] Bytes bindingRequest(const TransactionID& id);
/// At least 20 bytes, the two top bits of the first byte clear, the magic cookie at bytes 4 to 7.
/// Live-link datagrams never pass: "P" is above 0x3F.
[[nodiscard]] bool isStun(std::span<const std::uint8_t> data);
/// The reflexive address as a candidate text ("a.b.c.d#port") from a Binding success answer to the
/// transaction `id`; nothing for any other datagram.
[[nodiscard]] std::optional<std::string> reflexiveAddress(std::span<const std::uint8_t> data,
                                                          const TransactionID& id);

} // namespace pelto::livelink::stun
