#pragma once

// The routes a helper forwards for others. A route joins two members that registered the same 8-byte
// id; a frame from one member goes, unchanged, to the other, within fixed one-second byte windows per
// route and in all. A member whose last registration is older than the lifetime no longer counts.
// Times are seconds on the link's clock.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace pelto::livelink {

class RelayTable {
public:
    using Route = std::array<std::uint8_t, 8>;

    double routeLifetime = 30.0;
    int maxRoutes = 256;
    int maxRoutesPerClient = 32;
    std::int64_t routeBytesPerSecond = 300000;
    std::int64_t totalBytesPerSecond = 750000;

    /// Adds or refreshes `client` as a member of `route`; whether it is a member afterwards.
    bool registerRoute(std::span<const std::uint8_t> route, std::uint32_t client, double now);
    /// The member a frame of `bytes` bytes from `client` goes to, counted; nothing when it is dropped.
    [[nodiscard]] std::optional<std::uint32_t> forward(std::span<const std::uint8_t> route,
                                                       std::uint32_t client, std::int64_t bytes, double now);
    void expire(double now);
    void remove(std::uint32_t client);
    void removeAll() { routes_.clear(); }
    [[nodiscard]] int count() const { return static_cast<int>(routes_.size()); }

private:
    struct Entry {
        std::map<std::uint32_t, double> members;
        double windowStart = -1e300;
        std::int64_t bytes = 0;
    };
    std::map<Route, Entry> routes_;
    double totalWindowStart_ = -1e300;
    std::int64_t totalBytes_ = 0;
};

} // namespace pelto::livelink
