#pragma once

// Which of the eight presence colours each person gets. The slots depend only on the set of colour
// keys, never on the order people arrived in, so every copy that sees the same people colours them
// alike; up to eight people get distinct colours.

#include <cstddef>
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

/// How much of a key its order looks at: a user record name is far shorter, and another account
/// chooses the names it writes, so a key of any length costs no more to order than one this long.
/// Keys alike in their first this many code points are ordered by their bytes.
inline constexpr std::size_t sortedCodePoints = 256;

/// What the assignment needs of one key: its preferred slot and its first `sortedCodePoints` code
/// points canonically normalised, as UTF-32.
struct Measure {
    int preferred = 0;
    std::u32string sortKey;
};
[[nodiscard]] Measure measure(const std::string& key);

/// The assignment over keys measured once each and kept while they are given: the presence assigns
/// slots at every update of its peers, over the same people.
class Measured {
public:
    /// As `assign(keys)`, measuring only the keys it does not hold yet; forgets those not given.
    [[nodiscard]] std::map<std::string, int> assign(const std::set<std::string>& keys);
    /// How many keys it has measured in all.
    [[nodiscard]] std::size_t measurements() const { return measurements_; }

private:
    std::map<std::string, Measure> known_;
    std::size_t measurements_ = 0;
};

} // namespace pelto::PeerColors
