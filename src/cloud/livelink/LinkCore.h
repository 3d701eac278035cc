#pragma once

// The live link's protocol on one thread: the UDP socket, the peers and their paths, probing and
// election, relaying, the messages. `LinkCore` does no threading of its own; whoever owns it calls
// every member on one thread: the `LiveLink` shell from its "pelto.livelink" thread, a test from its
// own with a fake clock, calling `receiveAll`, `tick` and `runDue` itself. The files that implement
// it, by concern:
//   LinkCore.cpp          lifecycle, socket, receive loop, sealing and sending, peers and keys
//   LinkDiscovery.cpp     own candidates, STUN, port mapping, publishing the endpoint
//   LinkPaths.cpp         punching, pinging, election, the per-peer ticks
//   LinkRelay.cpp         helpers, route registration, relayed frames
//   LinkMessages.cpp      state, pointer, preview and event sending
//   LinkReceive.cpp       acting on an opened datagram by kind
//
// The link fails silently: a datagram that fails a test is dropped without answer, log or report, and
// the owner learns only through the callbacks. Nothing here logs keys or plaintexts.

#include "cloud/livelink/Candidates.h"
#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/Keys.h"
#include "cloud/livelink/PortMapper.h"
#include "cloud/livelink/RelayTable.h"
#include "cloud/livelink/Remote.h"
#include "cloud/livelink/SequenceRecords.h"
#include "cloud/livelink/Stun.h"
#include "editor/PresenceState.h"

#include <netinet/in.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto::livelink {

/// What the link asks of the world besides its socket; tests replace each.
struct LinkEnvironment {
    /// Seconds on a monotonic clock.
    std::function<double()> now;
    AddressPolicy policy;
    /// The machine's addresses; `localAddresses()` by default.
    std::function<std::vector<std::string>()> localAddresses;
    /// Resolves a STUN host off the link's thread and calls `done` back on it. Absent: resolved at once
    /// on the calling thread (only for numeric addresses in tests).
    std::function<void(std::string host, std::string port,
                       std::function<void(std::vector<sockaddr_in6>)> done)>
        resolve;
    /// Absent: no port mapping.
    std::unique_ptr<PortMapper> portMapper;
    /// The address the socket binds to: the IPv6 any-address (dual-stack) unless a test narrows it.
    std::optional<sockaddr_in6> bindAddress;
};

struct LinkCallbacks {
    std::function<void(std::uint32_t, const PresenceState&)> onState;
    std::function<void(std::uint32_t, std::uint8_t, const Bytes&)> onMessage;
    std::function<void(std::uint32_t, bool)> onConnection;
    std::function<void(std::uint32_t, const std::optional<LivePath>&)> onPath;
    std::function<void(const LiveEndpoint&)> onEndpoint;
};

struct StunServer {
    std::string host;
    std::string port = "3478";
};

class LinkCore {
public:
    static constexpr int currentVersion = 2;

    LinkCore(std::uint32_t client, int version, LinkEnvironment environment);
    ~LinkCore();
    LinkCore(const LinkCore&) = delete;
    LinkCore& operator=(const LinkCore&) = delete;

    LinkCallbacks callbacks;
    std::optional<StunServer> stunServer;
    double timeout = 4.0;
    double switchAfter = 1.5;
    double relayAfter = 1.5;
    double answerWithin = 3.0;
    double maxRate = 60.0;
    double relayedPointerRate = 30.0;
    double relayedPreviewRate = 20.0;
    double tryFor = 10.0;
    double retryInterval = 15.0;
    /// How often the ticker looks whether the machine's addresses changed while it stayed online (no
    /// system notice tells that): a new address is handled as a network change.
    double addressCheckInterval = 5.0;

    [[nodiscard]] std::uint32_t client() const { return client_; }
    [[nodiscard]] int version() const { return version_; }
    [[nodiscard]] const LiveEndpoint& endpoint() const { return endpoint_; }

    // ---- lifecycle (LinkCore.cpp)
    /// Opens and binds the socket and starts discovery; does nothing when already started. Whether a
    /// socket is open afterwards.
    bool start();
    void stop();
    [[nodiscard]] int socket() const { return fd_; }
    [[nodiscard]] std::uint16_t listeningPort() const { return port_; }
    struct Counters {
        std::int64_t packets = 0;
        std::int64_t bytes = 0;
    };
    [[nodiscard]] Counters counters() const { return {sentPackets_, sentBytes_}; }
    /// Reads every datagram waiting on the socket, in arrival order.
    void receiveAll();
    /// Sorts one received datagram (STUN answer, relayed frame or direct datagram).
    void receive(std::span<const std::uint8_t> data, const sockaddr_in6& from);
    /// The periodic work; the owner calls it every 0.25 s.
    void tick();
    /// Runs delayed actions that are due; `nextDue` is when the next one is (none when none waits).
    void runDue();
    [[nodiscard]] std::optional<double> nextDue() const;

    // ---- peers (LinkCore.cpp)
    void setRemote(std::uint32_t client, const LiveEndpoint& endpoint, bool guest);
    void removeRemote(std::uint32_t client) { forget(client); }
    [[nodiscard]] std::optional<LivePath> path(std::uint32_t client) const;
    [[nodiscard]] const std::map<std::uint32_t, Remote>& remotes() const { return remotes_; }

    // ---- discovery (LinkDiscovery.cpp)
    void networkChanged();
    void setBlockedPorts(std::set<std::uint16_t> ports) { blockedPorts_ = std::move(ports); }
    /// Replaces the port mapper while the link is not started.
    void setPortMapper(std::unique_ptr<PortMapper> mapper);
    /// A report of the port mapping (on the link's thread).
    void mappingReport(int error, std::uint32_t externalAddress, std::uint16_t externalPort);
    [[nodiscard]] const std::optional<std::string>& reflexive() const { return reflexive_; }
    [[nodiscard]] const std::optional<std::string>& mapped() const { return mapped_; }

    // ---- relaying (LinkRelay.cpp)
    void setRelaying(bool on);
    [[nodiscard]] bool relaying() const { return relaying_; }
    [[nodiscard]] const RelayTable& relayTable() const { return relayTable_; }
    RelayTable& relayTableForTests() { return relayTable_; }

    // ---- messages (LinkMessages.cpp)
    void update(PresenceState state);
    /// Payloads above `maxPayload` are dropped; whether the payload was taken.
    bool sendPreview(Bytes data);
    bool sendEvent(Bytes data);

    // ---- the de-duplication records (tests look at them)
    [[nodiscard]] const SequenceRecords& sequenceRecords() const { return records_; }
    [[nodiscard]] std::uint8_t epoch() const { return epoch_; }

private:
    struct RouteOwner {
        std::uint32_t remote = 0;
        std::uint32_t helper = 0;
    };

    // LinkCore.cpp
    std::optional<Bytes> sealFor(Kind kind, std::span<const std::uint8_t> payload, const SymmetricKey& key);
    void transmit(std::span<const std::uint8_t> data, const std::vector<sockaddr_in6>& addresses);
    bool deliver(std::span<const std::uint8_t> data, std::uint32_t to, const PathID& path);
    void handlePacket(std::span<const std::uint8_t> packet, const PathID& path, const sockaddr_in6& from,
                      std::optional<std::uint32_t> expecting);
    void forget(std::uint32_t client);
    void report(std::uint32_t client, bool connected);
    void reportPath(std::uint32_t client, const std::optional<LivePath>& path);
    void postState(std::uint32_t client, const PresenceState& state);
    void schedule(double delay, std::function<void()> action);
    double now() const { return env_.now(); }

    // LinkDiscovery.cpp
    void refreshLocal();
    /// Rebuilds the local candidates and treats a difference as a network change.
    void checkAddresses();
    void askStun();
    void stunResolved(std::vector<sockaddr_in6> addresses);
    void handleStun(std::span<const std::uint8_t> data);
    void mapPort();
    void publishEndpoint(bool force);

    // LinkPaths.cpp
    void tickNew(std::uint32_t client, double now);
    void tickOld(std::uint32_t client, double now);
    void elect(std::uint32_t client, double now);
    void punch(std::uint32_t client, double now);
    void ping(std::uint32_t client, const PathID& path, double now);
    [[nodiscard]] bool fresh(const Path& path, double now) const;
    [[nodiscard]] bool alive(const Path& path, double now) const;
    [[nodiscard]] std::optional<PathID> bestDirect(const Remote& remote) const;
    [[nodiscard]] static bool hasDirect(const Remote& remote);

    // LinkRelay.cpp
    RelayTable::Route route(Remote& remote, std::uint32_t helper);
    void askHelpers(std::uint32_t client, double now, bool wide);
    void handleFrame(std::span<const std::uint8_t> data, const sockaddr_in6& from);
    [[nodiscard]] std::optional<sockaddr_in6> directAddress(const Remote& remote) const;
    [[nodiscard]] std::optional<PathID> spare(const Remote& remote, double now) const;

    // LinkMessages.cpp
    void sendAll();
    void sendPresence(std::uint32_t client, double now, bool whole);
    std::optional<Bytes> encodedState();
    void schedulePending();
    void flushPreview();
    [[nodiscard]] bool pointerRelevant(std::uint32_t client, const Remote& remote) const;
    void hand(std::uint32_t sender, std::uint8_t kind, const Bytes& payload,
              const std::optional<PresenceState>& state);

    // LinkReceive.cpp
    void handleOpened(Opened opened, Remote remote, const PathID& path, const sockaddr_in6& from);
    void handleCurrent(Opened& opened, Remote& remote, const PathID& path, const sockaddr_in6& from,
                       const std::string& senderKey, double now);
    void handleOlder(Opened& opened, Remote& remote, const PathID& path, const sockaddr_in6& from,
                     const std::string& senderKey, double now);

    std::uint32_t client_;
    int version_;
    LinkEnvironment env_;
    KeyPair privateKey_;
    LiveEndpoint endpoint_;

    int fd_ = -1;
    std::uint16_t port_ = 0;
    Bytes buffer_;

    std::vector<sockaddr_in6> stunAddresses_;
    stun::TransactionID stunTransaction_{};
    bool stunAsked_ = false;
    double lastStun_ = distantPast;
    double lastAddressCheck_ = distantPast;
    bool resolvingStun_ = false;
    std::vector<std::string> local_;
    std::optional<std::string> mapped_;
    std::optional<std::string> reflexive_;
    bool mapping_ = false;

    std::uint64_t seq_ = 0;
    std::optional<PresenceState> latestState_;
    std::optional<PresenceState> latestCore_;
    std::uint8_t epoch_ = 0;
    std::optional<Bytes> encodedState_;
    double lastSend_ = distantPast;
    bool sendScheduled_ = false;
    bool pendingScheduled_ = false;
    std::optional<Bytes> latestPreview_;
    double lastPreviewSend_ = distantPast;
    bool previewScheduled_ = false;

    SequenceRecords records_;
    std::map<std::uint32_t, Remote> remotes_;
    std::map<RelayTable::Route, RouteOwner> routeOwners_;
    RelayTable relayTable_;
    bool relaying_ = true;
    std::set<std::uint16_t> blockedPorts_;
    std::int64_t sentPackets_ = 0;
    std::int64_t sentBytes_ = 0;

    std::multimap<double, std::function<void()>> timers_;
    /// Cleared by the destructor: delayed actions and resolver answers that outlive the core see it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto::livelink
