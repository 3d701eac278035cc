#include "cloud/livelink/RelayTable.h"

#include <algorithm>

namespace pelto::livelink {

bool RelayTable::registerRoute(std::span<const std::uint8_t> route, std::uint32_t client, double now) {
    if (route.size() != 8)
        return false;
    expire(now);
    Route id{};
    std::copy(route.begin(), route.end(), id.begin());
    const auto it = routes_.find(id);
    Entry entry = it == routes_.end() ? Entry{} : it->second;
    if (entry.members.count(client)) {
        entry.members[client] = now;
        routes_[id] = entry;
        return true;
    }
    if (entry.members.size() >= 2)
        return false;
    if (it == routes_.end() && count() >= maxRoutes)
        return false;
    const auto memberships = std::count_if(routes_.begin(), routes_.end(),
                                           [&](const auto& r) { return r.second.members.count(client) > 0; });
    if (memberships >= maxRoutesPerClient)
        return false;
    entry.members[client] = now;
    routes_[id] = entry;
    return true;
}

std::optional<std::uint32_t> RelayTable::forward(std::span<const std::uint8_t> route, std::uint32_t client,
                                                 std::int64_t bytes, double now) {
    if (route.size() != 8)
        return std::nullopt;
    Route id{};
    std::copy(route.begin(), route.end(), id.begin());
    const auto it = routes_.find(id);
    if (it == routes_.end())
        return std::nullopt;
    Entry& entry = it->second;
    const auto from = entry.members.find(client);
    if (from == entry.members.end() || now - from->second > routeLifetime)
        return std::nullopt;
    std::optional<std::uint32_t> target;
    for (const auto& [member, at] : entry.members)
        if (member != client && now - at <= routeLifetime) {
            target = member;
            break;
        }
    if (!target)
        return std::nullopt;
    if (now - totalWindowStart_ >= 1) {
        totalWindowStart_ = now;
        totalBytes_ = 0;
    }
    if (now - entry.windowStart >= 1) {
        entry.windowStart = now;
        entry.bytes = 0;
    }
    if (entry.bytes + bytes > routeBytesPerSecond || totalBytes_ + bytes > totalBytesPerSecond)
        return std::nullopt;
    entry.bytes += bytes;
    totalBytes_ += bytes;
    return target;
}

void RelayTable::expire(double now) {
    for (auto it = routes_.begin(); it != routes_.end();) {
        std::erase_if(it->second.members, [&](const auto& m) { return now - m.second > routeLifetime; });
        it = it->second.members.empty() ? routes_.erase(it) : std::next(it);
    }
}

void RelayTable::remove(std::uint32_t client) {
    for (auto it = routes_.begin(); it != routes_.end();) {
        it->second.members.erase(client);
        it = it->second.members.empty() ? routes_.erase(it) : std::next(it);
    }
}

} // namespace pelto::livelink
