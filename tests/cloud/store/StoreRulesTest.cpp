// Rules that need more than the contract's three accounts: time passing (token expiry, pruned
// tombstones, stale invitations), a store file from an earlier version and, on PostgreSQL, the server
// refusing what a client that skips our code attempts.

#include "StoreWorld.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

namespace storerulestest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

/// Moves a public record's creation time back, as days passing would.
void backdate(StoreWorld& world, const std::string& name, double seconds) {
    if (world.kind() == StoreKind::sqlite)
        return; // the SQLite store's clock moves instead
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    // The server stamps creation times itself; its administrator turns that off to rewrite one.
    admin.rawQuery("SET session_replication_role = replica");
    admin.rawQuery("UPDATE records SET created = created - ?2 WHERE owner = '_public' AND name = ?1",
                   {name, seconds});
}

TEST_P(StoreContract, AnyoneMayDeleteAnInvitationSixtyDaysOld) {
    const ZoneID defaultZone{"_defaultZone", kCurrentUserDefaultName};
    Record invite;
    invite.recordType = "Invite";
    invite.id = {uniqueName("invite-"), defaultZone};
    invite.fields["data"] = Bytes{"box"};
    ASSERT_TRUE(
        alice->modifyRecords(Scope::publicDatabase, {invite}, {}, SavePolicy::ifServerRecordUnchanged, false)
            .saved[0]
            .ok());
    auto deleteAsBob = [&] {
        return bob
            ->modifyRecords(Scope::publicDatabase, {}, {invite.id}, SavePolicy::ifServerRecordUnchanged,
                            false)
            .deleted.at(0)
            .error;
    };
    EXPECT_EQ(deleteAsBob(), CloudErrorCode::permissionFailure);
    world->now += 59 * 86400.0;
    backdate(*world, invite.id.recordName, 59 * 86400.0);
    EXPECT_EQ(deleteAsBob(), CloudErrorCode::permissionFailure);
    world->now += 1 * 86400.0 + 1;
    backdate(*world, invite.id.recordName, 1 * 86400.0 + 1);
    EXPECT_EQ(deleteAsBob(), std::nullopt);
    EXPECT_EQ(alice->fetchRecords(Scope::publicDatabase, {invite.id}).at(0).error,
              CloudErrorCode::unknownItem);

    // Other public records stay their creator's, however old.
    Record guest = invite;
    guest.recordType = "Guest";
    guest.id.recordName = uniqueName("guest-");
    ASSERT_TRUE(
        alice->modifyRecords(Scope::publicDatabase, {guest}, {}, SavePolicy::allKeys, false).saved[0].ok());
    world->now += 61 * 86400.0;
    backdate(*world, guest.id.recordName, 61 * 86400.0);
    EXPECT_EQ(bob->modifyRecords(Scope::publicDatabase, {}, {guest.id}, SavePolicy::allKeys, false)
                  .deleted.at(0)
                  .error,
              CloudErrorCode::permissionFailure);
}

TEST(SqliteStore, ChangeTokensExpireWithTime) {
    StoreWorld world(StoreKind::sqlite);
    auto alice = world.open("alice");
    ZoneID zone{"project-a", kCurrentUserDefaultName};
    alice->saveZone(zone);
    auto first = alice->fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 10);
    world.now += 29 * 86400.0;
    auto second = alice->fetchZoneChanges(Scope::privateDatabase, zone, first.token, 10);
    world.now += 30 * 86400.0 + 1;
    try {
        alice->fetchZoneChanges(Scope::privateDatabase, zone, second.token, 10);
        ADD_FAILURE() << "a token older than its lifetime was honoured";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::changeTokenExpired);
    }
    for (const char* garbage : {"", "g1 s2", "not a token", "g1 s2 t"}) {
        EXPECT_THROW(alice->fetchZoneChanges(Scope::privateDatabase, zone, ChangeToken{garbage}, 10),
                     CloudError)
            << garbage;
    }
}

/// The names in a page of the feed, changed and deleted.
struct Feed {
    std::vector<std::string> changed, deleted;
    ChangeToken token;
    bool more = false;
};

/// The feed of `zone` as its reader names it: the owner's own zone, else a zone shared with the reader.
Scope scopeOf(const ZoneID& zone) {
    return zone.ownerName == kCurrentUserDefaultName ? Scope::privateDatabase : Scope::sharedDatabase;
}

Feed feed(Backend& store, const ZoneID& zone, const std::optional<ChangeToken>& token, int limit = 100) {
    auto page = store.fetchZoneChanges(scopeOf(zone), zone, token, limit);
    Feed f;
    for (const auto& r : page.changed)
        f.changed.push_back(r.id.recordName);
    for (const auto& d : page.deleted)
        f.deleted.push_back(d.id.recordName);
    std::sort(f.deleted.begin(), f.deleted.end());
    f.token = page.token;
    f.more = page.moreComing;
    return f;
}

bool expires(Backend& store, const ZoneID& zone, const ChangeToken& token) {
    try {
        store.fetchZoneChanges(scopeOf(zone), zone, token, 100);
        return false;
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::changeTokenExpired);
        return true;
    }
}

using Names = std::vector<std::string>;

TEST_P(StoreContract, TombstonesGoAfterATokenLifetimeAndNoTokenMissesOne) {
    const double day = 86400.0;
    ZoneID zone = sharedZone();
    const ZoneID carols = asParticipant(zone);
    auto save = [&](const Names& names) {
        std::vector<Record> records;
        for (const auto& name : names)
            records.push_back(record(zone, name));
        for (const auto& r :
             alice->modifyRecords(Scope::privateDatabase, records, {}, SavePolicy::allKeys, false).saved)
            ASSERT_TRUE(r.ok());
    };
    // Carol deletes, as a member who may write: the pruning her deletions start must pass the server.
    auto remove = [&](const std::string& name) {
        auto result = carol->modifyRecords(Scope::sharedDatabase, {}, {RecordID{name, carols}},
                                           SavePolicy::allKeys, false);
        ASSERT_TRUE(result.deleted.at(0).ok()) << name;
    };

    save({"a", "b"});
    const ChangeToken early = feed(*alice, zone, std::nullopt).token;
    save({"c", "d"});
    remove("a");
    world->now += 20 * day;
    remove("b");
    // Nothing is a token lifetime old yet: the day-0 token learns both deletions.
    Feed day20 = feed(*alice, zone, early);
    EXPECT_EQ(day20.changed, (Names{"c", "d"}));
    EXPECT_EQ(day20.deleted, (Names{"a", "b"}));
    world->now += 5 * day;
    // A reader part-way through the feed on day 25, holding a page token from before a's deletion.
    Feed paging = feed(*alice, zone, early, 1);
    ASSERT_TRUE(paging.more);
    ASSERT_EQ(paging.changed, (Names{"c"}));

    world->now += 6 * day;
    remove("c"); // day 31: a's tombstone (day 0) goes
    Feed day31 = feed(*alice, zone, day20.token);
    EXPECT_TRUE(day31.changed.empty());
    EXPECT_EQ(day31.deleted, (Names{"c"}));
    // Six days old, but it would miss a's deletion: it expires instead.
    EXPECT_TRUE(expires(*alice, zone, paging.token));
    EXPECT_TRUE(expires(*carol, carols, paging.token));
    EXPECT_TRUE(expires(*alice, zone, early)); // by age alone
    Feed whole = feed(*alice, zone, std::nullopt);
    // What exists now: the share too, which shows in the feed as a record of its own.
    EXPECT_EQ(whole.changed, (Names{kZoneWideShareName, "d"}));
    EXPECT_EQ(whole.deleted, (Names{"b", "c"}));

    world->now += 20 * day;
    remove("d"); // day 51: b's tombstone (day 20) goes, c's (day 31) stays
    Feed day51 = feed(*alice, zone, day31.token);
    EXPECT_EQ(day51.deleted, (Names{"d"}));
    EXPECT_EQ(feed(*carol, carols, whole.token).deleted, (Names{"d"}));
    EXPECT_EQ(feed(*alice, zone, std::nullopt).deleted, (Names{"c", "d"}));

    // A record saved again under a pruned name is a change like any other.
    save({"a"});
    EXPECT_EQ(feed(*alice, zone, day51.token).changed, (Names{"a"}));
}

TEST(SqliteStore, AStoreFromBeforePruningKeepsItsTombstonesOneLifetime) {
    StoreWorld world(StoreKind::sqlite);
    const ZoneID zone{"project-old", kCurrentUserDefaultName};
    {
        // The tables and delete trigger as they were, with one deletion on record.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((world.folder() / "cloud.db").c_str(), &db), SQLITE_OK);
        const char* old = R"sql(
CREATE TABLE zones (owner TEXT NOT NULL, name TEXT NOT NULL, generation INTEGER NOT NULL,
    seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (owner, name));
CREATE TABLE tombstones (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL,
    type TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (owner, zone, name));
CREATE TABLE records (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL,
    type TEXT NOT NULL, fields BLOB NOT NULL, client INTEGER, change_tag TEXT NOT NULL, created REAL NOT NULL,
    modified REAL NOT NULL, creator TEXT NOT NULL, modifier TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, zone, name));
CREATE TRIGGER records_after_delete AFTER DELETE ON records WHEN OLD.owner <> '_public' BEGIN
    UPDATE zones SET seq = seq + 1 WHERE owner = OLD.owner AND name = OLD.zone;
    INSERT OR REPLACE INTO tombstones (owner, zone, name, type, seq) VALUES (OLD.owner, OLD.zone, OLD.name,
        OLD.type, (SELECT seq FROM zones WHERE owner = OLD.owner AND name = OLD.zone));
END;
INSERT INTO zones VALUES ('alice', 'project-old', 7, 2);
INSERT INTO tombstones VALUES ('alice', 'project-old', 'presence-1', 'Presence', 2);
)sql";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto alice = world.open("alice");
    const ChangeToken before{"g7 s1 t" + std::to_string(world.now)};
    EXPECT_EQ(feed(*alice, zone, before).deleted, (Names{"presence-1"}));

    Record r;
    r.recordType = "Presence";
    r.id = {"presence-2", zone};
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, false).saved[0].ok());
    auto removeSecond = [&] {
        ASSERT_TRUE(alice->modifyRecords(Scope::privateDatabase, {}, {r.id}, SavePolicy::allKeys, false)
                        .deleted[0]
                        .ok());
    };
    world.now += 29 * 86400.0;
    removeSecond(); // the trigger made again stamps its tombstone; the old one is not yet due
    EXPECT_EQ(feed(*alice, zone, std::nullopt).deleted, (Names{"presence-1", "presence-2"}));
    world.now += 2 * 86400.0;
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, false).saved[0].ok());
    removeSecond();
    EXPECT_EQ(feed(*alice, zone, std::nullopt).deleted, (Names{"presence-2"}));
    EXPECT_EQ(static_cast<SqliteBackend&>(*alice).integrityCheck(), "ok");
}

/// What a connection with none of the program's SQL functions answers to `PRAGMA integrity_check` on
/// `file`: Python's sqlite3 module, as an administrator's script or the stock shell would see it.
std::string plainIntegrityCheck(const std::filesystem::path& file) {
    const std::string command = "python3 -c \"import sqlite3, sys; print(sqlite3.connect(sys.argv[1])"
                                ".execute('PRAGMA integrity_check').fetchone()[0])\" '" +
                                file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "python3 did not start";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

/// Puts back the assets table of a version that checked each name with the program's own function,
/// rows and all, through a connection that has that function, as that version had.
void checkAssetsWithTheProgramsFunction(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_create_function_v2(
        db, "pelto_sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value** v) {
            const std::string hash =
                sha256Hex(std::string_view(static_cast<const char*>(sqlite3_value_blob(v[0])),
                                           static_cast<std::size_t>(sqlite3_value_bytes(v[0]))));
            sqlite3_result_text(c, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr, nullptr);
    const char* old = R"sql(
ALTER TABLE assets RENAME TO assets_now;
CREATE TABLE assets (owner TEXT NOT NULL, zone TEXT NOT NULL, hash TEXT NOT NULL,
    data BLOB NOT NULL, PRIMARY KEY (owner, zone, hash),
    CHECK (length(hash) = 64 AND NOT hash GLOB '*[^0-9a-f]*' AND hash = pelto_sha256(data)));
INSERT INTO assets SELECT owner, zone, hash, data FROM assets_now;
DROP TABLE assets_now;
)sql";
    EXPECT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(SqliteStore, APlainConnectionChecksTheStoreWhetherNewOrUpgraded) {
    enum class Made { byThisVersion, withTheProgramsCheckFunction };
    for (const Made made : {Made::byThisVersion, Made::withTheProgramsCheckFunction}) {
        SCOPED_TRACE(made == Made::byThisVersion ? "made by this version"
                                                 : "made when a function of the program's checked assets");
        StoreWorld world(StoreKind::sqlite);
        const std::filesystem::path file = world.folder() / "cloud.db";
        const ZoneID zone{"project-checked", kCurrentUserDefaultName};
        Record snapshot;
        snapshot.recordType = "Snapshot";
        snapshot.id = {"snapshot", zone};
        {
            auto alice = world.open("alice");
            alice->saveZone(zone);
            snapshot.fields["document"] = Asset{world.writeFile("plans.pelt", "the plans")};
            snapshot.fields["thumbnail"] = Asset{world.writeFile("plans.png", "a picture")};
            ASSERT_TRUE(
                alice->modifyRecords(Scope::privateDatabase, {snapshot}, {}, SavePolicy::allKeys, true)
                    .saved.at(0)
                    .ok());
        }
        if (made == Made::withTheProgramsCheckFunction)
            checkAssetsWithTheProgramsFunction(file);

        // The program opens the store (and brings an earlier one up to date), and writes to it once more.
        auto alice = world.open("alice");
        snapshot.fields["notes"] = Asset{world.writeFile("notes.txt", "some notes")};
        ASSERT_TRUE(alice->modifyRecords(Scope::privateDatabase, {snapshot}, {}, SavePolicy::allKeys, true)
                        .saved.at(0)
                        .ok());
        const auto read = alice->fetchRecords(Scope::privateDatabase, {snapshot.id}).at(0);
        ASSERT_TRUE(read.ok());
        for (const auto& [field, bytes] : std::vector<std::pair<std::string, std::string>>{
                 {"document", "the plans"}, {"thumbnail", "a picture"}, {"notes", "some notes"}}) {
            const Asset* asset = read.record->get<Asset>(field);
            ASSERT_NE(asset, nullptr) << field << " lost its asset";
            std::ifstream in(asset->file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << field;
        }
        alice.reset();
        EXPECT_EQ(plainIntegrityCheck(file), "ok");
    }
}

TEST(SqliteStore, StoreFileStaysSoundAndShared) {
    StoreWorld world(StoreKind::sqlite);
    auto first = world.open("_1111");
    auto second = world.open("_1111");
    ZoneID zone{"project-b", kCurrentUserDefaultName};
    first->saveZone(zone);
    Record r;
    r.recordType = "Batch";
    r.id = {"batch-1-1", zone};
    r.fields["client"] = std::int64_t(1);
    ASSERT_TRUE(
        first->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, false).saved[0].ok());
    // The same account in a second process (another window of the same profile) sees it at once.
    EXPECT_TRUE(second->fetchRecords(Scope::privateDatabase, {r.id}).at(0).ok());
    EXPECT_EQ(static_cast<SqliteBackend&>(*second).integrityCheck(), "ok");
}

class PostgresServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (postgresHost().empty()) {
            if (std::getenv("CI"))
                FAIL() << "the PostgreSQL test server is not running";
            GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
        }
    }
    static std::unique_ptr<PostgresBackend> login(const std::string& who) {
        return std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=" + who);
    }
};

TEST_F(PostgresServer, RowSecurityHoldsForClientsThatSkipOurCode) {
    auto alice = login("alice");
    auto bob = login("bob");
    ZoneID zone{uniqueName("project-"), kCurrentUserDefaultName};
    alice->saveZone(zone);
    Record r;
    r.recordType = "Snapshot";
    r.id = {"snapshot", zone};
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, false).saved[0].ok());
    const std::string z = zone.zoneName;

    struct Case {
        const char* what;
        std::string statement;
        bool refused; ///< an error; otherwise the statement must touch or show no row
    };
    const Case cases[] = {
        {"read another's records", "SELECT name FROM records WHERE owner = 'alice' AND zone = ?1", false},
        {"read another's zone", "SELECT name FROM zones WHERE owner = 'alice' AND name = ?1", false},
        {"change another's records",
         "UPDATE records SET type = 'X' WHERE owner = 'alice' AND zone = ?1 RETURNING name", false},
        // No account deletes rows itself: the grant would let it lock the whole table (the store's
        // functions delete).
        {"delete another's records", "DELETE FROM records WHERE owner = 'alice' AND zone = ?1 RETURNING name",
         true},
        {"delete another's records through the store",
         "SELECT name FROM pelto_delete_record('alice', ?1, 'snapshot')", false},
        {"admit oneself",
         "INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, "
         "acceptance) VALUES ('alice', ?1, 'x', 'bob', 1, 2, 2)",
         true},
        {"write into another's zone",
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, "
         "modified, creator, modifier) VALUES ('alice', ?1, 'batch-1-1', 'Batch', "
         "'\\x00', 't', 0, 0, 'alice', 'alice')",
         true},
        {"claim a client number there", "INSERT INTO client_bindings VALUES ('alice', ?1, 5, 'bob')", true},
        {"make a zone for another", "INSERT INTO zones VALUES ('alice', ?1 || '-2', 1, 0)", true},
        {"read others' accounts", "SELECT name FROM users WHERE name <> 'bob' AND ?1 IS NOT NULL", false},
        {"add an account", "INSERT INTO users (name) VALUES (?1)", true},
        // Pruning another's zone would expire its readers' tokens at will.
        {"prune another's tombstones", "SELECT pelto_prune_tombstones('alice', ?1, 1e12)", true},
        {"delete another's tombstones",
         "DELETE FROM tombstones WHERE owner = 'alice' AND zone = ?1 RETURNING name", true},
        {"delete another's zone through the store", "SELECT pelto_delete_zone('alice', ?1)", true},
        {"move another's pruned mark",
         "UPDATE zones SET pruned_seq = 1000 WHERE owner = 'alice' AND name = ?1 "
         "RETURNING name",
         true},
    };
    for (const auto& c : cases) {
        try {
            auto rows = bob->rawQuery(c.statement, {z});
            EXPECT_FALSE(c.refused) << c.what << ": accepted";
            EXPECT_TRUE(rows.empty()) << c.what;
        } catch (const pelto::Error&) {
            EXPECT_TRUE(c.refused) << c.what << ": refused";
        }
    }
    EXPECT_TRUE(alice->fetchRecords(Scope::privateDatabase, {r.id}, std::nullopt).at(0).ok());

    // Not even the owner removes a live zone's tombstones past the pruning, which marks what it took.
    const auto token = alice->fetchZoneChanges(Scope::privateDatabase, zone, std::nullopt, 100).token;
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, {}, {r.id}, SavePolicy::allKeys, false).deleted[0].ok());
    EXPECT_THROW(
        alice->rawQuery("DELETE FROM tombstones WHERE owner = 'alice' AND zone = ?1 RETURNING name", {z}),
        pelto::Error);
    EXPECT_EQ(alice->fetchZoneChanges(Scope::privateDatabase, zone, token, 100).deleted.size(), 1u);

    // Writing in one's own zone under another's name: the server writes the true author.
    ZoneID bobs{uniqueName("project-"), kCurrentUserDefaultName};
    bob->saveZone(bobs);
    auto stamped =
        bob->rawQuery("INSERT INTO records (owner, zone, name, type, fields, change_tag, created, "
                      "modified, creator, modifier) VALUES ('bob', ?1, 'forged', 'Batch', '\\x00', 't', 0, "
                      "0, 'alice', 'alice') RETURNING creator, modifier",
                      {bobs.zoneName});
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_EQ(stamped[0].text(0), "bob");
    EXPECT_EQ(stamped[0].text(1), "bob");
}

TEST_F(PostgresServer, ChangesWakeListenersWithoutSayingWhat) {
    auto alice = login("alice");
    auto listener = login("carol");
    ZoneID zone{uniqueName("project-"), kCurrentUserDefaultName};
    alice->saveZone(zone);
    listener->waitForChange(0); // drain what earlier tests left
    Record r;
    r.recordType = "Batch";
    r.id = {"batch-1-1", zone};
    ASSERT_TRUE(
        alice->modifyRecords(Scope::privateDatabase, {r}, {}, SavePolicy::allKeys, false).saved[0].ok());
    EXPECT_TRUE(listener->waitForChange(30));
}

TEST(PostgresConnection, RemoteServersNeedVerifiedTlsAndScram) {
    struct Case {
        const char* conninfo;
        bool secured;
    };
    const Case cases[] = {
        {"host=/run/postgresql dbname=pelto", false},
        {"host=localhost dbname=pelto", false},
        {"host=127.0.0.1 dbname=pelto", false},
        {"host=db.example.org dbname=pelto sslmode=disable", true},
        {"host=localhost,db.example.org dbname=pelto", true},
        {"host=localhost hostaddr=10.0.0.5 dbname=pelto", true},
    };
    for (const auto& c : cases) {
        const std::string out = PostgresBackend::secured(c.conninfo);
        EXPECT_EQ(out.find("sslmode=verify-full channel_binding=require") != std::string::npos, c.secured)
            << c.conninfo;
    }
}

} // namespace storerulestest
