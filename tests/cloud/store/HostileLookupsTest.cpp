// One account counting through phone numbers or addresses to learn who has one: the store bounds how
// many people one account looks up, by every road an account has to a look-up, on both stores.

#include "HostileAccounts.h"

#include "cloud/store/SqlBackend.h"

#include <future>

namespace hostilelookupstest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::runScript;
using namespace std::chrono_literals;

/// A number of the test's own to look up: nobody's, as the numbers counted through mostly are.
std::string number(int i) {
    return "+1999" + std::to_string(1'000'000 + i);
}

// Each road, with an account of its own at the bound an account gets unless its administrator chose
// another: a few more than 100 look-ups go through (30 a minute come back meanwhile), and then the
// look-up is refused in plain words, long before 10,000 numbers are counted. A look-up undone by
// failing its statement or its transaction counts as one kept; the account cannot lift its bound;
// another account's look-ups, and the names a share lists, go on.
TEST_P(HostileAccounts, OneAccountsLookUpsAreBoundedSoCountingIsNoPhoneBook) {
    const bool server = world->kind() == StoreKind::postgres;
    struct Road {
        const char* what;
        bool serverOnly;
        /// One look-up of number `i`; false once the store refuses it, with its words in `refusal`.
        std::function<bool(Backend&, const std::string& login, int i, std::string& refusal)> lookUp;
    };
    const auto program = [](Backend& store, const std::string&, const LookupInfo& info,
                            std::string& refusal) {
        try {
            (void)store.lookUp({info});
            return true;
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), CloudErrorCode::requestRateLimited) << e.what();
            refusal = e.what();
            return false;
        }
    };
    const auto statement = [](const std::string& login, const std::vector<std::string>& statements,
                              std::string& refusal) {
        PostgresBackend as("host=" + postgresHost() + " dbname=pelto user=" + login);
        for (const auto& s : statements)
            try {
                as.rawQuery(s);
            } catch (const sql::SqlError& e) {
                refusal = e.what();
                if (refusal.find("division by zero") == std::string::npos)
                    return false;
            }
        return true;
    };
    const std::vector<Road> roads{
        {"the program's look-up by phone number", false,
         [&](Backend& store, const std::string& login, int i, std::string& refusal) {
             return program(store, login, {std::nullopt, number(i), std::nullopt}, refusal);
         }},
        {"the program's look-up by address", false,
         [&](Backend& store, const std::string& login, int i, std::string& refusal) {
             return program(store, login,
                            {"someone-" + std::to_string(i) + "\xF0\x9F\x8E\xA8@example.org", std::nullopt,
                             std::nullopt},
                            refusal);
         }},
        {"psql, each look-up undone by failing its statement", true,
         [&](Backend&, const std::string& login, int i, std::string& refusal) {
             return statement(
                 login,
                 {"SELECT 1 / (SELECT count(*) FROM pelto_lookup(NULL, '" + number(i) + "', NULL))::int"},
                 refusal);
         }},
        {"psql, each look-up in a transaction rolled back", true,
         [&](Backend&, const std::string& login, int i, std::string& refusal) {
             return statement(
                 login, {"BEGIN", "SELECT * FROM pelto_lookup(NULL, '" + number(i) + "', NULL)", "ROLLBACK"},
                 refusal);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        if (road.serverOnly && !server)
            continue;
        const std::string login = uniqueName("counter_");
        if (server) {
            ASSERT_EQ(runScript(*world, "postgres-account.sh", {login}), "");
        }
        auto store = world->open(login);
        int through = 0;
        std::string refusal;
        while (through < 10'000 && road.lookUp(*store, login, through, refusal))
            ++through;
        EXPECT_GE(through, 100) << "a share of 100 people saved at once looks each up";
        EXPECT_LT(through, 1'000) << "the look-ups were not bounded";
        EXPECT_NE(refusal.find("looked up"), std::string::npos) << refusal;
        // Another account still looks people up, and a share still lists its people by name.
        EXPECT_TRUE(alice->lookUp({{"bob@example.org", std::nullopt, std::nullopt}}).at(0));
        EXPECT_TRUE(store->lookUp({{std::nullopt, std::nullopt, "bob"}}).at(0));
        if (!server)
            continue;
        // No statement of the account's lifts its bound, in the session that then looks up.
        auto raw = std::make_unique<hostileaccounttest::Raw>(*world, login);
        for (const char* lift :
             {"SELECT pelto_lookup_bound(session_user, 60000)", "SELECT pelto_lookup_bound(session_user)",
              "SELECT setval(c.oid, 0) FROM pg_class c WHERE c.relname LIKE 'pelto\\_lookups\\_%'",
              "SET statement_timeout = 0"}) {
            (void)raw->run(lift);
            // A lifted bound lets another 100 through at once; a kept one those its pace gave back.
            int more = 0;
            while (more < 100 &&
                   raw->run("SELECT * FROM pelto_lookup(NULL, '" + number(20'000 + more) + "', NULL)"))
                ++more;
            EXPECT_LT(more, 50) << lift << " lifted the bound";
        }
    }
}

// Two programs of one account that return from idle together, each looking one person up: both
// look-ups count. Each program reads the account's count, and both meet, before either moves it, the
// administrator setting the account's pace (which holds the count's sequence until it commits): on
// the way to moving it the second no longer undoes the first. The account then has the rest of its
// 100 at once and no more.
TEST(PostgresLookups, LookUpsAtOnceFromTwoProgramsAreEachCounted) {
    if (postgresHost().empty()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    StoreWorld world(StoreKind::postgres);
    struct Road {
        const char* what;
        std::function<LookupInfo(int)> info;
    };
    const std::vector<Road> roads{
        {"by phone number",
         [](int i) {
             return LookupInfo{std::nullopt, number(30'000 + i), std::nullopt};
         }},
        {"by address",
         [](int i) {
             return LookupInfo{"t\xC3\xA9l\xC3\xA9phone-cafe\xCC\x81-" + std::to_string(i) +
                                   "\xF0\x9F\x93\x9E@example.org",
                               std::nullopt, std::nullopt};
         }},
    };
    PostgresBackend admin("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // An account of its own, which gets one look-up back a minute.
        const std::string login = uniqueName("racer_");
        ASSERT_EQ(runScript(world, "postgres-account.sh", {login, "--lookups", "1"}), "");
        std::vector<std::unique_ptr<Backend>> programs;
        std::vector<std::string> pids;
        for (int i = 0; i < 2; ++i) {
            auto program =
                std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=" + login);
            // Each waits at the barrier longer than its own bound would let it.
            program->rawQuery("SET lock_timeout = '120s'");
            pids.push_back(program->rawQuery("SELECT pg_backend_pid()::text").at(0).text(0));
            programs.push_back(std::move(program));
        }
        // The server's clock, in milliseconds: a slow machine may take a minute, which gives one back.
        const auto serverMs = [&admin] {
            return std::stoll(
                admin.rawQuery("SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint::text")
                    .at(0)
                    .text(0));
        };
        const long long began = serverMs();
        admin.rawQuery("BEGIN");
        admin.rawQuery("SELECT pelto_lookup_bound(?1, 1)", {login});
        std::vector<std::future<std::string>> calls;
        for (int i = 0; i < 2; ++i)
            calls.push_back(std::async(std::launch::async, [&, i] {
                try {
                    (void)programs[i]->lookUp({road.info(i)});
                    return std::string();
                } catch (const CloudError& e) {
                    return std::string(e.what());
                }
            }));
        // The barrier: both programs wait, each in its look-up.
        while (admin
                   .rawQuery("SELECT 1 FROM pg_locks WHERE NOT granted AND pid IN (?1::integer, ?2::integer) "
                             "HAVING count(*) = 2",
                             {pids[0], pids[1]})
                   .empty())
            for (auto& call : calls)
                ASSERT_NE(call.wait_for(0s), std::future_status::ready) << call.get();
        admin.rawQuery("COMMIT");
        for (auto& call : calls)
            EXPECT_EQ(call.get(), "");
        int more = 0;
        std::string refusal;
        for (; more < 200; ++more)
            try {
                (void)programs[0]->lookUp({road.info(100 + more)});
            } catch (const CloudError& e) {
                refusal = e.what();
                break;
            }
        const long long givenBack = (serverMs() - began) / 60'000;
        EXPECT_GE(more, 98) << "a look-up was counted twice";
        EXPECT_LE(more, 98 + givenBack) << "the two look-ups at once did not both count";
        EXPECT_NE(refusal.find("looked up"), std::string::npos) << refusal;
    }
}

// A store made before: an account made then has no look-up bound and sees the other logins. Each
// upgrade gives what it is for, to the accounts made before too, and running it again changes nothing.
TEST(PostgresUpgrade, TheLookUpBoundAndTheClosedCatalogsComeToAStoreMadeBefore) {
    if (postgresHost().empty()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    StoreWorld world(StoreKind::postgres);
    const std::string database = uniqueName("lookups_"), elder = uniqueName("elder_");
    const std::string scripts = PELTO_CLOUD_SCRIPTS;
    const auto admin = [&] {
        return PostgresBackend("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
    };
    PostgresBackend("host=" + postgresHost() + " dbname=pelto user=pelto_admin")
        .rawQuery("CREATE DATABASE " + database);
    ASSERT_EQ(runScript(world, "psql",
                        {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-schema.sql"},
                        "pelto_admin", database),
              "");
    const std::vector<std::string> before{
        "CREATE ROLE " + elder + " LOGIN IN ROLE pelto_user",
        "GRANT SELECT ON pg_catalog.pg_stat_activity, pg_catalog.pg_roles, pg_catalog.pg_db_role_setting TO "
        "PUBLIC",
        "GRANT EXECUTE ON FUNCTION pg_catalog.pg_stat_get_activity(integer) TO PUBLIC"};
    for (const std::string& statement : before)
        admin().rawQuery(statement);
    const std::string lookUp = "SELECT * FROM pelto_lookup(NULL, '" + number(1) + "', NULL)";
    {
        PostgresBackend as("host=" + postgresHost() + " dbname=" + database + " user=" + elder);
        try {
            as.rawQuery(lookUp);
            ADD_FAILURE() << "an account without a bound looked someone up";
        } catch (const sql::SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("may not look people up yet"), std::string::npos)
                << e.what();
        }
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the upgrades" : "the upgrades run again");
        for (const char* upgrade : {"/postgres-upgrade-lookups.sql", "/postgres-upgrade-catalog.sql"})
            ASSERT_EQ(runScript(world, "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + upgrade},
                                "pelto_admin", database),
                      "")
                << upgrade;
        PostgresBackend as("host=" + postgresHost() + " dbname=" + database + " user=" + elder);
        int through = 0;
        for (; through < 10'000; ++through)
            try {
                as.rawQuery("SELECT * FROM pelto_lookup(NULL, '" + number(through) + "', NULL)");
            } catch (const sql::SqlError& e) {
                EXPECT_NE(std::string(e.what()).find("looked up too many people"), std::string::npos)
                    << e.what();
                break;
            }
        // Run again, the bound is kept, not given anew.
        EXPECT_LT(through, run == 0 ? 1'000 : 50);
        for (const char* read :
             {"SELECT usename FROM pg_stat_activity", "SELECT rolname FROM pg_roles",
              "SELECT pid FROM pg_stat_get_activity(NULL)", "SELECT setconfig FROM pg_db_role_setting"})
            EXPECT_THROW(as.rawQuery(read), sql::SqlError) << read;
    }
    PostgresBackend pelto("host=" + postgresHost() + " dbname=pelto user=pelto_admin");
    pelto.rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
    pelto.rawQuery("DROP ROLE " + elder);
}

} // namespace hostilelookupstest
