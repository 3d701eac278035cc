#pragma once

// Keeps the people who have one shared document open aware of each other, and carries what the link
// brings into the editor. One per connected document, made by the share controller right after the
// document's transport and session; it owns the document's live link.
//
// Presence goes out on two channels: the member's presence record in the project's zone (through
// the transport) and the live link. Peers come in from records and from live states; a live state,
// preview or event is taken only from a client already known through a record.
//
// Trust: a committed batch that arrives over the link is applied only when its sender is known to
// write: the share's roles have been read, and the author of the sender's presence record is the
// owner or a read-write member (or the link lets anyone edit). Until then, or for a viewer, the
// batch is dropped: the transport brings every batch the project accepted anyway, so nothing is
// lost, and a viewer's edits never reach a document the project refuses them for.
//
// Main thread only. Every handler tests `stopped` first; a stopped object is never restarted.

#include "cloud/CloudProject.h"
#include "cloud/CloudTransport.h"
#include "cloud/Guests.h"
#include "editor/Presence.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>

class QTimer;

namespace pelto {

class CloudSharing;
class CollaborationSession;
class Editor;
class LiveLink;
class QuitWork;
class SettingsStore;

/// Who this user is to the others, and how the others are named: read when states are sent and
/// records arrive, so a later sign-in or profile change is taken from then on.
struct PresenceIdentity {
    /// This user's record name on the sharing account, once known.
    std::function<std::optional<std::string>()> ownUser = {};
    /// This user's profile version.
    std::function<std::optional<std::int64_t>()> profileVersion = {};
    /// The user a presence record's author names (the store's placeholder for the signed-in account
    /// is this user); none: the placeholder becomes `ownUser`, any other author stays.
    std::function<std::optional<std::string>(const std::optional<std::string>&)> user = {};
    /// A profile version of this user seen in a record of the same account on another computer.
    std::function<void(std::optional<std::int64_t>)> noticed = {};
    /// The people directory fetches a person whose known profile is older than the version.
    std::function<void(const std::optional<std::string>&, std::optional<std::int64_t>)> want = {};
};

class PresenceSync final : public QObject {
    Q_OBJECT
public:
    static constexpr double heartbeatInterval = 5;
    static constexpr double previewTick = 0.5;
    static constexpr double silenceLimit = 90;
    static constexpr double blockedToastGap = 4;
    static constexpr double quitTimeout = 1.5;
    /// Peers' waiting previews are shown together at most once in this many seconds.
    static constexpr double previewShowGap = 1.0 / 120;
    static constexpr std::size_t recordSelection = 200;
    static constexpr std::size_t liveSelection = 40;
    static constexpr const char* viewOnlyToast = "This file is view only";
    /// The settings key of this user's edit right in a project, followed by its zone name.
    static constexpr const char* canEditKey = "share.canEdit.";

    struct Environment {
        CloudSharing& sharing;
        SettingsStore& settings;
        /// Seconds on the presence clock (tests move it).
        std::function<double()> now = {};
        /// This user's display name.
        std::function<std::string()> name = {};
        /// The document's live link for this client; none runs without one (records only).
        std::function<std::unique_ptr<LiveLink>(std::uint32_t client)> makeLink = {};
        std::function<void(Editor&, const std::string&)> toast = {};
        /// Whether the heartbeat runs on a real timer (tests call `heartbeat()` themselves).
        bool timers = true;
        /// Runs a call after some seconds of the presence clock; none: a real timer when `timers` is
        /// set, else never (tests that play the heartbeat themselves).
        std::function<void(double seconds, std::function<void()>)> later = {};
        PresenceIdentity identity = {};
        /// Whether the system saves power now (this machine then relays for nobody).
        std::function<bool()> lowPower = {};
    };

    PresenceSync(Editor& editor, std::shared_ptr<CloudTransport> transport, CollaborationSession& session,
                 Environment environment);
    ~PresenceSync() override;

    void start();
    /// Ends the document's presence for good and deletes this user's record in the background.
    void stop();
    /// The same at quit, with the deletions started in `quit`: the caller waits for every document's
    /// at once.
    void stopForQuit(QuitWork& quit);
    /// Re-reads this user's right and the others' roles from the share.
    void readShare();
    void heartbeat();
    /// Takes over a changed profile name and sends it at once; whether it changed.
    bool nameChanged();
    /// The own user or the synced profile changed: colours and peers' users follow, and the state
    /// goes out at once.
    void identityChanged();
    /// The document moved to another client number (someone else writes under the old one): the
    /// presence record and the live link go on under the new number, and the old record goes.
    void clientMoved();
    /// The system's power saving changed: the relaying rule is applied again.
    void powerChanged();
    /// Whether this machine forwards others' datagrams: on a free network and while not saving power.
    [[nodiscard]] bool relaying() const { return relaying_; }
    /// Every 0.5 s: re-sends a paused gesture's preview, drops peers' previews past their deadline.
    void tickPreviews();

    // ---- What the transport and the link deliver (public so tests can play a peer)
    void received(const std::vector<CloudPresenceEntry>& records, const std::vector<std::uint32_t>& removed);
    void receivedLive(std::uint32_t client, const PresenceState& state);
    void receivedMessage(std::uint32_t client, std::uint8_t kind, const std::vector<std::uint8_t>& payload);
    void connectionChanged(std::uint32_t client, bool connected);
    /// The others' guest records as fetched (public so tests can play a guest's store).
    void receivedGuests(const std::vector<Guests::GuestRecord>& records);

    [[nodiscard]] bool canWrite() const { return canWrite_; }
    [[nodiscard]] bool rolesKnown() const { return rolesKnown_; }
    [[nodiscard]] bool isStopped() const { return stopped_; }
    [[nodiscard]] const std::map<std::uint32_t, Peer>& others() const { return others_; }
    /// Whether a batch from `client` over the link would be applied now.
    [[nodiscard]] bool knownWriter(std::uint32_t client) const;
    [[nodiscard]] std::int64_t refusedBatches() const { return refusedBatches_; }
    [[nodiscard]] LiveLink* link() const { return link_.get(); }
    [[nodiscard]] const std::set<std::uint32_t>& guests() const { return guests_; }
    [[nodiscard]] const std::optional<std::string>& ownGuest() const { return ownGuest_; }
    /// How many peers' previews were decoded and handed to the editor (superseded ones never are).
    [[nodiscard]] std::int64_t previewsShown() const { return previewsShown_; }

private:
    /// The common first half of stopping: timers, connections and the link; false when stopped before.
    bool halt();
    void send(bool heartbeat);
    /// Expires silent peers and hands the rest to the editor; `at` (the time an expiry was due)
    /// counts as now when the clock has not quite reached it.
    void publish(std::optional<double> at = std::nullopt);
    /// Arranges a `publish` for when the longest-silent peer reaches the silence limit, so a peer that
    /// left without a word goes then, not at the next heartbeat after it.
    void scheduleExpiry();
    [[nodiscard]] PresenceState ownState(std::size_t selectionLimit) const;
    [[nodiscard]] bool isGuestRemote(std::uint32_t client) const;
    [[nodiscard]] std::optional<std::string> ownUser() const;
    [[nodiscard]] std::optional<std::string> userOf(const std::optional<std::string>& author) const;
    [[nodiscard]] bool authorWrites(const std::string& author) const;
    void editBlocked();
    /// The peer's live states over the link are over: its last one stays as its state.
    void liveLost(std::uint32_t client);
    // The live link (PresenceLink.cpp)
    /// Hands what the current link delivers to this object; what an earlier link still delivers is
    /// dropped.
    void wireLink();
    /// Stops the link and starts one of the current client number, told of every known peer.
    void remakeLink();
    void watchNetwork();
    void applyRelaying();
    // Live previews (PresencePreviews.cpp)
    void schedulePreview();
    void sendPreviewNow();
    /// Shows the waiting previews now when the last showing is `previewShowGap` ago, else arranges it.
    void showWaitingPreviews();
    void showAllWaiting();
    /// Decodes and shows `client`'s waiting preview, if one waits.
    void flushPreview(std::uint32_t client);
    // Guest presence (PresenceGuests.cpp)
    void readGuests(bool canWrite, bool hasViewers);
    void saveGuest(bool force);
    void pollGuests();

    QPointer<Editor> editor_;
    std::shared_ptr<CloudTransport> transport_;
    QPointer<CollaborationSession> session_;
    Environment env_;
    std::uint32_t client_;
    std::string name_;
    std::map<std::uint32_t, Peer> others_;
    std::unique_ptr<LiveLink> link_;
    std::optional<LiveEndpoint> endpoint_;
    std::optional<LiveEndpoint> savedEndpoint_;
    std::map<std::uint32_t, double> liveSeen_;
    std::map<std::uint32_t, double> lastLive_;
    std::map<std::uint32_t, std::string> authors_;
    std::set<std::string> writerUsers_;
    std::set<std::uint32_t> guests_;
    std::optional<std::string> secret_;
    std::optional<std::string> ownGuest_;
    std::vector<std::string> guestNames_;
    std::optional<LiveEndpoint> savedGuestEndpoint_;
    bool pollingGuests_ = false;
    double previewGap_ = 1.0 / 60;
    bool previewScheduled_ = false;
    double lastPreviewOut_ = -1e300;
    std::map<std::uint32_t, double> previewDeadline_;
    /// Each peer's newest preview not shown yet, as it came (decoded only when shown).
    std::map<std::uint32_t, std::vector<std::uint8_t>> waitingPreviews_;
    double previewsShownAt_ = -1e300;
    bool showScheduled_ = false;
    std::int64_t previewsShown_ = 0;
    QTimer* previewTimer_ = nullptr;
    std::optional<double> expiryAt_;
    bool cloudBehind_ = false;
    bool hasViewers_ = true;
    bool stopped_ = false;
    bool started_ = false;
    int beats_ = 0;
    bool canWrite_ = true;
    bool anyoneCanEdit_ = false;
    bool metered_ = false;
    bool relaying_ = true;
    bool rolesKnown_ = false;
    double lastBlockedToast_ = -1e300;
    std::int64_t refusedBatches_ = 0;
    QTimer* heartbeatTimer_ = nullptr;
    std::vector<QMetaObject::Connection> bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
