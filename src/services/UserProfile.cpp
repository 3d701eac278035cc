#include "services/UserProfile.h"

#include "services/Inbox.h"
#include "services/ProfileFiles.h"
#include "services/SettingsStore.h"

#include <QDateTime>

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fs = std::filesystem;

namespace pelto {

namespace {

const std::string nameKey = "PeltoProfileName";
const std::string versionKey = "PeltoProfileVersion";
const std::string iCloudNameKey = "PeltoProfileICloudName";
const std::string onboardingDoneKey = "PeltoOnboardingDone";
constexpr const char* photoFileName = "photo.jpg";

// A stored version read as a number: whole numbers as they are, other finite numbers cut towards
// zero and held within 64 bits; nothing else counts.
std::int64_t storedVersion(const SettingsStore& settings) {
    if (const auto whole = settings.integer(versionKey))
        return *whole;
    const auto number = settings.number(versionKey);
    if (!number)
        return 0;
    constexpr double top = 9223372036854775807.0;
    if (*number >= top)
        return std::numeric_limits<std::int64_t>::max();
    if (*number <= -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(*number));
}

std::optional<std::string> readPhoto(const std::optional<fs::path>& directory) {
    if (!directory)
        return std::nullopt;
    return ProfileFiles::read(*directory / photoFileName);
}

} // namespace

UserProfile::UserProfile(SettingsStore& settings, std::optional<fs::path> directory, NowMilliseconds now,
                         QObject* parent)
    : QObject(parent), settings_(settings), directory_(std::move(directory)), now_(std::move(now)) {
    if (const auto stored = settings_.string(nameKey))
        customName_ = clean(*stored);
    version_ = storedVersion(settings_);
    if (const auto stored = settings_.string(iCloudNameKey))
        iCloudName_ = clean(*stored);
    photo_ = readPhoto(directory_);
}

std::optional<fs::path> UserProfile::defaultDirectory() {
    return ProfileFiles::dataFolder("Profile");
}

ProfileEditRequests& ProfileEditRequests::instance() {
    static ProfileEditRequests requests;
    return requests;
}

UserProfile::NowMilliseconds UserProfile::systemNow() {
    return [] { return static_cast<std::int64_t>(QDateTime::currentMSecsSinceEpoch()); };
}

std::optional<std::string> UserProfile::clean(std::string_view name) {
    return cleanPersonName(name);
}

std::string UserProfile::initial(std::string_view name) {
    return personInitial(name);
}

std::string UserProfile::macUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // The full name is the first comma-separated field of the GECOS text.
    std::string gecos = found->pw_gecos ? found->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    std::string full = trimHorizontalSpace(gecos);
    if (!full.empty())
        return full;
    return found->pw_name ? found->pw_name : "";
}

void UserProfile::setUser(std::optional<std::string> user) {
    user_ = std::move(user);
    Q_EMIT userSet();
}

std::string UserProfile::name() const {
    if (customName_)
        return *customName_;
    return fallbackName();
}

std::string UserProfile::fallbackName() const {
    if (iCloudName_)
        return *iCloudName_;
    return macUserName();
}

bool UserProfile::onboardingDone() const {
    return settings_.boolean(onboardingDoneKey).value_or(false);
}

void UserProfile::setOnboardingDone(bool done) {
    settings_.set(onboardingDoneKey, done);
}

void UserProfile::setCustomName(std::optional<std::string> name) {
    customName_ = std::move(name);
    if (customName_)
        settings_.set(nameKey, *customName_);
    else
        settings_.remove(nameKey);
    Q_EMIT customNameSet();
}

void UserProfile::setPhoto(std::optional<std::string> photo) {
    photo_ = std::move(photo);
    if (directory_) {
        // A failed write leaves the photo set in memory; the next change writes the file again.
        const fs::path file = *directory_ / photoFileName;
        std::error_code ignored;
        if (photo_) {
            fs::create_directories(*directory_, ignored);
            ProfileFiles::writeAtomically(file, *photo_);
        } else {
            fs::remove(file, ignored);
        }
    }
    Q_EMIT photoSet();
}

void UserProfile::setVersion(std::int64_t version) {
    version_ = version;
    settings_.set(versionKey, version_);
    Q_EMIT versionSet();
}

bool UserProfile::update(std::string_view name, const std::optional<std::string>& photo) {
    std::optional<std::string> cleaned = clean(name);
    if (cleaned == customName_ && photo == photo_)
        return false;
    setCustomName(std::move(cleaned));
    if (photo != photo_)
        setPhoto(photo);
    // At the top of the range the version stays: a new one would not fit, and a lower one would lose
    // to the cloud's copy.
    const std::int64_t next =
        version_ == std::numeric_limits<std::int64_t>::max() ? version_ : std::max(version_ + 1, now_());
    setVersion(next);
    return true;
}

void UserProfile::adopt(const std::optional<std::string>& name, const std::optional<std::string>& photo,
                        std::int64_t version) {
    setCustomName(name ? clean(*name) : std::nullopt);
    if (photo != photo_)
        setPhoto(photo);
    setVersion(version);
}

void UserProfile::noteICloudName(const std::optional<std::string>& name) {
    if (!name)
        return;
    std::optional<std::string> cleaned = clean(*name);
    if (!cleaned || cleaned == iCloudName_)
        return;
    iCloudName_ = std::move(cleaned);
    settings_.set(iCloudNameKey, *iCloudName_);
    Q_EMIT iCloudNameSet();
}

UserProfile::Reconcile UserProfile::reconcile(const std::optional<ProfileDirectory::Entry>& entry,
                                              Contact contact) const {
    if (!entry || entry->version <= 0)
        return Upload{};
    if (version_ < entry->version)
        return Adopt{*entry};
    if (contact == Contact::first && ((!customName_ && entry->name) || (!photo_ && entry->photo)))
        return Merge{customName_ ? customName_ : entry->name, photo_ ? photo_ : entry->photo};
    return Upload{};
}

} // namespace pelto
