#pragma once

// Layer identifiers: the high 32 bits name the installation (client) that made the layer, the low
// 32 bits count that client's layers, so ids made on different machines never collide. Every id this
// system makes stays below 2^53 and so survives readers that hold numbers as doubles.

#include "core/coding/CompiledCoder.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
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

    /// True for the numbers this system gives out as client numbers: 1...maxClient.
    [[nodiscard]] static constexpr bool isValidClient(std::uint64_t client) {
        return client >= 1 && client <= maxClient;
    }

    constexpr bool operator==(const NodeID&) const = default;
    constexpr auto operator<=>(const NodeID&) const = default;
};

/// What the application entry does at launch with the client number kept under "PeltoClientID".
enum class StoredClientAction {
    adopt,        ///< The stored number becomes `NodeID::defaultClient()`.
    storeCurrent, ///< The current `NodeID::defaultClient()` is written under the key.
};

/// The launch rule for the kept client number, given the stored value (nothing when the key is
/// absent or holds no non-negative integer): a stored number in 1...maxClient is adopted; anything
/// else (0, or too large for a client, even when its low bits would make one) is replaced.
[[nodiscard]] constexpr StoredClientAction storedClientAction(std::optional<std::uint64_t> stored) {
    return stored && NodeID::isValidClient(*stored) ? StoredClientAction::adopt
                                                    : StoredClientAction::storeCurrent;
}

/// Applies the launch rule to `NodeID::defaultClient()` and returns the number to write back under
/// "PeltoClientID", or nothing when the stored one was adopted. Call once, before any document exists:
///
///     if (auto keep = settleDefaultClient(readStoredClientID()))
///         settings.setValue("PeltoClientID", *keep);
[[nodiscard]] std::optional<std::uint32_t> settleDefaultClient(std::optional<std::uint64_t> stored);

/// A short text id: the prefix, ":" and the first 8 lower-case hexadecimal digits of a new random
/// UUID ("S:1a2b3c4d").
[[nodiscard]] std::string makeUID(std::string_view prefix);

/// Identifiers are written as the bare number `raw`.
template <> struct Coder<NodeID> {
    static Json encode(NodeID id, const Encoder& e);
    static NodeID decode(const Decoder& d);
    static NodeID read(JsonPull& p);
    static void write(NodeID id, JsonWriter& w);
};

} // namespace pelto

template <> struct std::hash<pelto::NodeID> {
    std::size_t operator()(pelto::NodeID id) const noexcept { return std::hash<std::uint64_t>{}(id.raw); }
};
