#include "app/sharing/InboxController.h"

#include "app/sharing/CloudShareController.h"
#include "base/Utf8Text.h"
#include "cloud/CloudAccount.h"
#include "core/coding/Json.h"
#include "services/SettingsStore.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

namespace pelto {

// Named for this file alone: unity batches put other files' helpers beside these.
namespace inboxcontrol {

// InviteNotice dates count from 2001, the store's from 1970.
constexpr double kSince2001 = 978307200.0;

bool meansInvitationGone(cloud::CloudErrorCode code) {
    using C = cloud::CloudErrorCode;
    return code == C::permissionFailure || code == C::unknownItem || code == C::zoneNotFound ||
           code == C::userDeletedZone;
}

std::string ownerName(const cloud::UserIdentity& identity) {
    if (identity.nameComponents) {
        const auto& n = *identity.nameComponents;
        // The owner wrote its name: read no more of it than a name can hold.
        std::string name = trimHorizontalSpace(personName(n.givenName, n.familyName));
        if (!name.empty())
            return name;
    }
    if (identity.lookupInfo.emailAddress && !identity.lookupInfo.emailAddress->empty())
        return *identity.lookupInfo.emailAddress;
    return std::string(InviteNotice::unknownSender);
}

} // namespace inboxcontrol

InboxController::InboxController(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
    timer_.setInterval(static_cast<int>(refreshInterval * 1000));
    QObject::connect(&timer_, &QTimer::timeout, this, &InboxController::tick);
}

InboxController::~InboxController() {
    *alive_ = false;
    if (started_) {
        s_.inbox.accept = [](const InviteNotice&) {};
        s_.inbox.decline = [](const InviteNotice&) {};
        s_.inbox.opened = [] {};
    }
}

double InboxController::now() const {
    if (s_.now)
        return s_.now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void InboxController::start() {
    if (!s_.sharing.isAvailable()) {
        s_.inbox.available = false;
        return;
    }
    if (started_)
        return;
    started_ = true;
    // The model outlives nothing here: the destructor puts inert hooks back.
    s_.inbox.accept = [this](const InviteNotice& n) { accept(n); };
    s_.inbox.decline = [this](const InviteNotice& n) { decline(n); };
    s_.inbox.opened = [this] { refresh(); };
    QObject::connect(&s_.sharing, &CloudSharing::accountChanged, this, &InboxController::accountChanged);
    if (s_.timers)
        timer_.start();
    accountChanged();
}

void InboxController::tick() {
    if (s_.active && !s_.active())
        return;
    refresh();
}

void InboxController::setOwnUser(std::function<std::optional<std::string>()> ownUser) {
    s_.ownUser = std::move(ownUser);
    accountChanged();
}

void InboxController::accountChanged() {
    if (!started_)
        return;
    CloudSharing& sharing = s_.sharing;
    sharing.run(
        [&sharing] { return CloudAccount::status(sharing); },
        [this, alive = std::weak_ptr<bool>(alive_)](CloudAccount::Status status, std::exception_ptr error) {
            if (!alive.lock())
                return;
            const bool available = !error && status == CloudAccount::Status::available;
            const bool changed = s_.inbox.available != available;
            s_.inbox.available = available;
            if (!available) {
                metadata_.clear();
                s_.inbox.set({});
            }
            // The panel's empty text follows availability, which `set` alone does not announce.
            if (changed)
                Q_EMIT s_.inbox.invitesPublished();
            if (!available)
                return;
            refresh();
        });
}

void InboxController::refresh() {
    if (!started_ || !s_.inbox.available)
        return;
    const std::optional<std::string> user = s_.ownUser ? s_.ownUser() : std::nullopt;
    if (!user)
        return;
    if (refreshing_) {
        again_ = true;
        return;
    }
    const std::optional<InviteKey> key = ownKey();
    if (!key)
        return;
    refreshing_ = true;
    if (!loadedOnce_ && !s_.inbox.loading) {
        s_.inbox.loading = true;
        Q_EMIT s_.inbox.invitesPublished();
    }
    CloudSharing& sharing = s_.sharing;
    sharing.run(
        [&sharing, key = *key, publish = publishedFor_ != *user] {
            Fetched out;
            if (publish)
                out.published = Invitations::publishKey(sharing, key);
            out.found = Invitations::fetch(sharing, key);
            if (!out.found)
                return out;
            // Each link once, one after another: duplicates of a link cost nothing more.
            for (const Invitations::Found& f : *out.found)
                if (!out.lookups.count(f.url))
                    out.lookups.emplace(f.url, lookUp(sharing, f));
            return out;
        },
        [this, alive = std::weak_ptr<bool>(alive_), u = *user](Fetched fetched, std::exception_ptr error) {
            if (!alive.lock())
                return;
            refreshing_ = false;
            if (!error && fetched.published)
                publishedFor_ = u;
            const bool wasLoading = s_.inbox.loading;
            s_.inbox.loading = false;
            const std::optional<std::string> current = s_.ownUser ? s_.ownUser() : std::nullopt;
            if (!error && fetched.found && current == u && s_.inbox.available) {
                loadedOnce_ = true;
                apply(*fetched.found, fetched.lookups);
            }
            // The panel's empty text reads `loading`; an unchanged list would not tell it.
            if (wasLoading)
                Q_EMIT s_.inbox.invitesPublished();
            if (again_) {
                again_ = false;
                refresh();
            }
        });
}

InboxController::LookedUp InboxController::lookUp(CloudSharing& sharing, const Invitations::Found& found) {
    cloud::ShareMetadata metadata;
    try {
        metadata = sharing.metadata(found.url);
    } catch (const cloud::CloudError& e) {
        return {inboxcontrol::meansInvitationGone(e.code()) ? Lookup::over : Lookup::unknown, {}, {}};
    } catch (const std::exception&) {
        return {};
    }
    if (metadata.participantRole == cloud::ParticipantRole::owner ||
        metadata.participantStatus != cloud::AcceptanceStatus::pending)
        return {Lookup::over, {}, {}};
    if (metadata.participantRole != cloud::ParticipantRole::privateUser &&
        metadata.share.publicPermission != cloud::SharePermission::none)
        return {Lookup::notMine, {}, {}};
    const cloud::Share& share = metadata.share;
    const auto owner =
        std::find_if(share.participants.begin(), share.participants.end(),
                     [](const cloud::Participant& p) { return p.role == cloud::ParticipantRole::owner; });
    // An invitee's metadata may not list the participants: the owner is then the zone's owner.
    std::optional<cloud::UserIdentity> identity;
    if (owner != share.participants.end()) {
        identity = owner->identity;
    } else if (!share.zone.ownerName.empty() && share.zone.ownerName != cloud::kCurrentUserDefaultName) {
        cloud::LookupInfo info;
        info.userRecordName = share.zone.ownerName;
        try {
            const auto found = sharing.backend().lookUp({info});
            identity = !found.empty() && found.front() ? *found.front() : cloud::UserIdentity{};
        } catch (const std::exception&) {
            identity = cloud::UserIdentity{};
        }
        if (!identity->userRecordName)
            identity->userRecordName = share.zone.ownerName;
    }
    std::string from(InviteNotice::unknownSender);
    std::optional<std::string> fromUser;
    if (identity) {
        from = inboxcontrol::ownerName(*identity);
        const auto& record = identity->userRecordName;
        if (record && !record->empty() && *record != cloud::kCurrentUserDefaultName)
            fromUser = record;
    }
    const std::string title =
        share.title.empty() ? "a file" : std::string(utf8Prefix(share.title, kReadTextCodePoints));
    InviteNotice notice = InviteNotice::make(
        found.url, title, from, fromUser, metadata.participantPermission == cloud::SharePermission::readWrite,
        found.sent - inboxcontrol::kSince2001);
    return {Lookup::waiting, std::move(notice), std::move(metadata)};
}

InviteNotice InboxController::named(InviteNotice notice) const {
    if (s_.profileName && notice.from == InviteNotice::unknownSender)
        notice.from = notice.shownFrom(s_.profileName(notice.fromUser));
    return notice;
}

void InboxController::namesChanged() {
    std::vector<InviteNotice> list;
    bool changed = false;
    for (const InviteNotice& n : s_.inbox.invites()) {
        list.push_back(named(n));
        changed = changed || list.back().from != n.from;
    }
    if (changed)
        s_.inbox.set(std::move(list));
}

void InboxController::apply(const std::vector<Invitations::Found>& found,
                            const std::map<std::string, LookedUp>& lookups) {
    const double at = now();
    const std::map<std::string, double> declinedAt = declined();
    std::map<std::string, InviteNotice> current;
    for (const InviteNotice& n : s_.inbox.invites())
        current.emplace(n.id, n);
    std::map<std::string, InviteNotice> next;
    std::vector<std::string> withdrawals;
    auto inFlight = [this](const std::string& id) {
        return s_.inbox.busy.count(id) > 0 || s_.inbox.problems.count(id) > 0;
    };

    std::vector<Invitations::Found> ordered = found;
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const Invitations::Found& a, const Invitations::Found& b) { return a.sent > b.sent; });
    for (const Invitations::Found& f : ordered) {
        if (f.mine)
            continue;
        const std::string& key = f.url;
        const bool old = at - f.sent >= Invitations::lifetime;
        const auto d = declinedAt.find(key);
        const double declined = d == declinedAt.end() ? 0 : d->second;
        const auto l = lookups.find(key);
        const Lookup kind = l == lookups.end() ? Lookup::unknown : l->second.kind;
        switch (kind) {
        case Lookup::waiting:
            if (answered_.count(key) || old) {
                if (old)
                    withdrawals.push_back(f.recordName);
            } else if (f.sent > declined && !next.count(key)) {
                // A link is looked up once, through whichever of its records came first; the row
                // takes its time from the newest record.
                InviteNotice notice = *l->second.notice;
                notice.date = f.sent - inboxcontrol::kSince2001;
                next.emplace(key, std::move(notice));
                metadata_[key] = *l->second.metadata;
            }
            break;
        case Lookup::over:
            if (inFlight(key) && current.count(key))
                next.emplace(key, current.at(key));
            else
                withdrawals.push_back(f.recordName);
            break;
        case Lookup::notMine:
            if (old)
                withdrawals.push_back(f.recordName);
            break;
        case Lookup::unknown:
            if (current.count(key) && !answered_.count(key) && f.sent > declined)
                next.emplace(key, current.at(key));
            break;
        }
    }
    // A row whose answer runs, or whose problem shows, stays even when no record names it any more.
    for (const auto& [id, notice] : current)
        if (!next.count(id) && inFlight(id))
            next.emplace(id, notice);
    std::erase_if(metadata_, [&](const auto& entry) { return !next.count(entry.first); });

    std::vector<InviteNotice> list;
    for (auto& [id, notice] : next)
        list.push_back(named(notice));
    s_.inbox.set(std::move(list));
    if (s_.wantProfile)
        for (const auto& [id, notice] : next)
            s_.wantProfile(notice.fromUser);
    if (!withdrawals.empty()) {
        CloudSharing& sharing = s_.sharing;
        sharing.run(
            [&sharing, withdrawals] {
                for (const std::string& record : withdrawals)
                    (void)Invitations::withdraw(sharing, record);
                return true;
            },
            [](bool, std::exception_ptr) {});
    }
}

void InboxController::accept(const InviteNotice& notice) {
    const std::string id = notice.id;
    if (s_.inbox.busy.count(id))
        return;
    s_.inbox.problems.erase(id);
    s_.inbox.busy.insert(id);
    Q_EMIT s_.inbox.invitesPublished();
    std::optional<cloud::ShareMetadata> stored;
    if (auto it = metadata_.find(id); it != metadata_.end())
        stored = it->second;
    const bool parses = QUrl(QString::fromStdString(id), QUrl::StrictMode).isValid();
    CloudSharing& sharing = s_.sharing;
    auto fail = [this, id](std::exception_ptr error) {
        s_.inbox.busy.erase(id);
        s_.inbox.problems[id] = problem(error);
        Q_EMIT s_.inbox.invitesPublished();
    };
    sharing.run(
        [&sharing, id, parses, stored]() -> std::optional<cloud::ShareMetadata> {
            if (parses) {
                try {
                    return sharing.metadata(id);
                } catch (const std::exception&) {
                }
            }
            if (!stored)
                throw CloudSharingError(CloudSharingError::Case::notAShareLink);
            return stored;
        },
        [this, alive = std::weak_ptr<bool>(alive_), id, fail](std::optional<cloud::ShareMetadata> metadata,
                                                              std::exception_ptr error) {
            if (!alive.lock())
                return;
            if (error || !metadata)
                return fail(error ? error
                                  : std::make_exception_ptr(
                                        CloudSharingError(CloudSharingError::Case::notAShareLink)));
            s_.shares.join(*metadata, [this, alive, id, fail](std::exception_ptr joinError) {
                if (!alive.lock())
                    return;
                if (joinError)
                    return fail(joinError);
                answered_.insert(id);
                s_.inbox.busy.erase(id);
                s_.inbox.remove(id);
                metadata_.erase(id);
                Q_EMIT s_.inbox.closeRequested();
                refresh();
            });
        });
}

void InboxController::decline(const InviteNotice& notice) {
    const std::string id = notice.id;
    if (s_.inbox.busy.count(id))
        return;
    std::map<std::string, double> map = declined();
    map[id] = now();
    storeDeclined(std::move(map));
    metadata_.erase(id);
    s_.inbox.problems.erase(id);
    s_.inbox.remove(id);
    refresh();
}

std::string InboxController::problem(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const cloud::CloudError& e) {
        using C = cloud::CloudErrorCode;
        if (inboxcontrol::meansInvitationGone(e.code()))
            return "This invitation is no longer valid. Ask for a new one.";
        if (e.code() == C::networkUnavailable || e.code() == C::networkFailure)
            return "No connection to your sharing account. Try again in a moment.";
        if (e.code() == C::notAuthenticated)
            return "Sign in to your sharing account under Preferences › Sharing Account…, then try again.";
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Something went wrong. Try again in a moment.";
}

std::map<std::string, double> InboxController::declined() const {
    std::map<std::string, double> out;
    const std::optional<SettingDictionary> stored = s_.settings.dictionary(declinedKey);
    if (!stored)
        return out;
    for (const auto& [id, value] : *stored) {
        if (const auto* seconds = value.as<double>())
            out[id] = *seconds;
        else if (const auto* whole = value.as<std::int64_t>())
            out[id] = static_cast<double>(*whole);
        else
            return {}; // not a map of numbers: read as empty, as a missing value
    }
    return out;
}

void InboxController::storeDeclined(std::map<std::string, double> map) {
    std::vector<std::pair<std::string, double>> entries(map.begin(), map.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (entries.size() > declinedKept)
        entries.resize(declinedKept);
    SettingDictionary stored;
    for (const auto& [id, at] : entries)
        stored.emplace(id, SettingValue(at));
    s_.settings.set(declinedKey, SettingValue(std::move(stored)));
}

std::optional<InviteKey> InboxController::ownKey() const {
    const std::optional<std::string> user = s_.ownUser ? s_.ownUser() : std::nullopt;
    if (!user || !s_.keys || !s_.sharing.isAvailable())
        return std::nullopt;
    try {
        return s_.keys->forUser(*user, s_.sharing.backend().shareHost());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- Owner side

std::vector<Invitations::Posted> InboxController::posted() const {
    const std::optional<SettingData> data = s_.settings.data(postedKey);
    if (!data)
        return {};
    const Json list = parseJsonBounded(data->bytes).value_or(Json());
    if (!list.is_array())
        return {};
    std::vector<Invitations::Posted> out;
    for (const nlohmann::json& item : list) {
        std::optional<Invitations::Posted> p = Invitations::decodePosted(item.dump());
        if (!p)
            return {};
        out.push_back(std::move(*p));
    }
    return out;
}

void InboxController::storePosted(const std::vector<Invitations::Posted>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const Invitations::Posted& p : list)
        array.push_back(nlohmann::json::parse(Invitations::encodePosted(p)));
    s_.settings.set(postedKey, SettingValue(SettingData{array.dump()}));
}

void InboxController::shareRead(const cloud::Share& share) {
    if (!started_)
        return;
    const std::string zone = share.zone.zoneName;
    std::vector<Invitations::Invitee> people;
    for (const cloud::Participant& p : share.participants) {
        if (p.role == cloud::ParticipantRole::owner)
            continue;
        Invitations::Invitee person;
        person.participant = p.participantID;
        person.user = p.identity.userRecordName;
        person.waiting = p.role != cloud::ParticipantRole::publicUser &&
                         p.acceptanceStatus != cloud::AcceptanceStatus::accepted &&
                         p.acceptanceStatus != cloud::AcceptanceStatus::removed;
        people.push_back(std::move(person));
    }
    const Invitations::Plan plan = Invitations::plan(people, posted(), zone);
    if (!plan.withdraw.empty())
        withdraw(plan.withdraw);
    if (share.url.empty())
        return;
    const double at = now();
    for (const Invitations::Invitee& person : plan.post) {
        if (!person.user)
            continue;
        const std::string key = zone + "|" + person.participant;
        if (auto failed = failedAt_.find(key); failed != failedAt_.end() && at - failed->second < postPause)
            continue;
        post(share.url, *person.user, person.participant, zone, false, {});
    }
}

void InboxController::invited(const std::optional<cloud::Participant>& participant, const cloud::Share& share,
                              std::function<void(bool)> done) {
    auto give = [&done](bool result) {
        if (done)
            done(result);
    };
    if (!started_ || !participant || participant->role != cloud::ParticipantRole::privateUser ||
        participant->acceptanceStatus == cloud::AcceptanceStatus::accepted ||
        participant->acceptanceStatus == cloud::AcceptanceStatus::removed || share.url.empty())
        return give(false);
    const auto& user = participant->identity.userRecordName;
    if (!user || user->empty() || *user == cloud::kCurrentUserDefaultName)
        return give(false);
    post(share.url, *user, participant->participantID, share.zone.zoneName, true, std::move(done));
}

void InboxController::post(const std::string& link, const std::string& user, const std::string& participant,
                           const std::string& zone, bool fresh, std::function<void(bool)> done) {
    const std::string key = zone + "|" + participant;
    if (auto running = posting_.find(key); running != posting_.end()) {
        // One record per invitee: a second request shares the answer of the first.
        running->second.push_back(std::move(done));
        return;
    }
    posting_[key].push_back(std::move(done));
    CloudSharing& sharing = s_.sharing;
    const double at = now();
    sharing.run(
        [&sharing, link, user, fresh, at,
         mine = ownKey()]() -> std::pair<std::optional<std::string>, std::optional<std::string>> {
            std::optional<std::string> normal;
            try {
                normal = Invitations::normalized(link, sharing.backend().shareHost());
            } catch (const std::exception&) {
            }
            if (!mine)
                return {std::nullopt, normal};
            return {Invitations::post(sharing, link, *mine, user, fresh, at), normal};
        },
        [this, alive = std::weak_ptr<bool>(alive_), key, user, zone,
         participant](std::pair<std::optional<std::string>, std::optional<std::string>> result,
                      std::exception_ptr error) {
            if (!alive.lock())
                return;
            const auto& [record, link] = result;
            bool ok = false;
            if (error || !record) {
                failedAt_[key] = now();
            } else {
                failedAt_.erase(key);
                std::vector<Invitations::Posted> list = posted();
                std::erase_if(list, [&](const Invitations::Posted& p) {
                    return p.record == *record || (p.zone == zone && p.participant == participant);
                });
                list.push_back({*record, user, zone, participant, link, 2});
                storePosted(list);
                ok = true;
            }
            std::vector<std::function<void(bool)>> waiting = std::move(posting_[key]);
            posting_.erase(key);
            for (auto& callback : waiting)
                if (callback)
                    callback(ok);
        });
}

void InboxController::withdraw(std::vector<Invitations::Posted> entries) {
    if (entries.empty())
        return;
    CloudSharing& sharing = s_.sharing;
    sharing.run(
        [&sharing, entries, mine = ownKey()] {
            std::vector<bool> gone;
            for (const Invitations::Posted& p : entries) {
                std::optional<std::string> link;
                // A record of the earlier scheme goes whatever it holds, when it is this account's.
                if (p.version >= 2 && p.link &&
                    QUrl(QString::fromStdString(*p.link), QUrl::StrictMode).isValid())
                    link = p.link;
                gone.push_back(Invitations::withdrawOwn(sharing, p.record, mine, p.user, link));
            }
            return gone;
        },
        [this, alive = std::weak_ptr<bool>(alive_), entries](std::vector<bool> gone,
                                                             std::exception_ptr error) {
            if (!alive.lock() || error)
                return;
            std::vector<Invitations::Posted> list = posted();
            const std::size_t before = list.size();
            for (std::size_t i = 0; i < entries.size() && i < gone.size(); ++i)
                if (gone[i])
                    std::erase(list, entries[i]);
            if (list.size() != before)
                storePosted(list);
        });
}

void InboxController::stopped(const std::string& zone) {
    if (!started_)
        return;
    std::vector<Invitations::Posted> ofZone;
    for (const Invitations::Posted& p : posted())
        if (p.zone == zone)
            ofZone.push_back(p);
    withdraw(std::move(ofZone));
}

} // namespace pelto
