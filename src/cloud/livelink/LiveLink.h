#pragma once

// The live link as its owner (the presence sync of one shared document) sees it: the protocol core
// (`LinkCore`) on a thread of its own named "pelto.livelink", with its own Qt event loop: the UDP
// socket read through a socket notifier and drained on each wake-up, a precise 0.25 s ticker, and the
// core's delayed actions on a single-shot timer. Every entry point hops onto that thread; callbacks
// come back queued to `callbackContext`'s thread (the thread that made the link) with copies of their
// arguments, so the link's thread never waits for the owner.
//
//     LiveLink link(client, LiveLink::currentVersion);
//     link.onState = [&](std::uint32_t from, const PresenceState& s) { ... };   // before start
//     link.start();
//     link.setRemote(peer, endpoint, false);
//     link.update(ownState);
//     ...
//     link.stop();                                                             // before letting go
//
// `stop`, `listeningPort`, `counters` and `path` wait for the link's thread; calling them on it would
// wait forever, so they abort the process instead.

#include "cloud/livelink/Datagram.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QObject;

namespace pelto {

struct LiveEndpoint;
struct LivePath;
struct PresenceState;

namespace livelink {
class PortMapper;
class LinkCore;
struct AddressPolicy;
} // namespace livelink

class LiveLink {
public:
    static constexpr int currentVersion = 2;
    static constexpr std::size_t maxPayload = livelink::maxPayload;

    /// Seams for tests, never reachable from settings.
    struct TestSeams {
        /// Seconds on a clock the test moves; ticks then come only from `tickNow`.
        std::function<double()> clock;
        /// Links in one process may reach each other on 127.0.0.1 (and bind there).
        bool loopbackPeers = false;
    };

    struct StunServer {
        std::string host;
        std::string port = "3478";
        bool operator==(const StunServer&) const = default;
    };
    /// A STUN server as a person types it: "host:port", or "host" for port 3478. None for an empty
    /// text and for one that is not a host name or IPv4 address with an optional port from 1 to 65535.
    [[nodiscard]] static std::optional<StunServer> stunServerFrom(std::string_view text);

    LiveLink(std::uint32_t client, int version);
    LiveLink(std::uint32_t client, int version, TestSeams seams);
    /// Stops the link when the owner forgot to.
    ~LiveLink();
    LiveLink(const LiveLink&) = delete;
    LiveLink& operator=(const LiveLink&) = delete;

    // Set on the owner's thread before `start`.
    std::function<void(std::uint32_t, const PresenceState&)> onState;
    std::function<void(std::uint32_t, std::uint8_t, const livelink::Bytes&)> onMessage;
    std::function<void(std::uint32_t, bool)> onConnection;
    std::function<void(std::uint32_t, const std::optional<LivePath>&)> onPath;
    std::function<void(const LiveEndpoint&)> onEndpoint;
    /// Where callbacks run; the creating thread by default.
    QObject* callbackContext = nullptr;
    /// Absent: no STUN. The owner takes it from its settings.
    std::optional<StunServer> stunServer;
    /// Whether the link asks the local gateway for a NAT port mapping (NAT-PMP, else UPnP IGD).
    bool mapPorts = true;
    /// Replaces the port mapper (tests); made on the link's thread by `start`.
    std::function<std::unique_ptr<livelink::PortMapper>()> portMapperFactory;

    [[nodiscard]] std::uint32_t client() const { return client_; }
    [[nodiscard]] int version() const { return version_; }
    /// The own endpoint as made at creation (key, version, caps); later changes come by `onEndpoint`.
    [[nodiscard]] LiveEndpoint initialEndpoint() const;

    void start();
    void stop();
    [[nodiscard]] std::uint16_t listeningPort() const;
    struct Counters {
        std::int64_t packets = 0;
        std::int64_t bytes = 0;
    };
    [[nodiscard]] Counters counters() const;
    [[nodiscard]] std::optional<LivePath> path(std::uint32_t to) const;

    void setRemote(std::uint32_t client, const LiveEndpoint& endpoint, bool guest);
    void removeRemote(std::uint32_t client);
    void update(const PresenceState& state);
    void sendPreview(livelink::Bytes data);
    void sendEvent(livelink::Bytes data);
    void setRelaying(bool on);
    void networkChanged();
    void setBlockedPorts(std::set<std::uint16_t> ports);

    /// With a test clock: one tick of the link plus its due delayed actions, and waits for them.
    void tickNow();

private:
    struct Shared;
    void post(std::function<void(livelink::LinkCore&)> work) const;
    void wait(std::function<void(livelink::LinkCore&)> work) const;

    std::uint32_t client_;
    int version_;
    std::shared_ptr<Shared> shared_;
};

} // namespace pelto
