#pragma once

// The account side of a shown onboarding sheet: it asks for the sharing account's state and shows it
// on the sheet, offers e-mail updates only while the account is usable and the build offers them,
// mirrors the e-mail subscription into the form without ever overwriting what the person typed, and
// asks again every 5 s while the application is active and the account is not yet usable.
//
// The cloud services live above this library: the application hands them in as `Services`. Until it
// does, the account reads "not set up in this build" and no sign-up is offered.
//
// Answers may come late and out of order: only the answer to the latest question is applied.

#include "services/StorageLocation.h"
#include "ui/onboarding/OnboardingModel.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pelto {

class EditorClock;
class HomeStore;
class SettingsStore;
class UserProfile;

class OnboardingAccount final : public QObject {
    Q_OBJECT
public:
    /// The sharing account's status as the cloud services tell it.
    enum class Status { available, noAccount, notReady, restricted, notSetUp, unknown };

    struct Services {
        /// Asks for the status; the answer comes on the main thread, now or later.
        std::function<void(std::function<void(Status)>)> status;
        /// Whether this build offers e-mail sign-up.
        std::function<bool()> emailOffered;
        /// Whether an account is signed in on this computer, known without asking the server.
        std::function<bool()> signedIn;
        /// The sign-up as the subscription service has it now.
        std::function<OnboardingModel::Subscription()> subscription;
        std::function<void(const std::string&)> subscribe;
        std::function<void()> unsubscribe;
        /// Brings the subscription in step with the server, then calls its argument (when given);
        /// changes come through `subscriptionChanged`.
        std::function<void(std::function<void()>)> syncEmail;
        /// Fetches the profile; answers true when one arrived.
        std::function<void(std::function<void(bool)>)> syncProfile;
        /// Opens the sharing account's settings.
        std::function<void()> openSettings;
        /// Whether the application is active (the default asks the application).
        std::function<bool()> active;
    };

    static constexpr double recheckSeconds = 5.0;
    static constexpr const char* emailNoticeDoneKey = "PeltoEmailNoticeDone";

    OnboardingAccount(SettingsStore& settings, std::shared_ptr<EditorClock> clock, QObject* parent = nullptr);
    ~OnboardingAccount() override;

    void setServices(Services services);
    [[nodiscard]] static OnboardingModel::ICloud state(Status status);

    /// Takes over a sheet's model that was just made: its account answers, the e-mail step of the
    /// first-start and e-mail sheets, the first question and the re-check.
    void attach(OnboardingModel& model);
    /// The sheet closed: no more questions, re-checks or mirroring.
    void detach();
    [[nodiscard]] OnboardingModel* model() const { return model_; }

    /// Asks for the account's status.
    void refresh();
    /// The account changed or the application became active: ask again while a sheet shows.
    void accountChanged();
    /// The subscription service's sign-up or pending flag changed.
    void subscriptionChanged();
    /// Once, at launch: the Home banner offering e-mail updates to someone who finished onboarding and
    /// neither signed up nor answered the offer, while the account is usable. `open` opens the e-mail
    /// sheet. A sign-up made elsewhere meanwhile takes the banner down.
    void offerEmailUpdatesOnce(const UserProfile& profile, HomeStore& home, std::function<void()> open);
    static constexpr const char* emailNoticeID = "email-updates";
    /// Questions asked so far.
    [[nodiscard]] std::uint64_t asked() const { return asked_; }

    /// After each applied answer: the host re-reads where files can live.
    std::function<void(OnboardingModel&)> accountApplied;

private:
    void scheduleRecheck();
    void apply(Status status);

    SettingsStore& settings_;
    std::shared_ptr<EditorClock> clock_;
    Services services_;
    QPointer<OnboardingModel> model_;
    /// Owns the re-check and the late answers of one showing: gone with it, they do nothing.
    std::unique_ptr<QObject> showing_;
    std::uint64_t asked_ = 0;
    bool mirrorsEmail_ = false;
    /// The Home whose banner a sign-up made elsewhere takes down.
    QPointer<HomeStore> noticeHome_;
};

} // namespace pelto
