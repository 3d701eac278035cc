#pragma once

// What a link keeps per peer: the `Remote` record with its key and bookkeeping, and the `Path`s by
// which the peer may be reached. Plain values, changed only on the link's thread. Times are seconds on
// the link's clock; `distantPast` stands for "never".

#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/Payloads.h"
#include "cloud/livelink/RelayTable.h"
#include "editor/PresenceState.h"

#include <netinet/in.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto::livelink {

inline constexpr double distantPast = -1e12;

struct Path {
    sockaddr_in6 address{}; ///< all zeros for a relayed path
    double added = 0;
    bool validated = false;
    double lastHeard = distantPast;
    std::uint64_t nonce = 0; ///< 1 to 2^64-1 once a probe has begun
    bool awaiting = false;
    double pingStarted = distantPast;
    double lastPing = distantPast;
    std::optional<double> unanswered; ///< when the oldest still unanswered ping went out
    int good = 0;                     ///< probes answered in a row
};

struct ReceivedPointer {
    std::uint64_t seq = 0;
    PointerRecord record;
};

struct Remote {
    SymmetricKey key;
    std::string publicKey;
    int version = 1;
    bool relays = false;
    bool guest = false;
    std::vector<sockaddr_in6> candidates;
    std::map<PathID, Path> paths;
    std::optional<PathID> best;
    std::optional<LivePath> reported;
    bool connected = false;
    double tryUntil = 0;
    double lastTry = distantPast;
    std::optional<double> noDirectSince;
    bool hadDirect = false;
    double lastStateSent = distantPast;
    int sentEpoch = -1;
    bool repeatState = false;
    double lastPointerSent = distantPast;
    bool pointerPending = false;
    double lastPreviewSent = distantPast;
    std::optional<PresenceState> state;
    std::optional<std::uint8_t> stateEpoch;
    std::optional<ReceivedPointer> pointer;
    std::map<std::uint32_t, RelayTable::Route> routes;
    std::map<std::uint32_t, double> registeredAt;
};

} // namespace pelto::livelink
