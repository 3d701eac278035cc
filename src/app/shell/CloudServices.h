#pragma once

// The cloud services of the running application that outlive any one window: profile sync and the
// e-mail subscription, over the sharing store of `SharingHost`, with the application's one profile
// and people directory. It starts them on the normal road, tells them when the application becomes
// active or the account changes, and hands the onboarding sheets what they need of them.
//
// The store operations come in as `Backing`, so tests run the services on fakes.

#include "app/shell/OnboardingAccount.h"
#include "cloud/CloudAccount.h"
#include "cloud/EmailSubscription.h"
#include "cloud/ProfileSync.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelto {

class CloudSharing;
class ProfileDirectory;
class SettingsStore;
class UserProfile;

class CloudServices final : public QObject {
    Q_OBJECT
public:
    struct Backing {
        ProfileSync::Cloud profile;
        EmailSubscription::Cloud email;
        /// The account's status, asked on the worker.
        std::function<CloudAccount::Status()> status;
        /// Whether a store is chosen on this computer (known without asking the server).
        std::function<bool()> signedIn;
        /// Runs store work; none: a pool of this object's own, waited for when it goes.
        std::function<void(std::function<void()>)> executor;
    };
    /// The operations on the real store; `sharing` and `settings` outlive the services.
    [[nodiscard]] static Backing storeBacking(CloudSharing& sharing, SettingsStore& settings);

    CloudServices(UserProfile& profile, ProfileDirectory& directory, SettingsStore& settings, Backing backing,
                  QObject* parent = nullptr);
    ~CloudServices() override;

    /// Starts profile sync, then the e-mail subscription.
    void start();
    /// The program is quitting: store work still running `seconds` from now is not waited for.
    void quitting(double seconds);
    /// The application became active: both services check in.
    void activated();

    [[nodiscard]] ProfileSync& profileSync() const { return *profileSync_; }
    [[nodiscard]] EmailSubscription& email() const { return *email_; }
    /// The signed-in account's own user, once profile sync resolved it.
    [[nodiscard]] const std::optional<std::string>& ownUser() const { return profileSync_->ownUser(); }

    /// Whether the Preferences offer "Email Updates…": sign-up is offered, or there is a sign-up, or a
    /// change of it waits to reach the store.
    [[nodiscard]] bool showsEmailUpdates() const;
    /// The signed-up address, if any.
    [[nodiscard]] std::optional<std::string> subscribedAddress() const;

    /// Fills the onboarding sheets' account side from these services and keeps it told of changes.
    /// `openSettings` opens the sharing account's settings.
    void serve(OnboardingAccount& account, std::function<void()> openSettings);

Q_SIGNALS:
    /// The account may have changed (the store said so, or its settings were changed).
    void accountChanged();

private:
    void work(std::function<std::function<void()>()> job);

    Backing backing_;
    std::unique_ptr<QThreadPool> pool_;
    std::optional<std::chrono::steady_clock::time_point> quitBy_;
    std::unique_ptr<ProfileSync> profileSync_;
    std::unique_ptr<EmailSubscription> email_;
    QPointer<OnboardingAccount> served_;
};

} // namespace pelto
