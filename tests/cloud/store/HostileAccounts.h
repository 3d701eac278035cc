#pragma once

// The hostile-account suite's fixture, shared by the files of its cases: one account of a shared store
// going around the record logic as far as each store lets it (on PostgreSQL any statement its login may
// run; on the one-machine store the file itself, with the store's content check swapped for one of its
// own).

#include "StoreWorld.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hostileaccounttest {

using namespace pelto::cloud;
using namespace pelto::cloud::testing;

/// What one account does to the store without the record logic. Statements use ?1, ?2 ...
class Raw {
public:
    Raw(StoreWorld& world, const std::string& account) : account_(account) {
        if (world.kind() == StoreKind::postgres) {
            pg_ =
                std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=" + account);
            return;
        }
        if (sqlite3_open((world.folder() / "cloud.db").c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("the store file did not open");
        sqlite3_busy_timeout(db_, 10000);
        // The attacker's own content check: whatever name it claims.
        sqlite3_create_function_v2(
            db_, "pelto_sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &claimed_,
            [](sqlite3_context* c, int, sqlite3_value**) {
                const auto* claim = static_cast<const std::string*>(sqlite3_user_data(c));
                sqlite3_result_text(c, claim->data(), static_cast<int>(claim->size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
    }
    ~Raw() { sqlite3_close(db_); }

    /// Runs one statement; false when the store refuses it.
    bool run(const std::string& statement, const std::vector<sql::Value>& params = {}) {
        if (pg_) {
            try {
                pg_->rawQuery(statement, params);
                return true;
            } catch (const sql::SqlError&) {
                return false;
            }
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, statement.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            if (auto* s = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else if (auto* b = std::get_if<Bytes>(&params[i]))
                sqlite3_bind_blob(stmt, at, b->data.data(), static_cast<int>(b->data.size()),
                                  SQLITE_TRANSIENT);
            else if (auto* n = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(stmt, at, *n);
            else
                sqlite3_bind_null(stmt, at);
        }
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

    /// PostgreSQL: the rows of one statement; none when the server refuses it.
    std::optional<std::vector<sql::Row>> answer(const std::string& statement) {
        try {
            return pg_->rawQuery(statement);
        } catch (const sql::SqlError&) {
            return std::nullopt;
        }
    }

    /// A record with fields of the attacker's choosing, asset names included.
    bool plantRecord(const std::string& owner, const std::string& zone, const std::string& name,
                     const std::string& type, const std::map<std::string, FieldValue>& fields,
                     sql::Value client = std::monostate{}) {
        return run(
            "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
            "modifier, client) VALUES (?1, ?2, ?3, ?4, ?5, 'planted', 1, 1, ?6, ?6, ?7)",
            {owner, zone, name, type, Bytes{encodeFields(fields)}, account_, client});
    }

    /// A record whose stored fields are whatever bytes the attacker chose.
    bool plantRawRecord(const std::string& owner, const std::string& zone, const std::string& name,
                        const std::string& type, const std::string& fields) {
        return run(
            "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, creator, "
            "modifier) VALUES (?1, ?2, ?3, ?4, ?5, 'planted', 1, 1, ?6, ?6)",
            {owner, zone, name, type, Bytes{fields}, account_});
    }

    /// An asset row under a name of the attacker's choosing, in whichever form the store keeps them.
    bool plantAsset(const std::string& owner, const std::string& zone, const std::string& name,
                    const std::string& bytes) {
        claimed_ = name;
        return run("INSERT INTO assets (owner, zone, hash, data) VALUES (?1, ?2, ?3, ?4)",
                   {owner, zone, name, Bytes{bytes}}) ||
               run("INSERT INTO assets (hash, data) VALUES (?1, ?2)", {name, Bytes{bytes}});
    }

private:
    std::string account_;
    std::unique_ptr<PostgresBackend> pg_;
    sqlite3* db_ = nullptr;
    std::string claimed_;
};

/// Runs one of the store's administration scripts (scripts/cloud), or "psql", against the test server's
/// database `database` as `role`, with nothing on its standard input. What it wrote to its standard
/// error when it failed, "" when it succeeded; `log` takes what it wrote in either case.
inline std::string runScript(StoreWorld& world, const std::string& script, std::vector<std::string> args,
                             const std::string& role = "pelto_admin", const std::string& database = "pelto",
                             std::string* log = nullptr) {
    std::vector<std::string> argv{script == "psql" ? script
                                                   : std::string(PELTO_CLOUD_SCRIPTS) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const std::string& a :
         {std::string("-h"), postgresHost(), std::string("-U"), role, std::string("-d"), database})
        argv.push_back(a);
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::filesystem::path errors = world.folder() / "script-errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "the script did not start";
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(errors);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (log)
        *log = text;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return text.empty() ? "refused without a word" : text;
}

/// Gives `account` its address as the store's administrator does: `assignAddress` on the one-machine
/// store, postgres-address.sh on PostgreSQL. The message of a refusal, or "" when it was given.
inline std::string administer(StoreWorld& world, const std::string& account,
                              const std::optional<std::string>& email,
                              const std::optional<std::string>& phone) {
    if (world.kind() == StoreKind::sqlite) {
        try {
            SqliteBackend(world.folder() / "cloud.db", account).assignAddress(account, email, phone);
            return {};
        } catch (const CloudError& e) {
            return e.what();
        }
    }
    std::vector<std::string> args{account};
    if (email) {
        args.push_back("--email");
        args.push_back(*email);
    }
    if (phone) {
        args.push_back("--phone");
        args.push_back(*phone);
    }
    return runScript(world, "postgres-address.sh", args);
}

/// `name` on the store, with the address <name>@example.org that the administrator gave it
/// (test-postgres.sh on the server; `admin` here on the one-machine store).
inline std::unique_ptr<Backend> account(StoreWorld& world, Backend& admin, const std::string& name) {
    auto store = world.open(name);
    if (world.kind() == StoreKind::sqlite)
        dynamic_cast<SqliteBackend&>(admin).assignAddress(name, name + "@example.org", std::nullopt);
    return store;
}

class HostileAccounts : public StoreContract {
protected:
    std::unique_ptr<Raw> raw(const std::string& account) { return std::make_unique<Raw>(*world, account); }
    Record fetched(Backend& store, const RecordID& id, Scope scope = Scope::sharedDatabase) {
        auto r = store.fetchRecords(scope, {id}).at(0);
        EXPECT_TRUE(r.ok()) << id.recordName;
        return r.record.value_or(Record{});
    }
};

} // namespace hostileaccounttest
