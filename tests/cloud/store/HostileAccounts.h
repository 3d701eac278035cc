#pragma once

// The hostile-account suite's fixture, shared by the files of its cases: one account of a shared store
// going around the record logic as far as each store lets it (on PostgreSQL any statement its login may
// run; on the one-machine store the file itself, with the store's content check swapped for one of its
// own).

#include "StoreWorld.h"

#include <sqlite3.h>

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
