// Addresses given before the stores read the letters outside ASCII in both their cases, which may
// now pass for each other: what each store's upgrade keeps and names. alice, bob and the others here
// are rows of a store of the test's own, not the test server's accounts.

#include "HostileAccounts.h"

#include "cloud/store/SqlBackend.h"

namespace addressupgradestest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::runScript;

// Addresses given before the store read letters in both their cases may pass for each other now. The
// upgrade keeps each as it was given (the store cannot tell which was meant, and an honest one goes
// with the other) and names each such pair for the administrator; honest pairs it names not; from then
// on the trigger refuses a third. Played on a database of its own, which the upgrade takes for one
// made before.
TEST_P(HostileAccounts, TheAddressesUpgradeKeepsAndNamesThePairsAlreadyHeld) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store's own check: "
                        "SqliteStore.AddressesGivenBeforeBothCasesWereReadAreKeptAndNamed";
    const std::string database = uniqueName("upgrade_");
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("CREATE DATABASE " + database);
    const std::string scripts = PELTO_CLOUD_SCRIPTS;
    ASSERT_EQ(runScript(*world, "psql",
                        {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-schema.sql"},
                        "pelto_admin", database),
              "");
    struct Held {
        const char* account;
        std::string email;
    };
    const std::vector<Held> held{
        {"alice", "alice@example.org"},
        {"mallory", "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5@example.org"},
        {"bob", "bob@example.org"},
        {"peggy", "\xC6\x85ob@example.org"},
        {"neil", "neil@example.org"},
        {"nell", "nell@example.org"},
        {"sales", "sales@example.org"},
        {"saies", "saies@example.org"},
        {"artist", "\xF0\x9F\x8E\xA8@example.org"},
    };
    {
        PostgresBackend old("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
        // As the store stood before: addresses compared by their skeleton alone.
        old.rawQuery("DROP TABLE address_readings CASCADE");
        old.rawQuery("ALTER TABLE users DISABLE TRIGGER USER");
        for (const auto& h : held)
            old.rawQuery("INSERT INTO users (name, email, email_skeleton) VALUES (?1, ?2, "
                         "pelto_address_skeleton(?2))",
                         {std::string(h.account), h.email});
        old.rawQuery("ALTER TABLE users ENABLE TRIGGER USER");
    }
    std::string warnings;
    ASSERT_EQ(
        runScript(*world, "psql",
                  {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-upgrade-members.sql"},
                  "pelto_admin", database, &warnings),
        "");
    PostgresBackend upgraded("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
    for (const auto& h : held)
        EXPECT_EQ(upgraded.rawQuery("SELECT email FROM users WHERE name = ?1", {std::string(h.account)})
                      .at(0)
                      .text(0),
                  h.email)
            << h.account << "'s address was not kept";
    struct Named {
        const char* pair;
        bool named;
    };
    for (const Named& n : std::vector<Named>{{"of alice and mallory could pass", true},
                                             {"of bob and peggy could pass", true},
                                             {"of neil and nell", false},
                                             {"of saies and sales", false},
                                             {"artist", false}})
        EXPECT_EQ(warnings.find(n.pair) != std::string::npos, n.named) << n.pair << ": " << warnings;
    // From now on a third account is refused either look-alike.
    upgraded.rawQuery("INSERT INTO users (name) VALUES ('trudy')");
    for (const std::string& email : {std::string("alice@example.org"), std::string("\xC6\x85ob@example.org"),
                                     std::string("\xD0\xB0\xD3\x8F\xD3\x8F\xD1\x81\xD0\xB5@example.org")})
        EXPECT_THROW(upgraded.rawQuery("UPDATE users SET email = ?1 WHERE name = 'trudy'", {email}),
                     sql::SqlError)
            << email;
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
}

// The one-machine store's own upgrade: addresses its administrator gave before it read letters in
// both their cases, which now pass for each other, are kept (an honest one goes with the other) and
// each pair is named in the log; honest pairs are not; from then on a third look-alike is refused.
TEST(SqliteStore, AddressesGivenBeforeBothCasesWereReadAreKeptAndNamed) {
    StoreWorld world(StoreKind::sqlite);
    struct Held {
        const char* account;
        std::string email;
    };
    const std::vector<Held> held{
        {"alice", "alice@example.org"},
        {"mallory", "\xD0\xB0\xD3\x8F\xD1\x96\xD1\x81\xD0\xB5@example.org"},
        {"bob", "bob@example.org"},
        {"peggy", "\xC6\x85ob@example.org"},
        {"neil", "neil@example.org"},
        {"nell", "nell@example.org"},
        {"artist", "\xF0\x9F\x8E\xA8@example.org"},
    };
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((world.folder() / "cloud.db").c_str(), &db), SQLITE_OK);
        // As assignAddress gave them then: each with its skeleton beside it.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE users (name TEXT PRIMARY KEY, given TEXT, family TEXT, email "
                               "TEXT, phone TEXT, email_skeleton TEXT);"
                               "CREATE UNIQUE INDEX users_email ON users (lower(email));",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        for (const auto& h : held) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO users (name, email, email_skeleton) VALUES (?1, ?2, ?3)", -1,
                               &stmt, nullptr);
            const std::string skeleton = addressSkeleton(h.email);
            sqlite3_bind_text(stmt, 1, h.account, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, h.email.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 3, skeleton.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
    ::testing::internal::CaptureStderr();
    auto carol = world.open("carol");
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const auto& h : held) {
        const auto found = carol->lookUp({{h.email, std::nullopt, std::nullopt}}).at(0);
        ASSERT_TRUE(found) << h.account << "'s address was not kept: " << log;
        EXPECT_EQ(found->userRecordName, h.account);
    }
    struct Named {
        const char* pair;
        bool named;
    };
    for (const Named& n : std::vector<Named>{{"\"alice\" and \"mallory\"", true},
                                             {"\"bob\" and \"peggy\"", true},
                                             {"\"neil\"", false},
                                             {"\"artist\"", false},
                                             {"cleared", false}})
        EXPECT_EQ(log.find(n.pair) != std::string::npos, n.named) << n.pair << ": " << log;
    auto& admin = dynamic_cast<SqliteBackend&>(*carol);
    for (const std::string& email : {std::string("\xC6\x85ob@example.org"),
                                     std::string("\xD0\xB0\xD3\x8F\xD3\x8F\xD1\x81\xD0\xB5@example.org")})
        EXPECT_THROW(admin.assignAddress("carol", email, std::nullopt), CloudError) << email;
    // Opened again, the pairs are named again, and nothing is cleared.
    ::testing::internal::CaptureStderr();
    auto again = world.open("carol");
    const std::string second = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(second.find("\"alice\" and \"mallory\""), std::string::npos) << second;
    EXPECT_EQ(second.find("cleared"), std::string::npos) << second;
}

} // namespace addressupgradestest
