#include "cloud/EmailSubscription.h"

#include "cloud/Background.h"
#include "cloud/CloudAccount.h"
#include "core/coding/Json.h"
#include "services/EmailAddress.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace pelto {

namespace {

constexpr const char* kKey = "PeltoEmailSubscription";
/// Stored dates count from 1 January 2001, as the settings of this service always have.
constexpr double kEpoch2001 = 978'307'200.0;
const cloud::ZoneID kSubscriberZone{"_defaultZone", cloud::kCurrentUserDefaultName};

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

cloud::RecordID subscriberID(const std::string& user) {
    return {"subscriber-" + user, kSubscriberZone};
}

} // namespace

EmailSubscription::EmailSubscription(SettingsStore& settings, Cloud cloud, QObject* parent)
    : QObject(parent), settings_(settings), cloud_(std::move(cloud)), clock_(secondsNow) {
    later_ = [this](double seconds, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(fn));
    };
    auto data = settings_.data(kKey);
    if (!data)
        return;
    auto j = parseJsonBounded(data->bytes).value_or(Json());
    if (!j.is_object() || !j.contains("pending") || !j["pending"].is_boolean())
        return;
    std::optional<std::string> user;
    std::optional<Entry> entry;
    if (auto u = j.find("user"); u != j.end()) {
        if (!u->is_string())
            return;
        user = u->get<std::string>();
    }
    if (auto e = j.find("entry"); e != j.end()) {
        if (!e->is_object() || !e->contains("email") || !(*e)["email"].is_string() || !e->contains("since") ||
            !(*e)["since"].is_number())
            return;
        entry = Entry{(*e)["email"].get<std::string>(), (*e)["since"].get<double>() + kEpoch2001};
    }
    user_ = user;
    entry_ = entry;
    pending_ = j["pending"].get<bool>();
}

EmailSubscription::~EmailSubscription() = default;

// ---- statics

std::string EmailSubscription::environment() {
#ifdef NDEBUG
    return "Production";
#else
    return "Development";
#endif
}

bool EmailSubscription::isOffered(CloudSharing& sharing, SettingsStore& standardSettings) {
    return sharing.isAvailable() && environment() != "Production" &&
           standardSettings.boolean(developmentKey).value_or(false);
}

bool EmailSubscription::schemaWanted(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--subscriber-schema") != arguments.end();
}

std::string EmailSubscription::appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? "dev" : version.toStdString();
}

bool EmailSubscription::same(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).toLower() == QString::fromStdString(b).toLower();
}

std::optional<EmailSubscription::Entry> EmailSubscription::entryFrom(const cloud::Record& record) {
    const auto* email = record.get<std::string>("email");
    if (!email || email->empty())
        return std::nullopt;
    double since = secondsNow();
    if (const auto* at = record.get<cloud::Date>("consentAt"))
        since = at->seconds;
    else if (record.creationDate)
        since = record.creationDate->seconds;
    return Entry{*email, since};
}

void EmailSubscription::fill(cloud::Record& record, const Entry& entry) {
    record.fields["email"] = entry.email;
    record.fields["consent"] = std::string(consentVersion);
    record.fields["consentAt"] = cloud::Date{entry.since};
    record.fields["appVersion"] = appVersion();
}

EmailSubscription::FetchAnswer EmailSubscription::fetch(CloudSharing& sharing, const std::string& user) {
    if (!sharing.isAvailable())
        return {true, std::nullopt};
    try {
        auto r = sharing.backend()
                     .fetchRecords(cloud::Scope::publicDatabase, {subscriberID(user)}, std::nullopt)
                     .at(0);
        if (r.ok())
            return {false, entryFrom(*r.record)};
        if (r.error == cloud::CloudErrorCode::unknownItem)
            return {false, std::nullopt};
    } catch (const std::exception&) {
    }
    return {true, std::nullopt};
}

bool EmailSubscription::save(CloudSharing& sharing, const std::string& user, const Entry& entry) {
    if (!sharing.isAvailable())
        return false;
    try {
        auto& store = sharing.backend();
        auto r = store.fetchRecords(cloud::Scope::publicDatabase, {subscriberID(user)}, std::nullopt).at(0);
        cloud::Record record;
        if (r.ok()) {
            record = *r.record;
        } else if (r.error == cloud::CloudErrorCode::unknownItem) {
            record.recordType = "Subscriber";
            record.id = subscriberID(user);
        } else {
            return false;
        }
        fill(record, entry);
        auto result = store.modifyRecords(cloud::Scope::publicDatabase, {record}, {},
                                          cloud::SavePolicy::changedKeys, true);
        return std::all_of(result.saved.begin(), result.saved.end(), [](const auto& s) { return s.ok(); });
    } catch (const std::exception&) {
        return false;
    }
}

bool EmailSubscription::remove(CloudSharing& sharing, const std::string& user) {
    if (!sharing.isAvailable())
        return false;
    try {
        auto result = sharing.backend().modifyRecords(cloud::Scope::publicDatabase, {}, {subscriberID(user)},
                                                      cloud::SavePolicy::ifServerRecordUnchanged, true);
        const auto& r = result.deleted.at(0);
        return r.ok() || r.error == cloud::CloudErrorCode::unknownItem;
    } catch (const std::exception&) {
        return false;
    }
}

EmailSubscription::Cloud EmailSubscription::storeCloud(CloudSharing& sharing,
                                                       SettingsStore& standardSettings) {
    Cloud c;
    c.available = [&sharing] { return sharing.isAvailable(); };
    c.offered = [&sharing, &standardSettings] { return isOffered(sharing, standardSettings); };
    c.signedIn = [&sharing] { return CloudAccount::status(sharing) == CloudAccount::Status::available; };
    c.userID = [&sharing]() -> std::optional<std::string> {
        try {
            return sharing.backend().currentUserRecordName();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    c.fetch = [&sharing](const std::string& user) { return fetch(sharing, user); };
    c.save = [&sharing](const std::string& user, const Entry& entry) { return save(sharing, user, entry); };
    c.remove = [&sharing](const std::string& user) { return remove(sharing, user); };
    return c;
}

// ---- local state

void EmailSubscription::set(std::optional<Entry> entry, bool pending) {
    if (entry != entry_) {
        entry_ = std::move(entry);
        Q_EMIT entryChanged();
    }
    if (pending != pending_) {
        pending_ = pending;
        Q_EMIT pendingChanged();
    }
    store();
}

void EmailSubscription::store() {
    nlohmann::json j{{"pending", pending_}};
    if (user_)
        j["user"] = *user_;
    if (entry_)
        j["entry"] = {{"email", entry_->email}, {"since", entry_->since - kEpoch2001}};
    settings_.set(kKey, SettingData{j.dump()});
}

void EmailSubscription::start() {
    if (!cloud_.available() || started_)
        return;
    if (!cloud_.offered() && !entry_ && !pending_)
        return;
    started_ = true;
    if (auto* sharing = qobject_cast<CloudSharing*>(parent()))
        connect(sharing, &CloudSharing::accountChanged, this, [this] { kick(); });
    kick();
}

void EmailSubscription::subscribe(const std::string& address) {
    const std::string trimmed = QString::fromStdString(address).trimmed().toStdString();
    if (!EmailAddress::isValid(trimmed))
        return;
    if (entry_ && same(entry_->email, trimmed) && !pending_)
        return;
    set(Entry{trimmed, clock_()}, true);
    kick();
}

void EmailSubscription::unsubscribe() {
    if (!entry_ && !pending_)
        return;
    set(std::nullopt, true);
    kick();
}

// ---- rounds

void EmailSubscription::background(std::function<std::function<void()>()> work) {
    runInBackground(this, executor_, std::move(work));
}

void EmailSubscription::sync(std::function<void()> done) {
    if (!cloud_.available()) {
        if (done)
            done();
        return;
    }
    if (inFlight_) {
        runAgain_ = true;
        if (done)
            roundWaiters_.push_back(std::move(done));
        return;
    }
    inFlight_ = true;
    if (done)
        chainWaiters_.push_back(std::move(done));
    round([this] {
        inFlight_ = false;
        auto ended = std::move(roundWaiters_);
        roundWaiters_.clear();
        for (auto& f : ended)
            f();
        if (runAgain_) {
            runAgain_ = false;
            sync();
            return;
        }
        auto chain = std::move(chainWaiters_);
        chainWaiters_.clear();
        for (auto& f : chain)
            f();
    });
}

std::optional<std::string> EmailSubscription::resolveUser(const std::optional<std::string>& answer) {
    if (!answer)
        return std::nullopt;
    if (!user_) {
        user_ = answer;
        store();
    } else if (*user_ != *answer) {
        // Another account signed in: the previous account's sign-up and pending change are not its.
        user_ = answer;
        set(std::nullopt, false);
    }
    return answer;
}

void EmailSubscription::round(std::function<void()> finished) {
    background([this, cloud = cloud_, finished]() -> std::function<void()> {
        const bool signedIn = cloud.signedIn();
        std::optional<std::string> id = signedIn ? cloud.userID() : std::nullopt;
        return [this, signedIn, id, finished] {
            if (available_ != signedIn) {
                available_ = signedIn;
                Q_EMIT availableChanged();
            }
            if (!signedIn)
                return finished();
            auto user = resolveUser(id);
            if (!user) {
                retryLater();
                return finished();
            }
            const std::string u = *user;
            if (!pending_) {
                background([this, cloud = cloud_, u, finished]() -> std::function<void()> {
                    auto answer = cloud.fetch(u);
                    return [this, u, answer, finished] {
                        if (answer.failed) {
                            retryLater();
                        } else {
                            retrySucceeded();
                            if (pending_)
                                runAgain_ = true;
                            else if (user_ == u)
                                set(answer.entry, false);
                        }
                        finished();
                    };
                });
                return;
            }
            if (entry_ && !cloud_.offered())
                return finished();
            const std::optional<Entry> sent = entry_;
            background([this, cloud = cloud_, u, sent, finished]() -> std::function<void()> {
                const bool ok = sent ? cloud.save(u, *sent) : cloud.remove(u);
                return [this, u, sent, ok, finished] { afterPush(u, sent, ok, finished); };
            });
        };
    });
}

void EmailSubscription::afterPush(const std::string& user, const std::optional<Entry>& sent, bool ok,
                                  std::function<void()> finished) {
    if (!ok) {
        retryLater();
    } else {
        retrySucceeded();
        if (entry_ == sent && user_ == user)
            set(sent, false);
        else
            runAgain_ = true;
    }
    finished();
}

void EmailSubscription::retryLater() {
    if (!started_)
        return;
    backoff_.schedule(this, firstRetry, longestRetry, later_, [this] { kick(); });
}

void EmailSubscription::retrySucceeded() {
    backoff_.succeeded();
}

} // namespace pelto
