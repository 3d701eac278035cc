#include "app/shell/CloudServices.h"

#include "cloud/Background.h"
#include "cloud/CloudSharing.h"
#include "services/ProfileDirectory.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <algorithm>

namespace pelto {

namespace {

OnboardingAccount::Status onboardingStatus(CloudAccount::Status status) {
    using S = OnboardingAccount::Status;
    switch (status) {
    case CloudAccount::Status::available:
        return S::available;
    case CloudAccount::Status::noAccount:
        return S::noAccount;
    case CloudAccount::Status::notReady:
        return S::notReady;
    case CloudAccount::Status::restricted:
        return S::restricted;
    case CloudAccount::Status::notSetUp:
        return S::notSetUp;
    case CloudAccount::Status::unknown:
        break;
    }
    return S::unknown;
}

} // namespace

CloudServices::Backing CloudServices::storeBacking(CloudSharing& sharing, SettingsStore& settings) {
    Backing backing;
    backing.profile = ProfileSync::storeCloud(sharing);
    backing.email = EmailSubscription::storeCloud(sharing, settings);
    backing.status = [&sharing] { return CloudAccount::status(sharing); };
    backing.signedIn = [&sharing] { return sharing.isAvailable(); };
    return backing;
}

CloudServices::CloudServices(UserProfile& profile, ProfileDirectory& directory, SettingsStore& settings,
                             Backing backing, QObject* parent)
    : QObject(parent), backing_(std::move(backing)) {
    if (!backing_.executor) {
        pool_ = std::make_unique<QThreadPool>();
        backing_.executor = [pool = pool_.get()](std::function<void()> job) { pool->start(std::move(job)); };
    }
    if (!backing_.signedIn)
        backing_.signedIn = [] { return false; };
    profileSync_ = std::make_unique<ProfileSync>(profile, directory, settings, backing_.profile);
    profileSync_->setExecutor(backing_.executor);
    email_ = std::make_unique<EmailSubscription>(settings, backing_.email);
    email_->setExecutor(backing_.executor);
    connect(this, &CloudServices::accountChanged, profileSync_.get(), &ProfileSync::accountChanged);
    connect(this, &CloudServices::accountChanged, email_.get(), &EmailSubscription::kick);
}

CloudServices::~CloudServices() {
    // Store work reads the services' store; a call still waiting for the network is left behind (the
    // process is ending) rather than freed under it, at quit once the quit's time limit has passed.
    const int waitMs = poolWaitMilliseconds(quitBy_, 3000);
    if (pool_ && !pool_->waitForDone(waitMs))
        (void)pool_.release();
}

void CloudServices::quitting(double seconds) {
    quitBy_ = std::chrono::steady_clock::now() +
              std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

void CloudServices::start() {
    profileSync_->start();
    email_->start();
}

void CloudServices::activated() {
    profileSync_->activated();
    email_->kick();
    if (served_)
        served_->accountChanged();
}

bool CloudServices::showsEmailUpdates() const {
    const bool offered = backing_.email.offered && backing_.email.offered();
    return offered || email_->entry().has_value() || email_->isPending();
}

std::optional<std::string> CloudServices::subscribedAddress() const {
    if (const auto& entry = email_->entry())
        return entry->email;
    return std::nullopt;
}

void CloudServices::work(std::function<std::function<void()>()> job) {
    runInBackground(this, backing_.executor, std::move(job));
}

void CloudServices::serve(OnboardingAccount& account, std::function<void()> openSettings) {
    if (served_) {
        disconnect(email_.get(), nullptr, served_, nullptr);
        disconnect(this, nullptr, served_, nullptr);
    }
    served_ = &account;
    OnboardingAccount::Services services;
    const QPointer<CloudServices> self(this);
    services.status = [self](std::function<void(OnboardingAccount::Status)> answer) {
        if (!self || !self->backing_.status)
            return answer(OnboardingAccount::Status::notSetUp);
        auto status = self->backing_.status;
        self->work([status, answer]() -> std::function<void()> {
            const CloudAccount::Status found = status();
            return [answer, found] { answer(onboardingStatus(found)); };
        });
    };
    services.emailOffered = [self] {
        return self && self->backing_.email.offered && self->backing_.email.offered();
    };
    services.signedIn = [self] { return self && self->backing_.signedIn(); };
    services.subscription = [self] {
        OnboardingModel::Subscription shown;
        if (!self)
            return shown;
        if (const auto& entry = self->email_->entry()) {
            shown.email = entry->email;
            shown.since = entry->since;
        }
        shown.pending = self->email_->isPending();
        return shown;
    };
    services.subscribe = [self](const std::string& address) {
        if (self)
            self->email_->subscribe(address);
    };
    services.unsubscribe = [self] {
        if (self)
            self->email_->unsubscribe();
    };
    services.syncEmail = [self](std::function<void()> done) {
        if (self)
            self->email_->sync(std::move(done));
    };
    services.syncProfile = [self](std::function<void(bool)> done) {
        if (self)
            self->profileSync_->sync(true, std::move(done));
    };
    services.openSettings = std::move(openSettings);
    account.setServices(std::move(services));
    OnboardingAccount* target = &account;
    connect(email_.get(), &EmailSubscription::entryChanged, target, &OnboardingAccount::subscriptionChanged);
    connect(email_.get(), &EmailSubscription::pendingChanged, target, &OnboardingAccount::subscriptionChanged);
    connect(this, &CloudServices::accountChanged, target, &OnboardingAccount::accountChanged);
}

} // namespace pelto
