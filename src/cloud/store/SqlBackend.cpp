#include "cloud/store/SqlBackend.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace pelto::cloud {

namespace {

constexpr const char* kPublicOwner = "_public";
constexpr const char* kPublicZone = "_defaultZone";
/// Anyone may delete an invitation this old, so a full inbox frees itself.
constexpr double kInviteExpiry = 60 * 24 * 3600.0;

std::string readFile(const std::filesystem::path& path, std::size_t cap) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw CloudError(CloudErrorCode::assetFileNotFound, "The asset file could not be read.");
    std::ostringstream s;
    s << in.rdbuf();
    std::string bytes = std::move(s).str();
    if (bytes.size() > cap)
        throw CloudError(CloudErrorCode::limitExceeded, "The asset is too large.");
    return bytes;
}

RecordResult failure(const RecordID& id, CloudErrorCode code, std::string message) {
    RecordResult r;
    r.id = id;
    r.error = code;
    r.errorMessage = std::move(message);
    return r;
}

struct TokenParts {
    std::int64_t generation = 0;
    std::int64_t seq = 0;
    double issued = 0;
};

std::optional<TokenParts> parseToken(const std::string& value) {
    TokenParts t;
    char g, s, i;
    std::istringstream in(value);
    in >> g >> t.generation >> s >> t.seq >> i >> t.issued;
    if (!in || g != 'g' || s != 's' || i != 't')
        return std::nullopt;
    return t;
}

} // namespace

// ---- set-up

SqlBackend::SqlBackend(StoreOptions options) : options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
}

void SqlBackend::attach(std::unique_ptr<sql::Connection> db, std::string user) {
    db_ = std::move(db);
    user_ = std::move(user);
}

AccountStatus SqlBackend::accountStatus() {
    return user_.empty() ? AccountStatus::noAccount : AccountStatus::available;
}

std::string SqlBackend::currentUserRecordName() {
    return user_;
}

void SqlBackend::stopWaitingAt(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline.time_since_epoch().count();
}

std::optional<std::chrono::steady_clock::time_point> SqlBackend::deadline() const {
    const std::chrono::steady_clock::time_point at{std::chrono::steady_clock::duration(deadline_.load())};
    if (at == std::chrono::steady_clock::time_point::max())
        return std::nullopt;
    return at;
}

std::unique_lock<std::recursive_timed_mutex> SqlBackend::enter() {
    const std::optional<std::chrono::steady_clock::time_point> until = deadline();
    if (!until)
        return std::unique_lock(mutex_);
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_until(*until))
        throw CloudError(CloudErrorCode::networkFailure, "The sharing service did not answer in time.");
    return lock;
}

void SqlBackend::setDisplayName(const NameComponents& name) {
    if (const std::string problem = nameProblem(name); !problem.empty())
        throw CloudError(CloudErrorCode::invalidArguments, problem);
    const auto lock = enter();
    try {
        db().query("UPDATE users SET given = ?2, family = ?3 WHERE name = ?1",
                   {user_, name.givenName, name.familyName});
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

// ---- zones

std::string SqlBackend::ownerOf(const ZoneID& zone) const {
    return zone.ownerName == kCurrentUserDefaultName ? user_ : zone.ownerName;
}

SqlBackend::Access SqlBackend::access(Scope scope, const ZoneID& zone) {
    Access a;
    if (scope == Scope::publicDatabase) {
        a.owner = kPublicOwner;
        a.write = true;
        return a;
    }
    a.owner = ownerOf(zone);
    const bool mine = a.owner == user_;
    if ((scope == Scope::privateDatabase) != mine)
        throw CloudError(CloudErrorCode::zoneNotFound, "The zone does not exist.");
    auto zones = db().query("SELECT 1 FROM zones WHERE owner = ?1 AND name = ?2", {a.owner, zone.zoneName});
    if (zones.empty())
        throw CloudError(CloudErrorCode::zoneNotFound, "The zone does not exist.");
    if (mine) {
        a.write = true;
        return a;
    }
    auto rows =
        db().query("SELECT permission FROM participants WHERE owner = ?1 AND zone = ?2 AND user_name = ?3 "
                   "AND acceptance = ?4",
                   {a.owner, zone.zoneName, user_, std::int64_t(AcceptanceStatus::accepted)});
    if (rows.empty() || !isParticipantPermission(rows[0].integer(0)))
        throw CloudError(CloudErrorCode::zoneNotFound, "The zone does not exist.");
    a.write = rows[0].integer(0) == std::int64_t(SharePermission::readWrite);
    return a;
}

void SqlBackend::saveZone(const ZoneID& zone) {
    const auto lock = enter();
    if (ownerOf(zone) != user_)
        throw CloudError(CloudErrorCode::permissionFailure, "Zones are made by their owner.");
    if (zone.zoneName.empty() || zone.zoneName.size() > kMaxIdentifierBytes || zone.zoneName.front() == '_')
        throw CloudError(CloudErrorCode::invalidArguments, "The zone name is not valid.");
    try {
        // A zone made again is a new zone: its generation changes, so old change tokens expire.
        std::int64_t generation = std::stoll(randomHex(7), nullptr, 16);
        db().query("INSERT INTO zones (owner, name, generation, seq) VALUES (?1, ?2, ?3, 0) "
                   "ON CONFLICT (owner, name) DO NOTHING",
                   {user_, zone.zoneName, generation});
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

void SqlBackend::fetchZone(Scope scope, const ZoneID& zone) {
    const auto lock = enter();
    try {
        access(scope, zone);
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

void SqlBackend::deleteZone(const ZoneID& zone) {
    const auto lock = enter();
    try {
        sql::Transaction t(db(), true);
        access(Scope::privateDatabase, zone);
        deleteZoneRows(user_, zone.zoneName);
        t.commit();
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

void SqlBackend::deleteZoneRows(const std::string& owner, const std::string& zone) {
    const std::vector<sql::Value> key{owner, zone};
    for (const char* table :
         {"records", "tombstones", "participants", "shares", "client_bindings", "assets", "zones"}) {
        db().query(std::string("DELETE FROM ") + table +
                       (std::string_view(table) == "zones" ? " WHERE owner = ?1 AND name = ?2"
                                                           : " WHERE owner = ?1 AND zone = ?2"),
                   key);
    }
    // The records' delete left tombstones behind; a deleted zone keeps none.
    db().query("DELETE FROM tombstones WHERE owner = ?1 AND zone = ?2", key);
}

// ---- records

std::optional<Record> SqlBackend::readRow(const sql::Row& row, const ZoneID& zone, const std::string& owner,
                                          const std::string& zoneName,
                                          const std::optional<std::vector<std::string>>& keys) {
    Record r;
    r.recordType = row.text(0);
    r.id = {row.text(1), zone};
    // Read cut (kReadRecordColumns): a name or type longer than any the store takes is no record's,
    // and a presence record past its limit came without its fields.
    if (r.recordType.size() > kMaxIdentifierBytes || r.id.recordName.size() > kMaxIdentifierBytes ||
        row.isNull(2))
        return std::nullopt;
    auto fields = decodeFields(row.blob(2));
    if (!fields) {
        // Another account chose these bytes: the record reads as absent to every caller, and the log
        // names it once a version, not at every poll of the feed.
        const std::string version = owner + '\n' + zoneName + '\n' + r.id.recordName + '\n' + row.text(3);
        if (loggedUndecodable_.insert(version).second)
            std::cerr << "Pelto store: the record \"" << r.id.recordName << "\" of the zone \"" << zoneName
                      << "\" reads as absent: its fields are not in the store's form.\n";
        return std::nullopt;
    }
    for (auto& [key, value] : *fields) {
        if (keys && std::find(keys->begin(), keys->end(), key) == keys->end())
            continue;
        if (auto* asset = std::get_if<Asset>(&value)) {
            // A writer chooses the field's text: only an asset of this zone whose bytes match their
            // name is handed out, as a file in the cache; anything else reads as no asset.
            auto path = assetFile(owner, zoneName, asset->file.string());
            if (!path)
                continue;
            asset->file = *path;
        }
        r.fields[key] = std::move(value);
    }
    r.changeTag = row.text(3);
    r.creationDate = Date{row.real(4)};
    r.modificationDate = Date{row.real(5)};
    r.creatorUserRecordName = row.optText(6);
    r.lastModifiedUserRecordName = row.optText(7);
    // The caller's own name reads as the placeholder, as it does for zone owners.
    for (auto* name : {&r.creatorUserRecordName, &r.lastModifiedUserRecordName})
        if (*name && **name == user_)
            *name = kCurrentUserDefaultName;
    return r;
}

std::vector<RecordResult>
SqlBackend::fetchRecords(Scope scope, const std::vector<RecordID>& ids,
                         const std::optional<std::vector<std::string>>& desiredKeys) {
    const auto lock = enter();
    std::vector<RecordResult> out;
    try {
        for (const auto& id : ids) {
            try {
                Access a = access(scope, id.zone);
                std::vector<sql::Row> rows;
                if (scope == Scope::publicDatabase) {
                    const std::string name = id.recordName == kCurrentUserDefaultName ? user_ : id.recordName;
                    rows = db().query(publicRecordSql(), {name, user_});
                    // A record squatting a name bound to another kind or writer is not the record of
                    // that name.
                    if (!rows.empty() && !publicRecordBound(rows[0]))
                        rows.clear();
                } else {
                    rows = db().query(std::string("SELECT ") + kReadRecordColumns +
                                          " FROM records WHERE owner = ?1 AND zone = ?2 AND name = ?3",
                                      {a.owner, id.zone.zoneName, id.recordName});
                }
                if (rows.empty()) {
                    out.push_back(failure(id, CloudErrorCode::unknownItem, "The record does not exist."));
                    continue;
                }
                RecordResult r;
                r.id = id;
                const bool isPublic = scope == Scope::publicDatabase;
                r.record = readRow(rows[0], id.zone, a.owner, isPublic ? kPublicZone : id.zone.zoneName,
                                   desiredKeys);
                if (!r.record) {
                    out.push_back(failure(id, CloudErrorCode::unknownItem, "The record does not exist."));
                    continue;
                }
                out.push_back(std::move(r));
            } catch (const CloudError& e) {
                if (e.code() == CloudErrorCode::zoneNotFound)
                    throw;
                out.push_back(failure(id, e.code(), e.what()));
            }
        }
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
    return out;
}

SqlBackend::StoredAssets SqlBackend::storeAssets(Scope scope, const Record& record) {
    StoredAssets out;
    if (std::none_of(record.fields.begin(), record.fields.end(),
                     [](const auto& field) { return std::holds_alternative<Asset>(field.second); }))
        return out;
    try {
        const Access a = access(scope, record.id.zone);
        if (!a.write)
            return out;
        const std::string zoneName = scope == Scope::publicDatabase ? kPublicZone : record.id.zone.zoneName;
        for (const auto& [key, value] : record.fields) {
            const auto* asset = std::get_if<Asset>(&value);
            if (!asset)
                continue;
            // One statement, its own transaction: on the server it begins once the bytes have come.
            out.hashes[key] = storeAsset(a.owner, zoneName, readFile(asset->file, options_.maxAssetBytes));
        }
    } catch (const sql::SqlError& e) {
        if (e.failure == sql::Failure::connection || e.failure == sql::Failure::busy)
            throw;
        out.failure = std::current_exception();
    } catch (const CloudError&) {
        // Said for the record where its save would have met it, after the checks that come first.
        out.failure = std::current_exception();
    }
    return out;
}

RecordResult SqlBackend::saveOne(Scope scope, const Record& record, SavePolicy policy,
                                 const StoredAssets& stored) {
    const RecordID& id = record.id;
    Access a = access(scope, id.zone);
    if (!a.write)
        return failure(id, CloudErrorCode::permissionFailure, "You may only read this zone.");
    if (id.recordName.empty() || id.recordName.size() > kMaxIdentifierBytes || record.recordType.empty() ||
        record.recordType.size() > kMaxIdentifierBytes)
        return failure(id, CloudErrorCode::invalidArguments, "The record name or type is not valid.");
    const std::string zoneName = scope == Scope::publicDatabase ? kPublicZone : id.zone.zoneName;
    const std::string name =
        scope == Scope::publicDatabase && id.recordName == kCurrentUserDefaultName ? user_ : id.recordName;

    auto existing = db().query("SELECT change_tag, fields, creator, created, type FROM records "
                               "WHERE owner = ?1 AND zone = ?2 AND name = ?3",
                               {a.owner, zoneName, name});
    if (scope == Scope::publicDatabase) {
        if (auto refusal = publicNameRefusal(name, record.recordType); !refusal.empty())
            return failure(id, CloudErrorCode::permissionFailure, refusal);
    }
    std::map<std::string, FieldValue> fields = record.fields;
    if (!existing.empty()) {
        const auto& row = existing[0];
        // The release is the publishers' together; every other public record stays its creator's.
        const bool publisherRelease = name == kReleaseRecordName;
        if (scope == Scope::publicDatabase && row.optText(2) != user_ && !publisherRelease)
            return failure(id, CloudErrorCode::permissionFailure, "Only its creator changes this record.");
        // A public name stays bound to the kind it was made as.
        if (scope == Scope::publicDatabase && row.text(4) != record.recordType)
            return failure(id, CloudErrorCode::permissionFailure, "The record is of another type.");
        if (policy == SavePolicy::ifServerRecordUnchanged && record.changeTag != row.text(0))
            return failure(id, CloudErrorCode::serverRecordChanged, "The record changed on the server.");
        if (policy == SavePolicy::changedKeys) {
            // Stored fields that do not decode are not the record's: the caller's replace them.
            auto merged = decodeFields(row.blob(1)).value_or(std::map<std::string, FieldValue>{});
            for (auto& [k, v] : fields)
                merged[k] = v;
            fields = std::move(merged);
        }
    }
    // The record keeps its assets' hashes. Only the caller's own fields name files: a field kept from
    // the stored record holds a name its writer chose, never a path of ours.
    for (auto& [key, value] : fields) {
        auto* asset = std::get_if<Asset>(&value);
        if (!asset || !record.fields.count(key))
            continue;
        if (stored.failure)
            std::rethrow_exception(stored.failure);
        // Stored before this transaction began, unless the caller gained write access since.
        const auto named = stored.hashes.find(key);
        asset->file = named != stored.hashes.end()
                          ? named->second
                          : storeAsset(a.owner, zoneName, readFile(asset->file, options_.maxAssetBytes));
    }
    const std::string blob = encodeFields(fields);
    if (blob.size() > options_.maxRecordBytes)
        return failure(id, CloudErrorCode::limitExceeded, "The record is too large.");
    if (record.recordType == kPresenceRecordType && blob.size() > kMaxPresenceBytes)
        return failure(id, CloudErrorCode::limitExceeded, "A presence record can have at most 64 KiB.");

    sql::Value client = std::monostate{};
    std::string installation;
    if (scope != Scope::publicDatabase) {
        auto it = fields.find("client");
        if (it != fields.end())
            if (auto* n = std::get_if<std::int64_t>(&it->second))
                client = *n;
        if (auto named = record.fields.find("installation"); named != record.fields.end())
            if (auto* text = std::get_if<std::string>(&named->second))
                installation = text->substr(0, 64);
    }
    if (auto* n = std::get_if<std::int64_t>(&client)) {
        // A client number belongs to the first account that writes with it in this zone.
        auto bound = db().query("SELECT user_name, installation FROM client_bindings WHERE owner = ?1 AND "
                                "zone = ?2 AND client = ?3",
                                {a.owner, zoneName, *n});
        if (bound.empty()) {
            // So that no writer takes numbers ahead of the others' clients, each holds a bounded few.
            auto held = db().query(
                "SELECT count(*) FROM client_bindings WHERE owner = ?1 AND zone = ?2 AND user_name = ?3",
                {a.owner, zoneName, user_});
            if (!held.empty() && held[0].integer(0) >= kMaxClientsPerAccount)
                // The account's limit, not the record's: no record of a new number goes in.
                return failure(id, CloudErrorCode::quotaExceeded,
                               "You write with too many client numbers in this zone.");
            db().query("INSERT INTO client_bindings (owner, zone, client, user_name, installation) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       {a.owner, zoneName, *n, user_, installation});
        } else if (bound[0].text(0) != user_) {
            return failure(id, CloudErrorCode::permissionFailure,
                           "Another member writes with this client number.");
        } else if (!installation.empty()) {
            // And to one installation of that account: two (a profile copied to another computer)
            // would make the same layer ids under it however their batch names differ. The refused
            // one goes on under a number of its own.
            const std::string boundTo = bound[0].text(1);
            if (!boundTo.empty() && boundTo != installation)
                return failure(id, CloudErrorCode::serverRecordChanged,
                               "Another installation writes with this client number.");
            if (boundTo.empty()) {
                // Another installation may name the binding between the read and this write: the
                // write takes it only while it still names none, and a binding named meanwhile is
                // read again.
                const auto named =
                    db().query("UPDATE client_bindings SET installation = ?4 WHERE owner = ?1 AND "
                               "zone = ?2 AND client = ?3 AND installation = '' RETURNING client",
                               {a.owner, zoneName, *n, installation});
                if (named.empty()) {
                    const auto current =
                        db().query("SELECT installation FROM client_bindings WHERE owner = ?1 AND "
                                   "zone = ?2 AND client = ?3",
                                   {a.owner, zoneName, *n});
                    if (current.empty() || current[0].text(0) != installation)
                        return failure(id, CloudErrorCode::serverRecordChanged,
                                       "Another installation writes with this client number.");
                }
            }
        }
    }

    const double t = now();
    const std::string tag = randomHex(8);
    auto rows = db().query(
        "INSERT INTO records (owner, zone, name, type, fields, client, change_tag, created, modified, "
        "creator, "
        "modifier, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?9, 0) "
        "ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, fields = excluded.fields, "
        "client = excluded.client, change_tag = excluded.change_tag, modified = excluded.modified, "
        "modifier = excluded.modifier "
        "RETURNING type, name, fields, change_tag, created, modified, creator, modifier",
        {a.owner, zoneName, name, record.recordType, Bytes{blob}, client, tag, t, user_});
    RecordResult r;
    r.id = id;
    r.record = readRow(rows.at(0), id.zone, a.owner, zoneName, std::nullopt);
    return r;
}

RecordResult SqlBackend::deleteOne(Scope scope, const RecordID& id) {
    Access a = access(scope, id.zone);
    if (!a.write)
        return failure(id, CloudErrorCode::permissionFailure, "You may only read this zone.");
    const std::string zoneName = scope == Scope::publicDatabase ? kPublicZone : id.zone.zoneName;
    // Public records that go by secret are found by their exact name, as a fetch finds them, so a
    // refused delete is reported as refused rather than as done.
    auto existing = scope == Scope::publicDatabase
                        ? db().query(publicRecordSql(), {id.recordName, user_})
                        : db().query(std::string("SELECT ") + kReadRecordColumns +
                                         " FROM records WHERE owner = ?1 AND zone = ?2 AND name = ?3",
                                     {a.owner, zoneName, id.recordName});
    RecordResult r;
    r.id = id;
    if (existing.empty())
        return r;
    if (scope == Scope::publicDatabase && existing[0].optText(6) != user_) {
        const bool staleInvite =
            existing[0].text(0) == "Invite" && existing[0].real(4) <= now() - kInviteExpiry;
        if (!staleInvite)
            return failure(id, CloudErrorCode::permissionFailure, "Only its creator deletes this record.");
        if (db().query(staleInviteDeleteSql(), {id.recordName, now() - kInviteExpiry}).empty())
            return failure(id, CloudErrorCode::permissionFailure,
                           "The invitation is not old enough to remove.");
        return r;
    }
    auto gone = db().query(recordDeleteSql(), {a.owner, zoneName, id.recordName});
    // A row the store would not let us remove must not read as removed.
    if (gone.empty())
        return failure(id, CloudErrorCode::permissionFailure, "The record could not be deleted.");
    return r;
}

ModifyResult SqlBackend::modifyRecords(Scope scope, const std::vector<Record>& saves,
                                       const std::vector<RecordID>& deletes, SavePolicy policy, bool atomic) {
    const auto lock = enter();
    ModifyResult out;
    try {
        // Each asset (up to `maxAssetBytes`, over whatever link) goes in by itself before the records'
        // transaction begins, so that transaction lasts as long as its records take and no longer: the
        // store ends a transaction that holds a write lock for long. An asset that a failed or refused
        // save leaves behind is harmless: named by its content, it is the row a later save of those
        // bytes would write.
        std::vector<StoredAssets> assets;
        assets.reserve(saves.size());
        for (const auto& record : saves)
            assets.push_back(storeAssets(scope, record));
        sql::Transaction t(db(), true);
        bool failed = false;
        auto run = [&](auto&& step) -> RecordResult {
            sql::Savepoint sp(db());
            RecordResult r;
            try {
                r = step();
            } catch (const CloudError& e) {
                if (e.code() == CloudErrorCode::zoneNotFound)
                    throw;
                r = failure(RecordID{}, e.code(), e.what());
            } catch (const sql::SqlError& e) {
                if (e.failure == sql::Failure::connection || e.failure == sql::Failure::busy)
                    throw;
                r = failure(RecordID{}, sql::codeFor(e), "The sharing service refused the record.");
            }
            if (r.ok())
                sp.release();
            else
                failed = true;
            return r;
        };
        for (std::size_t i = 0; i < saves.size(); ++i) {
            const Record& record = saves[i];
            auto r = run([&] { return saveOne(scope, record, policy, assets[i]); });
            r.id = record.id;
            out.saved.push_back(std::move(r));
        }
        if (!deletes.empty() && scope != Scope::publicDatabase)
            clockForDeletions(now());
        std::vector<RecordID> deleted;
        for (const auto& id : deletes) {
            auto r = run([&] { return deleteOne(scope, id); });
            r.id = id;
            if (r.ok())
                deleted.push_back(id);
            out.deleted.push_back(std::move(r));
        }
        if (atomic && failed) {
            // All or nothing: what succeeded is undone and reported as such.
            for (auto* list : {&out.saved, &out.deleted})
                for (auto& r : *list)
                    if (r.ok()) {
                        r.record.reset();
                        r.error = CloudErrorCode::partialFailure;
                        r.errorMessage = "Another record of the request failed.";
                    }
            return out; // the transaction rolls back
        }
        prune(scope, deleted);
        t.commit();
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
    return out;
}

void SqlBackend::prune(Scope scope, const std::vector<RecordID>& deleted) {
    // Deletions are what add tombstones, so a zone is pruned as it gains them: it keeps only the
    // tombstones of the token lifetime before its latest deletion.
    if (scope == Scope::publicDatabase)
        return;
    std::set<std::pair<std::string, std::string>> zones;
    for (const auto& id : deleted)
        zones.insert({ownerOf(id.zone), id.zone.zoneName});
    for (const auto& [owner, zone] : zones) {
        sql::Savepoint sp(db());
        try {
            pruneTombstones(owner, zone, now() - options_.tokenLifetime);
            sp.release();
        } catch (const sql::SqlError& e) {
            // Housekeeping: the deletions stand without it, and the next one tries again.
            if (e.failure == sql::Failure::connection || e.failure == sql::Failure::busy)
                throw;
        }
    }
}

// ---- change feed

ZoneChanges SqlBackend::fetchZoneChanges(Scope scope, const ZoneID& zone,
                                         const std::optional<ChangeToken>& token, int limit,
                                         const RecordTypes& types) {
    const auto lock = enter();
    if (scope == Scope::publicDatabase)
        throw CloudError(CloudErrorCode::invalidArguments, "The public database has no change feed.");
    try {
        sql::Transaction t(db(), false);
        Access a = access(scope, zone);
        auto zoneRow =
            db().query("SELECT generation, seq, pruned_seq FROM zones WHERE owner = ?1 AND name = ?2",
                       {a.owner, zone.zoneName});
        const std::int64_t generation = zoneRow.at(0).integer(0);
        // A token from before the newest pruned tombstone may have missed a deletion that is no longer
        // on record: it expires, and its holder reads the zone again, rather than miss it silently.
        // The read transaction is one snapshot on both engines, so the mark read here is the one the
        // tombstones read below were pruned to.
        std::int64_t since = 0;
        if (token) {
            auto parts = parseToken(token->value);
            if (!parts || parts->generation != generation || parts->issued < now() - options_.tokenLifetime ||
                parts->seq < zoneRow.at(0).integer(2))
                throw CloudError(CloudErrorCode::changeTokenExpired, "The change token has expired.");
            since = parts->seq;
        }
        limit = std::max(limit, 1);
        // Only the types the reader uses: a record of another type is never read, whatever its size
        // and however often it changes, and the token passes over it.
        std::vector<sql::Value> params{a.owner, zone.zoneName, since, std::int64_t(limit + 1)};
        std::string ofTypes;
        if (types) {
            ofTypes = " AND type IN (NULL";
            for (const std::string& type : *types) {
                params.emplace_back(type);
                ofTypes += ", ?" + std::to_string(params.size());
            }
            ofTypes += ")";
        }
        // The sizes first, so that a page reads the fields only of the records it takes.
        const std::string after = " WHERE owner = ?1 AND zone = ?2 AND seq > ?3" + ofTypes;
        auto sizes =
            db().query("SELECT seq, length(fields) FROM records" + after + " ORDER BY seq LIMIT ?4", params);
        auto deleted = db().query("SELECT substr(name, 1, 256), substr(type, 1, 256), seq FROM tombstones" +
                                      after + " ORDER BY seq LIMIT ?4",
                                  params);
        std::size_t i = 0, j = 0, bytes = 0;
        std::int64_t last = since;
        bool full = false;
        for (int taken = 0; taken < limit && (i < sizes.size() || j < deleted.size()); ++taken) {
            const bool takeRecord =
                j >= deleted.size() || (i < sizes.size() && sizes[i].integer(0) < deleted[j].integer(2));
            if (takeRecord) {
                const auto size = static_cast<std::size_t>(sizes[i].isNull(1) ? 0 : sizes[i].integer(1));
                if (i > 0 && bytes + size > kMaxChangePageBytes) {
                    full = true;
                    break;
                }
                bytes += size;
                last = sizes[i++].integer(0);
            } else {
                last = deleted[j++].integer(2);
            }
        }
        std::vector<sql::Row> changed;
        if (i > 0) {
            std::vector<sql::Value> upTo = params;
            upTo[3] = sizes[i - 1].integer(0);
            changed = db().query(std::string("SELECT ") + kReadRecordColumns + " FROM records" + after +
                                     " AND seq <= ?4 ORDER BY seq",
                                 upTo);
        }
        ZoneChanges out;
        for (const auto& row : changed)
            if (auto record = readRow(row, zone, a.owner, zone.zoneName, std::nullopt))
                out.changed.push_back(std::move(*record));
        for (std::size_t k = 0; k < j; ++k)
            out.deleted.push_back({{deleted[k].text(0), zone}, deleted[k].text(1)});
        out.moreComing = full || i < sizes.size() || j < deleted.size();
        if (!out.moreComing)
            last = std::max(last, zoneRow.at(0).integer(1));
        std::ostringstream tokenText;
        tokenText.precision(17);
        tokenText << 'g' << generation << " s" << last << " t" << now();
        out.token.value = tokenText.str();
        t.commit();
        return out;
    } catch (const sql::SqlError& e) {
        sql::rethrowAsCloud(e);
    }
}

} // namespace pelto::cloud
