#pragma once

// The seam between the link and whatever maps its port on the local gateway (GatewayMapper.h in the
// application, a fake in tests).

#include <cstdint>
#include <functional>

namespace pelto::livelink {

/// The NAT port mapping of the link's port. `start` asks for a UDP mapping of `port` to the same
/// external port; `report` may be called more than once (the mapping may change), always on the
/// link's thread, with the error (0 for none), the external IPv4 address in network order and the
/// external port in host order. `stop` ends the request and removes the mapping.
class PortMapper {
public:
    using Report = std::function<void(int error, std::uint32_t externalAddress, std::uint16_t externalPort)>;
    virtual ~PortMapper() = default;
    virtual void start(std::uint16_t port, Report report) = 0;
    virtual void stop() = 0;
};

} // namespace pelto::livelink
