#pragma once

// Layer identifiers: the high 32 bits name the installation (client) that made the layer, the low
// 32 bits count that client's layers, so ids made on different machines never collide. Every id this
// system makes stays below 2^53 and so survives readers that hold numbers as doubles.

#include "core/coding/Coder.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pelto {

struct NodeID {
    std::uint64_t raw = 0;

    static constexpr std::uint64_t localBits = 32;
    static constexpr std::uint32_t maxClient = 0x1FFFFF;

    constexpr NodeID() = default;
    constexpr explicit NodeID(std::uint64_t raw) : raw(raw) {}
    constexpr NodeID(std::uint32_t client, std::uint32_t local)
        : raw(static_cast<std::uint64_t>(client) << localBits | local) {}

    [[nodiscard]] constexpr std::uint32_t client() const {
        return static_cast<std::uint32_t>(raw >> localBits);
    }
    [[nodiscard]] constexpr std::uint32_t local() const { return static_cast<std::uint32_t>(raw); }

    /// The decimal digits of `raw`.
    [[nodiscard]] std::string description() const { return std::to_string(raw); }

    /// A uniformly drawn client number in 1...maxClient, from the system's secure random source.
    [[nodiscard]] static std::uint32_t randomClient();

    /// This installation's client number: drawn at random on first use (once, also under concurrent
    /// first use); the application entry replaces it at launch with the stored one.
    [[nodiscard]] static std::uint32_t defaultClient();
    static void setDefaultClient(std::uint32_t client);

    constexpr bool operator==(const NodeID&) const = default;
    constexpr auto operator<=>(const NodeID&) const = default;
};

/// A short text id: the prefix, ":" and the first 8 lower-case hexadecimal digits of a new random
/// UUID ("S:1a2b3c4d").
[[nodiscard]] std::string makeUID(std::string_view prefix);

/// Identifiers are written as the bare number `raw`.
template <> struct Coder<NodeID> {
    static Json encode(NodeID id, const Encoder&) { return id.raw; }
    static NodeID decode(const Decoder& d) { return NodeID(d.decodeInteger<std::uint64_t>()); }
};

} // namespace pelto

template <> struct std::hash<pelto::NodeID> {
    std::size_t operator()(pelto::NodeID id) const noexcept { return std::hash<std::uint64_t>{}(id.raw); }
};
