#include "cloud/Invitations.h"

#include "cloud/CloudCrypto.h"
#include "cloud/CloudSchema.h"
#include "core/coding/Json.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace pelto::Invitations {

namespace {

const cloud::ZoneID kPublicZone{"_defaultZone", cloud::kCurrentUserDefaultName};
constexpr std::size_t kMaxSealed = 1024;
/// At most this many inviting accounts are searched in one fetch (32 names each).
constexpr std::size_t kMaxOwners = 64;

std::optional<Pair> pairOf(const InviteKey& mine, const std::string& theirPublic, const std::string& owner,
                           const std::string& invitee) {
    auto shared = CloudCrypto::x25519(mine.secret, theirPublic);
    if (!shared)
        return std::nullopt;
    try {
        // Both names are in the derivation, so a pair's records mean nothing for any other pair.
        const std::string who = "|" + owner + "|" + invitee;
        return Pair{owner, invitee,
                    CloudCrypto::hkdfSha256(*shared, "", std::string(keyLabel) + "|name" + who, 32),
                    CloudCrypto::hkdfSha256(*shared, "", std::string(keyLabel) + "|seal" + who, 32)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> openWith(const std::string& sealed, const Pair& pair, const std::string& host) {
    if (sealed.size() > kMaxSealed)
        return std::nullopt;
    try {
        auto plain = CloudCrypto::openBox(pair.sealKey, sealed);
        if (!plain)
            return std::nullopt;
        return normalized(*plain, host);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool deleteRecord(cloud::Backend& store, const std::string& name) {
    auto result = store.modifyRecords(cloud::Scope::publicDatabase, {}, {{name, kPublicZone}},
                                      cloud::SavePolicy::ifServerRecordUnchanged, true);
    const auto& r = result.deleted.at(0);
    return r.ok() || r.error == cloud::CloudErrorCode::unknownItem;
}

bool isMine(const cloud::Record& record) {
    return record.creatorUserRecordName == cloud::kCurrentUserDefaultName;
}

double sentOf(const cloud::Record& record) {
    return record.creationDate
               ? record.creationDate->seconds
               : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// A record under one of a pair's names; `url` is none when it does not open for the pair.
struct Seen {
    std::string name;
    double sent = 0;
    bool mine = false;
    std::optional<std::string> url;
};

/// The records in the 32 slots of each pair, fetched in one request; throws when it fails.
std::vector<Seen> seenInPairs(cloud::Backend& store, const std::vector<Pair>& pairs,
                              const std::string& host) {
    std::vector<cloud::RecordID> ids;
    std::map<std::string, const Pair*> pairOfName;
    for (const Pair& pair : pairs)
        for (int slot = 0; slot < slots; ++slot) {
            ids.push_back({recordName(pair, slot), kPublicZone});
            pairOfName[ids.back().recordName] = &pair;
        }
    if (ids.empty())
        return {};
    const auto results = store.fetchRecords(cloud::Scope::publicDatabase, ids, std::nullopt);
    std::vector<Seen> out;
    for (const auto& r : results) {
        if (!r.ok())
            continue;
        auto pair = pairOfName.find(r.record->id.recordName);
        if (pair == pairOfName.end())
            continue;
        Seen seen{r.record->id.recordName, sentOf(*r.record), isMine(*r.record), std::nullopt};
        const auto* data = r.record->get<cloud::Bytes>("data");
        if (r.record->recordType == "Invite" && data && data->data.size() <= kMaxSealed)
            seen.url = openWith(data->data, *pair->second, host);
        out.push_back(std::move(seen));
    }
    return out;
}

std::vector<Found> fetchPairs(cloud::Backend& store, const std::vector<Pair>& pairs,
                              const std::string& host) {
    std::vector<Found> out;
    for (const Seen& seen : seenInPairs(store, pairs, host))
        if (seen.url)
            out.push_back({seen.name, *seen.url, seen.sent, seen.mine});
    return out;
}

/// The public keys of `users` that have published one, by user, in one request.
std::map<std::string, std::string> publicKeys(cloud::Backend& store, const std::vector<std::string>& users) {
    std::vector<cloud::RecordID> ids;
    for (const auto& user : users)
        ids.push_back({user, kPublicZone});
    std::map<std::string, std::string> out;
    if (ids.empty())
        return out;
    const auto results = store.fetchRecords(cloud::Scope::publicDatabase, ids, std::nullopt);
    for (std::size_t i = 0; i < results.size() && i < users.size(); ++i) {
        const auto& r = results[i];
        // Only the account itself writes its Users record; a record of another type under its name
        // is somebody else's and names no key.
        if (!r.ok() || r.record->recordType != "Users" || r.record->id.recordName != users[i])
            continue;
        if (const auto& creator = r.record->creatorUserRecordName;
            creator && *creator != users[i] && *creator != cloud::kCurrentUserDefaultName)
            continue;
        const auto* key = r.record->get<cloud::Bytes>(publicKeyField);
        if (key && key->data.size() == 32)
            out.emplace(users[i], key->data);
    }
    return out;
}

} // namespace

std::string encodePosted(const Posted& p) {
    nlohmann::json j{
        {"record", p.record}, {"user", p.user}, {"zone", p.zone}, {"participant", p.participant}};
    if (p.link)
        j["link"] = *p.link;
    j["version"] = p.version;
    return j.dump();
}

std::optional<Posted> decodePosted(std::string_view json) {
    auto j = parseJsonBounded(json).value_or(Json());
    if (!j.is_object())
        return std::nullopt;
    Posted p;
    for (auto [key, field] : {std::pair{"record", &p.record},
                              {"user", &p.user},
                              {"zone", &p.zone},
                              {"participant", &p.participant}}) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        *field = it->get<std::string>();
    }
    if (auto link = j.find("link"); link != j.end()) {
        if (!link->is_string())
            return std::nullopt;
        p.link = link->get<std::string>();
    }
    // Entries written before records were sealed to the invitee's key carry no version.
    p.version = 1;
    if (auto version = j.find("version"); version != j.end() && version->is_number_integer())
        p.version = version->get<int>();
    return p;
}

std::optional<Pair> pairAsOwner(const InviteKey& mine, const std::string& invitee,
                                const std::string& inviteePublic) {
    return pairOf(mine, inviteePublic, mine.user, invitee);
}

std::optional<Pair> pairAsInvitee(const InviteKey& mine, const std::string& owner,
                                  const std::string& ownerPublic) {
    return pairOf(mine, ownerPublic, owner, mine.user);
}

std::string recordName(const Pair& pair, int slot) {
    return "invite-" + CloudCrypto::hex(CloudCrypto::sha256(std::string(keyLabel) + "|" + pair.nameKey + "|" +
                                                            std::to_string(slot)));
}

bool isShareLink(const std::string& text, const std::string& shareHost) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https")
        return false;
    const std::string host = url.host().toLower().toStdString();
    if (host != shareHost && host != "www." + shareHost)
        return false;
    if (!url.userInfo().isEmpty() || url.port() != -1)
        return false;
    const std::string path = url.path(QUrl::FullyEncoded).toStdString();
    return path.rfind("/share/", 0) == 0 && path.size() > 7;
}

std::optional<std::string> normalized(const std::string& text, const std::string& shareHost) {
    if (!isShareLink(text, shareHost))
        return std::nullopt;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const std::string path = url.path(QUrl::FullyEncoded).toStdString();
    if (path.size() > 200)
        return std::nullopt;
    return "https://" + shareHost + path;
}

std::optional<std::string> seal(const std::string& link, const Pair& pair, const std::string& shareHost) {
    auto clean = normalized(link, shareHost);
    if (!clean)
        return std::nullopt;
    try {
        return CloudCrypto::sealBox(pair.sealKey, *clean);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> open(const std::string& sealed, const Pair& pair, const std::string& shareHost) {
    return openWith(sealed, pair, shareHost);
}

std::optional<std::string> publicKey(CloudSharing& sharing, const std::string& user) {
    if (!sharing.isAvailable() || user.empty())
        return std::nullopt;
    try {
        auto keys = publicKeys(sharing.backend(), {user});
        if (auto it = keys.find(user); it != keys.end())
            return it->second;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool publishKey(CloudSharing& sharing, const InviteKey& key) {
    if (!sharing.isAvailable() || key.user.empty() || key.publicKey.size() != 32)
        return false;
    try {
        auto& store = sharing.backend();
        auto r =
            store.fetchRecords(cloud::Scope::publicDatabase, {{key.user, kPublicZone}}, std::nullopt).at(0);
        cloud::Record record;
        if (r.ok()) {
            if (r.record->recordType != "Users")
                return false;
            if (const auto* held = r.record->get<cloud::Bytes>(publicKeyField);
                held && held->data == key.publicKey)
                return true;
            record = *r.record;
        } else if (r.error == cloud::CloudErrorCode::unknownItem) {
            record.recordType = "Users";
            record.id = {key.user, kPublicZone};
        } else {
            return false;
        }
        record.fields[publicKeyField] = cloud::Bytes{key.publicKey};
        auto result = store.modifyRecords(cloud::Scope::publicDatabase, {record}, {},
                                          cloud::SavePolicy::ifServerRecordUnchanged, true);
        return result.saved.at(0).ok();
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::vector<Found>> fetch(CloudSharing& sharing, const InviteKey& mine) {
    if (!sharing.isAvailable())
        return std::vector<Found>{};
    try {
        auto& store = sharing.backend();
        const std::string host = store.shareHost();
        std::vector<std::string> owners = store.invitingOwners();
        if (owners.size() > kMaxOwners)
            owners.resize(kMaxOwners);
        std::vector<Pair> pairs;
        for (const auto& [owner, key] : publicKeys(store, owners))
            if (auto pair = pairAsInvitee(mine, owner, key))
                pairs.push_back(std::move(*pair));
        return fetchPairs(store, pairs, host);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool keeps(const Found& found, const std::string& link, double now) {
    return found.mine && found.url == link && now - found.sent < lifetime;
}

std::optional<std::string> post(CloudSharing& sharing, const std::string& link, const InviteKey& mine,
                                const std::string& user, bool fresh, double now) {
    if (!sharing.isAvailable())
        return std::nullopt;
    try {
        auto& store = sharing.backend();
        const std::string host = store.shareHost();
        auto clean = normalized(link, host);
        if (!clean)
            return std::nullopt;
        // An invitee who has published no key cannot be invited this way: nothing is posted that
        // anybody but the invitee could open.
        const auto keys = publicKeys(store, {user});
        const auto key = keys.find(user);
        if (key == keys.end())
            return std::nullopt;
        const auto pair = pairAsOwner(mine, user, key->second);
        if (!pair)
            return std::nullopt;
        auto sealed = seal(*clean, *pair, host);
        if (!sealed)
            return std::nullopt;
        const std::vector<Seen> seen = seenInPairs(store, {*pair}, host);
        if (!fresh)
            for (const auto& s : seen)
                if (s.url && keeps({s.name, *s.url, s.sent, s.mine}, *clean, now))
                    return s.name;
        std::set<std::string> taken;
        for (const auto& s : seen) {
            // A record that does not open was put there by somebody else: it holds its name until it
            // is 60 days old, like any other.
            const bool replace = (s.mine && s.url == *clean) || now - s.sent >= lifetime;
            if (!(replace && deleteRecord(store, s.name)))
                taken.insert(s.name);
        }
        for (int slot = 0; slot < slots; ++slot) {
            const std::string name = recordName(*pair, slot);
            if (taken.count(name))
                continue;
            cloud::Record r;
            r.recordType = "Invite";
            r.id = {name, kPublicZone};
            r.fields["data"] = cloud::Bytes{*sealed};
            auto result = store.modifyRecords(cloud::Scope::publicDatabase, {r}, {},
                                              cloud::SavePolicy::ifServerRecordUnchanged, false);
            if (result.saved.at(0).ok())
                return name;
            // The name is taken by a record this account may not see or replace (another poster's
            // meanwhile, or one planted there): the next free slot serves as well.
        }
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool withdraw(CloudSharing& sharing, const std::string& record) {
    if (!sharing.isAvailable())
        return false;
    try {
        return deleteRecord(sharing.backend(), record);
    } catch (const std::exception&) {
        return false;
    }
}

bool mayWithdraw(bool mine, const std::optional<std::string>& holds, const std::optional<std::string>& link,
                 const std::string& shareHost) {
    if (!mine)
        return false;
    if (!link)
        return true;
    auto clean = normalized(*link, shareHost);
    if (!clean)
        return true;
    return holds == clean;
}

bool withdrawOwn(CloudSharing& sharing, const std::string& record, const std::optional<InviteKey>& mine,
                 const std::string& user, const std::optional<std::string>& link) {
    if (!sharing.isAvailable())
        return false;
    try {
        auto& store = sharing.backend();
        auto result = store.fetchRecords(cloud::Scope::publicDatabase, {{record, kPublicZone}}, std::nullopt);
        const auto& r = result.at(0);
        if (!r.ok())
            return r.error == cloud::CloudErrorCode::unknownItem;
        const std::string host = store.shareHost();
        std::optional<std::string> holds;
        if (const auto* data = r.record->get<cloud::Bytes>("data"); data && mine && link) {
            const auto keys = publicKeys(store, {user});
            if (auto key = keys.find(user); key != keys.end())
                if (auto pair = pairAsOwner(*mine, user, key->second))
                    holds = openWith(data->data, *pair, host);
        }
        if (mayWithdraw(isMine(*r.record), holds, link, host))
            return withdraw(sharing, record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Plan plan(const std::vector<Invitee>& people, const std::vector<Posted>& posted, const std::string& zone) {
    std::vector<Posted> own, legacy;
    for (const auto& p : posted)
        if (p.zone == zone)
            (p.version < 2 ? legacy : own).push_back(p);
    std::set<std::string> ownParticipants, waitingParticipants;
    for (const auto& p : own)
        ownParticipants.insert(p.participant);
    Plan out;
    for (const auto& person : people) {
        if (!person.waiting)
            continue;
        waitingParticipants.insert(person.participant);
        if (person.user && !person.user->empty() && *person.user != cloud::kCurrentUserDefaultName &&
            !ownParticipants.count(person.participant))
            out.post.push_back(person);
    }
    for (const auto& p : own)
        if (!waitingParticipants.count(p.participant))
            out.withdraw.push_back(p);
    // Records of the earlier scheme could be opened by anybody who knew the invitee's name: they go,
    // and their people are posted for again above.
    out.withdraw.insert(out.withdraw.end(), legacy.begin(), legacy.end());
    return out;
}

std::string createSchema(CloudSharing& sharing) {
    return CloudSchema::createPublicSample(sharing, "Invite");
}

} // namespace pelto::Invitations
