#pragma once

// Candidate addresses: the text form "address#port" (the last "#" counts, the address may be in
// brackets), its parser, the classification that decides which of a peer's candidates are worth
// probing, and the gathering of the machine's own addresses. Addresses are IPv6 socket addresses
// throughout; IPv4 ones are IPv4-mapped, since the link's socket is dual-stack.

#include "cloud/livelink/Datagram.h"

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::livelink {

/// The private network an address belongs to: an IPv4 /24 inside 10/8, 100.64/10, 172.16/12 or
/// 192.168/16 ("192.168.1"), or an IPv6 unique-local prefix of three groups ("fd12:3456:789a").
struct PrivateKind {
    enum class Family { ipv4, ipv6 } family = Family::ipv4;
    std::string prefix;
    bool operator==(const PrivateKind&) const = default;
};

[[nodiscard]] std::optional<PrivateKind> privateKind(std::string_view host);

/// A candidate text as a socket address; nothing for a missing or bad port or an address that is no
/// numeric IPv4 or IPv6 address.
[[nodiscard]] std::optional<sockaddr_in6> parseCandidate(std::string_view candidate);

/// "address#port", the address in numeric text (IPv4-mapped addresses in dotted decimal).
[[nodiscard]] std::string candidateText(const sockaddr_in6& address);
/// The numeric text of an address without its port (IPv4-mapped addresses in dotted decimal).
[[nodiscard]] std::string hostText(const sockaddr_in6& address);

[[nodiscard]] AddressKey addressKey(const sockaddr_in6& address);
[[nodiscard]] sockaddr_in6 addressFromKey(const AddressKey& key);
[[nodiscard]] bool sameAddress(const sockaddr_in6& a, const sockaddr_in6& b);
/// Both lists of the same length with equal addresses in the same places.
[[nodiscard]] bool same(const std::vector<sockaddr_in6>& a, const std::vector<sockaddr_in6>& b);

/// What a candidate's address is, decided on the parsed address (an IPv4-mapped address counts as
/// IPv4), never on its text.
enum class AddressClass { global, privateNetwork, loopback, unusable };
[[nodiscard]] AddressClass classify(const sockaddr_in6& address);

/// Which peers' candidates a link probes. `loopbackPeers` lets links in one process reach each other
/// on 127.0.0.1; only tests set it.
struct AddressPolicy {
    bool loopbackPeers = false;
};

/// Whether a peer's candidate is worth probing from a link whose own candidates are `local`: never a
/// loopback, unspecified, multicast or broadcast address or port 0; a private address only when one
/// of the own candidates is on the same private network; any other address.
[[nodiscard]] bool isWorthTrying(std::string_view candidate, const std::vector<std::string>& local,
                                 const AddressPolicy& policy = {});

/// The machine's usable interface addresses (up, running, not loopback; no IPv6 link-local): every
/// IPv4 address in order, then at most three IPv6 addresses.
[[nodiscard]] std::vector<std::string> localAddresses();

/// The first IPv4 address of a host name as an IPv4-mapped socket address; empty when it does not
/// resolve. Blocks: never call it on the link's thread.
[[nodiscard]] std::vector<sockaddr_in6> resolve(const std::string& host, const std::string& port);

} // namespace pelto::livelink
