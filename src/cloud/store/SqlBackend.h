#pragma once

// The record logic both stores share: zones, records and their save policies, the change feed,
// shares and participants, with the access rules checked here for every call. The PostgreSQL store
// runs the same statements under row-level security, so what this code checks the server checks
// again; the few reads that go by secret (a share's link, a public record's exact name, a look-up)
// are statements each store words its own way. Internal to the store library.

#include "cloud/store/Backend.h"
#include "cloud/store/SqlConnection.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace pelto::cloud {

struct StoreOptions {
    /// Where fetched assets are copied for the caller to read.
    std::filesystem::path assetCache;
    /// The host of share links: "https://<host>/share/<token>#<title>".
    std::string shareHost = "share.pelto.invalid";
    /// Seconds since 1970, replaceable by tests.
    std::function<double()> clock;
    /// How long a change token stays good. A deletion's tombstone is kept as long, then pruned.
    double tokenLifetime = 30 * 24 * 3600.0;
    /// The largest record (its fields, assets apart) and the largest asset, in bytes.
    std::size_t maxRecordBytes = 1024 * 1024;
    std::size_t maxAssetBytes = 64 * 1024 * 1024;
};

/// Fields as stored: a CBOR map of name to [type, value]; assets by content hash.
std::string encodeFields(const std::map<std::string, FieldValue>& fields);
/// The fields of a stored record; nothing when the bytes are not that form (another writer chooses
/// them): not CBOR, nested deeper than its two levels, a kind outside the table or a value of another
/// type than its kind's.
std::optional<std::map<std::string, FieldValue>> decodeFields(std::string_view blob);

/// The SHA-256 of `bytes` as 64 lower-case hex digits: the name an asset is stored under.
std::string sha256Hex(std::string_view bytes);
/// Whether `name` has the form of an asset name, 64 lower-case hex digits, and so can name nothing but
/// a file of that name in the asset cache.
bool isAssetName(std::string_view name);
/// Makes `folder` (and any missing parent) and leaves it readable by this user alone. An existing
/// folder is narrowed too, so an earlier version's open folder closes.
void makePrivateFolder(const std::filesystem::path& folder);

/// How many client numbers one account may hold in one zone. Client numbers are random 32-bit
/// values, so an account that binds as many as it may still covers only a 4-millionth of the numbers
/// another member's client could draw.
inline constexpr std::int64_t kMaxClientsPerAccount = 1024;
/// The most characters of an account's given or family name, and of a share's title and a
/// participant's address. Another account writes them, and every member's program reads them.
inline constexpr std::size_t kMaxNameCharacters = 256;
inline constexpr std::size_t kMaxTitleCharacters = 1024;
inline constexpr std::size_t kMaxAddressCharacters = 320;
/// The most bytes of an account's login, as PostgreSQL bounds every login: a participant is named by
/// one, and every member's program reads it and colours the member by it.
inline constexpr std::size_t kMaxLoginBytes = 63;
/// The most bytes of a zone's name, and of a record's name and type.
inline constexpr std::size_t kMaxIdentifierBytes = 255;
/// The most characters of a share's link token, a participant's id and a change tag: the store makes
/// them of 16 or 32 hex digits.
inline constexpr std::size_t kMaxTokenCharacters = 64;
/// The one type of share there is.
inline constexpr const char* kDocumentShareType = "pelto.document";
/// The most people a share holds besides its owner. Every member's program lists each of them and
/// fetches each one's name and photo into a directory that keeps 200 people, those of the member's
/// other files and invitations too: an owner shares a file with the people it works with.
inline constexpr std::int64_t kMaxParticipants = 100;
/// The columns of a record read, cut where another writer chose the text: a name or type longer than
/// the limits reads as absent (`readRow`), and so does a presence record larger than its limit, whose
/// fields are left on the server. Tags and logins are read no longer than any the store writes.
inline constexpr const char* kReadRecordColumns =
    "substr(type, 1, 256), substr(name, 1, 256), "
    "CASE WHEN type = 'Presence' AND length(fields) > 65536 THEN NULL ELSE fields END, "
    "substr(change_tag, 1, 64), created, modified, substr(creator, 1, 63), substr(modifier, 1, 63)";
static_assert(kMaxPresenceBytes == 65536, "the limit kReadRecordColumns spells");

/// A telephone number in the one form the store keeps: "+", the country code and the number, in
/// digits only (spaces, hyphens, dots, parentheses dropped; a leading "00" read as "+"). None when it
/// is not such a number.
[[nodiscard]] std::optional<std::string> normalPhone(std::string_view phone);
/// Why the store does not take `email` as an account's address (one English sentence); empty when
/// it does. Checked in its compatibility form (`normalAddress`) and as given: spaces or invisible
/// characters (every default-ignorable code point) around or inside it, control characters, no single
/// "@", a dot at its end, or one part mixing the letters of two scripts make a second address look
/// like the first; and one with more texts it could pass for than the store checks.
[[nodiscard]] std::string emailProblem(std::string_view email);
/// Unicode's compatibility composition (NFKC) of an address, where fullwidth and mathematical letters
/// are the plain letters they stand for. None when it is not UTF-8.
[[nodiscard]] std::optional<std::string> normalAddress(std::string_view email);
/// What two addresses are compared by, and the form they are kept and shown in: the compatibility
/// form, lower-cased as Unicode lower-cases (the server's pelto_address_key). No capital shows, so
/// none passes for another letter.
[[nodiscard]] std::string addressKey(std::string_view email);
/// The confusable skeleton (Unicode's security mechanisms, UTS #39) of an address's key, the form it
/// is shown in, with the prototypes lower-cased as that form is: two addresses that could pass for
/// each other as shown have one skeleton. No two accounts hold addresses of one
/// skeleton (the server's pelto_address_skeleton).
[[nodiscard]] std::string addressSkeleton(std::string_view email);
/// At most this many texts an address could pass for are checked against the others' (`addressReadings`).
inline constexpr std::size_t kMaxAddressReadings = 1024;
/// Every text an address could pass for, its skeleton (`addressSkeleton`) first: where a part (between
/// "@" and ".") holds a letter outside ASCII, and each of its letters could pass for plain Latin ones in
/// its small or its capital form, each plain Latin text the part could pass for ("аӏісе", wholly
/// Cyrillic, for "alice"; "ƅob" for "bob"). ASCII letters are read as shown, small, so "neil" and
/// "nell" stay apart. Two addresses that share a reading could pass for each other: no two accounts
/// hold them (the server's pelto_address_readings). None when there are more than
/// `kMaxAddressReadings`.
[[nodiscard]] std::optional<std::vector<std::string>> addressReadings(std::string_view email);
/// Why the store does not take `name` as an account's name; empty when it does.
[[nodiscard]] std::string nameProblem(const NameComponents& name);

/// Whether `permission` is one a participant holds: viewing or editing. Any other value in a
/// participant's row is none the store writes; the row grants nothing and is not listed.
[[nodiscard]] inline bool isParticipantPermission(std::int64_t permission) {
    return permission == std::int64_t(SharePermission::readOnly) ||
           permission == std::int64_t(SharePermission::readWrite);
}

/// The public record name of the application's release, written only by a publisher.
inline constexpr const char* kReleaseRecordName = "latest";
/// The public record names of e-mail subscriptions: this prefix and the subscriber's own login.
inline constexpr const char* kSubscriberPrefix = "subscriber-";

class SqlBackend : public Backend {
public:
    AccountStatus accountStatus() override;
    std::string currentUserRecordName() override;
    std::string shareHost() override { return options_.shareHost; }
    void setDisplayName(const NameComponents& name) override;
    void saveZone(const ZoneID& zone) override;
    void fetchZone(Scope scope, const ZoneID& zone) override;
    void deleteZone(const ZoneID& zone) override;
    std::vector<RecordResult>
    fetchRecords(Scope scope, const std::vector<RecordID>& ids,
                 const std::optional<std::vector<std::string>>& desiredKeys) override;
    ModifyResult modifyRecords(Scope scope, const std::vector<Record>& saves,
                               const std::vector<RecordID>& deletes, SavePolicy policy, bool atomic) override;
    ZoneChanges fetchZoneChanges(Scope scope, const ZoneID& zone, const std::optional<ChangeToken>& token,
                                 int limit, const RecordTypes& types = std::nullopt) override;
    Share saveShare(const Share& share) override;
    std::optional<Share> fetchShare(Scope scope, const ZoneID& zone) override;
    ShareMetadata shareMetadata(const std::string& url) override;
    void acceptShare(const ShareMetadata& metadata) override;
    std::vector<std::optional<UserIdentity>> lookUp(const std::vector<LookupInfo>& infos) override;
    std::vector<std::string> invitingOwners() override;
    void stopWaitingAt(std::chrono::steady_clock::time_point deadline) override;

protected:
    SqlBackend(StoreOptions options);
    void attach(std::unique_ptr<sql::Connection> db, std::string user);

    /// owner, zone, title, share type, public permission of the share with that link token.
    [[nodiscard]] virtual std::string shareByTokenSql() const = 0;
    /// The public record of that exact name, with the columns of a record read.
    [[nodiscard]] virtual std::string publicRecordSql() const = 0;
    /// user name, given name, family name of the account matching ?1 e-mail, ?2 phone, ?3 name.
    [[nodiscard]] virtual std::string lookUpSql() const = 0;
    /// The participants of owner ?1's zone ?2 in their order, the first `kMaxParticipants` and the
    /// caller ?3's own row, ordered by position and then by id (the link's visitors share one
    /// position, and every read must list the same people): participant id, user name, e-mail, phone,
    /// role, permission, acceptance, and the given and family names of the account the row is bound
    /// to, as that account wrote them.
    [[nodiscard]] virtual std::string participantsSql() const = 0;
    /// Deletes the Invite record named ?1 if it was made before ?2 (seconds since 1970), whoever made
    /// it; a row back when it did.
    [[nodiscard]] virtual std::string staleInviteDeleteSql() const = 0;
    /// Deletes record ?3 of owner ?1's zone ?2 where the caller may; its name back when it did.
    [[nodiscard]] virtual std::string recordDeleteSql() const {
        return "DELETE FROM records WHERE owner = ?1 AND zone = ?2 AND name = ?3 RETURNING name";
    }
    /// Removes participant ?3 of the caller's (?1) zone ?2.
    [[nodiscard]] virtual std::string participantDeleteSql() const {
        return "DELETE FROM participants WHERE owner = ?1 AND zone = ?2 AND participant_id = ?3";
    }
    /// Removes the caller's (`owner`) zone with everything in it, its tombstones too.
    virtual void deleteZoneRows(const std::string& owner, const std::string& zone);
    /// Admits the caller to the share with link token ?1.
    virtual void admit(const std::string& token) = 0;
    /// Whether the caller may publish the application's release.
    virtual bool isPublisher() = 0;
    /// Whether `account` may publish the application's release (for a record's last writer).
    virtual bool isPublisher(const std::string& account) = 0;
    /// Tells the engine the time that the deletions of this transaction stamp on their tombstones.
    virtual void clockForDeletions(double) {}
    /// Counts one look-up of the caller's by address or phone number, or throws `sql::SqlError` with
    /// `lookUpsBounded` when it has looked up as many as it may for now. The server counts in its
    /// look-up itself, where no account lifts the bound.
    virtual void countLookUp() {}
    /// Removes the zone's tombstones of deletions before `before` and raises the zone's pruned mark
    /// to the highest change number removed, so that a token from before it expires rather than
    /// missing them. Needs write access to the zone.
    virtual void pruneTombstones(const std::string& owner, const std::string& zone, double before) = 0;

    sql::Connection& db() { return *db_; }
    [[nodiscard]] const std::string& me() const { return user_; }
    [[nodiscard]] double now() const { return options_.clock(); }
    /// Takes the connection for one call. Past the deadline of `stopWaitingAt`, a call that would wait
    /// for another call's turn fails with `networkFailure` instead.
    [[nodiscard]] std::unique_lock<std::recursive_timed_mutex> enter();
    /// When waiting must end, if the program set a time (`stopWaitingAt`).
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> deadline() const;
    std::recursive_timed_mutex mutex_;

private:
    /// The deadline's steady-clock ticks; the largest value while none is set. Read by every call and
    /// by a wait inside one, on any thread.
    std::atomic<std::chrono::steady_clock::rep> deadline_{
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};

    struct Access {
        std::string owner;
        bool write = false;
    };
    /// The zone's real owner and the caller's rights in it; throws `zoneNotFound` when the caller
    /// may not see it.
    Access access(Scope scope, const ZoneID& zone);
    std::string ownerOf(const ZoneID& zone) const;
    /// The hashes of a save's assets, by field, stored each in a transaction of its own; or what
    /// failed as the first was read or stored, which the save then answers with.
    struct StoredAssets {
        std::map<std::string, std::string> hashes;
        std::exception_ptr failure;
    };
    /// Stores the assets of the caller's fields of `record` where it may write; nothing for a zone
    /// it may not (its save says why).
    StoredAssets storeAssets(Scope scope, const Record& record);
    RecordResult saveOne(Scope scope, const Record& record, SavePolicy policy, const StoredAssets& stored);
    RecordResult deleteOne(Scope scope, const RecordID& id);
    void prune(Scope scope, const std::vector<RecordID>& deleted);
    /// A record as read from its row. `owner` and `zoneName` are where it is stored (the public
    /// records' own for public ones); its assets are read from that zone only. Nothing when its fields
    /// do not decode: such a record reads as absent.
    std::optional<Record> readRow(const sql::Row& row, const ZoneID& zone, const std::string& owner,
                                  const std::string& zoneName,
                                  const std::optional<std::vector<std::string>>& keys);
    /// Writes an asset's bytes into a zone under their hash, which it answers. The name is worked out
    /// here, where the row is written, so no row holds bytes under another name: the embedded store's
    /// table checks only the name's form, which any SQLite connection can evaluate.
    std::string storeAsset(const std::string& owner, const std::string& zone, const std::string& bytes);
    /// The cached file of the zone's asset `hash`, fetched and checked against its name when needed;
    /// none when the name is not a content hash, the zone holds no such asset or its bytes differ.
    std::optional<std::filesystem::path> assetFile(const std::string& owner, const std::string& zone,
                                                   const std::string& hash);
    /// Why the caller may not write a public record of this name and type; empty when it may.
    std::string publicNameRefusal(const std::string& name, const std::string& type);
    /// Whether a public record row (the columns of a record read) is of the kind its name is bound to,
    /// as written by whom its name is bound to.
    bool publicRecordBound(const sql::Row& row);
    bool isAccount(const std::string& name);
    std::vector<Participant> participants(const std::string& owner, const std::string& zone);
    /// Puts the zone's share into its change feed, inside the transaction that changed it.
    void markShareChanged(const std::string& owner, const std::string& zone);
    std::string shareURL(const std::string& token, const std::string& title) const;

    StoreOptions options_;
    std::unique_ptr<sql::Connection> db_;
    std::string user_;
    /// Cached assets whose bytes this process has checked against their names.
    std::set<std::string> checkedAssets_;
    /// The versions of records whose fields did not decode that were logged already.
    std::set<std::string> loggedUndecodable_;
};

/// 2n lower-case hex digits from the system's random source; throws when it fails.
std::string randomHex(std::size_t bytes);

} // namespace pelto::cloud
