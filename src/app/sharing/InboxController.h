#pragma once

// The invitations other people sent this user, kept in the Home bell's `Inbox`, and the owner's side
// of the same road: the Invite records this copy posts for the people it invited and withdraws again
// when they stop waiting or the file stops being shared.
//
// Main thread only. Sharing-service calls run on the sharing worker and come back to the main thread
// before they touch the inbox or the tables here; every answer checks `alive_` first. State read
// after an answer (own user, availability, busy rows) is read again then, never carried across.

#include "cloud/CloudSharing.h"
#include "cloud/Invitations.h"
#include "services/Inbox.h"

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

class CloudShareController;
class SettingsStore;

class InboxController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* declinedKey = "PeltoInboxDeclinedAt";
    static constexpr const char* postedKey = "PeltoInboxPosted";
    static constexpr std::size_t declinedKept = 500;
    static constexpr double refreshInterval = 180;
    /// Reads of a share do not post again for a pair whose post failed this recently.
    static constexpr double postPause = 60;

    struct Services {
        CloudSharing& sharing;
        Inbox& inbox;
        SettingsStore& settings;
        CloudShareController& shares;
        /// The user record name of the signed-in account; none while unknown.
        std::function<std::optional<std::string>()> ownUser;
        /// Seconds since 1970.
        std::function<double()> now;
        /// Whether the application is frontmost (the periodic refresh runs only then).
        std::function<bool()> active = [] { return true; };
        /// Asks the profile directory for a sender's name and photo.
        std::function<void(const std::optional<std::string>& user)> wantProfile = {};
        /// Whether the periodic refresh runs on a real timer (tests call `tick`).
        bool timers = true;
        /// This machine's invitation key pairs; without them no invitation is fetched or posted.
        std::shared_ptr<InviteKeys> keys = {};
        /// The name the profile directory knows for a sender; it names a sender the store knows by
        /// no name.
        std::function<std::optional<std::string>(const std::optional<std::string>& user)> profileName = {};
    };

    explicit InboxController(Services services, QObject* parent = nullptr);
    ~InboxController() override;

    /// Turns the inbox on: hooks on the model, the account check, the timer. Later calls do nothing.
    void start();
    [[nodiscard]] bool started() const { return started_; }
    /// A new fetch; calls made while one runs fold into one more.
    void refresh();
    /// The sharing account or the own user may have changed: ask the account's status again.
    void accountChanged();
    /// One beat of the periodic refresh.
    void tick();
    /// The profile directory learnt names: rows of senders known by no name take them.
    void namesChanged();
    /// Where the own user record name comes from from now on (the profile sync, once it runs);
    /// the account is checked again.
    void setOwnUser(std::function<std::optional<std::string>()> ownUser);
    void setWantProfile(std::function<void(const std::optional<std::string>&)> want) {
        s_.wantProfile = std::move(want);
    }

    void accept(const InviteNotice& notice);
    void decline(const InviteNotice& notice);
    /// The row's text for a failed accept.
    [[nodiscard]] static std::string problem(std::exception_ptr error);

    [[nodiscard]] std::map<std::string, double> declined() const;

    // ---- Owner side
    /// The share panel showed `share` and this user owns it: post for those who wait, withdraw the rest.
    void shareRead(const cloud::Share& share);
    /// `participant` was just invited to `share`; `done` says whether a record now stands for them.
    void invited(const std::optional<cloud::Participant>& participant, const cloud::Share& share,
                 std::function<void(bool)> done = {});
    [[nodiscard]] std::vector<Invitations::Posted> posted() const;
    void withdraw(std::vector<Invitations::Posted> entries);
    /// Withdraws every record posted for `zone` (sharing stopped).
    void stopped(const std::string& zone);
    void post(const std::string& link, const std::string& user, const std::string& participant,
              const std::string& zone, bool fresh, std::function<void(bool)> done);

private:
    /// `notice` with the directory's name for a sender the store knows by no name.
    [[nodiscard]] InviteNotice named(InviteNotice notice) const;
    enum class Lookup { waiting, over, notMine, unknown };
    struct LookedUp {
        Lookup kind = Lookup::unknown;
        std::optional<InviteNotice> notice;
        std::optional<cloud::ShareMetadata> metadata;
    };
    struct Fetched {
        bool published = false;
        std::optional<std::vector<Invitations::Found>> found;
        std::map<std::string, LookedUp> lookups;
    };
    static LookedUp lookUp(CloudSharing& sharing, const Invitations::Found& found);
    void apply(const std::vector<Invitations::Found>& found, const std::map<std::string, LookedUp>& lookups);
    void storeDeclined(std::map<std::string, double> declined);
    void storePosted(const std::vector<Invitations::Posted>& list);
    [[nodiscard]] double now() const;
    /// The signed-in account's key pair, read (or made) on the main thread.
    [[nodiscard]] std::optional<InviteKey> ownKey() const;

    Services s_;
    QTimer timer_;
    bool started_ = false;
    bool refreshing_ = false;
    bool again_ = false;
    bool loadedOnce_ = false;
    std::map<std::string, cloud::ShareMetadata> metadata_;
    std::set<std::string> answered_;
    /// Callers waiting for the post running for a key.
    std::map<std::string, std::vector<std::function<void(bool)>>> posting_;
    std::map<std::string, double> failedAt_;
    /// The account whose public key this run has put in its Users record: once a run, so the machine
    /// started last holds the key that invitations are sealed to.
    std::optional<std::string> publishedFor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pelto
