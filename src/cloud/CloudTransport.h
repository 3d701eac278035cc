#pragma once

// Moves a shared document's change batches and its people's presence through the project's zone:
// each batch one "Batch" record, each client's presence one "Presence" record overwritten at most
// once a second; other copies are found by polling the zone's change feed. One per connected editor.
//
// All state lives on the main thread; store calls run on a worker and hop back before they touch it.
// A batch's sender is the client number the store bound, in this zone, to the record's author: a
// record without that number is not delivered.

#include "cloud/Background.h"
#include "cloud/CloudProject.h"
#include "cloud/store/Backend.h"
#include "editor/PresenceState.h"
#include "editor/SyncTransport.h"

#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace pelto {

struct CloudPresenceEntry {
    std::uint32_t client = 0;
    PresenceState state;
    double written = 0; ///< seconds since 1970
    std::optional<std::string> author;
};

class CloudTransport final : public QObject, public SyncTransport {
    Q_OBJECT
public:
    /// Batches whose JSON is longer than this travel as a file.
    static constexpr std::size_t inlineLimit = 524'288;

    CloudTransport(std::shared_ptr<cloud::Backend> store, CloudProjectRef ref, QObject* parent = nullptr);
    ~CloudTransport() override;

    /// A call failed. A store that answers busy is told once for flushes and once for polls, until
    /// that call is answered again; it is tried again meanwhile.
    std::function<void(std::exception_ptr)> onError;
    std::function<void(std::vector<CloudPresenceEntry>, std::vector<std::uint32_t>)> onPresence;
    /// The zone's share changed (a role, a member, the link's access): read it again.
    std::function<void()> onShareChanged;
    /// The store refused `batch` for good (past one of its limits) with `error`: it is kept aside, still
    /// among the pending batches that a save keeps, and no longer holds the others back. Told once.
    /// A refusal of the account's client numbers (`quotaExceeded`: the account binds no more of them in
    /// the zone) is not the batch's: no batch under that number is sent again, all stay pending, and
    /// it is told once through `onError`.
    std::function<void(const SyncBatch& batch, std::exception_ptr error)> onKeptAside;
    /// Whether the document's changes wait for the store changed: they do once a flush found the store
    /// busy and the one that tried again did too (another program or account holds what the store
    /// writes), and no longer once the store took every batch it may take.
    std::function<void(bool waiting)> onWaitingChanged;

    /// The identity of this program's installation, sent with each batch: the store binds a client
    /// number to one installation, and refuses a batch of another under it like a name already taken.
    void setInstallation(std::string installation) { installation_ = std::move(installation); }

    void send(const SyncBatch& batch) override;
    /// `onNameTaken` is asked as for a name the store holds; while a flush is under way, once its answer
    /// says which of the batches it stored. Without a handler they keep what they say and take a random
    /// number.
    bool otherWriterUnder(std::uint32_t client) override;
    /// One "Retired" record a number, written once the zone can be written, again at each poll until
    /// the store answers.
    void announceRetired(std::uint32_t client, std::uint64_t through) override;
    void start() override;
    void stop() override;
    void refresh();
    /// The store announced a change: poll now, or once the interval since the last poll a wake-up
    /// started, or since the poll under way began, has passed. Anyone may announce changes as often as
    /// they like, so a wake-up costs at most one poll an interval and never one back to back.
    void wake();
    void zoneIsReady();
    void sendPresence(const PresenceState& state, std::uint32_t client);
    /// Deletes this client's presence record once the presence calls made before, a save of it under
    /// way among them, have ended.
    void removePresence(std::uint32_t client);
    /// Deletes this client's presence, blocking at most `timeout` seconds (the program is quitting).
    void removePresenceBeforeQuit(std::uint32_t client, double timeout);
    /// Starts that delete in `quit`, whose owner waits for it together with the others of the quit.
    void removePresenceAtQuit(std::uint32_t client, QuitWork& quit);

    [[nodiscard]] bool othersPresent() const { return othersPresent_; }
    void setOthersPresent(bool present);
    [[nodiscard]] bool writable() const { return writable_; }
    void setWritable(bool writable);
    [[nodiscard]] bool waitsForZone() const { return waitsForZone_; }
    void setWaitsForZone(bool waits) { waitsForZone_ = waits; }
    double pollInterval = 2.0;
    double livePollInterval = 1.0;
    double presenceInterval = 1.0;

    [[nodiscard]] bool isRunning() const { return running_; }
    [[nodiscard]] const CloudProjectRef& ref() const { return ref_; }
    /// The batches the store has not confirmed, those kept aside among them.
    [[nodiscard]] const std::vector<SyncBatch>& pending() const { return pending_; }
    /// The pending batches the store refused for good, which flushes pass over.
    [[nodiscard]] const std::set<SyncStamp>& keptAside() const { return keptAside_; }
    /// The given-up numbers the store has not recorded yet, with the counter each one's writing goes
    /// through: a save keeps them, so that a program that ends first announces them at its next start.
    [[nodiscard]] const std::map<std::uint32_t, std::uint64_t>& retiring() const { return retiring_; }
    /// The changes wait for a store that keeps answering busy (`onWaitingChanged`).
    [[nodiscard]] bool waitsForStore() const { return waitsForStore_; }

    [[nodiscard]] static std::optional<CloudPresenceEntry> decodePresence(const cloud::Record& record);

    // ---- Seams for tests: where background work runs, the clock, and delayed calls.
    void setExecutor(std::function<void(std::function<void()>)> executor) { executor_ = std::move(executor); }
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    void setScheduler(std::function<void(double, std::function<void()>)> later) { later_ = std::move(later); }

private:
    void schedule();
    /// The interval between polls as things stand.
    [[nodiscard]] double interval() const { return othersPresent_ ? livePollInterval : pollInterval; }
    /// Polls for the wake-up that waits, when its interval allows; else lets it wait for its time.
    void serveWake();
    void poll();
    struct FlushOutcome;
    /// Sends the pending batches that may go, on the worker; `settleFlush` takes the store's answer.
    void flush();
    /// Stores `batches` as records and sorts the store's answer into `outcome` (on the worker).
    static void storeBatches(cloud::Backend& store, cloud::Scope scope, const cloud::ZoneID& zone,
                             const std::string& installation, const std::vector<SyncBatch>& batches,
                             FlushOutcome& outcome);
    /// Reads what the names the store refused as taken hold: these batches, or others.
    static void readRefused(cloud::Backend& store, cloud::Scope scope,
                            const std::vector<cloud::RecordID>& refused,
                            const std::map<std::string, const SyncBatch*>& named, FlushOutcome& outcome);
    /// On the main thread: drops what was stored, holds what may not go, moves what must, then sends on.
    void settleFlush(const FlushOutcome& outcome);
    /// Moves the batches not yet stored under the clients of `taken`; false when they wait.
    bool sendUnderOtherClients(const std::set<SyncStamp>& taken);
    /// Moves the batches under the numbers of `forked_`; false while they wait.
    bool moveForked();
    /// Counts a flush's answer towards whether the changes wait for the store.
    void flushAnswered(const std::exception_ptr& error);
    /// Whether `onError` is told of a flush's or a poll's `error`: a busy store once, at the first of
    /// that call's busy answers in a row (`busyTold` remembers it); the call is tried again meanwhile.
    static bool tellsOf(const std::exception_ptr& error, bool& busyTold);
    void setWaitsForStore(bool waits);
    void flushPresence();
    /// Runs presence `work` (a save or a delete) once the presence calls made before it ended.
    void presenceCall(std::function<std::function<void()>()> work);
    void flushRetired();
    void background(std::function<std::function<void()>()> work);

    std::shared_ptr<cloud::Backend> store_;
    CloudProjectRef ref_;
    std::string installation_;
    cloud::Scope scope_;
    cloud::ZoneID zone_;
    bool othersPresent_ = false;
    bool waitsForZone_ = false;
    bool writable_ = true;
    bool running_ = false;
    bool polling_ = false;
    /// A change was announced that no poll begun since has read.
    bool wakePending_ = false;
    /// A delayed call serves the waiting wake-up.
    bool wakeScheduled_ = false;
    double lastPollStart_ = -1e300;
    double lastWakePoll_ = -1e300;
    /// The zone is read from its start no sooner than this: its tokens keep expiring, as when another
    /// account keeps changing the zone's counters.
    double fullReadAfter_ = -1e300;
    /// Tokens that expired since the zone last answered `quietPolls` polls in a row with its token.
    int recentExpiries_ = 0;
    /// Polls answered with the token since the last expiry.
    int pollsSinceExpiry_ = 0;
    static constexpr int quietPolls = 8;
    /// The poll under way reads the zone from its start.
    bool pollReadsFromStart_ = false;
    bool sending_ = false;
    /// Flushes in a row that found the store busy.
    int busyFlushes_ = 0;
    /// `onError` was told that the store is busy, since the last answer to a flush or to a poll.
    bool busyFlushTold_ = false;
    bool busyPollTold_ = false;
    bool waitsForStore_ = false;
    bool sendingPresence_ = false;
    bool presenceRetryScheduled_ = false;
    int presenceRetries_ = 0;
    double lastPresenceSave_ = -1e300;
    std::shared_ptr<CallLane> presenceLane_ = std::make_shared<CallLane>();
    std::vector<SyncBatch> pending_;
    std::set<SyncStamp> keptAside_;
    /// The client numbers the store binds no more of for this account: their batches wait.
    std::set<std::uint32_t> unbound_;
    /// Numbers of this copy's that another writer sends under, whose batches not stored yet wait to move.
    std::set<std::uint32_t> forked_;
    std::optional<cloud::ChangeToken> token_;
    /// The token was dropped while a poll was under way, which must not store its own.
    bool tokenDropped_ = false;
    std::optional<std::pair<std::uint32_t, PresenceState>> pendingPresence_;
    /// Given-up numbers not yet announced, each with the counter its writing goes through.
    std::map<std::uint32_t, std::uint64_t> retiring_;
    bool announcing_ = false;
    QTimer* timer_ = nullptr;
    std::function<void(std::function<void()>)> executor_;
    std::function<double()> clock_;
    std::function<void(double, std::function<void()>)> later_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
