// How long the texts one account writes for the others may be, how many people a share holds and how
// large a presence record is, on both stores. alice owns and carol writes alice's shared zone; bob
// reads it. On PostgreSQL the server refuses what is past a limit, and a row from before the limits,
// which the upgrade keeps, is written by the schema's owner; on the one-machine store the file takes
// anything and the readers keep no more than the limits.

#include "HostileAccounts.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace hostilelimitstest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::HostileAccounts;

constexpr std::size_t kLoginLimit = 63, kIdentifierLimit = 255, kTokenLimit = 64;

/// The characters of UTF-8 `text`: the bytes that begin one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::unique_ptr<PostgresBackend> admin() {
    return std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
}

/// Writes, as the schema's owner, a row that a store from before the limits holds: the table's limit
/// is lifted for the one statement and put back unchecked, as the upgrade leaves it over the rows it
/// keeps. Nobody else sees the table without it: the change is one transaction.
///
/// Lifting a limit locks the whole table, and other tests share it: one may hold a transaction open
/// on it for longer than a lock is waited for (a zone kept busy). The lock is asked for briefly and
/// again until it is had, so that nobody else's statements queue behind a long wait for it.
void writeFromBefore(const std::string& table, const std::string& constraint, const std::string& statement,
                     const std::vector<sql::Value>& params) {
    auto pg = admin();
    for (int tries = 0;; ++tries) {
        pg->rawQuery("BEGIN");
        try {
            pg->rawQuery("SET LOCAL lock_timeout = '50ms'");
            std::string rule = pg->rawQuery("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE "
                                            "conname = ?1",
                                            {constraint})
                                   .at(0)
                                   .text(0);
            if (const std::size_t unchecked = rule.find(" NOT VALID"); unchecked != std::string::npos)
                rule.erase(unchecked);
            pg->rawQuery("ALTER TABLE " + table + " DROP CONSTRAINT " + constraint);
            pg->rawQuery(statement, params);
            pg->rawQuery("ALTER TABLE " + table + " ADD CONSTRAINT " + constraint + " " + rule + " NOT VALID");
            pg->rawQuery("COMMIT");
            return;
        } catch (const sql::SqlError& e) {
            pg->rawQuery("ROLLBACK");
            if (tries == 10'000 || std::string(e.what()).find("lock timeout") == std::string::npos)
                throw;
        }
    }
}

/// Puts the limits back to checked once the rows past them are gone.
void checkLimitsAgain() {
    auto pg = admin();
    for (const char* c :
         {"zones zones_name_bounded", "records records_names_bounded", "records records_presence_bounded",
          "shares shares_names_bounded", "participants participants_names_bounded"}) {
        const std::string pair = c;
        const std::size_t space = pair.find(' ');
        try {
            pg->rawQuery("ALTER TABLE " + pair.substr(0, space) + " VALIDATE CONSTRAINT " +
                         pair.substr(space + 1));
        } catch (const sql::SqlError&) {
            // Another test's rows from before the limits are still there: it checks them again itself.
        }
    }
}

/// What `reader` reads of the zone's share, its link and its change feed that is longer than a store
/// keeps: one line per text, none when everything is within the limits.
std::vector<std::string> pastLimits(Backend& reader, const ZoneID& zone, const std::string& url) {
    std::vector<std::string> out;
    auto over = [&](const std::string& what, const std::string& text, std::size_t limit) {
        if (characters(text) > limit)
            out.push_back(what + " of " + std::to_string(text.size()) + " bytes");
    };
    auto overBytes = [&](const std::string& what, const std::string& text, std::size_t limit) {
        if (text.size() > limit)
            out.push_back(what + " of " + std::to_string(text.size()) + " bytes");
    };
    try {
        if (auto share = reader.fetchShare(Scope::sharedDatabase, zone)) {
            over("the share's type", share->shareType, kTokenLimit);
            over("the share's change tag", share->changeTag, kTokenLimit);
            const std::size_t at = share->url.find("/share/") + 7;
            over("the share's token", share->url.substr(at, share->url.find('#') - at), kTokenLimit);
            for (const auto& p : share->participants) {
                over("a participant's id", p.participantID, kTokenLimit);
                overBytes("a participant's login", p.identity.userRecordName.value_or(""), kLoginLimit);
            }
        }
    } catch (const CloudError&) {
    }
    try {
        const ShareMetadata m = reader.shareMetadata(url);
        over("the invitation's share type", m.share.shareType, kTokenLimit);
        over("the invitation's zone", m.share.zone.zoneName, kIdentifierLimit);
        over("the invitation's owner", m.share.zone.ownerName, kLoginLimit);
    } catch (const CloudError&) {
    }
    try {
        const ZoneChanges changes = reader.fetchZoneChanges(Scope::sharedDatabase, zone, std::nullopt, 1000);
        for (const auto& r : changes.changed) {
            overBytes("a record's type", r.recordType, kIdentifierLimit);
            overBytes("a record's name", r.id.recordName, kIdentifierLimit);
            over("a record's change tag", r.changeTag, kTokenLimit);
            overBytes("a record's writer", r.lastModifiedUserRecordName.value_or(""), kLoginLimit);
            overBytes("a record's maker", r.creatorUserRecordName.value_or(""), kLoginLimit);
            if (const auto* data = r.get<Bytes>("data"); data && r.recordType == kPresenceRecordType)
                overBytes("a presence record", data->data, kMaxPresenceBytes);
        }
        for (const auto& gone : changes.deleted) {
            overBytes("a deleted record's name", gone.id.recordName, kIdentifierLimit);
            overBytes("a deleted record's type", gone.recordType, kIdentifierLimit);
        }
    } catch (const CloudError&) {
    }
    return out;
}

TEST_P(HostileAccounts, EveryTextAnotherAccountReadsHasALimitInTheStoreAndInItsReaders) {
    const std::string huge(1'000'000, 'x');
    // Names that rows are known by go into an index, which takes about this much of a repeated one.
    const std::string long_(100'000, 'n');
    const std::string presence =
        encodeFields({{"data", Bytes{"{\"name\":\"" + std::string(200'000, 'p') + "\",\"selection\":[]}"}},
                      {"client", std::int64_t(77)}});
    const std::string strangeToken = uniqueName("strange-zone-");
    struct Case {
        const char* what;
        const char* writer;
        const char* table;      ///< the table whose limit refuses it on PostgreSQL
        const char* constraint; ///< that limit; none where the server writes the text itself
        std::string statement;  ///< ?1 the zone's name
        std::vector<sql::Value> more;
        std::string link = {}; ///< the link bob opens; none: the zone's share's
    };
    const std::vector<Case> cases{
        {"a participant's login",
         "alice",
         "participants",
         "participants_names_bounded",
         "INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, acceptance, "
         "position) VALUES ('alice', ?1, 'long-login', ?2, 1, 1, 1, 9)",
         {huge}},
        {"a participant's id",
         "alice",
         "participants",
         "participants_names_bounded",
         "INSERT INTO participants (owner, zone, participant_id, email, role, permission, acceptance, "
         "position) "
         "VALUES ('alice', ?1, ?2, 'someone@example.org', 1, 1, 1, 9)",
         {long_}},
        {"a share's type",
         "alice",
         "shares",
         "shares_names_bounded",
         "UPDATE shares SET share_type = ?2 WHERE owner = 'alice' AND zone = ?1",
         {huge}},
        {"a share's change tag",
         "alice",
         "shares",
         "shares_names_bounded",
         "UPDATE shares SET change_tag = ?2 WHERE owner = 'alice' AND zone = ?1",
         {huge}},
        {"a share's token",
         "alice",
         "shares",
         "shares_names_bounded",
         "UPDATE shares SET token = ?2 WHERE owner = 'alice' AND zone = ?1",
         {long_}},
        {"a share's zone name",
         "alice",
         "shares",
         "shares_names_bounded",
         "INSERT INTO shares (owner, zone, token, title, share_type, public_permission, change_tag) "
         "VALUES ('alice', ?1 || ?2, ?3, 'Plans', 'pelto.document', 1, 'tag')",
         {long_, strangeToken},
         "https://share.pelto.invalid/share/" + strangeToken},
        {"a record's type",
         "carol",
         "records",
         "records_names_bounded",
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
         "modifier) VALUES ('alice', ?1, 'long-type', ?2, ?3, 'tag', 1, 1, 'carol', 'carol')",
         {huge, Bytes{encodeFields({})}}},
        {"a record's name",
         "carol",
         "records",
         "records_names_bounded",
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
         "modifier) VALUES ('alice', ?1, ?2, 'Batch', ?3, 'tag', 1, 1, 'carol', 'carol')",
         {long_, Bytes{encodeFields({})}}},
        {"a presence record of 200 KB",
         "carol",
         "records",
         "records_presence_bounded",
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
         "modifier) VALUES ('alice', ?1, 'presence-77', 'Presence', ?2, 'tag', 1, 1, 'carol', 'carol')",
         {Bytes{presence}}},
        {"a record's change tag",
         "carol",
         "records",
         nullptr,
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
         "modifier) VALUES ('alice', ?1, 'long-tag', 'Batch', ?3, ?2, 1, 1, 'carol', 'carol')",
         {huge, Bytes{encodeFields({})}}},
        {"a record's writer",
         "carol",
         "records",
         nullptr,
         "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
         "modifier) VALUES ('alice', ?1, 'long-writer', 'Batch', ?3, 'tag', 1, 1, ?2, ?2)",
         {huge, Bytes{encodeFields({})}}},
    };
    std::vector<ZoneID> zones;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZoneID zone = sharedZone();
        zones.push_back(zone);
        const std::string url = alice->fetchShare(Scope::privateDatabase, zone)->url;
        std::vector<sql::Value> params{zone.zoneName};
        params.insert(params.end(), c.more.begin(), c.more.end());
        const bool taken = raw(c.writer)->run(c.statement, params);
        if (world->kind() == StoreKind::sqlite) {
            ASSERT_TRUE(taken) << "the file refused the write";
        } else if (c.constraint) {
            EXPECT_FALSE(taken) << "the server took " << c.what;
            if (!taken)
                writeFromBefore(c.table, c.constraint, c.statement, params);
        }
        const auto past = pastLimits(*bob, asParticipant(zone), c.link.empty() ? url : c.link);
        EXPECT_TRUE(past.empty()) << "bob read " << (past.empty() ? "" : past.front());
    }
    if (world->kind() == StoreKind::postgres) {
        for (const ZoneID& zone : zones)
            alice->deleteZone(zone);
        admin()->rawQuery("DELETE FROM shares WHERE token = ?1", {strangeToken});
        checkLimitsAgain();
    } else {
        // The next program to open the file clears the login no account could accept, and says so, as
        // the server's upgrade warns.
        ::testing::internal::CaptureStderr();
        auto opened = world->open("carol");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("cleared the login of participant \"long-login\" of \"alice\"'s zone"),
                  std::string::npos)
            << log;
    }
}

TEST_P(HostileAccounts, TheRecordLogicRefusesWhatIsPastTheLimits) {
    const ZoneID zone = sharedZone();
    Share share = *alice->fetchShare(Scope::privateDatabase, zone);
    Share otherType = share;
    otherType.shareType = "pelto.other";
    Share crowded = share;
    for (int i = 0; i < 100; ++i) {
        Participant p;
        p.identity.lookupInfo.emailAddress = "person-" + std::to_string(i) + "@example.org";
        crowded.participants.push_back(p);
    }
    Record presence = record(asParticipant(zone), "presence-9", "Presence");
    presence.fields["client"] = std::int64_t(9);
    presence.fields["data"] = Bytes{std::string(kMaxPresenceBytes, 'p')};
    Record typed = record(asParticipant(zone), "typed", std::string(kIdentifierLimit + 1, 't'));
    struct Case {
        const char* what;
        std::function<std::optional<CloudErrorCode>()> write;
        CloudErrorCode code;
    };
    auto refusal = [](const std::function<void()>& write) -> std::optional<CloudErrorCode> {
        try {
            write();
            return std::nullopt;
        } catch (const CloudError& e) {
            return e.code();
        }
    };
    auto saved = [&](const Record& r) -> std::optional<CloudErrorCode> {
        return carol->modifyRecords(Scope::sharedDatabase, {r}, {}, SavePolicy::allKeys, false)
            .saved.at(0)
            .error;
    };
    const std::vector<Case> cases{
        {"a share of another type", [&] { return refusal([&] { alice->saveShare(otherType); }); },
         CloudErrorCode::invalidArguments},
        {"a share of 102 people", [&] { return refusal([&] { alice->saveShare(crowded); }); },
         CloudErrorCode::invalidArguments},
        {"a presence record past 64 KiB", [&] { return saved(presence); }, CloudErrorCode::limitExceeded},
        {"a record type of 256 bytes", [&] { return saved(typed); }, CloudErrorCode::invalidArguments},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.write(), c.code) << c.what;
    // What fits still goes through.
    presence.fields["data"] = Bytes{std::string(kMaxPresenceBytes - 64, 'p')};
    EXPECT_EQ(saved(presence), std::nullopt);
    crowded.participants.resize(crowded.participants.size() - 2);
    EXPECT_EQ(alice->saveShare(crowded).participants.size(), 101u);
    if (world->kind() == StoreKind::sqlite) {
        EXPECT_THROW(world->open(std::string(kLoginLimit + 1, 'a')), CloudError)
            << "an account named longer than any login";
    }
}

TEST_P(HostileAccounts, AShareHoldsAHundredPeopleAndItsReadersListNoMore) {
    const ZoneID zone = sharedZone();
    // alice writes waiting rows ahead of bob and carol, far more than a share holds.
    auto aliceRaw = raw("alice");
    int taken = 0;
    for (int i = 0; i < 150; ++i)
        taken += aliceRaw->run(
            "INSERT INTO participants (owner, zone, participant_id, email, role, permission, "
            "acceptance, position) VALUES ('alice', ?1, ?2, ?3, 1, 1, 1, -1)",
            {zone.zoneName, "waiting-" + std::to_string(i), "waiting-" + std::to_string(i) + "@example.org"});
    std::vector<std::string> crowd;
    for (int i = 0; i < taken; ++i)
        crowd.push_back("waiting-" + std::to_string(i));
    if (world->kind() == StoreKind::postgres) {
        EXPECT_EQ(taken, 98) << "the server took a share of more than 100 people";
        // As a store from before the limit holds them.
        auto pg = admin();
        pg->rawQuery("SET session_replication_role = replica");
        pg->rawQuery(
            "INSERT INTO participants (owner, zone, participant_id, email, role, permission, acceptance, "
            "position) SELECT 'alice', ?1, 'before-' || g, 'before-' || g || '@example.org', 1, 1, 1, "
            "-1 FROM generate_series(1, 100) g",
            {zone.zoneName});
        for (int g = 1; g <= 100; ++g)
            crowd.push_back("before-" + std::to_string(g));
    } else {
        EXPECT_EQ(taken, 150);
    }
    const auto seen = bob->fetchShare(Scope::sharedDatabase, asParticipant(zone));
    ASSERT_TRUE(seen);
    EXPECT_LE(seen->participants.size(), 102u) << "the owner, a hundred people and bob himself";
    // They all stand at one position, as the link's visitors do: the first hundred are those of the
    // lowest ids, so that every read lists the same people.
    std::sort(crowd.begin(), crowd.end());
    crowd.resize(100);
    const auto crowdListed = [](const Share& share) {
        std::vector<std::string> ids;
        for (const auto& p : share.participants)
            if (p.participantID.rfind("waiting-", 0) == 0 || p.participantID.rfind("before-", 0) == 0)
                ids.push_back(p.participantID);
        return ids;
    };
    EXPECT_EQ(crowdListed(*seen), crowd);
    const auto again = bob->fetchShare(Scope::sharedDatabase, asParticipant(zone));
    ASSERT_TRUE(again);
    EXPECT_EQ(crowdListed(*again), crowdListed(*seen));
    ASSERT_TRUE(seen->currentUserParticipant) << "bob's own row is read whatever comes before it";
    EXPECT_EQ(seen->currentUserParticipant->acceptanceStatus, AcceptanceStatus::accepted);
    if (world->kind() == StoreKind::postgres)
        alice->deleteZone(zone);
}

/// Runs an administrator's script with psql on `database`; its exit status, and what it said on its
/// error stream in `said`.
int runScript(const std::string& script, const std::string& database, const std::filesystem::path& said) {
    std::vector<std::string> args{"psql",
                                  "-X",
                                  "-q",
                                  "-v",
                                  "ON_ERROR_STOP=1",
                                  "-h",
                                  postgresHost(),
                                  "-U",
                                  "pelto_admin",
                                  "-d",
                                  database,
                                  "-f",
                                  std::string(PELTO_CLOUD_SCRIPTS) + "/" + script};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "psql", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PostgresUpgrade, TheLimitsComeWithoutLosingARowAndNameWhatTheyLeaveBeyondThem) {
    if (postgresHost().empty()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    StoreWorld world(StoreKind::postgres);
    const std::string database = "pelto_upgrade_" + randomHex(4);
    admin()->rawQuery("CREATE DATABASE " + database);
    const std::filesystem::path said = world.folder() / "said.txt";
    ASSERT_EQ(runScript("postgres-schema.sql", database, said), 0);
    {
        // As a store made before the limits holds what its accounts wrote then.
        PostgresBackend old("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        for (const char* statement : {
                 "ALTER TABLE zones DROP CONSTRAINT zones_name_bounded",
                 "ALTER TABLE records DROP CONSTRAINT records_names_bounded",
                 "ALTER TABLE records DROP CONSTRAINT records_presence_bounded",
                 "ALTER TABLE shares DROP CONSTRAINT shares_names_bounded",
                 "ALTER TABLE participants DROP CONSTRAINT participants_names_bounded",
                 "DROP TRIGGER participants_counted ON participants",
                 "INSERT INTO zones VALUES ('alice', 'plans', 1, 0, 0), ('alice', repeat('z', 300), 1, 0, 0)",
                 "INSERT INTO shares VALUES ('alice', 'plans', repeat('t', 100), 'Plans', repeat('s', "
                 "100000), 1, "
                 "repeat('c', 100))",
                 "INSERT INTO participants (owner, zone, participant_id, user_name, email, role, permission, "
                 "acceptance, position) VALUES ('alice', 'plans', 'long-login', repeat('u', 100000), "
                 "'someone@example.org', 1, 1, 1, 0), ('alice', 'plans', repeat('i', 100), 'bob', NULL, 1, "
                 "1, 1, 1)",
                 "INSERT INTO participants (owner, zone, participant_id, role, permission, acceptance, "
                 "position) "
                 "SELECT 'alice', 'plans', 'w' || g, 1, 1, 1, 2 FROM generate_series(1, 150) g",
                 "SET session_replication_role = replica",
                 "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                 "creator, "
                 "modifier, seq) VALUES ('alice', 'plans', 'typed', repeat('T', 300), '\\xa0', 't', 1, 1, "
                 "'alice', 'alice', 1), ('alice', 'plans', 'presence-1', 'Presence', "
                 "decode(repeat('00', 100000), 'hex'), 't', 1, 1, 'alice', 'alice', 2)",
             })
            old.rawQuery(statement);
    }
    const char* counts =
        "SELECT (SELECT count(*) FROM zones) || ' ' || (SELECT count(*) FROM shares) || ' ' || "
        "(SELECT count(*) FROM participants) || ' ' || (SELECT count(*) FROM records)";
    auto read = [&](const std::string& query) {
        PostgresBackend pg("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        return pg.rawQuery(query).at(0).text(0);
    };
    const std::string before = read(counts);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the upgrade" : "the upgrade run again");
        ASSERT_EQ(runScript("postgres-upgrade-limits.sql", database, said), 0);
        EXPECT_EQ(read(counts), before) << "the upgrade removed rows";
        EXPECT_EQ(read("SELECT share_type FROM shares"), "pelto.document");
        EXPECT_EQ(read("SELECT length(change_tag)::text FROM shares"), "16")
            << "a tag past its limit is a new one";
        EXPECT_EQ(read("SELECT coalesce(user_name, 'cleared') FROM participants WHERE participant_id = "
                       "'long-login'"),
                  "cleared");
        EXPECT_EQ(read("SELECT count(*)::text FROM pg_constraint WHERE conname IN ('zones_name_bounded', "
                       "'records_names_bounded', 'records_presence_bounded', 'shares_names_bounded', "
                       "'participants_names_bounded')"),
                  "5");
        std::ifstream in(said);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        for (const char* limit : {"zones_name_bounded", "records_names_bounded", "records_presence_bounded",
                                  "shares_names_bounded", "participants_names_bounded"})
            EXPECT_NE(text.find(limit), std::string::npos) << limit << " was not named: " << text;
        if (run == 0) {
            EXPECT_NE(text.find("Cleared the login of participant long-login"), std::string::npos) << text;
        }
        EXPECT_NE(text.find("The share of alice's zone plans holds 152 people"), std::string::npos) << text;
    }
    // What comes after is within the limits, and the share of 152 people takes nobody more.
    PostgresBackend pg("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
    EXPECT_THROW(pg.rawQuery("INSERT INTO zones VALUES ('alice', repeat('y', 300), 1, 0, 0)"), sql::SqlError);
    EXPECT_THROW(
        pg.rawQuery("INSERT INTO participants (owner, zone, participant_id, role, permission, acceptance) "
                    "VALUES ('alice', 'plans', 'one-more', 1, 1, 1)"),
        sql::SqlError);
    EXPECT_NO_THROW(pg.rawQuery("UPDATE participants SET permission = 2 WHERE participant_id = 'w1'"))
        << "a row within the limits of a share past them still changes";
    admin()->rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
}

} // namespace hostilelimitstest
