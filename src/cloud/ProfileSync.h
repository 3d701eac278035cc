#pragma once

// Keeps the local profile (name, photo, version) in step with three fields on the signed-in user's
// own public "Users" record, knows the signed-in user's record name, and feeds the people directory
// with other users' profiles. All state lives on the main thread; store calls run on a worker.

#include "cloud/Background.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudSharing.h"
#include "services/ProfileDirectory.h"

#include <QObject>

namespace pelto {

class UserProfile;

class ProfileSync final : public QObject {
    Q_OBJECT
public:
    static constexpr double checkInterval = 300;
    static constexpr double longestRetry = 300;

    enum class SaveKind { newer, saved, failed };
    struct SaveResult {
        SaveKind kind = SaveKind::failed;
        std::optional<ProfileDirectory::Entry> newer;
    };
    /// The store operations, replaceable by tests; all but `available` run on the worker.
    struct Cloud {
        std::function<bool()> available;
        std::function<CloudAccount::Status()> account;
        std::function<std::optional<std::string>()> userID;
        std::function<ProfileDirectory::Answer(const std::string&)> fetch;
        std::function<SaveResult(const std::string&, const std::optional<std::string>&,
                                 const std::optional<std::string>&, std::int64_t)>
            save;
    };
    static Cloud storeCloud(CloudSharing& sharing);

    ProfileSync(UserProfile& profile, ProfileDirectory& directory, SettingsStore& settings, Cloud cloud,
                QObject* parent = nullptr);
    ~ProfileSync() override;

    void start();
    /// Compares with the store when forced or when the last check is 300 s old; `done` receives
    /// whether a profile of the signed-in user is known to exist in the store.
    void sync(bool force, std::function<void(bool)> done = {});
    void noticed(std::optional<std::int64_t> version);
    /// The placeholder names the signed-in user; other names stay as they are.
    [[nodiscard]] std::optional<std::string> user(const std::optional<std::string>& author) const;
    /// The account changed: look the user up again and compare.
    void accountChanged();
    /// The application became active.
    void activated() { sync(false); }

    [[nodiscard]] const std::optional<std::string>& ownUser() const { return ownUser_; }
    [[nodiscard]] const std::optional<std::int64_t>& syncedVersion() const { return syncedVersion_; }
    [[nodiscard]] double retryDelay() const { return backoff_.delay(); }
    double firstRetry = 15;

    static ProfileDirectory::Answer fetch(CloudSharing& sharing, const std::string& user);
    static SaveResult save(CloudSharing& sharing, const std::string& user,
                           const std::optional<std::string>& name, const std::optional<std::string>& photo,
                           std::int64_t version);
    [[nodiscard]] static std::optional<ProfileDirectory::Entry> entryFrom(const cloud::Record& record,
                                                                          double now);
    static std::string createSchema(CloudSharing& sharing);

    // ---- Seams for tests
    void setExecutor(std::function<void(std::function<void()>)> executor) { executor_ = std::move(executor); }
    void setScheduler(std::function<void(double, std::function<void()>)> later) { later_ = std::move(later); }
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

Q_SIGNALS:
    void ownUserChanged();
    void syncedVersionChanged();

private:
    void compare(std::function<void(bool)> finished);
    void compareWith(const std::string& user, const std::optional<ProfileDirectory::Entry>& remote);
    void uploadIfNeeded();
    [[nodiscard]] bool uploadTest(const std::string& user) const;
    void resolveOwnUser(std::function<void(std::optional<std::string>)> next);
    void setSynced(std::optional<std::int64_t> version);
    void retryLater();
    void retrySucceeded();
    void background(std::function<std::function<void()>()> work);
    [[nodiscard]] bool hasSynced() const { return syncedVersion_.has_value(); }

    UserProfile& profile_;
    ProfileDirectory& directory_;
    SettingsStore& settings_;
    Cloud cloud_;
    std::optional<std::string> ownUser_;
    std::optional<std::int64_t> syncedVersion_;
    RetryBackoff backoff_;
    std::uint64_t debounceGeneration_ = 0;
    bool started_ = false;
    double lastCheck_ = -1e300;
    bool uploading_ = false;
    bool inFlight_ = false;
    bool userVerified_ = false;
    bool runAgain_ = false;
    std::vector<std::function<void(bool)>> waiters_;
    std::function<void(std::function<void()>)> executor_;
    std::function<void(double, std::function<void()>)> later_;
    std::function<double()> clock_;
};

} // namespace pelto
