#include "editor/CollaborationSession.h"

#include "core/document/sync/ClientMove.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pelto {

CollaborationSession::CollaborationSession(Editor& editor, std::shared_ptr<SyncTransport> transport,
                                           QObject* parent)
    : QObject(parent), editor_(&editor), transport_(std::move(transport)) {}

CollaborationSession::~CollaborationSession() {
    *alive_ = false;
    disconnect(subscription_);
}

void CollaborationSession::start() {
    if (running_ || !editor_)
        return;
    running_ = true;
    ownThrough_ = editor_->document().sync().clock;
    // What the file kept of the live link's batches is in the document already. They are not taken
    // as seen: the store's first read brings every earlier batch of the zone again, and one of them
    // applied again without the kept batches after it (a layer's creation without the deletion that
    // followed) would undo them here alone. They go with that read, each in its place.
    for (SyncBatch& batch : editor_->takeHeard())
        if (batch.stamp.client != editor_->document().clientID())
            liveOnly_.add(std::move(batch));
    replayHeard_ = !liveOnly_.empty();
    editor_->setCollaborating(true);
    disconnect(subscription_);
    subscription_ = connect(editor_, &Editor::outgoing, this, [this](const SyncBatch& batch) {
        seen_.insert(batch.stamp);
        transport_->send(batch);
    });
    std::weak_ptr<bool> alive = alive_;
    transport_->onReceive = [this, alive](std::vector<ReceivedBatch> batches) {
        if (const auto a = alive.lock(); a && *a)
            receiveStored(std::move(batches));
    };
    transport_->onRetired = [this, alive](std::uint32_t client, std::uint64_t through) {
        if (const auto a = alive.lock(); a && *a)
            retired(client, through);
    };
    transport_->onNameTaken = [this, alive](const std::vector<SyncBatch>& unconfirmed) {
        const auto a = alive.lock();
        return a && *a ? moveUnconfirmed(unconfirmed) : std::nullopt;
    };
    transport_->start();
}

void CollaborationSession::stop() {
    if (!running_)
        return;
    running_ = false;
    transport_->stop();
    transport_->onReceive = nullptr;
    transport_->onRetired = nullptr;
    transport_->onNameTaken = nullptr;
    disconnect(subscription_);
    if (editor_) {
        editor_->setCollaborating(false);
        // Unfinished gestures of peers who can no longer finish them must not stay painted over the
        // document.
        editor_->dropAllPreviews();
    }
}

void CollaborationSession::receive(std::vector<ReceivedBatch> batches) {
    if (!editor_)
        return;
    for (auto& [stamp, held] : std::exchange(held_, {}))
        batches.push_back(std::move(held));
    std::stable_sort(batches.begin(), batches.end(), [](const ReceivedBatch& a, const ReceivedBatch& b) {
        return a.batch.stamp < b.batch.stamp;
    });
    for (const ReceivedBatch& r : batches) {
        // A batch under this copy's own number that it did not send in this run is in its document
        // when the document's clock had passed it at the start. A later one was sent by another writer
        // under the same number (the profile copied to another computer, a home copied with its
        // settings, whose batches never happened to take a name of this copy's): the store and every
        // peer have it, so this copy takes it too, once it writes under a number of its own.
        const std::uint32_t own = editor_->document().clientID();
        if (seen_.contains(r.batch.stamp) ||
            (r.batch.stamp.client == own && r.batch.stamp.counter <= ownThrough_))
            continue;
        if (r.batch.stamp.client != r.sender) {
            ++rejected_;
            std::fprintf(stderr, "Pelto sync: dropped a batch stamped %s from client %u\n",
                         r.batch.stamp.description().c_str(), r.sender);
            continue;
        }
        if (r.batch.stamp.client == own && !leaveSharedNumber(r))
            continue;
        if (!editor_)
            return;
        seen_.insert(r.batch.stamp);
        editor_->applyRemote(r.batch);
        if (!editor_)
            return;
    }
}

bool CollaborationSession::leaveSharedNumber(const ReceivedBatch& batch) {
    // Merged as it stands, its layers would take the ids of the layers this copy made under the same
    // counters and has not stored, and the store would then hold two layers under one id: those move
    // to a fresh number first, as for a name the store refused. What the store holds already stays; so
    // does a batch under a name this copy sent, which the store gives to one of the two writers.
    if (transport_->otherWriterUnder(batch.batch.stamp.client))
        return true;
    std::fprintf(stderr, "Pelto sync: another writer sends under client %u; %s waits for this copy to move\n",
                 batch.batch.stamp.client, batch.batch.stamp.description().c_str());
    held_.emplace(batch.batch.stamp, batch);
    return false;
}

std::optional<std::vector<SyncBatch>>
CollaborationSession::moveUnconfirmed(const std::vector<SyncBatch>& unconfirmed) {
    if (!editor_)
        return std::nullopt;
    ClientMove made;
    std::optional<std::vector<SyncBatch>> moved = editor_->moveUnconfirmed(unconfirmed, &made);
    if (!moved)
        return std::nullopt;
    for (std::size_t i = 0; i < unconfirmed.size() && i < moved->size(); ++i)
        resent(unconfirmed[i].stamp, (*moved)[i].stamp);
    if (onMoved)
        onMoved(made);
    // Another writer's batches that waited for the move go on once the transport took it.
    if (!held_.empty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (running_ && !held_.empty())
                    receive({});
            },
            Qt::QueuedConnection);
    return moved;
}

void CollaborationSession::receiveLive(ReceivedBatch batch) {
    const SyncStamp stamp = batch.batch.stamp;
    std::optional<SyncBatch> kept;
    if (!seen_.contains(stamp))
        kept = batch.batch;
    receive({std::move(batch)});
    if (kept && seen_.contains(stamp)) {
        liveOnly_.add(std::move(*kept));
        takeOverAbandoned();
    }
}

void CollaborationSession::receiveStored(std::vector<ReceivedBatch> batches) {
    // The store names a batch's sender by the number bound to its author: under a stamp of that
    // number, it is the very batch its writer made.
    for (const ReceivedBatch& r : batches)
        if (r.sender == r.batch.stamp.client)
            liveOnly_.erase(r.batch.stamp);
    if (std::exchange(replayHeard_, false))
        for (const auto& [stamp, batch] : liveOnly_.batches())
            if (!seen_.contains(stamp))
                batches.push_back(ReceivedBatch{stamp.client, batch});
    receive(std::move(batches));
    takeOverAbandoned();
}

void CollaborationSession::retired(std::uint32_t client, std::uint64_t through) {
    if (!editor_ || client == editor_->document().clientID())
        return;
    const auto [at, fresh] = retired_.emplace(client, through);
    if (!fresh)
        at->second = std::min(at->second, through);
    takeOverAbandoned();
}

void CollaborationSession::takeOverAbandoned() {
    if (!editor_ || !running_ || retired_.empty())
        return;
    const std::uint32_t own = editor_->document().clientID();
    ClientMove move;
    std::vector<SyncBatch> abandoned;
    std::vector<SyncStamp> kept;
    for (const auto& [stamp, batch] : liveOnly_.batches()) {
        const auto given = retired_.find(stamp.client);
        if (given == retired_.end() || stamp.counter <= given->second)
            continue;
        // Under the same counter, it keeps its place among every other writer's batches. A batch this
        // run sent under that counter would be named alike: this one then stays here, and is said. (One
        // an earlier run sent under it is the store's to find: it refuses the name, and the transport
        // moves what this copy has not stored to another number, as for any name taken.)
        const SyncStamp taken{stamp.counter, own};
        if (seen_.contains(taken)) {
            std::fprintf(stderr,
                         "Pelto sync: %s was written by a state that went away; this copy sent its "
                         "counter already, so it stays here\n",
                         stamp.description().c_str());
            kept.push_back(stamp);
            continue;
        }
        move.stamps.emplace(stamp, taken);
        abandoned.push_back(batch);
    }
    for (const SyncStamp& stamp : kept)
        liveOnly_.erase(stamp);
    if (abandoned.empty() || !editor_->followMove(move))
        return;
    for (const SyncBatch& batch : abandoned) {
        liveOnly_.erase(batch.stamp);
        const SyncBatch sent = DocumentSync::moveBatch(batch, move);
        std::fprintf(stderr, "Pelto sync: %s was written by a state that went away; it goes on as %s\n",
                     batch.stamp.description().c_str(), sent.stamp.description().c_str());
        seen_.insert(sent.stamp);
        transport_->send(sent);
    }
}

std::vector<SyncBatch> CollaborationSession::liveOnly() const {
    return liveOnly_.list();
}

void CollaborationSession::resent(const SyncStamp& before, const SyncStamp& after) {
    seen_.erase(before);
    seen_.insert(after);
}

void CollaborationSession::receivePreview(std::uint32_t sender, std::vector<SyncChange> changes) {
    if (editor_ && running_ && sender != editor_->document().clientID())
        editor_->applyPreview(sender, std::move(changes));
}

void CollaborationSession::receivePreviewEnd(std::uint32_t sender, std::optional<SyncStamp> stamp) {
    if (!editor_ || !running_)
        return;
    if (stamp && stamp->client != sender) {
        ++rejected_;
        editor_->dropPreview(sender);
        return;
    }
    editor_->endPreview(sender, stamp);
}

void CollaborationSession::peerLeft(std::uint32_t sender) {
    if (editor_)
        editor_->dropPreview(sender);
}

} // namespace pelto
