#include "app/shell/OnboardingAccount.h"

#include "editor/EditorClock.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"
#include "ui/controls/Cards.h"
#include "ui/home/HomeStore.h"

#include <QGuiApplication>

namespace pelto {

using ICloud = OnboardingModel::ICloud;
using Mode = OnboardingModel::Mode;

OnboardingAccount::OnboardingAccount(SettingsStore& settings, std::shared_ptr<EditorClock> clock,
                                     QObject* parent)
    : QObject(parent), settings_(settings), clock_(std::move(clock)) {
    setServices({});
}

OnboardingAccount::~OnboardingAccount() = default;

void OnboardingAccount::setServices(Services services) {
    services_ = std::move(services);
    // What is not handed in behaves as a build without the cloud.
    if (!services_.status)
        services_.status = [](const std::function<void(Status)>& answer) { answer(Status::notSetUp); };
    if (!services_.emailOffered)
        services_.emailOffered = [] { return false; };
    if (!services_.signedIn)
        services_.signedIn = [] { return false; };
    if (!services_.subscription)
        services_.subscription = [] { return OnboardingModel::Subscription{}; };
    if (!services_.active)
        services_.active = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
}

ICloud OnboardingAccount::state(Status status) {
    switch (status) {
    case Status::available:
        return ICloud::signedIn;
    case Status::noAccount:
        return ICloud::signedOut;
    case Status::notReady:
        return ICloud::notReady;
    case Status::restricted:
        return ICloud::restricted;
    case Status::notSetUp:
        return ICloud::notSetUp;
    case Status::unknown:
        break;
    }
    return ICloud::unreachable;
}

void OnboardingAccount::attach(OnboardingModel& model) {
    detach();
    model_ = &model;
    showing_ = std::make_unique<QObject>();
    model.openICloudSettings = [this] {
        if (services_.openSettings)
            services_.openSettings();
    };
    mirrorsEmail_ = model.mode() == Mode::firstStart || model.mode() == Mode::email;
    if (mirrorsEmail_) {
        model.onSubscribe = [this](const std::string& address) {
            if (services_.subscribe)
                services_.subscribe(address);
        };
        model.onUnsubscribe = [this] {
            if (services_.unsubscribe)
                services_.unsubscribe();
        };
        model.setEmailAvailable(services_.emailOffered() && services_.signedIn());
        subscriptionChanged();
        if (services_.syncEmail)
            services_.syncEmail({});
    }
    refresh();
    if (services_.syncProfile) {
        const QPointer<QObject> showing = showing_.get();
        const QPointer<OnboardingModel> target = &model;
        services_.syncProfile([showing, target](bool arrived) {
            if (showing && target && arrived)
                target->profileArrived();
        });
    }
    scheduleRecheck();
}

void OnboardingAccount::detach() {
    showing_.reset();
    model_ = nullptr;
    mirrorsEmail_ = false;
}

void OnboardingAccount::refresh() {
    if (!model_)
        return;
    const std::uint64_t question = ++asked_;
    const QPointer<QObject> showing = showing_.get();
    services_.status([this, showing, question](Status status) {
        // A later question makes this answer stale; a closed sheet takes none.
        if (showing && question == asked_)
            apply(status);
    });
}

void OnboardingAccount::apply(Status status) {
    if (!model_)
        return;
    model_->setICloud(state(status));
    if (accountApplied)
        accountApplied(*model_);
    model_->setEmailAvailable(status == Status::available && services_.emailOffered());
}

void OnboardingAccount::accountChanged() {
    if (model_)
        refresh();
}

void OnboardingAccount::scheduleRecheck() {
    if (!showing_)
        return;
    clock_->schedule(recheckSeconds, showing_.get(), [this] {
        // Only while the person could be signing in elsewhere: a usable account, or a build without
        // the cloud, ends the checking by itself.
        if (model_ && services_.active() && model_->icloud() != ICloud::signedIn &&
            model_->icloud() != ICloud::notSetUp)
            refresh();
        scheduleRecheck();
    });
}

void OnboardingAccount::offerEmailUpdatesOnce(const UserProfile& profile, HomeStore& home,
                                              std::function<void()> open) {
    const auto settled = [this] { return settings_.boolean(emailNoticeDoneKey).value_or(false); };
    if (settled() || !profile.onboardingDone() || !services_.emailOffered())
        return;
    const QPointer<OnboardingAccount> self = this;
    const QPointer<HomeStore> where = &home;
    services_.status([self, where, settled, open = std::move(open)](Status status) {
        // Without a usable account nothing is stored: the offer is tried again at the next launch.
        if (!self || !where || status != Status::available || !self->services_.syncEmail)
            return;
        self->services_.syncEmail([self, where, settled, open] {
            if (!self || !where)
                return;
            if (self->services_.subscription().email) {
                self->settings_.set(emailNoticeDoneKey, true); // signed up already, maybe elsewhere
                return;
            }
            if (settled())
                return;
            self->noticeHome_ = where;
            // `then` is copied: clearing the notice destroys the button action that called this.
            const auto answer = [self, where](bool openSheet, std::function<void()> then) {
                if (self)
                    self->settings_.set(emailNoticeDoneKey, true);
                if (where)
                    where->clearNotice();
                if (openSheet && then)
                    then();
            };
            where->setNotice(HomeNotice{
                QString::fromLatin1(emailNoticeID), QStringLiteral("New: email updates about Pelto"),
                QStringLiteral("Get an occasional email about new versions. Optional, and only the developer "
                               "sees your address."),
                QStringLiteral("Sign Up\u2026"), QStringLiteral("No Thanks"),
                [answer, open] { answer(true, open); }, [answer] { answer(false, {}); }});
        });
    });
}

void OnboardingAccount::subscriptionChanged() {
    if (noticeHome_ && services_.subscription().email) {
        // A sign-up made elsewhere answers the banner; another banner stays.
        if (const HomeNotice* shown = noticeHome_->notice();
            shown && shown->id == QLatin1String(emailNoticeID)) {
            settings_.set(emailNoticeDoneKey, true);
            noticeHome_->clearNotice();
        }
        noticeHome_ = nullptr;
    }
    if (!model_ || !mirrorsEmail_)
        return;
    OnboardingModel& model = *model_;
    const OnboardingModel::Subscription& shown = model.subscription();
    // The form is untouched while it still shows the sign-up it was last given.
    const bool untouched = model.email() == shown.email.value_or(std::string()) &&
                           model.emailConsent() == shown.email.has_value();
    const OnboardingModel::Subscription now = services_.subscription();
    model.setSubscription(now);
    if (untouched) {
        model.setEmail(now.email.value_or(std::string()));
        model.setEmailConsent(now.email.has_value());
    }
}

} // namespace pelto
