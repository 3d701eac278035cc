#pragma once

// A sync transport inside one process, for tests and tools: no road of the application makes one.
// The hub logs every published batch and hands each running transport the batches of the others.

#include "editor/SyncTransport.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace pelto {

class LocalSyncHub;

class LocalTransport final : public SyncTransport {
public:
    LocalTransport(LocalSyncHub& hub, std::uint32_t client, bool replay)
        : hub_(&hub), client_(client), replay_(replay) {}
    void send(const SyncBatch& batch) override;
    /// The member moves to a fresh number, which the hub then binds to it in place of the old one (as
    /// a store binds the new number to the batch's author): its batches under it carry it as sender.
    bool otherWriterUnder(std::uint32_t client) override;
    void start() override;
    void stop() override { running_ = false; }

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] std::uint32_t client() const { return client_; }
    std::vector<ReceivedBatch> inbox;

private:
    LocalSyncHub* hub_;
    std::uint32_t client_;
    bool replay_;
    bool running_ = false;
    /// The member moved to a fresh number: its next batch names it.
    bool rebinds_ = false;
};

class LocalSyncHub {
public:
    explicit LocalSyncHub(std::uint64_t seed = 1) : random_(seed) {}

    /// A transport for the member with client number `client`; with `replay` it receives the whole
    /// log when it starts.
    std::shared_ptr<LocalTransport> connect(std::uint32_t client, bool replay = false);
    /// Appends to the log and to the inbox of every other running transport; delivers when automatic.
    void publish(const SyncBatch& batch, const LocalTransport& from);
    /// Hands waiting inboxes over, each in random order when `shuffled`, at most 100 hand-overs.
    void deliver(bool shuffled);

    /// Every delivery is made twice, to test that receivers drop what they have seen.
    bool duplicate = false;
    bool automatic = true;
    std::vector<ReceivedBatch> log;
    std::vector<std::shared_ptr<LocalTransport>> peers;

private:
    std::mt19937_64 random_;
};

} // namespace pelto
