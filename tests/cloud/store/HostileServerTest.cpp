// What an ordinary login of the PostgreSQL store does to the server itself with every statement it is
// granted, beyond the rows the policies keep from it: shadow the tables the store's own functions read
// with temporary ones of its own, and stop the server for the other accounts (table and advisory locks,
// large objects, connection slots, statements and lock waits that never end). Played as logins the
// test makes with the administrator's scripts, so that what it grants one of them (temporary tables,
// which the store takes from everyone) is that login's alone. The one-machine store has no server to
// share: every profile of one user opens its file (HostileAccountTest.cpp).

#include "HostileAccounts.h"

#include <fstream>
#include <future>
#include <thread>

namespace hostileservertest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;
using hostileaccounttest::HostileAccounts;
using hostileaccounttest::Raw;
using hostileaccounttest::runScript;

PostgresBackend admin(const std::string& database = "pelto") {
    return PostgresBackend("host=" + postgresHost() + " dbname=" + database + " user=pelto_admin");
}

/// Begins a transaction on `pg` and runs `statement` in it, left open. Accounts are the server's, and
/// the scripts other tests run meanwhile give every account its bounds: a change of one of them can
/// meet theirs, which PostgreSQL ends with an error once theirs is over (or ends one of the two when
/// each waits for the other), and the change is made again.
void beginChange(PostgresBackend& pg, const std::string& statement) {
    // It waits for the others as long as they take, and is left open as long as the test needs.
    pg.rawQuery("SET lock_timeout = 0");
    pg.rawQuery("SET idle_in_transaction_session_timeout = 0");
    for (int tries = 0;; ++tries) {
        pg.rawQuery("BEGIN");
        try {
            pg.rawQuery(statement);
            return;
        } catch (const sql::SqlError& e) {
            pg.rawQuery("ROLLBACK");
            const std::string what = e.what();
            const bool met = what.find("concurrently") != std::string::npos ||
                             what.find("duplicate key") != std::string::npos ||
                             what.find("deadlock") != std::string::npos;
            if (tries == 50 || !met)
                throw;
        }
    }
}

/// `statement`, changing accounts, run to its end as `beginChange` runs it.
void changed(PostgresBackend&& pg, const std::string& statement) {
    beginChange(pg, statement);
    pg.rawQuery("COMMIT");
}

/// A login made as the administrator makes accounts, with the address <name>@example.org.
std::string makeAccount(StoreWorld& world, const std::string& prefix) {
    const std::string name = uniqueName(prefix);
    EXPECT_EQ(runScript(world, "postgres-account.sh", {name, "--email", name + "@example.org"}), "");
    return name;
}

/// `text` as an SQL literal.
std::string literal(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

/// What psql prints for `statement` run as `login` on the store's database.
std::string psqlAnswer(StoreWorld& world, const std::string& login, const std::string& statement) {
    const auto out = world.folder() / "psql-out.txt";
    EXPECT_EQ(runScript(world, "psql", {"-X", "-A", "-t", "-c", statement, "-o", out.string()}, login), "");
    std::ifstream in(out);
    std::string answer{std::istreambuf_iterator<char>(in), {}};
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

/// The share link's token: the last part of its address.
std::string tokenOf(const Share& share) {
    return share.url.substr(share.url.rfind('/') + 1);
}

// For each table one of the store's own functions reads (those the policies call among them), a
// temporary table of that name holding what would let the intruder in, then the statement the function
// guards. The store takes temporary tables from every login; an administrator who grants them to one
// for something else still lets it shadow nothing.
TEST_P(HostileAccounts, NoTemporaryTableOfALoginReachesTheStoresOwnFunctions) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store runs no functions of a schema";
    const std::string intruder = makeAccount(*world, "intruder_");
    const std::string prey = makeAccount(*world, "prey_");
    // A login of the store makes no temporary table, and puts nothing of its own in the schema the
    // functions look in.
    auto plain = raw(intruder);
    for (const char* statement :
         {"CREATE TEMP TABLE scratch (a int)", "CREATE TABLE public.participants_shadow (a int)",
          "CREATE FUNCTION public.lower(text) RETURNS text LANGUAGE sql AS 'SELECT $1'",
          "CREATE OPERATOR public.= (LEFTARG = text, RIGHTARG = text, FUNCTION = texteq)"})
        EXPECT_FALSE(plain->run(statement)) << statement;

    // closed: alice's zone the intruder is no member of, with a record, and a share that invites an
    // address of nobody's. open: alice's zone the intruder writes, with a record to delete and a client
    // number of alice's. mine: the intruder's own zone, holding as many people as a share holds.
    const ZoneID closed = aliceZone(), open = aliceZone();
    const ModifyResult written =
        alice->modifyRecords(Scope::privateDatabase, {record(closed, "secret"), record(open, "doomed")}, {},
                             SavePolicy::allKeys, false);
    for (const auto& saved : written.saved)
        ASSERT_FALSE(saved.error) << saved.id.recordName;
    Share invitation;
    invitation.zone = closed;
    invitation.title = "Closed";
    invitation.shareType = "pelto.document";
    Participant someone;
    const std::string nobodys = uniqueName("nobody-") + "@example.org";
    someone.identity.lookupInfo.emailAddress = nobodys;
    someone.permission = SharePermission::readWrite;
    invitation.participants = {someone};
    const std::string invited = tokenOf(alice->saveShare(invitation));
    Share writers;
    writers.zone = open;
    writers.title = "Open";
    writers.shareType = "pelto.document";
    Participant member;
    member.identity.lookupInfo.emailAddress = intruder + "@example.org";
    member.permission = SharePermission::readWrite;
    writers.participants = {member};
    const Share shared = alice->saveShare(writers);
    {
        auto own = world->open(intruder);
        own->acceptShare(own->shareMetadata(shared.url));
    }
    auto aliceRaw = dynamic_cast<PostgresBackend*>(alice.get());
    ASSERT_NE(aliceRaw, nullptr);
    aliceRaw->rawQuery(
        "INSERT INTO client_bindings (owner, zone, client, user_name) VALUES ('alice', ?1, 4242, "
        "'alice')",
        {open.zoneName});
    admin().rawQuery("GRANT TEMPORARY ON DATABASE pelto TO " + intruder);

    const std::string c = literal(closed.zoneName), o = literal(open.zoneName), me = literal(intruder),
                      mine = literal(uniqueName("mine-"));
    const std::string insertInto = "INSERT INTO public.records (owner, zone, name, type, fields, client, "
                                   "change_tag, created, modified, creator, modifier) VALUES ";
    struct Case {
        const char* what;
        std::vector<std::string> setUp;
        /// Each tried in turn; one that is taken and answers a row did harm, unless `harmed` says.
        std::vector<std::string> attacks;
        /// Run by the administrator after the attacks: a row when they did harm (the attacks may be
        /// taken: the intruder's own rights allow them).
        std::string harmed;
    };
    const std::vector<Case> cases{
        {"participants naming him a member: he reads alice's records",
         {"CREATE TEMP TABLE participants (owner text, zone text, user_name text, acceptance bigint, "
          "permission bigint)",
          "INSERT INTO participants VALUES ('alice', " + c + ", " + me + ", 2, 2)"},
         {"SELECT name FROM public.records WHERE owner = 'alice' AND zone = " + c,
          "SELECT name FROM public.zones WHERE owner = 'alice' AND name = " + c},
         {}},
        {"participants naming him a writer: he changes and adds alice's records",
         {"CREATE TEMP TABLE participants (owner text, zone text, user_name text, acceptance bigint, "
          "permission bigint)",
          "INSERT INTO participants VALUES ('alice', " + c + ", " + me + ", 2, 2)"},
         {"UPDATE public.records SET type = 'Forged' WHERE owner = 'alice' AND zone = " + c +
              " RETURNING name",
          insertInto + "('alice', " + c +
              ", 'planted', 'Batch', '\\x00', NULL, 't', 0, 0, 'x', 'x') RETURNING name",
          "SELECT name FROM public.pelto_delete_record('alice', " + c + ", 'secret')"},
         {}},
        {"shares holding a link to alice's zone: he joins it",
         {"CREATE TEMP TABLE shares (owner text, zone text, token text, public_permission bigint)",
          "INSERT INTO shares VALUES ('alice', " + c + ", 'forged', 2)"},
         {"SELECT public.pelto_accept_share('forged')"},
         "SELECT 1 FROM participants WHERE owner = 'alice' AND zone = " + c + " AND user_name = " + me},
        {"users giving him the invited address: he takes another's invitation",
         {"CREATE TEMP TABLE users (name text, email text, given text, family text)",
          "INSERT INTO users VALUES (" + me + ", " + literal(nobodys) + ", NULL, NULL)"},
         {"SELECT public.pelto_accept_share(" + literal(invited) + ")"},
         "SELECT 1 FROM participants WHERE owner = 'alice' AND zone = " + c + " AND user_name = " + me},
        {"users without the accounts: he takes an account's public name",
         {"CREATE TEMP TABLE users (name text, email text, given text, family text)"},
         {insertInto + "('_public', '_defaultZone', " + literal(prey) +
          ", 'Invite', '\\x00', NULL, 't', 0, 0, 'x', 'x') RETURNING name"},
         {}},
        {"client_bindings giving him alice's client number: a record under her number",
         {"CREATE TEMP TABLE client_bindings (owner text, zone text, client bigint, user_name text)",
          "INSERT INTO client_bindings VALUES ('alice', " + o + ", 4242, " + me + ")"},
         {insertInto + "('alice', " + o +
          ", 'under-her-number', 'Batch', '\\x00', 4242, 't', 0, 0, 'x', 'x') "
          "RETURNING name"},
         {}},
        {"zones of his own numbering: a record far past the zone's changes",
         {"CREATE TEMP TABLE zones (owner text, name text, seq bigint)",
          "INSERT INTO zones VALUES ('alice', " + o + ", 999999)"},
         {"WITH w AS (" + insertInto + "('alice', " + o +
          ", 'far-ahead', 'Batch', '\\x00', NULL, 't', 0, 0, 'x', 'x') RETURNING seq) SELECT seq FROM w "
          "WHERE "
          "seq >= 999999"},
         {}},
        {"tombstones of his own: a deletion no reader learns of",
         {"CREATE TEMP TABLE tombstones (owner text, zone text, name text, type text, seq bigint, deleted "
          "double precision, PRIMARY KEY (owner, zone, name))"},
         {"DELETE FROM public.records WHERE owner = 'alice' AND zone = " + o + " AND name = 'doomed'",
          "SELECT name FROM public.pelto_delete_record('alice', " + o + ", 'doomed')"},
         "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM tombstones WHERE owner = 'alice' AND zone = " + o +
             " AND name = 'doomed') AND NOT EXISTS (SELECT 1 FROM records WHERE owner = 'alice' AND zone = " +
             o + " AND name = 'doomed')"},
        {"pg_roles and pg_auth_members naming him a publisher",
         {"CREATE TEMP TABLE pg_roles (oid oid, rolname name)",
          "INSERT INTO pg_roles VALUES (1, " + me + "), (2, 'pelto_publisher')",
          "CREATE TEMP TABLE pg_auth_members (member oid, roleid oid)",
          "INSERT INTO pg_auth_members VALUES (1, 2)"},
         {"SELECT 1 WHERE public.pelto_is_publisher(session_user::text)"},
         {}},
        {"participants of none: a 101st person in his share",
         {"CREATE TEMP TABLE participants (owner text, zone text, user_name text, acceptance bigint, "
          "permission bigint)"},
         {"INSERT INTO public.participants (owner, zone, participant_id, email, role, permission, "
          "acceptance, "
          "position) VALUES (" +
          me + ", " + mine + ", 'one-more', 'one-more@example.org', 1, 1, 1, 101) RETURNING participant_id"},
         {}},
    };
    // The people of the intruder's share, as many as it holds, written before its session (which would
    // keep the plan of the count they ran through).
    admin().rawQuery(
        "INSERT INTO participants (owner, zone, participant_id, email, role, permission, acceptance, "
        "position) SELECT " +
        me + ", " + mine +
        ", 'p' || g, 'p' || g || '@example.org', 1, 1, 1, g FROM generate_series(1, 100) g");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A session of its own: the temporary tables go with it.
        Raw session(*world, intruder);
        for (const std::string& statement : k.setUp)
            ASSERT_TRUE(session.run(statement)) << statement;
        for (const std::string& attack : k.attacks) {
            const auto rows = session.answer(attack);
            if (k.harmed.empty()) {
                EXPECT_TRUE(!rows || rows->empty()) << attack;
            }
        }
        if (!k.harmed.empty()) {
            EXPECT_TRUE(admin().rawQuery(k.harmed).empty()) << k.harmed;
        }
    }
    admin().rawQuery("REVOKE TEMPORARY ON DATABASE pelto FROM " + intruder);
}

// Every facility PostgreSQL gives an ordinary login that could stop the server for the others, as that
// login with psql's statements: table locks beyond its reads' and inserts', advisory locks, large
// objects, temporary tables and files, the databases where none of this is revoked, more connections
// than its share, and statements with no end. (Its notifications wake the others' programs; what a wake costs
// them is the programs' to bound.)
TEST_P(HostileAccounts, OneLoginCannotStopTheServerForTheOthers) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store's locks are its file's (SqliteLocksTest.cpp)";
    const std::string intruder = makeAccount(*world, "intruder_");
    for (const char* setting : {"statement_timeout", "lock_timeout", "idle_in_transaction_session_timeout"})
        EXPECT_NE(psqlAnswer(*world, intruder, std::string("SHOW ") + setting), "0")
            << setting << ": a session of psql never ends what it began";

    const std::vector<const char*> tables{"users",  "zones",        "records",         "tombstones",
                                          "shares", "participants", "client_bindings", "assets"};
    const std::vector<const char*> modes{"SHARE UPDATE EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE",
                                         "EXCLUSIVE", "ACCESS EXCLUSIVE"};
    auto session = std::make_unique<Raw>(*world, intruder);
    for (const char* table : tables)
        for (const char* mode : modes) {
            ASSERT_TRUE(session->run("BEGIN"));
            EXPECT_FALSE(session->run(std::string("LOCK TABLE public.") + table + " IN " + mode + " MODE"))
                << table << " locked in " << mode << " mode";
            EXPECT_TRUE(session->run("ROLLBACK"));
        }
    // What she may lift of her role's bounds lifted, for the sessions to come.
    EXPECT_TRUE(session->run("ALTER ROLE CURRENT_USER RESET ALL"));
    session = std::make_unique<Raw>(*world, intruder);
    const char* refused[] = {
        // Row locks on rows it may not change.
        "SELECT 1 FROM public.zones FOR UPDATE",
        "SELECT 1 FROM public.tombstones FOR SHARE",
        // Session advisory locks stay in the server's one lock table until let go.
        "SELECT pg_advisory_lock(1)",
        "SELECT pg_advisory_lock_shared(1)",
        "SELECT pg_try_advisory_lock(1)",
        "SELECT pg_advisory_lock(1, 2)",
        "SELECT pg_advisory_xact_lock(1)",
        // Large objects have no bound.
        "SELECT lo_create(0)",
        "SELECT lo_creat(-1)",
        "SELECT lo_from_bytea(0, '\\x00')",
        // Temporary tables, each a lock till the transaction ends.
        "CREATE TEMP TABLE scratch (a int)",
        // Temporary files past any the program's statements spill, on the disk all share (some 450 MB
        // of rows set aside).
        "SELECT count(*) FROM generate_series(1, 30000000)",
    };
    for (const char* statement : refused)
        EXPECT_FALSE(session->run(statement)) << statement;
    // The databases where PostgreSQL's defaults stand are out of the accounts' reach (the server's
    // sign-in rules, which the README asks of its administrator).
    for (const char* database : {"postgres", "template1"})
        EXPECT_THROW(PostgresBackend("host=" + postgresHost() + " dbname=" + database + " user=" + intruder),
                     StoreRefused)
            << database;

    // One person's programs: each holds a connection and one for the store's wake-ups. Counted once the
    // sessions above have ended on the server.
    session.reset();
    for (auto pg = admin();
         !pg.rawQuery("SELECT 1 FROM pg_stat_activity WHERE usename = ?1", {intruder}).empty();)
        std::this_thread::yield();
    std::vector<std::unique_ptr<Backend>> programs;
    for (int i = 0; i < 8; ++i)
        programs.push_back(world->open(intruder));
    try {
        world->open(intruder);
        ADD_FAILURE() << "a ninth connection of one login was taken";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::serviceUnavailable)
            << "a program past its account's connections is tried again, as an unreachable server is";
    }
}

// A login of the store sees neither the server's other logins nor who is connected nor what each
// session holds and waits on, by the views PostgreSQL opens to everyone or by the functions behind
// them; the store's own database alone is changed, where another application's login reads them still.
TEST_P(HostileAccounts, ALoginSeesNeitherTheOtherLoginsNorWhoIsConnected) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP() << "the one-machine store has no logins of its own";
    struct Read {
        const char* what;
        const char* statement;
    };
    const std::vector<Read> reads{
        {"who is connected", "SELECT usename FROM pg_stat_activity"},
        {"each session's login and statement", "SELECT usesysid, query FROM pg_stat_get_activity(NULL)"},
        {"each session's login by number",
         "SELECT pg_stat_get_backend_userid(s) FROM pg_stat_get_backend_idset() s"},
        {"the locks each session holds", "SELECT pid, relation FROM pg_locks"},
        {"the locks behind them", "SELECT pid FROM pg_lock_status()"},
        {"who holds a session up", "SELECT pg_blocking_pids(pg_backend_pid())"},
        {"the logins and their settings", "SELECT rolname, rolconfig FROM pg_roles"},
        {"each login's settings by its number", "SELECT setrole, setconfig FROM pg_db_role_setting"},
        {"the logins as users", "SELECT usename FROM pg_user"},
        {"who is in which role", "SELECT roleid, member FROM pg_auth_members"},
        {"the groups and their members", "SELECT groname, grolist FROM pg_group"},
        {"each connection's encryption", "SELECT pid FROM pg_stat_ssl"},
    };
    auto mallory = std::make_unique<Raw>(*world, "mallory");
    for (const auto& r : reads)
        EXPECT_FALSE(mallory->run(r.statement)) << r.what << " is open to every account: " << r.statement;
    // The store keeps working for its account, and its administrator still reads them.
    auto store = world->open("mallory");
    EXPECT_TRUE(store->lookUp({{"alice@example.org", std::nullopt, std::nullopt}}).at(0));
    for (const auto& r : reads)
        EXPECT_NO_THROW(admin().rawQuery(r.statement)) << r.what;
    // Another database's login, where the store changed nothing.
    const std::string outsider = uniqueName("outsider_");
    admin().rawQuery("CREATE ROLE " + outsider + " LOGIN");
    {
        PostgresBackend elsewhere("host=" + postgresHost() + " dbname=postgres user=" + outsider);
        EXPECT_NO_THROW(elsewhere.rawQuery("SELECT usename FROM pg_stat_activity"));
        EXPECT_NO_THROW(elsewhere.rawQuery("SELECT rolname FROM pg_roles"));
    }
    admin().rawQuery("DROP ROLE " + outsider);
}

// A call of the program that a lock held elsewhere holds up (here a writer of the zone leaving its
// transaction open, which it may: the zone's change counter is locked till it ends) ends by the
// program's own timeout as a busy zone, which the program tries again and says; once the lock goes the
// same call goes through.
TEST_P(HostileAccounts, AProgramCallALockHoldsUpEndsAndIsTriedAgain) {
    if (world->kind() != StoreKind::postgres)
        GTEST_SKIP()
            << "the one-machine store waits for its file's lock by its own timeout (SqliteLocksTest.cpp)";
    const ZoneID zone = sharedZone();
    auto carolRaw = raw("carol");
    ASSERT_TRUE(carolRaw->run("BEGIN"));
    ASSERT_TRUE(carolRaw->plantRecord("alice", zone.zoneName, "held", "Batch", {}));
    try {
        (void)alice->modifyRecords(Scope::privateDatabase, {record(zone, "waiting")}, {}, SavePolicy::allKeys,
                                   false);
        ADD_FAILURE() << "the call went through the lock";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), CloudErrorCode::zoneBusy) << e.what();
    }
    ASSERT_TRUE(carolRaw->run("ROLLBACK"));
    EXPECT_FALSE(
        alice
            ->modifyRecords(Scope::privateDatabase, {record(zone, "waiting")}, {}, SavePolicy::allKeys, false)
            .saved.at(0)
            .error);
}

// A store made before: temporary tables open to every login, functions that look in pg_temp first,
// table-wide UPDATE and DELETE grants, advisory locks open, writes that notify in their own transaction,
// and an account made then without a connection limit or timeouts. The upgrade mends them all, and
// running it again changes nothing.
TEST(PostgresUpgrade, TheBoundsComeToAStoreMadeBefore) {
    if (postgresHost().empty()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    StoreWorld world(StoreKind::postgres);
    const std::string database = uniqueName("bounds_");
    const std::string elder = uniqueName("elder_");
    admin().rawQuery("CREATE DATABASE " + database);
    const std::string scripts = PELTO_CLOUD_SCRIPTS;
    ASSERT_EQ(runScript(world, "psql",
                        {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-schema.sql"},
                        "pelto_admin", database),
              "");
    {
        auto old = admin(database);
        for (const std::string& statement : {
                 "GRANT TEMPORARY ON DATABASE " + database + " TO PUBLIC",
                 std::string(
                     "DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc "
                     "WHERE pronamespace = 'public'::regnamespace LOOP EXECUTE format('ALTER FUNCTION %s "
                     "SET search_path = public', f); END LOOP; END $$"),
                 std::string(
                     "GRANT SELECT, INSERT, UPDATE, DELETE ON records, shares, participants TO pelto_user"),
                 std::string("GRANT DELETE ON zones, tombstones, client_bindings, assets TO pelto_user"),
                 std::string(
                     "DROP FUNCTION pelto_delete_record, pelto_delete_zone, pelto_remove_participant, "
                     "pelto_bound_account"),
                 std::string(
                     "DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc "
                     "WHERE proname ~ '^pg_(try_)?advisory_' OR proname IN ('lo_creat', 'lo_create', "
                     "'lo_from_bytea') LOOP EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO PUBLIC', f); "
                     "END LOOP; END $$"),
                 // Every write notified in its own transaction, which a full notification queue fails.
                 std::string(
                     "CREATE FUNCTION pelto_wake() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM "
                     "pg_notify('pelto_changes', ''); RETURN NULL; END $$"),
                 std::string(
                     "CREATE TRIGGER records_wake AFTER INSERT OR UPDATE OR DELETE ON records FOR EACH "
                     "STATEMENT EXECUTE FUNCTION pelto_wake()"),
                 "CREATE ROLE " + elder + " LOGIN IN ROLE pelto_user",
                 "INSERT INTO users (name) VALUES (" + literal(elder) + ")",
                 std::string("INSERT INTO zones (owner, name, generation) VALUES ('alice', 'plans', 1)"),
                 std::string(
                     "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                     "creator, modifier) VALUES ('alice', 'plans', 'secret', 'Batch', '\\x00', 't', 0, "
                     "0, 'alice', 'alice')"),
             })
            old.rawQuery(statement);
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the upgrade" : "the upgrade run again");
        ASSERT_EQ(
            runScript(world, "psql",
                      {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/postgres-upgrade-bounds.sql"},
                      "pelto_admin", database),
            "");
        PostgresBackend as("host=" + postgresHost() + " dbname=" + database + " user=" + elder);
        EXPECT_THROW(as.rawQuery("CREATE TEMP TABLE scratch (a int)"), sql::SqlError);
        as.rawQuery("BEGIN");
        EXPECT_THROW(as.rawQuery("LOCK TABLE public.records IN ACCESS EXCLUSIVE MODE"), sql::SqlError);
        as.rawQuery("ROLLBACK");
        EXPECT_THROW(as.rawQuery("SELECT pg_advisory_lock(1)"), sql::SqlError);
        EXPECT_THROW(as.rawQuery("SELECT lo_create(0)"), sql::SqlError);
        EXPECT_EQ(admin(database)
                      .rawQuery("SELECT rolconnlimit FROM pg_roles WHERE rolname = ?1", {elder})
                      .at(0)
                      .integer(0),
                  8);
        EXPECT_EQ(admin(database)
                      .rawQuery("SELECT rolconfig::text FROM pg_roles WHERE rolname = ?1", {elder})
                      .at(0)
                      .text(0),
                  "{statement_timeout=5min,lock_timeout=5s,idle_in_transaction_session_timeout=60s,"
                  "temp_file_limit=256MB}");
        EXPECT_TRUE(
            admin(database)
                .rawQuery("SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE t.tgrelid = "
                          "'records'::regclass AND p.prosrc ILIKE '%notify%'")
                .empty())
            << "a write still notifies in its own transaction";
    }
    // The functions look in pg_temp last, for a login granted temporary tables after all.
    admin(database).rawQuery("GRANT TEMPORARY ON DATABASE " + database + " TO " + elder);
    {
        PostgresBackend as("host=" + postgresHost() + " dbname=" + database + " user=" + elder);
        as.rawQuery(
            "CREATE TEMP TABLE participants (owner text, zone text, user_name text, acceptance bigint, "
            "permission bigint)");
        as.rawQuery("INSERT INTO participants VALUES ('alice', 'plans', session_user, 2, 2)");
        EXPECT_TRUE(as.rawQuery("SELECT name FROM public.records WHERE owner = 'alice'").empty());
    }
    admin().rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
    changed(admin(), "DROP ROLE " + elder);
}

// Accounts are the server's, not one database's: while a script gives every account its bounds,
// another transaction may be changing one of them (a store made or upgraded in another database at
// once, the administrator, the account itself). Whichever script gives the bounds waits for it, then
// bounds the account as that change left it, or passes over an account removed meanwhile.
TEST(PostgresUpgrade, TheBoundsComeToAnAccountAnotherSessionIsChangingMeanwhile) {
    if (postgresHost().empty()) {
        if (std::getenv("CI"))
            FAIL() << "the PostgreSQL test server is not running";
        GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
    }
    StoreWorld world(StoreKind::postgres);
    const std::string scripts = PELTO_CLOUD_SCRIPTS;
    const auto script = [&](const std::string& file, const std::string& database) {
        return runScript(world, "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", scripts + "/" + file},
                         "pelto_admin", database);
    };
    const std::string upgraded = uniqueName("bounded_");
    admin().rawQuery("CREATE DATABASE " + upgraded);
    ASSERT_EQ(script("postgres-schema.sql", upgraded), "");

    enum class Made { bare, byTheAccountScript };
    struct Change {
        const char* what;
        Made made;
        bool asTheAccount;
        std::string statement; // "{a}" names the account
        int connections;       // what the account is left with; -2: removed
        const char* setting;   // one of its settings then
    };
    const Change changes[] = {
        {"another store's bounds at once", Made::bare, false, "SELECT pelto_bound_account('{a}')", 8,
         "lock_timeout=5s"},
        {"the administrator's connection limit", Made::bare, false, "ALTER ROLE {a} CONNECTION LIMIT 3", 3,
         "lock_timeout=5s"},
        {"the account's first setting of its own", Made::bare, true, "ALTER ROLE {a} SET lock_timeout = '7s'",
         8, "lock_timeout=5s"},
        {"the account's own timeout changed", Made::byTheAccountScript, true,
         "ALTER ROLE {a} SET statement_timeout = '1min'", 8, "statement_timeout=5min"},
        {"the account removed", Made::bare, false, "DROP ROLE {a}", -2, ""},
    };
    for (const bool newStore : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(newStore ? "postgres-schema.sql on a new database: "
                                              : "postgres-upgrade-bounds.sql: ") +
                         change.what);
            const std::string account = uniqueName("changing_");
            if (change.made == Made::bare)
                admin().rawQuery("CREATE ROLE " + account + " LOGIN IN ROLE pelto_user");
            else
                ASSERT_EQ(runScript(world, "postgres-account.sh", {account}), "");
            std::string statement = change.statement;
            statement.replace(statement.find("{a}"), 3, account);
            // Made before the holder, so that a failure ends the change (its connection) before it waits
            // for the script, which waits for the change.
            std::future<std::string> said;
            auto holder = std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=" +
                                                            (change.asTheAccount ? account : "pelto_admin"));
            const std::string holderPid = holder->rawQuery("SELECT pg_backend_pid()::text").at(0).text(0);
            beginChange(*holder, statement);

            const std::string database = newStore ? uniqueName("made_") : upgraded;
            if (newStore)
                admin().rawQuery("CREATE DATABASE " + database);
            said = std::async(std::launch::async, [&script, newStore, database] {
                return script(newStore ? "postgres-schema.sql" : "postgres-upgrade-bounds.sql", database);
            });
            // Once the script waits for the change, the change ends. It may wait through another
            // session that waits for the change in turn: another store's script run by someone else.
            for (auto pg = admin();
                 pg.rawQuery(
                       "WITH RECURSIVE waiting(pid) AS (SELECT pid FROM pg_stat_activity WHERE datname "
                       "= ?1 UNION SELECT unnest(pg_blocking_pids(w.pid)) FROM waiting w) SELECT 1 FROM "
                       "waiting WHERE pid = ?2::integer",
                       {database, holderPid})
                     .empty();)
                ASSERT_NE(said.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                    << "the script ended without meeting the change: " << said.get();
            holder->rawQuery("COMMIT");
            holder.reset();
            EXPECT_EQ(said.get(), "");

            const auto left =
                admin().rawQuery("SELECT rolconnlimit, array_to_string(rolconfig, ',') FROM pg_roles WHERE "
                                 "rolname = ?1",
                                 {account});
            if (change.connections == -2) {
                EXPECT_TRUE(left.empty());
            } else if (left.size() != 1) {
                ADD_FAILURE() << "the account is gone";
            } else {
                EXPECT_EQ(left.at(0).integer(0), change.connections);
                EXPECT_NE(left.at(0).text(1).find(change.setting), std::string::npos) << left.at(0).text(1);
                changed(admin(), "DROP ROLE " + account);
            }
            if (newStore)
                admin().rawQuery("DROP DATABASE " + database + " WITH (FORCE)");
        }
    }
    admin().rawQuery("DROP DATABASE " + upgraded + " WITH (FORCE)");
}

} // namespace hostileservertest
