#include "cloud/ProfileSync.h"

#include "cloud/Background.h"
#include "services/ProfilePhoto.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include <QPointer>
#include <QTimer>

#include <set>

namespace pelto {

namespace {

constexpr const char* kUserKey = "PeltoProfileICloudUser";
constexpr const char* kSyncedKey = "PeltoProfileSyncedVersion";
constexpr const char* kOwnerKey = "PeltoProfileICloudOwner";
constexpr const char* kCheckedKey = "PeltoProfileICloudCheckedUsers";
const cloud::ZoneID kUsersZone{"_defaultZone", cloud::kCurrentUserDefaultName};

double profileNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// Whether `record` is `user`'s own user record: a record that anyone else made under that name is no
/// profile of theirs.
bool writtenByItsUser(const cloud::Record& record, const std::string& user, cloud::Backend& store) {
    if (record.recordType != "Users" || !record.creatorUserRecordName)
        return false;
    const std::string& creator = *record.creatorUserRecordName;
    return creator == user ||
           (creator == cloud::kCurrentUserDefaultName && user == store.currentUserRecordName());
}

std::set<std::string> checkedUsers(SettingsStore& settings) {
    std::set<std::string> out;
    if (auto array = settings.array(kCheckedKey))
        for (const auto& v : *array)
            if (const auto* s = v.as<std::string>())
                out.insert(*s);
    return out;
}

} // namespace

// ---- store operations

std::optional<ProfileDirectory::Entry> ProfileSync::entryFrom(const cloud::Record& record, double now) {
    const auto* version = record.get<std::int64_t>("profileVersion");
    if (!version || *version <= 0)
        return std::nullopt;
    ProfileDirectory::Entry entry;
    entry.version = *version;
    if (const auto* photo = record.get<cloud::Bytes>("profilePhoto");
        photo && ProfilePhoto::isValid(photo->data))
        entry.photo = photo->data;
    if (const auto* name = record.get<std::string>("profileName"))
        entry.name = UserProfile::clean(*name);
    entry.fetched = now;
    return entry;
}

ProfileDirectory::Answer ProfileSync::fetch(CloudSharing& sharing, const std::string& user) {
    if (!sharing.isAvailable())
        return std::nullopt;
    try {
        auto r = sharing.backend()
                     .fetchRecords(cloud::Scope::publicDatabase, {{user, kUsersZone}}, std::nullopt)
                     .at(0);
        if (r.ok() && !writtenByItsUser(*r.record, user, sharing.backend()))
            return std::optional(std::optional<ProfileDirectory::Entry>{});
        if (r.ok())
            return std::optional(entryFrom(*r.record, profileNow()));
        if (r.error == cloud::CloudErrorCode::unknownItem)
            return std::optional(std::optional<ProfileDirectory::Entry>{});
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

ProfileSync::SaveResult ProfileSync::save(CloudSharing& sharing, const std::string& user,
                                          const std::optional<std::string>& name,
                                          const std::optional<std::string>& photo, std::int64_t version) {
    if (!sharing.isAvailable())
        return {};
    try {
        auto& store = sharing.backend();
        auto r = store.fetchRecords(cloud::Scope::publicDatabase, {{user, kUsersZone}}, std::nullopt).at(0);
        cloud::Record record;
        if (r.ok() && !writtenByItsUser(*r.record, user, store))
            return {};
        if (r.ok()) {
            record = *r.record;
            if (auto cloudEntry = entryFrom(record, profileNow());
                cloudEntry && cloudEntry->version > version)
                return {SaveKind::newer, cloudEntry};
        } else if (r.error == cloud::CloudErrorCode::unknownItem) {
            // A user record that does not exist yet is made by its first save.
            record.recordType = "Users";
            record.id = {user, kUsersZone};
        } else {
            return {};
        }
        if (name)
            record.fields["profileName"] = *name;
        else
            record.fields.erase("profileName");
        if (photo)
            record.fields["profilePhoto"] = cloud::Bytes{*photo};
        else
            record.fields.erase("profilePhoto");
        record.fields["profileVersion"] = version;
        auto result = store.modifyRecords(cloud::Scope::publicDatabase, {record}, {},
                                          cloud::SavePolicy::ifServerRecordUnchanged, true);
        for (const auto& s : result.saved)
            if (!s.ok())
                return {};
        return {SaveKind::saved, std::nullopt};
    } catch (const std::exception&) {
        return {};
    }
}

std::string ProfileSync::createSchema(CloudSharing& sharing) {
    sharing.requireAvailable();
    auto& store = sharing.backend();
    const cloud::RecordID me{store.currentUserRecordName(), kUsersZone};
    auto r = store.fetchRecords(cloud::Scope::publicDatabase, {me}, std::nullopt).at(0);
    cloud::Record record;
    if (r.ok()) {
        record = *r.record;
        if (record.field("profileVersion"))
            return "Users.profileName/profilePhoto/profileVersion (public)";
    } else if (r.error == cloud::CloudErrorCode::unknownItem) {
        record.recordType = "Users";
        record.id = me;
    } else {
        throw cloud::CloudError(*r.error, r.errorMessage);
    }
    auto saveOnce = [&] {
        auto result = store.modifyRecords(cloud::Scope::publicDatabase, {record}, {},
                                          cloud::SavePolicy::allKeys, false);
        const auto& s = result.saved.at(0);
        if (!s.ok())
            throw cloud::CloudError(*s.error, s.errorMessage);
        record = *s.record;
    };
    record.fields["profileName"] = std::string("Schema");
    record.fields["profilePhoto"] = cloud::Bytes{"\xFF\xD8"};
    record.fields["profileVersion"] = std::int64_t(0);
    saveOnce();
    for (const char* key : {"profileName", "profilePhoto", "profileVersion"})
        record.fields.erase(key);
    saveOnce();
    return "Users.profileName/profilePhoto/profileVersion (public)";
}

ProfileSync::Cloud ProfileSync::storeCloud(CloudSharing& sharing) {
    Cloud c;
    c.available = [&sharing] { return sharing.isAvailable(); };
    c.account = [&sharing] { return CloudAccount::status(sharing); };
    c.userID = [&sharing]() -> std::optional<std::string> {
        try {
            return sharing.backend().currentUserRecordName();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    c.fetch = [&sharing](const std::string& user) { return fetch(sharing, user); };
    c.save = [&sharing](const std::string& user, const std::optional<std::string>& name,
                        const std::optional<std::string>& photo,
                        std::int64_t version) { return save(sharing, user, name, photo, version); };
    return c;
}

// ---- the instance

ProfileSync::ProfileSync(UserProfile& profile, ProfileDirectory& directory, SettingsStore& settings,
                         Cloud cloud, QObject* parent)
    : QObject(parent), profile_(profile), directory_(directory), settings_(settings),
      cloud_(std::move(cloud)), clock_(profileNow) {
    later_ = [this](double seconds, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(fn));
    };
    ownUser_ = settings_.string(kUserKey);
    if (auto value = settings_.value(kSyncedKey)) {
        if (const auto* n = value->as<std::int64_t>())
            syncedVersion_ = *n;
        else if (const auto* d = value->as<double>())
            syncedVersion_ = static_cast<std::int64_t>(*d);
    }
    profile_.setUser(ownUser_);
}

ProfileSync::~ProfileSync() = default;

void ProfileSync::background(std::function<std::function<void()>()> work) {
    runInBackground(this, executor_, std::move(work));
}

void ProfileSync::start() {
    if (!cloud_.available() || started_)
        return;
    started_ = true;
    QPointer<ProfileSync> self(this);
    auto fetchUser = cloud_.fetch;
    directory_.setLoader(
        [self, fetchUser](const std::string& user, std::function<void(ProfileDirectory::Answer)> reply) {
            if (!self)
                return reply(std::nullopt);
            self->background([fetchUser, user, reply]() -> std::function<void()> {
                auto answer = fetchUser(user);
                return [reply, answer] { reply(answer); };
            });
        });
    // Local edits go up a second after the last one.
    connect(&profile_, &UserProfile::versionSet, this, [this] {
        const std::uint64_t generation = ++debounceGeneration_;
        QPointer<ProfileSync> guard(this);
        later_(1.0, [guard, generation] {
            if (guard && generation == guard->debounceGeneration_)
                guard->uploadIfNeeded();
        });
    });
    if (auto* sharing = qobject_cast<CloudSharing*>(parent()))
        connect(sharing, &CloudSharing::accountChanged, this, &ProfileSync::accountChanged);
    sync(true);
}

void ProfileSync::accountChanged() {
    userVerified_ = false;
    sync(true);
}

void ProfileSync::sync(bool force, std::function<void(bool)> done) {
    if (inFlight_) {
        if (force)
            runAgain_ = true;
        if (done)
            waiters_.push_back(std::move(done));
        return;
    }
    if (!cloud_.available() || (!force && clock_() - lastCheck_ <= checkInterval)) {
        if (done)
            done(hasSynced());
        return;
    }
    lastCheck_ = clock_();
    inFlight_ = true;
    compare([this, done = std::move(done)](bool result) {
        inFlight_ = false;
        // Callers who arrived during the check get its answer; the caller who started it gets the
        // answer of the forced check that one of them asked for, if any.
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& w : waiters)
            w(result);
        if (runAgain_) {
            runAgain_ = false;
            sync(true, done);
            return;
        }
        if (done)
            done(result);
    });
}

void ProfileSync::compare(std::function<void(bool)> finished) {
    background([this, account = cloud_.account, finished]() -> std::function<void()> {
        const auto status = account();
        return [this, status, finished] {
            if (status != CloudAccount::Status::available) {
                if (status == CloudAccount::Status::notReady || status == CloudAccount::Status::restricted ||
                    status == CloudAccount::Status::unknown)
                    retryLater();
                return finished(hasSynced());
            }
            resolveOwnUser([this, finished](std::optional<std::string> user) {
                if (!user) {
                    retryLater();
                    return finished(hasSynced());
                }
                background([this, fetchUser = cloud_.fetch, u = *user, finished]() -> std::function<void()> {
                    auto answer = fetchUser(u);
                    return [this, u, answer, finished] {
                        if (!answer) {
                            retryLater();
                            return finished(hasSynced());
                        }
                        compareWith(u, *answer);
                        finished(answer->has_value());
                    };
                });
            });
        };
    });
}

void ProfileSync::compareWith(const std::string& user, const std::optional<ProfileDirectory::Entry>& remote) {
    auto checked = checkedUsers(settings_);
    const bool firstContact = !checked.count(user);
    checked.insert(user);
    SettingArray array;
    for (const auto& u : checked)
        array.push_back(SettingValue(u));
    settings_.set(kCheckedKey, array);
    const auto previousOwner = settings_.string(kOwnerKey);
    settings_.set(kOwnerKey, user);
    setSynced(remote ? std::optional(remote->version) : std::nullopt);
    if (previousOwner && *previousOwner != user) {
        // This computer's account now belongs to someone else: their profile, not the last one's.
        if (remote)
            profile_.adopt(remote->name, remote->photo, remote->version);
        else
            profile_.adopt(std::nullopt, std::nullopt, 0);
        return;
    }
    auto decision =
        profile_.reconcile(remote, firstContact ? UserProfile::Contact::first : UserProfile::Contact::again);
    if (auto* adopt = std::get_if<UserProfile::Adopt>(&decision)) {
        profile_.adopt(adopt->entry.name, adopt->entry.photo, adopt->entry.version);
    } else if (auto* merge = std::get_if<UserProfile::Merge>(&decision)) {
        profile_.update(merge->name.value_or(""), merge->photo);
    } else {
        uploadIfNeeded();
    }
    if (!uploading_ && !uploadTest(user))
        retrySucceeded();
}

bool ProfileSync::uploadTest(const std::string& user) const {
    if (settings_.string(kOwnerKey) != user)
        return false;
    const std::int64_t v = profile_.version();
    const bool ahead = syncedVersion_ ? *syncedVersion_ < v : v > 0;
    return ahead && (profile_.isSet() || syncedVersion_.has_value());
}

void ProfileSync::uploadIfNeeded() {
    if (!started_ || uploading_ || !ownUser_ || !userVerified_)
        return;
    if (!checkedUsers(settings_).count(*ownUser_) || !uploadTest(*ownUser_))
        return;
    uploading_ = true;
    const std::string user = *ownUser_;
    const auto name = profile_.customName();
    const auto photo = profile_.photo();
    const std::int64_t version = profile_.version();
    background([this, saveProfile = cloud_.save, user, name, photo, version]() -> std::function<void()> {
        auto result = saveProfile(user, name, photo, version);
        return [this, result, version] {
            uploading_ = false;
            switch (result.kind) {
            case SaveKind::newer:
                setSynced(result.newer->version);
                if (profile_.version() < result.newer->version)
                    profile_.adopt(result.newer->name, result.newer->photo, result.newer->version);
                else
                    uploadIfNeeded();
                break;
            case SaveKind::saved:
                retrySucceeded();
                setSynced(version);
                if (version < profile_.version())
                    uploadIfNeeded();
                break;
            case SaveKind::failed:
                retryLater();
                break;
            }
        };
    });
}

void ProfileSync::resolveOwnUser(std::function<void(std::optional<std::string>)> next) {
    if (userVerified_ && ownUser_)
        return next(ownUser_);
    background([this, userID = cloud_.userID, next]() -> std::function<void()> {
        auto answer = userID();
        return [this, answer, next] {
            if (!answer)
                return next(userVerified_ ? ownUser_ : std::nullopt);
            userVerified_ = true;
            if (answer != ownUser_) {
                ownUser_ = answer;
                settings_.set(kUserKey, *answer);
                profile_.setUser(ownUser_);
                Q_EMIT ownUserChanged();
                setSynced(std::nullopt);
            }
            next(answer);
        };
    });
}

void ProfileSync::setSynced(std::optional<std::int64_t> version) {
    if (version == syncedVersion_)
        return;
    syncedVersion_ = version;
    if (version)
        settings_.set(kSyncedKey, *version);
    else
        settings_.remove(kSyncedKey);
    Q_EMIT syncedVersionChanged();
}

void ProfileSync::noticed(std::optional<std::int64_t> version) {
    if (!started_ || !version)
        return;
    const bool aheadOfSynced = syncedVersion_ ? *syncedVersion_ < *version : *version > 0;
    if (profile_.version() < *version && aheadOfSynced)
        sync(true);
}

std::optional<std::string> ProfileSync::user(const std::optional<std::string>& author) const {
    if (!author)
        return std::nullopt;
    if (*author == cloud::kCurrentUserDefaultName)
        return ownUser_;
    return author;
}

void ProfileSync::retryLater() {
    if (!started_)
        return;
    backoff_.schedule(this, firstRetry, longestRetry, later_, [this] { sync(true); });
}

void ProfileSync::retrySucceeded() {
    backoff_.succeeded();
}

} // namespace pelto
