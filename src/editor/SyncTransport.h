#pragma once

// The channel through which committed change batches travel between the copies of the program that
// have one shared document open.

#include "core/document/sync/SyncBatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pelto {

/// A batch as a transport delivers it: with the client number of the member who sent it. The
/// transport vouches for `sender` (the cloud transport takes it from the authenticated member, the
/// local hub from the connection), so a batch whose stamp names another client can be refused.
struct ReceivedBatch {
    std::uint32_t sender = 0;
    SyncBatch batch;
};

class SyncTransport {
public:
    virtual ~SyncTransport() = default;
    /// Called with batches that arrived, in any order, possibly including this copy's own and ones
    /// delivered before.
    std::function<void(std::vector<ReceivedBatch>)> onReceive;
    /// Another copy gave `client` up for good, and the writing it holds under the number goes through
    /// counter `through`: a batch under the number with a later counter was written by a state of that
    /// copy that went away (a file a backup took over from), and no copy will send it. The transport
    /// vouches that the copy that says so is the one the number belongs to.
    std::function<void(std::uint32_t client, std::uint64_t through)> onRetired;
    /// Someone else writes under a client number of this copy's (the store holds another batch under
    /// the name of one this copy sent, or a batch under the number arrived that this copy never sent):
    /// given every batch under that number this transport has not stored yet, in order, answers them
    /// as they go out instead, under a client number of their own (with what they create named anew),
    /// or none to be asked again later.
    std::function<std::optional<std::vector<SyncBatch>>(const std::vector<SyncBatch>& unconfirmed)>
        onNameTaken;
    /// A batch under `client`, this copy's number, arrived that this copy never sent: its batches under
    /// the number that are not stored yet go through `onNameTaken` at once. False when they cannot go
    /// now (a store call under way may still store some, or the answer was none): the transport asks
    /// again when it can. A transport that stores every batch as it is sent has none to move.
    virtual bool otherWriterUnder(std::uint32_t client) {
        (void)client;
        return !onNameTaken || onNameTaken({}).has_value();
    }
    /// Tells the peers, in a way that lasts, that this copy gave `client` up holding its writing through
    /// `through`. A transport that cannot does nothing.
    virtual void announceRetired(std::uint32_t client, std::uint64_t through) {
        (void)client;
        (void)through;
    }
    /// Delivers one batch to the peers; may queue it.
    virtual void send(const SyncBatch& batch) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace pelto
