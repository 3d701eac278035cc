#include "ui/onboarding/OnboardingModel.h"

#include "services/EmailAddress.h"
#include "services/ProfilePhoto.h"
#include "services/UserProfile.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace pelto {

namespace {

OnboardingModel::Step firstStep(OnboardingModel::Mode mode) {
    switch (mode) {
    case OnboardingModel::Mode::firstStart:
        return OnboardingModel::Step::welcome;
    case OnboardingModel::Mode::profile:
        return OnboardingModel::Step::profile;
    case OnboardingModel::Mode::storage:
        return OnboardingModel::Step::storage;
    case OnboardingModel::Mode::email:
        return OnboardingModel::Step::email;
    }
    return OnboardingModel::Step::welcome;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

OnboardingModel::AccountTexts OnboardingModel::accountTexts(ICloud state) {
    static const std::string shortHelp = "Opens Preferences \u203a Sharing Account\u2026";
    static const std::string usesThisComputer =
        "Pelto uses this computer's sharing account. People invite you with its email address, listed "
        "in its settings. Signing out is for all of Pelto on this computer.";
    switch (state) {
    case ICloud::checking:
        return {"Checking the sharing account\u2026", usesThisComputer, std::nullopt, shortHelp};
    case ICloud::signedIn:
        return {"Signed in to the sharing account", usesThisComputer, "Switch or Sign Out\u2026",
                "Opens Preferences \u203a Sharing Account\u2026: see the address, use another account, or "
                "sign out (for all of Pelto on this computer)"};
    case ICloud::signedOut:
        return {"Not signed in to a sharing account",
                "Sign in with the account people invite you with, to share files and get invitations.",
                "Sign In\u2026", shortHelp};
    case ICloud::notReady:
        return {"The sharing account isn't ready yet",
                "This can take a moment after signing in. If it stays, check the account in Preferences "
                "\u203a Sharing Account\u2026",
                "Open Account Settings", shortHelp};
    case ICloud::restricted:
        return {"Sharing is restricted on this computer",
                "The computer's administrator limits the sharing account. Sharing and invitations need it.",
                "Open Account Settings", shortHelp};
    case ICloud::notSetUp:
        return {"Sharing isn't set up in this build",
                "Sharing and invitations aren't available in this build of Pelto.", std::nullopt, shortHelp};
    case ICloud::unreachable:
        return {"Couldn't reach the sharing account",
                "Sharing and invitations need it. Check the internet connection; files on this computer "
                "work as always.",
                "Open Account Settings", shortHelp};
    }
    return {};
}

OnboardingModel::OnboardingModel(Mode mode, UserProfile& profile, QObject* parent)
    : QObject(parent), mode_(mode), profile_(profile), step_(firstStep(mode)), name_(profile.name()),
      initialName_(name_), photo_(profile.photo()), initialPhoto_(photo_) {
    // Delivered on a later turn, like every change that arrives from the cloud.
    connect(&profile_, &UserProfile::versionSet, this, &OnboardingModel::follow, Qt::QueuedConnection);
}

void OnboardingModel::follow() {
    if (name_ == initialName_)
        name_ = profile_.name();
    if (photo_ == initialPhoto_)
        photo_ = profile_.photo();
    initialName_ = profile_.name();
    initialPhoto_ = profile_.photo();
    Q_EMIT changed();
}

void OnboardingModel::setPhoto(std::optional<std::string> photo) {
    if (photo == photo_)
        return;
    photo_ = std::move(photo);
    Q_EMIT changed();
}

void OnboardingModel::setZoom(double zoom) {
    zoom_ = std::max(1.0, zoom);
    Q_EMIT changed();
}

void OnboardingModel::setOffset(Point offset) {
    offset_ = {std::clamp(offset.x, -1.0, 1.0), std::clamp(offset.y, -1.0, 1.0)};
    Q_EMIT changed();
}

void OnboardingModel::clearProblem() {
    if (!problem_)
        return;
    problem_.reset();
    Q_EMIT changed();
}

void OnboardingModel::startCropping(BitmapPtr image) {
    if (!image) {
        problem_ = "That file isn't a picture Pelto can read.";
        Q_EMIT changed();
        return;
    }
    problem_.reset();
    zoom_ = 1.0;
    offset_ = {0, 0};
    cropping_ = std::move(image);
    Q_EMIT changed();
}

void OnboardingModel::applyCrop() {
    if (!cropping_)
        return;
    const Rect square =
        ProfilePhoto::cropRect(Size{double(cropping_->width()), double(cropping_->height())}, zoom_, offset_);
    if (std::optional<std::string> made = ProfilePhoto::make(cropping_, square))
        photo_ = std::move(made);
    else
        problem_ = "That picture couldn't be used.";
    cropping_.reset();
    Q_EMIT changed();
}

void OnboardingModel::cancelCrop() {
    if (!cropping_)
        return;
    cropping_.reset();
    Q_EMIT changed();
}

std::vector<OnboardingModel::Step> OnboardingModel::steps() const {
    if (mode_ != Mode::firstStart)
        return {firstStep(mode_)};
    std::vector<Step> all{Step::welcome, Step::profile, Step::storage};
    if (emailAvailable_)
        all.push_back(Step::email);
    return all;
}

bool OnboardingModel::isLast() const {
    const std::vector<Step> all = steps();
    const auto at = std::find(all.begin(), all.end(), step_);
    return at == all.end() || at + 1 == all.end();
}

bool OnboardingModel::canContinue() const {
    switch (step_) {
    case Step::welcome:
        return true;
    case Step::profile:
        return UserProfile::clean(name_).has_value();
    case Step::storage:
        if (places_.counting)
            return false;
        return storage_ == FileStorage::Location::thisMac || places_.cloudAvailable;
    case Step::email:
        if (mode_ == Mode::email && !emailAvailable_)
            return false; // the e-mail sheet has nothing to save without sign-up offered
        if (emailProblem())
            return false;
        // An emptied address with the box still ticked is no way to end a sign-up: Unsubscribe is.
        if (subscription_.email && emailConsent_)
            return !EmailAddress::clean(email_).empty();
        return true;
    }
    return false;
}

std::optional<std::string> OnboardingModel::emailProblem() const {
    const std::string trimmed = EmailAddress::clean(email_);
    if (!trimmed.empty() && !EmailAddress::isValid(trimmed))
        return "This doesn't look like an email address.";
    return std::nullopt;
}

std::optional<std::string> OnboardingModel::emailHint() const {
    const std::string trimmed = EmailAddress::clean(email_);
    if (!emailConsent_ && !subscription_.email && !trimmed.empty() && EmailAddress::isValid(trimmed))
        return "Tick the box to sign up, or leave the address empty.";
    if (emailConsent_ && trimmed.empty())
        return subscription_.email ? "Enter an address, or use Unsubscribe."
                                   : "Enter your address to sign up, or untick the box.";
    return std::nullopt;
}

std::string OnboardingModel::greeting() const {
    std::istringstream words(name_);
    std::string first;
    if (returning_ && (words >> first))
        return "Welcome back, " + first;
    return "Welcome to Pelto";
}

int OnboardingModel::filesComing() const {
    if (storage_ == places_.current)
        return 0;
    const auto found = places_.filesToTake.find(storage_);
    return found == places_.filesToTake.end() ? 0 : found->second;
}

void OnboardingModel::setName(const std::string& name) {
    if (name == name_)
        return;
    name_ = name;
    Q_EMIT changed();
}

void OnboardingModel::setStorage(FileStorage::Location storage) {
    if (storage == storage_)
        return;
    storage_ = storage;
    Q_EMIT changed();
}

void OnboardingModel::setTakeFiles(bool take) {
    if (take == takeFiles_)
        return;
    takeFiles_ = take;
    Q_EMIT changed();
}

void OnboardingModel::setPlaces(StoragePlaces places) {
    places_ = std::move(places);
    Q_EMIT changed();
}

void OnboardingModel::setReturning(bool returning) {
    if (returning == returning_)
        return;
    returning_ = returning;
    Q_EMIT changed();
}

void OnboardingModel::setICloud(ICloud state) {
    if (state == icloud_)
        return;
    icloud_ = state;
    Q_EMIT changed();
}

void OnboardingModel::setEmailAvailable(bool available) {
    if (available == emailAvailable_)
        return;
    emailAvailable_ = available;
    Q_EMIT changed();
}

void OnboardingModel::setEmail(const std::string& email) {
    if (email == email_)
        return;
    email_ = email;
    Q_EMIT changed();
}

void OnboardingModel::setEmailConsent(bool consent) {
    if (consent == emailConsent_)
        return;
    emailConsent_ = consent;
    Q_EMIT changed();
}

void OnboardingModel::setSubscription(Subscription subscription) {
    if (subscription == subscription_)
        return;
    subscription_ = std::move(subscription);
    Q_EMIT changed();
}

void OnboardingModel::unsubscribe() {
    if (!subscription_.email)
        return;
    if (onUnsubscribe)
        onUnsubscribe();
    subscription_.email.reset();
    subscription_.since.reset();
    email_.clear();
    emailConsent_ = false;
    justUnsubscribed_ = true;
    Q_EMIT changed();
}

void OnboardingModel::profileArrived() {
    // What the person edited on the sheet survives; what is untouched follows the profile.
    follow();
    setReturning(profile_.isSet());
}

void OnboardingModel::next() {
    if (step_ == Step::email && emailProblem() && !emailSubmitTried_) {
        // From now on the step shows the problem even while the field keeps the focus.
        emailSubmitTried_ = true;
        Q_EMIT changed();
    }
    if (!canContinue() || cropping_)
        return;
    const std::vector<Step> all = steps();
    const auto at = std::find(all.begin(), all.end(), step_);
    if (at == all.end() || at + 1 == all.end()) {
        finish();
        return;
    }
    step_ = *(at + 1);
    Q_EMIT changed();
}

void OnboardingModel::back() {
    if (cropping_)
        return;
    const std::vector<Step> all = steps();
    const auto at = std::find(all.begin(), all.end(), step_);
    if (at == all.end() || at == all.begin())
        return;
    step_ = *(at - 1);
    Q_EMIT changed();
}

void OnboardingModel::finish() {
    const std::vector<Step> all = steps();
    const auto has = [&](Step s) { return std::find(all.begin(), all.end(), s) != all.end(); };
    if (has(Step::profile)) {
        // An untouched field keeps what the profile holds now, a name that arrived meanwhile included.
        const std::string chosen = name_ == initialName_ ? profile_.name() : name_;
        const std::optional<std::string> picture = photo_ == initialPhoto_ ? profile_.photo() : photo_;
        profile_.update(chosen, picture);
    }
    if (has(Step::storage) && onStorage)
        onStorage(storage_, takeFiles_ && filesComing() > 0);
    if (has(Step::email) && emailAvailable_) {
        const std::string trimmed = EmailAddress::clean(email_);
        if (emailConsent_ && EmailAddress::isValid(trimmed)) {
            // The same address in another letter case is the sign-up already made (maybe elsewhere).
            if ((!subscription_.email || lowered(*subscription_.email) != lowered(trimmed)) && onSubscribe)
                onSubscribe(trimmed);
        } else if (subscription_.email && !emailConsent_ && onUnsubscribe) {
            onUnsubscribe();
        }
    }
    if (mode_ == Mode::firstStart)
        profile_.setOnboardingDone(true);
    if (onClose)
        onClose(true);
}

void OnboardingModel::dismiss() {
    if (mode_ == Mode::firstStart)
        profile_.setOnboardingDone(true);
    if (onClose)
        onClose(false);
}

} // namespace pelto
