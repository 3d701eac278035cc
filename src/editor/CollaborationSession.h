#pragma once

// Ties one editor to one sync transport while a shared document is connected: the editor's commits
// go out through the transport, and arriving batches are put in stamp order, stripped of this copy's
// own and already handled ones, and merged by the editor. A batch under this copy's client number
// that it did not send and that is newer than the document it started with is not its own (another
// writer runs under the number): this copy's batches not yet stored move to a fresh number first, with
// what they created, as when the store refuses a name, and the batch is then merged like a peer's. It
// is also the one road by which peers' live previews reach the editor.
//
// Trust: a batch or preview end whose stamp names a client other than its sender is dropped here.
// Which members may edit at all is the transport's to enforce (the cloud transport refuses a
// view-only member's batches before delivering them, and the peer link takes batches only from
// members with the edit role), because only it knows the authenticated member behind a client.

#include "editor/HeardBatches.h"
#include "editor/SyncTransport.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pelto {

class Editor;
struct ClientMove;

class CollaborationSession final : public QObject {
    Q_OBJECT
public:
    CollaborationSession(Editor& editor, std::shared_ptr<SyncTransport> transport, QObject* parent = nullptr);
    ~CollaborationSession() override;

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return running_; }

    /// Applies the new batches among `batches`, in stamp order.
    void receive(std::vector<ReceivedBatch> batches);
    /// A batch a peer's live link brought: applied as `receive` does, and kept until the store brings
    /// it too. If its writer gives its number up without having sent it (a backup took its file over),
    /// no other copy ever will: this one sends it then, under its own client number and the batch's
    /// counter, so that the store and every copy end with what this one shows.
    void receiveLive(ReceivedBatch batch);
    /// A batch this copy sent as `before` goes out again as `after`, because the store holds another
    /// batch under its name: that other one is applied when it arrives.
    void resent(const SyncStamp& before, const SyncStamp& after);

    // ---- Live previews from the peer link (the sender is the link's authenticated peer)
    void receivePreview(std::uint32_t sender, std::vector<SyncChange> changes);
    void receivePreviewEnd(std::uint32_t sender, std::optional<SyncStamp> stamp);
    void peerLeft(std::uint32_t sender);

    /// The batches other writers sent that only the live link brought and the store does not hold yet,
    /// in stamp order: a save keeps them with the file, and the session that opens it next takes them
    /// back (`Editor::keepForPeers`), so that they are still sent if their writer gives its number up
    /// after this program ended. Bounded per writer and in all (`HeardBatches`).
    [[nodiscard]] std::vector<SyncBatch> liveOnly() const;

    /// How many batches or preview ends were dropped because their stamp named another client.
    [[nodiscard]] std::int64_t rejected() const { return rejected_; }

    /// The document moved to a fresh client number, with the batches not yet stored (`move` says how),
    /// because someone else writes under the old one: for the owner to keep until the file is saved.
    std::function<void(const ClientMove& move)> onMoved;

private:
    /// Batches the store delivered: they are no longer this copy's alone.
    void receiveStored(std::vector<ReceivedBatch> batches);
    /// Another copy gave `client` up, its writing under it going through counter `through`.
    void retired(std::uint32_t client, std::uint64_t through);
    /// Sends the batches of given-up numbers that only the live link brought, past what their writer
    /// kept; those the editor cannot take now (a gesture under way) wait for the next arrival.
    void takeOverAbandoned();
    /// `batch` is under this copy's number and not one it sent: moves off the number first. False when
    /// that has to wait; the batch is held until then.
    bool leaveSharedNumber(const ReceivedBatch& batch);
    /// The transport's answer to someone else writing under the number: the editor moves, and with it
    /// what the session knows it sent.
    std::optional<std::vector<SyncBatch>> moveUnconfirmed(const std::vector<SyncBatch>& unconfirmed);

    QPointer<Editor> editor_;
    std::shared_ptr<SyncTransport> transport_;
    QMetaObject::Connection subscription_;
    std::set<SyncStamp> seen_;
    /// Batches of another writer under this copy's number that wait for the move off it.
    std::map<SyncStamp, ReceivedBatch> held_;
    /// Applied batches that came over the live link and not (yet) from the store, bounded per writer.
    HeardBatches liveOnly_;
    /// Each given-up client number the store told of, with the counter its writer's writing goes through.
    std::map<std::uint32_t, std::uint64_t> retired_;
    /// The document's clock when the session started: every batch under its own number up to it is
    /// in the document.
    std::uint64_t ownThrough_ = 0;
    /// The batches the file kept from the live link still go with the store's first read.
    bool replayHeard_ = false;
    bool running_ = false;
    std::int64_t rejected_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
