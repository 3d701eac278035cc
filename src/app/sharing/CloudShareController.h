#pragma once

// The one controller for everything that happens to an open file because it is shared: it routes the
// share panel's requests to the share actions, keeps one connection (collaboration session, cloud
// transport, presence sync) per shared open editor, makes a plain file a shared project the first
// time it is shared, and handles the transport's failures. Owned by the application and handed to
// the shell; a test makes its own on a store of its own.
//
// Main thread only. Sharing-service calls run on the sharing worker (`CloudSharing::run`) and come
// back to the main thread before they touch an editor or the tables here; every callback holds the
// editor as a QPointer and the controller through `alive_`, so a closed editor or a gone controller
// is never touched.
//
// A connection belongs to one project: connecting an editor that is connected to another project
// first ends the old connection, so edits never keep going to a zone nobody reads any more.

#include "app/sharing/PresenceSync.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/CloudTransport.h"
#include "cloud/UnsentBatches.h"
#include "ui/sharing/ShareRequest.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace pelto {

class CollaborationSession;
struct ClientMove;
class Editor;
class InboxController;
class InviteService;
class LiveLink;
class SettingsStore;

class CloudShareController final : public QObject {
    Q_OBJECT
public:
    /// What the controller needs of the application around it. The defaults of `install` wire the
    /// real ones; tests give fakes.
    struct Environment {
        CloudSharing& sharing;
        CloudProjectStore& projects;
        SettingsStore& settings;
        /// Seconds since 1970 (e-mail invitations' ages, the presence clock).
        std::function<double()> now = {};
        std::function<std::string()> profileName = {};
        std::function<void(const std::string& title, const std::string& text)> alert = {};
        std::function<void(Editor&, const std::string&)> toast = {};
        std::function<void(const std::string&)> copyText = {};
        /// Asks "Stop sharing this file?"; true for "Stop Sharing".
        std::function<bool()> confirmStop = {};
        /// Whether the editor has a window (a tab) of its own.
        std::function<bool(Editor&)> hasWindow = {};
        /// Saves an editor that has no file yet; false when nothing was saved.
        std::function<bool(Editor&)> saveUntitled = {};
        /// Sets or clears the project entry of an owned file.
        std::function<void(const std::optional<CloudProjectRef>&, const std::filesystem::path&)> markProject = {};
        /// The transport of a project; none: one on the sharing store.
        std::function<std::shared_ptr<CloudTransport>(const CloudProjectRef&)> makeTransport = {};
        /// The live link of a connected document; none runs presence through records only.
        std::function<std::unique_ptr<LiveLink>(std::uint32_t client)> makeLink = {};
        /// Opens a document file in a tab (the shell's open).
        std::function<void(const std::filesystem::path&)> openFile = {};
        /// Asks for a share link ("Open Shared Link…"); none when cancelled.
        std::function<std::optional<std::string>()> askForLink = {};
        /// The invitation web service (mails to invitees, withdrawing them); none: no mail is sent.
        InviteService* invites = nullptr;
        /// Whether presence syncs run their heartbeat on real timers.
        bool timers = true;
        /// Delayed calls of the presence syncs on the clock of `now`; none: real timers (see `timers`).
        std::function<void(double seconds, std::function<void()>)> later = {};
        /// Who this user is to the others in every shared document.
        PresenceIdentity identity = {};
        /// Whether the system saves power now.
        std::function<bool()> lowPower = {};
    };

    explicit CloudShareController(Environment environment, QObject* parent = nullptr);
    ~CloudShareController() override;

    /// Starts hearing the share panel's requests on `ShareRequestCenter`. Once.
    void install();

    // ---- Document connections
    /// Connects `editor` to the project's zone. `unsent` are batches its file kept because the store had
    /// not confirmed them when it was saved: they go to the store first, under their own stamps.
    void connect(Editor& editor, const CloudProjectRef& ref, bool waitForZone,
                 std::vector<SyncBatch> unsent = {});
    void disconnect(Editor& editor);
    /// At quit: every presence sync removes its records. The removals run at once and are waited for
    /// together, until `by` at most (the time the whole quit set itself): an unreachable store delays
    /// quitting to then, however many documents are shared.
    void disconnectAll(std::chrono::steady_clock::time_point by);
    [[nodiscard]] bool isConnected(const Editor& editor) const;
    [[nodiscard]] std::optional<CloudProjectRef> connectedRef(const Editor& editor) const;
    [[nodiscard]] CloudTransport* transport(const Editor& editor) const;
    /// The batches of `editor` that the store of `ref`'s zone has not confirmed yet, for its file to
    /// keep; none when the editor is not connected to that zone.
    [[nodiscard]] std::optional<std::vector<SyncBatch>> unconfirmed(const Editor& editor,
                                                                    const CloudProjectRef& ref) const;
    /// What `editor`'s connection to `ref`'s zone keeps for the peers (the batches only the live link
    /// brought, the numbers not yet recorded as given up), for its file to keep; none when the editor is
    /// not connected to that zone.
    [[nodiscard]] std::optional<UnsentBatches::ForPeers> forPeers(const Editor& editor,
                                                                  const CloudProjectRef& ref) const;
    [[nodiscard]] PresenceSync* presence(const Editor& editor) const;
    [[nodiscard]] CollaborationSession* session(const Editor& editor) const;
    /// Every connected transport polls its zone now (the application became active).
    void refreshAll();
    /// The profile name may have changed: every shared document sends the new one at once.
    void profileChanged();
    /// The own user or the synced profile changed: every shared document follows.
    void identityChanged();
    /// The system's power saving changed: every shared document's link follows.
    void powerChanged();

    using ProjectDone =
        std::function<void(std::optional<std::pair<CloudProjectRef, cloud::Share>>, std::exception_ptr)>;
    /// The project of the editor's file and its share, making the project when the file has none or
    /// its remembered project lost its share.
    void project(Editor& editor, const std::filesystem::path& file, ShareAccess access, ProjectDone done);

    void transportFailed(std::exception_ptr error, Editor* editor);
    void status(const Editor& editor, const QString& state);
    void report(std::exception_ptr error);
    /// Tells the person that the store refused `batch` of `editor`'s file for good, and that it is kept.
    void keptAside(const SyncBatch& batch, std::exception_ptr error, const Editor* editor);
    void show(const std::string& title, const std::string& text);

    // ---- Share actions
    void dispatch(Editor* editor, const ShareRequest& request);
    void copyLink(Editor& editor, ShareAccess access);
    void copyInvite(Editor& editor, const std::string& link, const std::string& address);
    void setAccess(Editor& editor, ShareAccess access);
    void refresh(Editor& editor);
    void show(const cloud::Share& share, Editor& editor);
    void change(Editor& editor, std::function<cloud::Share(CloudSharing&, const CloudProjectRef&)> operation);
    void stopSharing(Editor& editor);
    void withdraw(Editor& editor, const std::string& invitationID);
    void invite(Editor& editor, const std::string& address, bool canEdit, ShareAccess access);

    // ---- Joining
    using JoinDone = std::function<void(std::exception_ptr)>;
    /// Accepts the share, keeps this user's edit right for it, and opens the project's file: the
    /// one already here, or a first copy written from the project's snapshot.
    void join(const cloud::ShareMetadata& metadata, JoinDone done);
    /// `join`, with its failure shown in an alert.
    void accept(const cloud::ShareMetadata& metadata);
    /// "Open Shared Link…": asks for a link, then `openLink`.
    void openSharedLink();
    /// Opens a share link of the sharing service (typed, pasted or handed over by another launch).
    void openLink(const std::string& link);
    /// An https link to a share of this store's host.
    [[nodiscard]] bool isShareLink(const std::string& text) const;

    [[nodiscard]] bool reportedError() const { return reportedError_; }

    /// The owner's invitation notices go through `inbox` (none: no notices are posted).
    void setInbox(InboxController* inbox) { inbox_ = inbox; }

private:
    struct Connection {
        CloudProjectRef ref;
        std::unique_ptr<CollaborationSession> session;
        std::shared_ptr<CloudTransport> transport;
        std::unique_ptr<PresenceSync> presence;
        QMetaObject::Connection closed;  ///< the editor's `destroyed`
        QMetaObject::Connection sending; ///< the editor's `outgoing`, which marks unsaved sends
        QMetaObject::Connection saved;   ///< the editor's `saved`, which takes the mark off
        bool marked = false;             ///< the project carries this editor's unsaved-sends mark
        /// An earlier run sent what the file did not hold when it opened: a save's bound would not
        /// cover that, so the mark stays unbounded until a save finds every batch stored.
        bool sentBeyondFile = false;
    };
    [[nodiscard]] std::optional<std::filesystem::path> fileOf(const Editor& editor) const;
    [[nodiscard]] std::optional<CloudProjectRef> projectOf(const Editor& editor) const;
    void makeProject(Editor& editor, const std::filesystem::path& file, ShareAccess access, ProjectDone done);
    void resetSharing(Editor& editor);
    std::unique_ptr<Connection> take(const Editor& editor);
    void markUnsavedSends(const Editor& editor);
    /// Keeps `move` of the batches of `ref`'s connection (after any kept before) until the file is
    /// saved.
    void rememberMove(const CloudProjectRef& ref, const ClientMove& move);
    void sendInvitation(Editor& editor, const CloudProjectRef& ref, const std::optional<cloud::Participant>& participant,
                        const std::string& address, bool email, bool canEdit, ShareAccess access,
                        const std::filesystem::path& file);
    void inviteFailed(Editor& editor, const std::string& address, ShareAccess access, std::exception_ptr error);

    Environment env_;
    std::map<const Editor*, std::unique_ptr<Connection>> connections_;
    std::map<const Editor*, int> shown_;
    bool reportedError_ = false;
    bool installed_ = false;
    InboxController* inbox_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
