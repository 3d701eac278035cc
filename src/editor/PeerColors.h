#pragma once

// Which of the eight presence colours each person gets. The slots depend only on the set of colour
// keys, never on the order people arrived in, so every copy that sees the same people colours them
// alike; up to eight people get distinct colours.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace pelto::PeerColors {

inline constexpr int count = 8;

/// `user` when present and not empty, else "client:" and the client number in decimal.
[[nodiscard]] std::string key(const std::optional<std::string>& user, std::uint32_t client);
/// The slot a key prefers: the 32-bit FNV-1a hash of its UTF-8 bytes modulo 8; 5 for the empty key.
[[nodiscard]] int preferred(const std::string& key);
/// One slot per key: per preferred slot the smallest key (canonically normalised, by code points)
/// keeps it; the rest, in ascending order, take the next free slot after their preferred one, or
/// share their preferred slot when all are taken.
[[nodiscard]] std::map<std::string, int> assign(const std::set<std::string>& keys);

} // namespace pelto::PeerColors
