#include "editor/LocalSyncHub.h"

#include <algorithm>
#include <utility>

namespace pelto {

void LocalTransport::send(const SyncBatch& batch) {
    if (std::exchange(rebinds_, false))
        client_ = batch.stamp.client;
    hub_->publish(batch, *this);
}

bool LocalTransport::otherWriterUnder(std::uint32_t client) {
    if (!SyncTransport::otherWriterUnder(client))
        return false;
    rebinds_ = true;
    return true;
}

void LocalTransport::start() {
    running_ = true;
    if (replay_ && !hub_->log.empty()) {
        inbox.insert(inbox.end(), hub_->log.begin(), hub_->log.end());
        if (hub_->automatic)
            hub_->deliver(false);
    }
}

std::shared_ptr<LocalTransport> LocalSyncHub::connect(std::uint32_t client, bool replay) {
    peers.push_back(std::make_shared<LocalTransport>(*this, client, replay));
    return peers.back();
}

void LocalSyncHub::publish(const SyncBatch& batch, const LocalTransport& from) {
    const ReceivedBatch received{from.client(), batch};
    log.push_back(received);
    for (const auto& peer : peers)
        if (peer.get() != &from && peer->running()) {
            peer->inbox.push_back(received);
            if (duplicate)
                peer->inbox.push_back(received);
        }
    if (automatic)
        deliver(false);
}

void LocalSyncHub::deliver(bool shuffled) {
    for (int handOvers = 0; handOvers < 100; ++handOvers) {
        const auto waiting = std::find_if(peers.begin(), peers.end(),
                                          [](const auto& p) { return p->running() && !p->inbox.empty(); });
        if (waiting == peers.end())
            return;
        std::shared_ptr<LocalTransport> peer = *waiting;
        std::vector<ReceivedBatch> batches = std::move(peer->inbox);
        peer->inbox.clear();
        if (shuffled)
            std::shuffle(batches.begin(), batches.end(), random_);
        if (peer->onReceive)
            peer->onReceive(std::move(batches));
    }
}

} // namespace pelto
