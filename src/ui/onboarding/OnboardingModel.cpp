#include "ui/onboarding/OnboardingModel.h"

#include "services/UserProfile.h"

#include <algorithm>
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

} // namespace

OnboardingModel::OnboardingModel(Mode mode, UserProfile& profile, QObject* parent)
    : QObject(parent), mode_(mode), profile_(profile), step_(firstStep(mode)), name_(profile.name()),
      initialName_(name_) {}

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
        return emailAvailable_;
    }
    return false;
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

void OnboardingModel::next() {
    if (!canContinue())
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
        profile_.update(chosen, profile_.photo());
    }
    if (has(Step::storage) && onStorage)
        onStorage(storage_, takeFiles_ && filesComing() > 0);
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
