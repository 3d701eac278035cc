#pragma once

// The stamp of one sync batch: the sender's Lamport clock value and its client number. Stamps are
// totally ordered, counter first and client second, so every peer that compares the same two stamps
// picks the same winner.

#include "core/coding/CompiledCoder.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pelto {

struct SyncStamp {
    std::uint64_t counter = 0; ///< the sender's clock value for its batch
    std::uint32_t client = 0;  ///< the sender's client number (the high half of the ids it makes)

    /// Counter 0, client 0: not after any stamp, and what a group or entry without a recorded stamp
    /// counts as.
    [[nodiscard]] static constexpr SyncStamp zero() { return {}; }

    /// The counter, "@" and the client, both in decimal: "12@7".
    [[nodiscard]] std::string description() const {
        return std::to_string(counter) + "@" + std::to_string(client);
    }

    bool operator==(const SyncStamp&) const = default;
    /// Member order is the stamp order: counter, then client, both unsigned.
    auto operator<=>(const SyncStamp&) const = default;

    static SyncStamp schemaDefault() { return zero(); }
    template <class Self = SyncStamp> static constexpr auto codingFields() {
        return std::tuple{field("counter", &Self::counter), field("client", &Self::client)};
    }
};

template <> struct Coder<SyncStamp> : CompiledCoder<SyncStamp> {};
extern template struct CompiledCoder<SyncStamp>;

} // namespace pelto

/// Combines the counter, then the client.
template <> struct std::hash<pelto::SyncStamp> {
    std::size_t operator()(const pelto::SyncStamp& s) const noexcept {
        const std::size_t h = std::hash<std::uint64_t>{}(s.counter);
        return h * 1099511628211u ^ std::hash<std::uint32_t>{}(s.client);
    }
};
