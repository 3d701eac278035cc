#include "cloud/Invitations.h"

#include "cloud/CloudCrypto.h"
#include "cloud/CloudSchema.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <set>

namespace pelto::Invitations {

namespace {

const cloud::ZoneID kPublicZone{"_defaultZone", cloud::kCurrentUserDefaultName};
constexpr std::size_t kMaxSealed = 1024;

std::string key(const std::string& user) {
    return CloudCrypto::hkdfSha256(user, "", keyLabel, 32);
}

std::optional<std::string> openWith(const std::string& sealed, const std::string& user,
                                    const std::string& host) {
    if (sealed.size() > kMaxSealed)
        return std::nullopt;
    try {
        auto plain = CloudCrypto::openBox(key(user), sealed);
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

} // namespace

std::string encodePosted(const Posted& p) {
    nlohmann::json j{
        {"record", p.record}, {"user", p.user}, {"zone", p.zone}, {"participant", p.participant}};
    if (p.link)
        j["link"] = *p.link;
    return j.dump();
}

std::optional<Posted> decodePosted(std::string_view json) {
    auto j = nlohmann::json::parse(json, nullptr, false);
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
    return p;
}

std::string recordName(const std::string& user, int slot) {
    return "invite-" + CloudCrypto::hex(CloudCrypto::sha256(std::string(keyLabel) + "|" + user + "|" +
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

std::optional<std::string> seal(const std::string& link, const std::string& user,
                                const std::string& shareHost) {
    auto clean = normalized(link, shareHost);
    if (!clean)
        return std::nullopt;
    try {
        return CloudCrypto::sealBox(key(user), *clean);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> open(const std::string& sealed, const std::string& user,
                                const std::string& shareHost) {
    return openWith(sealed, user, shareHost);
}

std::optional<std::vector<Found>> fetch(CloudSharing& sharing, const std::string& user) {
    if (!sharing.isAvailable())
        return std::vector<Found>{};
    std::vector<cloud::RecordID> ids;
    for (int slot = 0; slot < slots; ++slot)
        ids.push_back({recordName(user, slot), kPublicZone});
    std::vector<cloud::RecordResult> results;
    std::string host;
    try {
        host = sharing.backend().shareHost();
        results = sharing.backend().fetchRecords(cloud::Scope::publicDatabase, ids, std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<Found> out;
    for (const auto& r : results) {
        if (!r.ok())
            continue;
        const auto* data = r.record->get<cloud::Bytes>("data");
        if (!data || data->data.size() > kMaxSealed)
            continue;
        auto link = openWith(data->data, user, host);
        if (!link)
            continue;
        const double sent =
            r.record->creationDate
                ? r.record->creationDate->seconds
                : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        out.push_back({r.record->id.recordName, *link, sent, isMine(*r.record)});
    }
    return out;
}

bool keeps(const Found& found, const std::string& link, double now) {
    return found.mine && found.url == link && now - found.sent < lifetime;
}

std::optional<std::string> post(CloudSharing& sharing, const std::string& link, const std::string& user,
                                bool fresh, double now) {
    if (!sharing.isAvailable())
        return std::nullopt;
    try {
        auto& store = sharing.backend();
        const std::string host = store.shareHost();
        auto clean = normalized(link, host);
        if (!clean)
            return std::nullopt;
        auto sealed = seal(*clean, user, host);
        if (!sealed)
            return std::nullopt;
        auto found = fetch(sharing, user);
        if (!found)
            return std::nullopt;
        if (!fresh)
            for (const auto& f : *found)
                if (keeps(f, *clean, now))
                    return f.recordName;
        std::set<std::string> taken;
        for (const auto& f : *found) {
            const bool replace = (f.mine && f.url == *clean) || now - f.sent >= lifetime;
            if (!(replace && deleteRecord(store, f.recordName)))
                taken.insert(f.recordName);
        }
        for (int slot = 0; slot < slots; ++slot) {
            const std::string name = recordName(user, slot);
            if (taken.count(name))
                continue;
            cloud::Record r;
            r.recordType = "Invite";
            r.id = {name, kPublicZone};
            r.fields["data"] = cloud::Bytes{*sealed};
            auto result = store.modifyRecords(cloud::Scope::publicDatabase, {r}, {},
                                              cloud::SavePolicy::ifServerRecordUnchanged, false);
            const auto& saved = result.saved.at(0);
            if (saved.ok())
                return name;
            // Another poster took this name meanwhile: move on to the next free one.
            if (saved.error != cloud::CloudErrorCode::serverRecordChanged)
                return std::nullopt;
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

bool withdrawOwn(CloudSharing& sharing, const std::string& record, const std::string& user,
                 const std::optional<std::string>& link) {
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
        if (const auto* data = r.record->get<cloud::Bytes>("data"))
            holds = openWith(data->data, user, host);
        if (mayWithdraw(isMine(*r.record), holds, link, host))
            return withdraw(sharing, record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Plan plan(const std::vector<Invitee>& people, const std::vector<Posted>& posted, const std::string& zone) {
    std::vector<Posted> own;
    for (const auto& p : posted)
        if (p.zone == zone)
            own.push_back(p);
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
    return out;
}

std::string createSchema(CloudSharing& sharing) {
    return CloudSchema::createPublicSample(sharing, "Invite");
}

} // namespace pelto::Invitations
