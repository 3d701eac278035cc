#include "cloud/Guests.h"

#include "cloud/Background.h"
#include "cloud/CloudCrypto.h"
#include "cloud/CloudSchema.h"
#include "core/coding/Json.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace pelto::Guests {

namespace {

const cloud::ZoneID kPublicZone{"_defaultZone", cloud::kCurrentUserDefaultName};

std::string guestKey(const std::string& secret) {
    return CloudCrypto::hkdfSha256(secret, "", keyLabel, 32);
}

std::optional<std::string> fetchSecret(cloud::Backend& store, const CloudProjectRef& ref, bool& missing) {
    missing = false;
    auto result =
        store.fetchRecords(CloudSharing::database(ref), {{"room", CloudSharing::zoneID(ref)}}, std::nullopt);
    const auto& r = result.at(0);
    if (!r.ok()) {
        missing = r.error == cloud::CloudErrorCode::unknownItem;
        return std::nullopt;
    }
    const auto* data = r.record->get<cloud::Bytes>("data");
    if (!data || data->data.size() != 32)
        return std::nullopt;
    return data->data;
}

void makeRoom(cloud::Backend& store, const CloudProjectRef& ref) {
    cloud::Record room;
    room.recordType = "Presence";
    room.id = {"room", CloudSharing::zoneID(ref)};
    room.fields["data"] = cloud::Bytes{CloudCrypto::randomBytes(32)};
    room.fields["client"] = std::int64_t(0);
    store.modifyRecords(CloudSharing::database(ref), {room}, {}, cloud::SavePolicy::ifServerRecordUnchanged,
                        true);
}

} // namespace

std::optional<std::string> roomSecret(CloudSharing& sharing, const CloudProjectRef& ref, bool create) {
    if (!sharing.isAvailable())
        return std::nullopt;
    try {
        auto& store = sharing.backend();
        bool missing = false;
        if (auto secret = fetchSecret(store, ref, missing))
            return secret;
        if (!create || !missing)
            return std::nullopt;
        makeRoom(store, ref);
        // Two members may create it at once: the record the store kept is the one every member uses.
        if (auto secret = fetchSecret(store, ref, missing))
            return secret;
        if (missing)
            makeRoom(store, ref);
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string guestRecordName(const std::string& secret, const std::string& participantID) {
    return "guest-" + CloudCrypto::hex(CloudCrypto::sha256(secret + participantID));
}

std::optional<std::string> sealGuest(std::uint32_t client, const PresenceState& state,
                                     const std::string& secret) {
    try {
        nlohmann::json j{{"client", client}, {"state", nlohmann::json::parse(encodePresence(state))}};
        return CloudCrypto::sealBox(guestKey(secret), j.dump());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<GuestPresence> openGuest(const std::string& sealed, const std::string& secret) {
    try {
        auto plain = CloudCrypto::openBox(guestKey(secret), sealed);
        if (!plain)
            return std::nullopt;
        auto j = parseJson(*plain);
        const auto& client = j.at("client");
        if (!client.is_number_unsigned() || client.get<std::uint64_t>() > 0xffffffffULL)
            return std::nullopt;
        return GuestPresence{static_cast<std::uint32_t>(client.get<std::uint64_t>()),
                             decodePresence(j.at("state").dump())};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<GuestNames> guestNames(CloudSharing& sharing, const CloudProjectRef& ref,
                                     const std::string& secret) {
    if (!sharing.isAvailable())
        return std::nullopt;
    std::optional<cloud::Share> share;
    try {
        share = sharing.share(ref);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!share)
        return std::nullopt;
    GuestNames names;
    const auto& me = share->currentUserParticipant;
    if (me && me->role != cloud::ParticipantRole::owner &&
        me->permission != cloud::SharePermission::readWrite)
        names.own = guestRecordName(secret, me->participantID);
    for (const auto& p : share->participants) {
        if (p.role == cloud::ParticipantRole::owner || p.permission != cloud::SharePermission::readOnly)
            continue;
        if (me && p.participantID == me->participantID)
            continue;
        names.others.push_back(guestRecordName(secret, p.participantID));
    }
    return names;
}

void saveGuest(CloudSharing& sharing, const std::string& sealed, const std::string& name) {
    if (!sharing.isAvailable())
        return;
    cloud::Record r;
    r.recordType = "Guest";
    r.id = {name, kPublicZone};
    r.fields["data"] = cloud::Bytes{sealed};
    try {
        sharing.backend().modifyRecords(cloud::Scope::publicDatabase, {r}, {}, cloud::SavePolicy::allKeys,
                                        false);
    } catch (const std::exception&) {
    }
}

void deleteGuest(CloudSharing& sharing, const std::string& name) {
    if (!sharing.isAvailable())
        return;
    try {
        sharing.backend().modifyRecords(cloud::Scope::publicDatabase, {}, {{name, kPublicZone}},
                                        cloud::SavePolicy::ifServerRecordUnchanged, true);
    } catch (const std::exception&) {
    }
}

void deleteGuestBeforeQuit(CloudSharing& sharing, const std::string& name, double timeout) {
    QuitWork quit;
    deleteGuestAtQuit(sharing, name, quit);
    quit.waitAtMost(timeout);
}

void deleteGuestAtQuit(CloudSharing& sharing, const std::string& name, QuitWork& quit) {
    if (!sharing.isAvailable())
        return;
    quit.start([store = sharing.sharedBackend(), name] {
        store->modifyRecords(cloud::Scope::publicDatabase, {}, {{name, kPublicZone}},
                             cloud::SavePolicy::ifServerRecordUnchanged, true);
    });
}

std::optional<std::vector<GuestRecord>> fetchGuests(CloudSharing& sharing,
                                                    const std::vector<std::string>& names) {
    if (!sharing.isAvailable())
        return std::vector<GuestRecord>{};
    if (names.empty())
        return std::vector<GuestRecord>{};
    std::vector<cloud::RecordID> ids;
    for (const auto& n : names)
        ids.push_back({n, kPublicZone});
    std::vector<cloud::RecordResult> results;
    try {
        results = sharing.backend().fetchRecords(cloud::Scope::publicDatabase, ids, std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<GuestRecord> out;
    for (const auto& r : results) {
        if (!r.ok())
            continue;
        const auto* data = r.record->get<cloud::Bytes>("data");
        if (!data)
            continue;
        GuestRecord g;
        g.name = r.record->id.recordName;
        g.data = data->data;
        g.written =
            r.record->modificationDate
                ? r.record->modificationDate->seconds
                : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        g.author = r.record->creatorUserRecordName;
        out.push_back(std::move(g));
    }
    return out;
}

std::string createGuestSchema(CloudSharing& sharing) {
    return CloudSchema::createPublicSample(sharing, "Guest");
}

} // namespace pelto::Guests
