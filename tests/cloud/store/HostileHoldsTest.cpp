// What one login of the PostgreSQL store holds that the other accounts wait for, its own timeouts lifted
// (PostgreSQL lets any login set them to 0, for its session and with ALTER ROLE for every later one): the
// server's one notification queue, a share's count of people, a zone's change counter, the tables and
// the rows of its own role that an administrator's upgrade changes. Whatever it holds, another account's
// batch, join, invitation and upgrade go through within a minute. Played on a server of the test's own,
// started by the project's script (test-postgres.sh): these holds are the server's, and would hold up the
// tests beside it.

#include "HeldLink.h"
#include "HostileAccounts.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace hostileholdstest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using namespace std::chrono_literals;

/// The bound within which another account's call goes through, whatever one login holds: the store
/// ends a hold of what others wait for after 30 s, and the call is tried again every lock wait (5 s).
/// A generous outer bound for a busy machine, not a measure of speed.
constexpr auto kBound = 60s;

/// A server of the test's own. A login that asks for it waits at its commit for a synchronous standby
/// the server never has: so a commit of notifications lasts as long as that login likes, as the commit
/// of a flood does while it writes its gigabytes.
class OwnServer {
public:
    OwnServer() : folder_("/tmp/pelto-holds-" + randomHex(4)) {
        ok_ =
            run("PELTO_PG_SETTINGS='-c synchronous_standby_names=pelto_never -c synchronous_commit=local' " +
                script() + " start " + folder_ + " >" + folder_ + ".log 2>&1") &&
            std::filesystem::exists(folder_ + "/.s.PGSQL.5432");
    }
    ~OwnServer() {
        run(script() + " stop " + folder_ + " >/dev/null 2>&1");
        std::filesystem::remove(folder_ + ".log");
        std::filesystem::remove(folder_ + ".errors");
    }
    [[nodiscard]] bool ok() const { return ok_; }
    /// The server's socket, for a link that stands between it and a program.
    [[nodiscard]] std::filesystem::path socket() const { return folder_ + "/.s.PGSQL.5432"; }
    [[nodiscard]] std::string conninfo(const std::string& login,
                                       const std::string& database = "pelto") const {
        return "host=" + folder_ + " dbname=" + database + " user=" + login;
    }
    /// Runs one of the store's scripts as its administrator, as the README asks: its lock waits bounded.
    /// What it wrote to its standard error when it failed, "" when it succeeded.
    std::string upgrade(const std::string& file, const std::string& database = "pelto") const {
        const std::string errors = folder_ + ".errors";
        const bool done = run("PGOPTIONS='-c lock_timeout=10s' psql -X -q -v ON_ERROR_STOP=1 -h " + folder_ +
                              " -U pelto_admin -d " + database + " -f " + std::string(PELTO_CLOUD_SCRIPTS) +
                              "/" + file + " >/dev/null 2>" + errors);
        std::ifstream in(errors);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        return done ? "" : text.empty() ? "failed without a word" : text;
    }

    /// Runs one of the store's administration scripts (a .sh) as its administrator, with `args` and
    /// nothing on its standard input. What it wrote to its standard error when it failed, "" when it
    /// succeeded.
    std::string administer(const std::string& file, const std::vector<std::string>& args) const {
        const std::string errors = folder_ + "." + randomHex(4) + ".errors";
        std::string command = std::string(PELTO_CLOUD_SCRIPTS) + "/" + file;
        for (const std::string& a : args)
            command += " " + quoted(a);
        const bool done =
            run(command + " -h " + folder_ + " -U pelto_admin -d pelto </dev/null >/dev/null 2>" + errors);
        std::ifstream in(errors);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        std::filesystem::remove(errors);
        return done ? "" : text.empty() ? "failed without a word" : text;
    }

private:
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (const char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
    static std::string script() { return std::string(PELTO_CLOUD_SCRIPTS) + "/test-postgres.sh"; }
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
    std::string folder_;
    bool ok_ = false;
};

std::string literal(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

/// Tries `call` again while the store answers that it is busy or away, as the program does, until it
/// goes through or the bound passes. What it failed with last, "" when it went through.
std::string withinTheBound(const std::function<void()>& call) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    std::string last = "not tried";
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            call();
            return {};
        } catch (const CloudError& e) {
            if (e.code() != CloudErrorCode::zoneBusy && e.code() != CloudErrorCode::networkFailure)
                return e.what();
            last = e.what();
        }
    }
    return "still held past the bound: " + last;
}

enum class Held { toTheEnd, untilEnded };
struct Hold {
    std::string what;
    const char* login;
    /// Her statements, in one session; the last may not return.
    std::vector<std::string> statements;
    /// Run by the administrator, "{pid}" her session's: a row while the hold is in place.
    std::string inPlace;
    /// Whether the others go through while she still holds, or once the store ended her hold.
    Held held;
    /// The administrator's upgrade run while she holds; none: the others' calls alone.
    std::string upgrade;
};

/// What one login holds, row by row, in alice's zone `zone` shared by the link `token`.
std::vector<Hold> holdsOf(const std::string& zone, const std::string& token) {
    const std::string idleInTransaction =
        "SELECT 1 FROM pg_stat_activity WHERE pid = {pid} AND state = 'idle in transaction'";
    std::vector<Hold> holds{
        {"a LISTEN in a transaction left open, the queue holding the notices it keeps",
         "mallory",
         {"LISTEN pelto_changes", "BEGIN", "SELECT 1"},
         idleInTransaction + " AND pg_notification_queue_usage() > 0",
         Held::toTheEnd,
         ""},
        {"a commit of notifications that does not end (her writes wait for a standby that never answers)",
         "mallory",
         {"SET synchronous_commit = on", "BEGIN",
          "INSERT INTO zones (owner, name, generation) VALUES (session_user, " +
              literal(uniqueName("noisy-")) + ", 0)",
          "SELECT pg_notify('pelto_changes', '')", "COMMIT"},
         "SELECT 1 FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE a.pid = {pid} AND "
         "l.locktype = 'object' AND l.database = 0 AND l.granted AND a.wait_event = 'SyncRep'",
         Held::toTheEnd,
         ""},
        {"the link accepted in a transaction left open (the count of the share's people)",
         "trudy",
         {"BEGIN", "SELECT pelto_accept_share(" + literal(token) + ")"},
         idleInTransaction +
             " AND EXISTS (SELECT 1 FROM pg_locks WHERE pid = {pid} AND locktype = 'advisory')",
         Held::untilEnded,
         ""},
        {"a record written in a transaction left open (the zone's change counter)",
         "mallory",
         {"BEGIN",
          "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
          "modifier) VALUES ('alice', " +
              literal(zone) + ", 'held', 'Batch', '\\x00', 't', 0, 0, 'x', 'x')"},
         idleInTransaction,
         Held::untilEnded,
         ""},
    };
    for (const char* upgrade :
         {"postgres-upgrade-addresses.sql", "postgres-upgrade-bounds.sql",
          "postgres-upgrade-installations.sql", "postgres-upgrade-limits.sql", "postgres-upgrade-members.sql",
          "postgres-upgrade-pruning.sql", "postgres-upgrade-trust.sql", "postgres-upgrade-zones.sql"})
        holds.push_back({std::string("a read left open during ") + upgrade,
                         "mallory",
                         {"BEGIN", "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM zones) + "
                                   "(SELECT count(*) FROM records) + (SELECT count(*) FROM tombstones) + "
                                   "(SELECT count(*) FROM shares) + (SELECT count(*) FROM participants) + "
                                   "(SELECT count(*) FROM client_bindings) + (SELECT count(*) FROM assets)"},
                         idleInTransaction,
                         Held::untilEnded,
                         upgrade});
    // The rows of the server's catalogs that the bounds upgrade changes for each account, which PostgreSQL
    // lets every login change for itself: its settings and its password.
    for (const char* change : {"SET work_mem = '64MB'", "PASSWORD 'her own \xF0\x9F\x94\x91 pass word'"})
        holds.push_back({std::string("her role changed (") + change +
                             ") in a transaction left open during postgres-upgrade-bounds.sql",
                         "mallory",
                         {"BEGIN", std::string("ALTER ROLE CURRENT_USER ") + change},
                         idleInTransaction,
                         Held::untilEnded,
                         "postgres-upgrade-bounds.sql"});
    return holds;
}

TEST(PostgresHolds, NoLoginHoldsAnotherAccountsSharingPastTheBound) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    PostgresBackend admin(server.conninfo("pelto_admin"));
    TempFolder folder;
    auto open = [&](const std::string& account) {
        StoreOptions options;
        options.assetCache = folder.path() / ("assets-" + account);
        return std::make_unique<PostgresBackend>(server.conninfo(account), options);
    };
    auto alice = open("alice"), bob = open("bob"), carol = open("carol");

    // mallory, a writer of alice's zone, and trudy, who holds only its link, lift their bounds for every
    // session to come, then for the one they hold with.
    for (const char* login : {"mallory", "trudy"}) {
        PostgresBackend own(server.conninfo(login));
        for (const char* setting :
             {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
            own.rawQuery(std::string("ALTER ROLE ") + login + " SET " + setting + " = 0");
    }
    auto hostile = [&](const std::string& login) {
        auto session = std::make_unique<PostgresBackend>(server.conninfo(login));
        for (const char* setting :
             {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
            session->rawQuery(std::string("SET ") + setting + " = 0");
        return session;
    };

    // alice's zone, which bob and mallory edit, shared by a link that lets anyone view it.
    ZoneID zone{uniqueName("project-"), kCurrentUserDefaultName};
    alice->saveZone(zone);
    Share share;
    share.zone = zone;
    share.title = "Plans \xF0\x9F\x93\x90 cafe\xCC\x81";
    share.shareType = "pelto.document";
    share.publicPermission = SharePermission::readOnly;
    for (const char* who : {"bob", "mallory"}) {
        Participant p;
        p.identity.lookupInfo.emailAddress = std::string(who) + "@example.org";
        p.permission = SharePermission::readWrite;
        share.participants.push_back(p);
    }
    share = alice->saveShare(share);
    bob->acceptShare(bob->shareMetadata(share.url));
    {
        auto mallory = hostile("mallory");
        mallory->acceptShare(mallory->shareMetadata(share.url));
    }
    const std::string token = share.url.substr(share.url.rfind('/') + 1, 32);
    const ZoneID theirs{zone.zoneName, alice->currentUserRecordName()};

    int written = 0;
    auto batch = [&](Backend& who, Scope scope, const ZoneID& in) {
        return [&who, scope, in, &written] {
            Record r;
            r.recordType = "Batch";
            r.id = {"batch-" + std::to_string(++written), in};
            const auto saved = who.modifyRecords(scope, {r}, {}, SavePolicy::allKeys, false).saved.at(0);
            if (saved.error)
                throw CloudError(*saved.error, saved.errorMessage);
        };
    };
    // carol joins by the link, which adds her to the share; alice then removes her, for the next join.
    auto join = [&] {
        carol->acceptShare(carol->shareMetadata(share.url));
        alice->rawQuery(
            "SELECT pelto_remove_participant('alice', ?1, participant_id) FROM participants WHERE "
            "owner = 'alice' AND zone = ?1 AND user_name = 'carol'",
            {zone.zoneName});
    };
    // alice invites one more person to her share.
    int invited = 0;
    auto invite = [&] {
        Share more = *alice->fetchShare(Scope::privateDatabase, zone);
        Participant p;
        p.identity.lookupInfo.emailAddress = "guest-" + std::to_string(++invited) + "@example.org";
        p.permission = SharePermission::readOnly;
        more.participants.push_back(p);
        alice->saveShare(more);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> others{
        {"alice's batch", batch(*alice, Scope::privateDatabase, zone)},
        {"bob's batch", batch(*bob, Scope::sharedDatabase, theirs)},
        {"carol's join by the link", join},
        {"alice's invitation", invite},
    };

    const std::vector<Hold> holds = holdsOf(zone.zoneName, token);

    // Sessions the store never ends, however long they hold what a hold above holds, from before the
    // first: the administrator's, and an account's in another store of the server, its bounds lifted.
    admin.rawQuery("CREATE DATABASE other");
    ASSERT_EQ(server.upgrade("postgres-schema.sql", "other"), "");
    std::vector<std::unique_ptr<PostgresBackend>> bystanders;
    bystanders.push_back(std::make_unique<PostgresBackend>(server.conninfo("pelto_admin")));
    bystanders.push_back(std::make_unique<PostgresBackend>(server.conninfo("victor", "other")));
    for (auto& bystander : bystanders) {
        for (const char* setting :
             {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
            bystander->rawQuery(std::string("SET ") + setting + " = 0");
        bystander->rawQuery("BEGIN");
        bystander->rawQuery(
            "INSERT INTO zones (owner, name, generation) VALUES (session_user, 'bystander', 0)");
    }

    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.what);
        // The upgrades would wait for the administrator's own session, and say so.
        if (!hold.upgrade.empty() && !bystanders.empty()) {
            for (auto& bystander : bystanders)
                EXPECT_NO_THROW(bystander->rawQuery("ROLLBACK")) << "the store ended a session it never ends";
            bystanders.clear();
        }
        auto session = hostile(hold.login);
        ASSERT_EQ(session->rawQuery("SHOW idle_in_transaction_session_timeout").at(0).text(0), "0");
        std::string inPlace = hold.inPlace;
        for (std::size_t at; (at = inPlace.find("{pid}")) != std::string::npos;)
            inPlace.replace(at, 5, session->rawQuery("SELECT pg_backend_pid()::text").at(0).text(0));
        auto held = std::async(std::launch::async, [&session, statements = hold.statements] {
            try {
                for (const std::string& s : statements)
                    session->rawQuery(s);
            } catch (const sql::SqlError&) {
                // Ended.
            }
        });
        // Notices of another session of hers, which her listening one keeps in the queue.
        if (hold.statements.front().rfind("LISTEN", 0) == 0) {
            held.wait();
            hostile(hold.login)
                ->rawQuery("SELECT pg_notify('pelto_changes', repeat('x', 7000) || g) FROM "
                           "generate_series(1, 300) g");
        }
        // In place once her statements are done, or while the last of them waits.
        for (bool done = false; admin.rawQuery(inPlace).empty(); std::this_thread::yield()) {
            ASSERT_FALSE(done) << "the hold is not in place";
            done = held.wait_for(0s) == std::future_status::ready;
        }
        if (!hold.upgrade.empty()) {
            EXPECT_EQ(server.upgrade(hold.upgrade), "") << "the upgrade waited for her";
        }
        for (const auto& [who, call] : others)
            EXPECT_EQ(withinTheBound(call), "") << who;
        const bool stillHolds = !admin.rawQuery(inPlace).empty();
        if (hold.held == Held::toTheEnd) {
            EXPECT_TRUE(stillHolds) << "the others went through only once her hold ended";
        } else {
            EXPECT_FALSE(stillHolds) << "her hold was not ended";
        }
        admin.rawQuery("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = ?1",
                       {std::string(hold.login)});
        held.wait();
        session.reset();
    }
}

// The store judges sessions by what they do, not by what another login read of them long before: the
// server keeps what a transaction first read of the sessions until it ends, while the clock goes on.
// mallory reads them in a transaction she keeps open, waits there past the bounds (her own lifted) and
// asks the store again to end what is overdue: each row's session, which did then what it says and is
// well within every bound now, is not ended.
TEST(PostgresHolds, AnOldViewOfTheSessionsEndsNoneWithinItsBounds) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    struct Victim {
        const char* what;
        const char* login;
        /// What the session begins now, just before her second call, and ends after it.
        std::vector<std::string> now;
    };
    // Each was in a transaction as she read the sessions, and committed it at once.
    const std::vector<Victim> victims{
        {"writing now",
         "bob",
         {"BEGIN", "INSERT INTO zones (owner, name, generation) VALUES (session_user, " +
                       literal(uniqueName("held-then-")) + ", 0)"}},
        {"reading now", "carol", {"BEGIN", "SELECT count(*) FROM zones"}},
        {"idle now", "alice", {}},
    };
    std::vector<std::unique_ptr<PostgresBackend>> sessions;
    for (const Victim& v : victims) {
        sessions.push_back(std::make_unique<PostgresBackend>(server.conninfo(v.login)));
        sessions.back()->rawQuery("BEGIN");
        sessions.back()->rawQuery("SELECT count(*) FROM zones");
    }

    PostgresBackend mallory(server.conninfo("mallory"));
    for (const char* setting : {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
        mallory.rawQuery(std::string("SET ") + setting + " = 0");
    mallory.rawQuery("BEGIN");
    EXPECT_EQ(mallory.rawQuery("SELECT pelto_end_overdue_holds()::text").at(0).text(0), "0");
    for (auto& session : sessions)
        session->rawQuery("COMMIT");
    // Her wait, in her transaction, past the bounds of a transaction idle or holding what others wait for.
    mallory.rawQuery("SELECT pg_sleep(62)");
    for (std::size_t i = 0; i < victims.size(); ++i)
        for (const std::string& statement : victims[i].now)
            sessions[i]->rawQuery(statement);
    EXPECT_EQ(mallory.rawQuery("SELECT pelto_end_overdue_holds()::text").at(0).text(0), "0");
    mallory.rawQuery("ROLLBACK");
    for (std::size_t i = 0; i < victims.size(); ++i) {
        SCOPED_TRACE(victims[i].what);
        EXPECT_NO_THROW(sessions[i]->rawQuery(victims[i].now.empty() ? "SELECT 1" : "COMMIT"))
            << "the store ended a session within its bounds";
    }
}

// The server hands a listening session the notices sent on its channel in a transaction, and waits there
// while its program reads none of them; the server's one queue of notices, trimmed only past what every
// listener took, fills behind it until no program's wake goes through. mallory listens and never reads,
// her own timeouts lifted, while carol floods the channel: past the bound, the call that a failed wake
// makes to end the overdue holds ends her session, while bob's program, which takes its notices as they
// come, keeps its wake.
TEST(PostgresHolds, AListenerThatTakesNoNoticesIsEndedPastTheBound) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    PostgresBackend admin(server.conninfo("pelto_admin"));
    struct Listener {
        const char* what;
        const char* login;
        /// Whether its program takes the notices (the program's own wait for changes).
        bool takes;
        bool ended;
    };
    const std::vector<Listener> listeners{
        {"a session listening whose program reads none of its notices", "mallory", false, true},
        {"the wake of a program that takes its notices", "bob", true, false},
    };
    std::vector<std::unique_ptr<PostgresBackend>> sessions;
    std::vector<std::string> pids;
    std::atomic<bool> stop{false};
    std::vector<std::future<std::string>> taking;
    for (const Listener& l : listeners) {
        sessions.push_back(std::make_unique<PostgresBackend>(server.conninfo(l.login)));
        PostgresBackend& session = *sessions.back();
        for (const char* setting :
             {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
            session.rawQuery(std::string("SET ") + setting + " = 0");
        pids.push_back(session.rawQuery("SELECT pg_backend_pid()::text").at(0).text(0));
        if (!l.takes) {
            session.rawQuery("LISTEN pelto_changes");
            continue;
        }
        (void)session.waitForChange(0);
        taking.push_back(std::async(std::launch::async, [&session, &stop]() -> std::string {
            try {
                while (!stop)
                    (void)session.waitForChange(0.2);
                return {};
            } catch (const CloudError& e) {
                return e.what();
            }
        }));
    }
    // Far more than the connection holds on its way to a program that reads nothing.
    PostgresBackend carol(server.conninfo("carol"));
    carol.rawQuery("SELECT count(pg_notify('pelto_changes', repeat('\xF0\x9F\x93\xA3 ', 1500) || g)) "
                   "FROM generate_series(1, 1000) g");
    const std::string stuck = "SELECT 1 FROM pg_stat_activity WHERE pid = ?1::integer AND state = 'idle' AND "
                              "xact_start IS NOT NULL AND wait_event = 'ClientWrite'";
    for (const auto deadline = std::chrono::steady_clock::now() + kBound;
         admin.rawQuery(stuck, {pids[0]}).empty(); std::this_thread::yield())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "her session takes the notices after all";
    admin.rawQuery(
        "SELECT pg_sleep_until(xact_start + interval '61 seconds') FROM pg_stat_activity WHERE pid = "
        "?1::integer",
        {pids[0]});
    carol.rawQuery("SELECT pelto_end_overdue_holds()");
    stop = true;
    for (std::size_t i = 0, taker = 0; i < listeners.size(); ++i) {
        const Listener& l = listeners[i];
        SCOPED_TRACE(l.what);
        const bool gone =
            admin.rawQuery("SELECT 1 FROM pg_stat_activity WHERE pid = ?1::integer", {pids[i]}).empty();
        EXPECT_EQ(gone, l.ended) << (l.ended ? "it was not ended" : "it was ended");
        if (l.takes) {
            EXPECT_EQ(taking[taker++].get(), "") << "its wait for changes failed";
        }
    }
}

// An upgrade tries to take the tables again and again in one transaction, ending each time the accounts'
// sessions that hold them (postgres-take-tables.sql): a session that connected between two tries, after
// the transaction first read the sessions, is ended all the same, or it would hold the upgrade off to
// its last try.
TEST(PostgresHolds, AnUpgradeEndsAHolderThatConnectedBetweenItsTries) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    PostgresBackend admin(server.conninfo("pelto_admin"));
    const std::string endHolders = "SELECT pelto_end_table_holders(ARRAY['public.users'::regclass])::text";
    admin.rawQuery("BEGIN");
    EXPECT_EQ(admin.rawQuery(endHolders).at(0).text(0), "0");
    PostgresBackend mallory(server.conninfo("mallory"));
    for (const char* setting : {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
        mallory.rawQuery(std::string("SET ") + setting + " = 0");
    mallory.rawQuery("BEGIN");
    mallory.rawQuery("SELECT count(*) FROM users");
    EXPECT_EQ(admin.rawQuery(endHolders).at(0).text(0), "1")
        << "her session, which holds the table, was not ended";
    admin.rawQuery("ROLLBACK");
}

// An honest save of a large asset over a slow link, by every road a save of an asset takes: while its
// bytes are on their way the writer's session is in no transaction and holds no lock, so past every
// bound of a hold another account's call to end overdue holds ends none of them, and once the bytes
// have come each save reaches the store whole.
TEST(PostgresHolds, AnAssetOnASlowLinkHoldsNothingAndItsSaveIsNotEnded) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    PostgresBackend admin(server.conninfo("pelto_admin"));
    TempFolder folder;
    auto options = [&](const std::string& account) {
        StoreOptions o;
        o.assetCache = folder.path() / ("assets-" + account);
        return o;
    };
    PostgresBackend alice(server.conninfo("alice"), options("alice"));
    const ZoneID zone{uniqueName("slow-\xF0\x9F\x90\xA2-"), kCurrentUserDefaultName};
    alice.saveZone(zone);
    Share share;
    share.zone = zone;
    share.title = "Poster \xF0\x9F\x8E\xA8 cafe\xCC\x81";
    share.shareType = "pelto.document";
    Participant writer;
    writer.identity.lookupInfo.emailAddress = "bob@example.org";
    writer.permission = SharePermission::readWrite;
    share.participants.push_back(writer);
    share = alice.saveShare(share);
    {
        PostgresBackend bob(server.conninfo("bob"));
        bob.acceptShare(bob.shareMetadata(share.url));
    }
    const ZoneID theirs{zone.zoneName, alice.currentUserRecordName()};
    const ZoneID publicZone{"_defaultZone", kCurrentUserDefaultName};

    // Bytes no link compresses, far more than the link lets through before it holds them.
    const std::string bytes = randomHex(2 * 1024 * 1024);
    const auto file = folder.path() / "poster.bin";
    std::ofstream(file, std::ios::binary) << bytes;

    struct Save {
        const char* what;
        const char* login;
        Scope scope;
        ZoneID zone;
        /// Who reads the record back (alice's zone, or the public records), and in which database.
        const char* reader;
        Scope readScope;
    };
    const std::vector<Save> saves{
        {"a record of the writer's own zone", "alice", Scope::privateDatabase, zone, "alice",
         Scope::privateDatabase},
        {"a record of a zone shared with the writer", "bob", Scope::sharedDatabase, theirs, "alice",
         Scope::privateDatabase},
        {"a public record", "erin", Scope::publicDatabase, publicZone, "carol", Scope::publicDatabase},
    };
    struct Writer {
        // What the link holds goes on before the save is waited for, however the test ends.
        ~Writer() {
            if (link)
                link->release();
        }
        std::unique_ptr<HeldLink> link;
        std::unique_ptr<PostgresBackend> store;
        std::string pid;
        Record record;
        std::future<ModifyResult> saved;
    };
    std::vector<Writer> writers(saves.size());
    for (std::size_t i = 0; i < saves.size(); ++i) {
        const Save& save = saves[i];
        SCOPED_TRACE(save.what);
        Writer& w = writers[i];
        w.link = std::make_unique<HeldLink>(server.socket());
        ASSERT_NE(w.link->port(), 0);
        w.store = std::make_unique<PostgresBackend>("host=127.0.0.1 port=" + std::to_string(w.link->port()) +
                                                        " dbname=pelto user=" + save.login,
                                                    options(save.login));
        w.pid = w.store->rawQuery("SELECT pg_backend_pid()::text").at(0).text(0);
        w.record.recordType = "Poster";
        w.record.id = {uniqueName("poster-"), save.zone};
        w.record.fields["image"] = Asset{file};
        w.record.fields["title"] = std::string("Caf\xC3\xA9 \xF0\x9F\x90\xA2");
        // The link holds the rest of the asset once its first megabyte went through.
        w.link->holdAfter(1024 * 1024);
        w.saved = std::async(std::launch::async, [&w, scope = save.scope] {
            return w.store->modifyRecords(scope, {w.record}, {}, SavePolicy::allKeys, false);
        });
        for (; !w.link->holding(); std::this_thread::yield())
            ASSERT_NE(w.saved.wait_for(0s), std::future_status::ready) << "the save did not send its asset";
        const auto session =
            admin.rawQuery("SELECT (xact_start IS NULL)::text, (SELECT count(*) FROM pg_locks l WHERE "
                           "l.pid = a.pid)::text FROM pg_stat_activity a WHERE a.pid = ?1::integer",
                           {w.pid});
        ASSERT_EQ(session.size(), 1u);
        EXPECT_EQ(session[0].text(0), "true") << "a transaction is open while the asset is on its way";
        EXPECT_EQ(session[0].text(1), "0") << "locks are held while the asset is on its way";
    }

    // Past the longest a hold of what others wait for may last, another account asks the store to end
    // the overdue ones.
    const std::string since = admin.rawQuery("SELECT clock_timestamp()::text").at(0).text(0);
    admin.rawQuery("SELECT pg_sleep_until(?1::timestamptz + interval '31 seconds')", {since});
    PostgresBackend carol(server.conninfo("carol"), options("carol"));
    EXPECT_EQ(carol.rawQuery("SELECT pelto_end_overdue_holds()::text").at(0).text(0), "0");

    for (std::size_t i = 0; i < saves.size(); ++i) {
        const Save& save = saves[i];
        SCOPED_TRACE(save.what);
        Writer& w = writers[i];
        w.link->release();
        try {
            const RecordResult result = w.saved.get().saved.at(0);
            EXPECT_TRUE(result.ok()) << result.errorMessage;
        } catch (const CloudError& e) {
            ADD_FAILURE() << "the save was ended: " << e.what();
            continue;
        }
        EXPECT_EQ(w.store->rawQuery("SELECT pg_backend_pid()::text").at(0).text(0), w.pid)
            << "the writer's session was ended";
        PostgresBackend reader(server.conninfo(save.reader), options(save.reader));
        const ZoneID readFrom = save.scope == Scope::publicDatabase ? publicZone : zone;
        const auto read =
            reader.fetchRecords(save.readScope, {RecordID{w.record.id.recordName, readFrom}}, std::nullopt);
        ASSERT_TRUE(read.at(0).ok() && read[0].record) << read[0].errorMessage;
        const auto* image = std::get_if<Asset>(&read[0].record->fields.at("image"));
        ASSERT_TRUE(image);
        std::ifstream in(image->file, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes) << "the asset is not whole";
    }
}

// The administrator's account scripts change rows an account may hold in a transaction it leaves open,
// its own timeouts lifted: postgres-account.sh frees the names someone took before the account existed
// (the squatter holds the record), postgres-address.sh changes an account's row (the account holds
// it). Each script goes through within the bound, the hold that stood in its way ended.
TEST(PostgresHolds, TheAccountScriptsGoThroughWhateverAnAccountHolds) {
    OwnServer server;
    if (!server.ok()) {
        if (std::getenv("CI"))
            FAIL() << "no PostgreSQL server of the test's own started";
        GTEST_SKIP() << "no PostgreSQL server here";
    }
    PostgresBackend admin(server.conninfo("pelto_admin"));
    const std::string newcomer = uniqueName("newcomer_");
    struct Case {
        const char* what;
        const char* login;
        /// Her statements, committed, and then those she holds with, in a transaction left open.
        std::vector<std::string> before, hold;
        const char* script;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases{
        {"an account made whose name another took, she holding the record she took it with",
         "mallory",
         {"INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
          "modifier) VALUES ('_public', '_defaultZone', " +
          literal(newcomer) + ", 'Note', '\\x00', 't', 0, 0, 'x', 'x')"},
         {"BEGIN",
          "SELECT name FROM records WHERE owner = '_public' AND name = " + literal(newcomer) + " FOR UPDATE"},
         "postgres-account.sh",
         {newcomer}},
        {"an address given to an account that holds its own row",
         "trudy",
         {},
         {"BEGIN",
          "UPDATE users SET given = 'Trudi \xF0\x9F\x8E\xAD Jose\xCC\x81' WHERE name = session_user"},
         "postgres-address.sh",
         {"trudy", "--email", "trudy.elsewhere@example.org"}},
    };
    std::vector<std::unique_ptr<PostgresBackend>> holders;
    for (const Case& c : cases) {
        auto session = std::make_unique<PostgresBackend>(server.conninfo(c.login));
        for (const char* setting :
             {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
            session->rawQuery(std::string("SET ") + setting + " = 0");
        for (const auto* statements : {&c.before, &c.hold})
            for (const std::string& statement : *statements)
                session->rawQuery(statement);
        holders.push_back(std::move(session));
    }
    std::vector<std::future<std::string>> scripts;
    for (const Case& c : cases)
        scripts.push_back(
            std::async(std::launch::async, [&server, &c] { return server.administer(c.script, c.args); }));
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const bool done = scripts[i].wait_until(deadline) == std::future_status::ready;
        EXPECT_TRUE(done) << "the script still waited for her hold past the bound";
        if (!done)
            admin.rawQuery("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = ?1",
                           {std::string(cases[i].login)});
        EXPECT_EQ(scripts[i].get(), "");
    }
    EXPECT_EQ(
        admin.rawQuery("SELECT count(*)::text FROM records WHERE owner = '_public' AND name = ?1", {newcomer})
            .at(0)
            .text(0),
        "0")
        << "the name taken before the account was not freed";
    EXPECT_EQ(admin.rawQuery("SELECT email FROM users WHERE name = 'trudy'").at(0).text(0),
              "trudy.elsewhere@example.org");
}

} // namespace hostileholdstest
