#pragma once

// The NAT port mapping of the link's port through the local gateway: NAT-PMP first, UPnP IGD when no
// NAT-PMP gateway answers. Both libraries block, so the mapper works on a thread of its own and
// reports on the link's thread through `postToLink`, once per change of the mapping. A NAT-PMP
// lifetime of 0 would delete the mapping, so it asks for 7,200 s, renews at half-life and deletes the
// mapping after `stop` (UPnP likewise, with a lease of the same length). `stop` returns at once: the
// thread removes the mapping and ends on its own, and the program's quit waits for all of them at
// most its one time limit (`waitForGatewayMappers`).

#include "cloud/livelink/LinkCore.h"

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <optional>

namespace pelto::livelink {

struct GatewayOptions {
    /// The gateway to ask; the default route's gateway when absent. Tests point it at 127.0.0.1.
    std::optional<in_addr_t> gateway;
    bool tryUPnP = true;
    std::uint32_t lifetime = 7200;
    /// How long one NAT-PMP request waits for an answer before the gateway counts as silent.
    double answerWithin = 1.5;
};

[[nodiscard]] std::unique_ptr<PortMapper>
makeGatewayMapper(std::function<void(std::function<void()>)> postToLink, GatewayOptions options = {});

/// Waits until every mapper's thread has ended, its mapping removed, or `timeout` seconds have
/// passed; true when all ended. A thread still looking for a UPnP gateway holds no mapping and makes
/// none once stopped: it is not waited for. Any thread.
bool waitForGatewayMappers(double timeout);
/// How many mappers' threads have not ended yet, stopped ones still removing their mapping included
/// (and those looking for a UPnP gateway not).
[[nodiscard]] int gatewayMappersRunning();

} // namespace pelto::livelink
