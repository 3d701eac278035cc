#include "cloud/store/SqliteBackend.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace pelto::cloud {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (name TEXT PRIMARY KEY, given TEXT, family TEXT, email TEXT, phone TEXT,
    email_skeleton TEXT);
CREATE TABLE IF NOT EXISTS zones (owner TEXT NOT NULL, name TEXT NOT NULL, generation INTEGER NOT NULL,
    seq INTEGER NOT NULL DEFAULT 0, pruned_seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (owner, name));
CREATE TABLE IF NOT EXISTS records (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL,
    type TEXT NOT NULL, fields BLOB NOT NULL, client INTEGER, change_tag TEXT NOT NULL, created REAL NOT NULL,
    modified REAL NOT NULL, creator TEXT NOT NULL, modifier TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, zone, name));
CREATE INDEX IF NOT EXISTS records_by_seq ON records (owner, zone, seq);
CREATE TABLE IF NOT EXISTS tombstones (owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL,
    type TEXT NOT NULL, seq INTEGER NOT NULL, deleted REAL NOT NULL DEFAULT 0, PRIMARY KEY (owner, zone, name));
CREATE TABLE IF NOT EXISTS shares (owner TEXT NOT NULL, zone TEXT NOT NULL, token TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL, share_type TEXT NOT NULL, public_permission INTEGER NOT NULL, change_tag TEXT NOT NULL,
    PRIMARY KEY (owner, zone));
CREATE TABLE IF NOT EXISTS participants (owner TEXT NOT NULL, zone TEXT NOT NULL, participant_id TEXT NOT NULL,
    user_name TEXT, email TEXT, phone TEXT, role INTEGER NOT NULL, permission INTEGER NOT NULL,
    acceptance INTEGER NOT NULL, given TEXT, family TEXT, position INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (owner, zone, participant_id));
CREATE TABLE IF NOT EXISTS client_bindings (owner TEXT NOT NULL, zone TEXT NOT NULL, client INTEGER NOT NULL,
    user_name TEXT NOT NULL, installation TEXT NOT NULL DEFAULT '', PRIMARY KEY (owner, zone, client));
CREATE TABLE IF NOT EXISTS assets (owner TEXT NOT NULL, zone TEXT NOT NULL, hash TEXT NOT NULL,
    data BLOB NOT NULL, PRIMARY KEY (owner, zone, hash),
    CHECK (length(hash) = 64 AND NOT hash GLOB '*[^0-9a-f]*'));
CREATE TABLE IF NOT EXISTS publishers (name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS lookup_bounds (account TEXT PRIMARY KEY, due REAL NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS users_email ON users (lower(email));
CREATE UNIQUE INDEX IF NOT EXISTS users_phone ON users (phone);
CREATE TRIGGER IF NOT EXISTS records_after_insert AFTER INSERT ON records WHEN NEW.owner <> '_public' BEGIN
    UPDATE zones SET seq = seq + 1 WHERE owner = NEW.owner AND name = NEW.zone;
    UPDATE records SET seq = (SELECT seq FROM zones WHERE owner = NEW.owner AND name = NEW.zone)
        WHERE owner = NEW.owner AND zone = NEW.zone AND name = NEW.name;
    DELETE FROM tombstones WHERE owner = NEW.owner AND zone = NEW.zone AND name = NEW.name;
END;
CREATE TRIGGER IF NOT EXISTS records_after_update AFTER UPDATE OF change_tag ON records
WHEN NEW.owner <> '_public' BEGIN
    UPDATE zones SET seq = seq + 1 WHERE owner = NEW.owner AND name = NEW.zone;
    UPDATE records SET seq = (SELECT seq FROM zones WHERE owner = NEW.owner AND name = NEW.zone)
        WHERE owner = NEW.owner AND zone = NEW.zone AND name = NEW.name;
END;
CREATE TRIGGER IF NOT EXISTS records_after_delete AFTER DELETE ON records WHEN OLD.owner <> '_public' BEGIN
    UPDATE zones SET seq = seq + 1 WHERE owner = OLD.owner AND name = OLD.zone;
    INSERT OR REPLACE INTO tombstones (owner, zone, name, type, seq, deleted) VALUES (OLD.owner, OLD.zone,
        OLD.name, OLD.type, (SELECT seq FROM zones WHERE owner = OLD.owner AND name = OLD.zone), pelto_clock());
END;
)sql";

/// A store made before tombstones were pruned: its tombstones count as deleted when it is opened, so
/// they are kept one token lifetime from then, and its delete trigger is made again with the stamp.
constexpr const char* kUpgradeToPruning = R"sql(
ALTER TABLE zones ADD COLUMN pruned_seq INTEGER NOT NULL DEFAULT 0;
ALTER TABLE tombstones ADD COLUMN deleted REAL NOT NULL DEFAULT 0;
UPDATE tombstones SET deleted = pelto_clock();
DROP TRIGGER IF EXISTS records_after_delete;
)sql";

/// A store made before assets were kept per zone: each asset whose bytes match its name goes to every
/// zone with a record that names it; the rest, never readable through a zone, are dropped.
constexpr const char* kUpgradeToZonedAssets = R"sql(
ALTER TABLE assets RENAME TO assets_unzoned;
)sql";
constexpr const char* kMoveZonedAssets = R"sql(
INSERT OR IGNORE INTO assets (owner, zone, hash, data)
    SELECT r.owner, r.zone, a.hash, a.data FROM assets_unzoned a JOIN records r
        ON instr(r.fields, CAST(a.hash AS BLOB)) > 0
    WHERE length(a.hash) = 64 AND NOT a.hash GLOB '*[^0-9a-f]*' AND a.hash = pelto_sha256(a.data);
DROP TABLE assets_unzoned;
)sql";

/// A store whose assets table checked each name against the hash of its bytes with a function of the
/// program's own: no other SQLite connection (the `sqlite3` shell's `PRAGMA integrity_check`, a
/// backup tool) could evaluate the check. The table is made again with the checks any connection can
/// evaluate, every row kept (each passed the stricter check); the record logic names each asset by its
/// bytes as it writes it.
constexpr const char* kUpgradeToPlainAssetChecks = R"sql(
ALTER TABLE assets RENAME TO assets_function_checked;
)sql";
constexpr const char* kMovePlainlyCheckedAssets = R"sql(
INSERT INTO assets (owner, zone, hash, data) SELECT owner, zone, hash, data FROM assets_function_checked;
DROP TABLE assets_function_checked;
)sql";

/// A store made while accounts wrote their own addresses: none of those is the administrator's word,
/// so they all go, and the administrator gives each account its address again (`assignAddress`).
/// Invitations to an address not yet answered no longer hold the account the address found then:
/// the one the administrator gives it to answers them.
constexpr const char* kUpgradeToAssignedAddresses = R"sql(
UPDATE users SET email = NULL, phone = NULL;
)sql";
constexpr const char* kUnbindAddressedInvitations = R"sql(
UPDATE participants SET user_name = NULL WHERE acceptance = 1 AND role = 1 AND email IS NOT NULL;
)sql";

/// What an earlier version or another program left beyond the limits that is nobody's name for
/// anything, put within them as the PostgreSQL upgrade does: a share's type becomes the one there is
/// (`clearOverlongLogins` clears the logins). Names that rows are known by stay; readers cut them.
constexpr const char* kWithinLimits = R"sql(
UPDATE shares SET share_type = 'pelto.document' WHERE share_type IS NOT 'pelto.document';
)sql";

constexpr const char* kNotAPhoneNumber =
    "The phone number is not one: give it with its country code, as +49 30 1234567.";
constexpr const char* kAddressTaken = "Another account already has this e-mail address or phone number.";
constexpr const char* kAddressLookAlike =
    "Another account already has an e-mail address that could pass for this one.";

/// Says in the program's log what the store's check took from an account, for whoever gave it.
void logCleared(const std::string& account, const std::string& what, const std::string& why) {
    std::cerr << "Pelto store: cleared the " << what << " of the account \"" << account << "\": " << why
              << " Give it again with SqliteBackend::assignAddress.\n";
}

/// Whether two addresses' readings (`addressReadings`) share one: they could pass for each other.
bool shareAReading(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&b](const std::string& r) { return std::find(b.begin(), b.end(), r) != b.end(); });
}

/// The addresses as an earlier version, or a statement of the machine's user (the README's sqlite3
/// recipe), left them, checked as `assignAddress` checks them: an address the store does not take is
/// cleared; of addresses that could pass for one another, those `assignAddress` did not give (their
/// skeleton is not beside them) are cleared, and all of those of one skeleton when it gave several; two
/// it gave before it read letters in both their cases are kept, and named in the log for whoever gives
/// addresses to give one of them another; an address goes to its kept form; and a phone number goes to
/// its one form, or is cleared when it has none or another account holds that form. Each clearing is
/// logged.
void checkAddresses(sql::Connection& db) {
    struct Held {
        std::string account, email, skeleton;
        std::vector<std::string> readings;
        bool given = false; ///< by `assignAddress`, which keeps the skeleton beside the address
        bool cleared = false;
    };
    std::vector<Held> held;
    for (const auto& row :
         db.query("SELECT name, email, email_skeleton FROM users WHERE email IS NOT NULL", {})) {
        const std::string account = row.text(0), stored = row.text(1);
        if (stored.empty()) {
            db.query("UPDATE users SET email = NULL, email_skeleton = NULL WHERE name = ?1", {account});
            continue;
        }
        if (const std::string problem = emailProblem(stored); !problem.empty()) {
            db.query("UPDATE users SET email = NULL, email_skeleton = NULL WHERE name = ?1", {account});
            logCleared(account, "e-mail address", problem);
            continue;
        }
        const std::string kept = addressKey(stored);
        const std::string skeleton = addressSkeleton(kept);
        held.push_back({account, kept, skeleton, addressReadings(kept).value_or(std::vector<std::string>{}),
                        kept == stored && row.optText(2) == skeleton});
    }
    std::map<std::string, std::vector<std::size_t>> byReading;
    for (std::size_t i = 0; i < held.size(); ++i)
        for (const std::string& r : held[i].readings)
            byReading[r].push_back(i);
    const auto alike = [&](std::size_t i) {
        std::set<std::size_t> out;
        for (const std::string& r : held[i].readings)
            for (const std::size_t j : byReading.at(r))
                if (j != i)
                    out.insert(j);
        return out;
    };
    for (std::size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        for (const std::size_t j : alike(i))
            h.cleared = h.cleared || !h.given || (held[j].given && held[j].skeleton == h.skeleton);
        if (h.cleared)
            logCleared(h.account, "e-mail address",
                       "another account holds an address that could pass for it, or the same one.");
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        if (h.cleared) {
            db.query("UPDATE users SET email = NULL, email_skeleton = NULL WHERE name = ?1", {h.account});
            continue;
        }
        if (!h.given)
            db.query("UPDATE users SET email = ?2, email_skeleton = ?3 WHERE name = ?1",
                     {h.account, h.email, h.skeleton});
        for (const std::size_t j : alike(i))
            if (j > i && !held[j].cleared)
                std::cerr << "Pelto store: the accounts \"" << h.account << "\" and \"" << held[j].account
                          << "\" hold e-mail addresses that could pass for each other in one case of "
                             "their letters; both are kept, as they were given before the store compared "
                             "both cases. Give one of them another with SqliteBackend::assignAddress.\n";
    }
    for (const auto& row : db.query("SELECT name, phone FROM users WHERE phone IS NOT NULL", {})) {
        const std::string stored = row.text(1);
        const std::optional<std::string> number = normalPhone(stored);
        if (number == stored)
            continue;
        const bool taken = number && !db.query("SELECT 1 FROM users WHERE phone = ?1", {*number}).empty();
        db.query("UPDATE users SET phone = ?2 WHERE name = ?1",
                 {row.text(0), number && !taken ? sql::Value(*number) : sql::Value(std::monostate{})});
        if (!number)
            logCleared(row.text(0), "phone number", kNotAPhoneNumber);
        else if (taken)
            logCleared(row.text(0), "phone number",
                       "another account holds it in its one form, " + *number + ".");
    }
}

/// A participant's login longer than any login, which no account could accept, is cleared, the row
/// staying an invitation by its address; each is named in the log, as the server's upgrade warns.
void clearOverlongLogins(sql::Connection& db) {
    const std::string overlong = " FROM participants WHERE length(CAST(user_name AS BLOB)) > 63";
    const std::string named =
        "SELECT substr(participant_id, 1, 64), substr(owner, 1, 63), substr(zone, 1, 255)";
    for (const auto& row : db.query(named + overlong, {}))
        std::cerr << "Pelto store: cleared the login of participant \"" << row.text(0) << "\" of \""
                  << row.text(1) << "\"'s zone \"" << row.text(2) << "\": it is longer than any login.\n";
    db.query("UPDATE participants SET user_name = NULL WHERE rowid IN (SELECT rowid" + overlong + ")", {});
}

/// pelto_address_key(address): the form two addresses are compared in (`addressKey`).
void addressKeyFunction(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(values[0]));
    const std::string key = addressKey(std::string_view(text ? text : "", text ? size : 0));
    sqlite3_result_text(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void sha256Function(sqlite3_context* context, int, sqlite3_value** values) {
    const void* data = sqlite3_value_blob(values[0]);
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(values[0]));
    const std::string hash = sha256Hex(std::string_view(static_cast<const char*>(data), data ? size : 0));
    sqlite3_result_text(context, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
}

/// Makes the store's files readable and writable by this user alone. Only by path, never through a
/// descriptor of its own: closing any descriptor of the file drops every lock this process holds on
/// it, those of its open connections too, and SQLite, which counts its locks per file inside the
/// process, never takes them again; the next program to close the store would then think itself its
/// last user and delete the write-ahead log under the running ones. Called once SQLite has opened (or
/// made) the file and before it writes anything, so the journal files SQLite makes later take the
/// same mode; an earlier version's files are narrowed too.
void makePrivateFile(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ec;
        std::filesystem::permissions(file.string() + suffix,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
    }
}

void clockFunction(sqlite3_context* context, int, sqlite3_value**) {
    const auto* clock = static_cast<const std::function<double()>*>(sqlite3_user_data(context));
    sqlite3_result_double(context, (*clock)());
}

class SqliteConnection final : public sql::Connection {
public:
    explicit SqliteConnection(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw sql::SqlError(sql::Failure::connection, "The sharing store could not be opened.");
        }
        // Other processes write the same file; wait for them rather than fail, but never past the
        // deadline the program set for its way out.
        sqlite3_busy_handler(db_, &SqliteConnection::busy, this);
        // The upgrade from unzoned assets keeps those whose name is the hash of their bytes. The schema
        // itself uses no function of the program's, so that any SQLite connection can check the file.
        if (sqlite3_create_function_v2(db_, "pelto_sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       sha256Function, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
        // Addresses compared as the server compares them; used by statements only, never by the
        // schema, so a shell without it still opens the file.
        if (sqlite3_create_function_v2(db_, "pelto_address_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, addressKeyFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteConnection() override { sqlite3_close(db_); }

    /// When every wait for another writer must end, if the program set a time.
    void setDeadline(std::function<std::optional<std::chrono::steady_clock::time_point>()> deadline) {
        deadline_ = std::move(deadline);
    }

    /// The store's clock as the SQL function pelto_clock(), which stamps deletions from the triggers.
    void setClock(std::function<double()> clock) {
        clock_ = std::move(clock);
        if (sqlite3_create_function_v2(db_, "pelto_clock", 0, SQLITE_UTF8, &clock_, clockFunction, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            fail();
    }

    std::vector<sql::Row> query(std::string_view text, const std::vector<sql::Value>& params) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
            fail();
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{stmt};
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const sql::Value& v = params[i];
            int rc = SQLITE_OK;
            if (auto* n = std::get_if<std::int64_t>(&v))
                rc = sqlite3_bind_int64(stmt, at, *n);
            else if (auto* d = std::get_if<double>(&v))
                rc = sqlite3_bind_double(stmt, at, *d);
            else if (auto* s = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text(stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else if (auto* b = std::get_if<Bytes>(&v))
                rc = sqlite3_bind_blob(stmt, at, b->data.data(), static_cast<int>(b->data.size()),
                                       SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_null(stmt, at);
            if (rc != SQLITE_OK)
                fail();
        }
        std::vector<sql::Row> rows;
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                fail();
            sql::Row row;
            const int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row.values.emplace_back(std::int64_t(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row.values.emplace_back(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    row.values.emplace_back(
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                    break;
                case SQLITE_BLOB: {
                    const void* data = sqlite3_column_blob(stmt, c);
                    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                    row.values.emplace_back(
                        Bytes{data ? std::string(static_cast<const char*>(data), size) : ""});
                    break;
                }
                default:
                    row.values.emplace_back(std::monostate{});
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void script(std::string_view text) override {
        if (sqlite3_exec(db_, std::string(text).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }

    const char* beginStatement(bool write) const override { return write ? "BEGIN IMMEDIATE" : "BEGIN"; }

private:
    [[noreturn]] void fail() {
        const int code = sqlite3_extended_errcode(db_);
        sql::Failure f = sql::Failure::other;
        if ((code & 0xff) == SQLITE_CONSTRAINT)
            f = sql::Failure::uniqueViolation;
        else if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
            f = sql::Failure::busy;
        else if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT)
            f = sql::Failure::damaged;
        throw sql::SqlError(f, std::string("SQLite: ") + sqlite3_errmsg(db_));
    }

    /// SQLite's own waits between tries, with the same ten seconds in all.
    static int busy(void* self, int tries) {
        using namespace std::chrono;
        static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        auto* connection = static_cast<SqliteConnection*>(self);
        const steady_clock::time_point now = steady_clock::now();
        if (tries == 0)
            connection->busySince_ = now;
        steady_clock::time_point end = connection->busySince_ + seconds(10);
        if (connection->deadline_)
            if (const std::optional<steady_clock::time_point> deadline = connection->deadline_())
                end = std::min(end, *deadline);
        if (now >= end)
            return 0;
        const milliseconds pause(
            pauses[std::min<std::size_t>(static_cast<std::size_t>(tries), std::size(pauses) - 1)]);
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, end - now));
        return 1;
    }

    sqlite3* db_ = nullptr;
    std::function<double()> clock_;
    std::function<std::optional<std::chrono::steady_clock::time_point>()> deadline_;
    std::chrono::steady_clock::time_point busySince_;
};

} // namespace

SqliteBackend::SqliteBackend(const std::filesystem::path& file, const std::string& account,
                             StoreOptions options)
    : SqlBackend(std::move(options)) {
    if (account.empty())
        throw CloudError(CloudErrorCode::notAuthenticated, "There is no sharing account.");
    // Every member's program reads the accounts it shares with by their names: bounded as logins are.
    if (account.size() > kMaxLoginBytes)
        throw CloudError(CloudErrorCode::notAuthenticated, "The sharing account's name is too long.");
    makePrivateFolder(file.parent_path());
    auto db = std::make_unique<SqliteConnection>(file);
    makePrivateFile(file);
    db->setDeadline([this] { return deadline(); });
    try {
        db->setClock([this] { return now(); });
        db->script("PRAGMA journal_mode=WAL");
        db->script("PRAGMA synchronous=NORMAL");
        db->script("BEGIN IMMEDIATE");
        const bool unstamped =
            !db->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tombstones'", {})
                 .empty() &&
            db->query("SELECT 1 FROM pragma_table_info('tombstones') WHERE name = 'deleted'", {}).empty();
        if (unstamped)
            db->script(kUpgradeToPruning);
        const bool unzoned =
            !db->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'assets'", {}).empty() &&
            db->query("SELECT 1 FROM pragma_table_info('assets') WHERE name = 'owner'", {}).empty();
        if (unzoned)
            db->script(kUpgradeToZonedAssets);
        const bool functionChecked =
            !unzoned && !db->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'assets' AND "
                                   "sql LIKE '%pelto_sha256%'",
                                   {})
                             .empty();
        if (functionChecked)
            db->script(kUpgradeToPlainAssetChecks);
        const bool selfAddressed =
            !db->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'users'", {}).empty() &&
            db->query("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'users_email'", {})
                .empty();
        if (selfAddressed)
            db->script(kUpgradeToAssignedAddresses);
        db->script(kSchema);
        if (unzoned)
            db->script(kMoveZonedAssets);
        if (functionChecked)
            db->script(kMovePlainlyCheckedAssets);
        if (selfAddressed)
            db->script(kUnbindAddressedInvitations);
        if (db->query("SELECT 1 FROM pragma_table_info('users') WHERE name = 'email_skeleton'", {}).empty())
            db->script("ALTER TABLE users ADD COLUMN email_skeleton TEXT");
        // A binding made before installations were told apart names none: the first to write under
        // it names its own.
        if (db->query("SELECT 1 FROM pragma_table_info('client_bindings') WHERE name = 'installation'", {})
                .empty())
            db->script("ALTER TABLE client_bindings ADD COLUMN installation TEXT NOT NULL DEFAULT ''");
        checkAddresses(*db);
        db->script(kWithinLimits);
        clearOverlongLogins(*db);
        db->query("INSERT INTO users (name) VALUES (?1) ON CONFLICT (name) DO NOTHING", {account});
        // Names bound to this account that someone took before: its user record's and its subscription's.
        db->query("DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone' AND ((name = ?1 AND "
                  "type <> 'Users') OR (name = 'subscriber-' || ?1 AND creator <> ?1))",
                  {account});
        db->script("COMMIT");
    } catch (const sql::SqlError& e) {
        // Waiting mends a store another program holds, never one whose file is not a database.
        if (e.failure == sql::Failure::damaged)
            throw StoreRefused(StoreRefused::Reason::damaged,
                               "The sharing store on this computer cannot be read: its file is damaged (" +
                                   file.string() +
                                   "). Your files keep working here; sharing needs the store repaired or "
                                   "replaced.");
        throw CloudError(CloudErrorCode::internalError, "The sharing store could not be set up.");
    }
    attach(std::move(db), account);
}

SqliteBackend::~SqliteBackend() = default;

std::string SqliteBackend::integrityCheck() {
    const auto lock = enter();
    auto rows = db().query("PRAGMA integrity_check");
    return rows.empty() ? "" : rows[0].text(0);
}

std::string SqliteBackend::shareByTokenSql() const {
    return "SELECT substr(owner, 1, 63), substr(zone, 1, 255), substr(title, 1, 1024), "
           "substr(share_type, 1, 64), public_permission FROM shares WHERE token = ?1";
}

std::string SqliteBackend::publicRecordSql() const {
    // Subscriber records hold e-mail addresses: only their creator reads them.
    return std::string("SELECT ") + kReadRecordColumns +
           " FROM records WHERE owner = '_public' AND zone = '_defaultZone' AND name = ?1 AND "
           "(type <> 'Subscriber' OR creator = ?2)";
}

std::string SqliteBackend::participantsSql() const {
    // Addresses in the key form every address is shown in, whoever wrote the row.
    // Cut as the limits are, for what an earlier version or another program left longer; no more
    // people than a share holds, the caller among them.
    return "SELECT substr(p.participant_id, 1, 64), substr(p.user_name, 1, 63), "
           "substr(pelto_address_key(p.email), 1, 320), substr(p.phone, 1, 320), p.role, p.permission, "
           "p.acceptance, substr(u.given, 1, 256), substr(u.family, 1, 256) FROM participants p "
           "LEFT JOIN users u ON u.name = p.user_name WHERE p.owner = ?1 AND p.zone = ?2 AND "
           "(p.participant_id IN (SELECT q.participant_id FROM participants q WHERE q.owner = ?1 AND "
           "q.zone = ?2 ORDER BY q.position, q.participant_id LIMIT 100) OR p.user_name = ?3) "
           "ORDER BY p.position, p.participant_id";
}

std::string SqliteBackend::lookUpSql() const {
    // Where the address, the phone number and the name point at different accounts, none is the one
    // meant: the answer is nobody rather than whichever row comes first.
    return "WITH m AS (SELECT name, given, family FROM users WHERE (?1 IS NOT NULL AND "
           "pelto_address_key(email) = "
           "pelto_address_key(?1)) OR (?2 IS NOT NULL AND phone = ?2) OR (?3 IS NOT NULL AND name = ?3)) "
           "SELECT substr(name, 1, 63), substr(given, 1, 256), substr(family, 1, 256) FROM m "
           "WHERE (SELECT count(*) FROM m) = 1";
}

void SqliteBackend::countLookUp() {
    // As the server counts (pelto_count_lookup): 100 at once, then one every 2 seconds. `due` is the
    // moment from which the account has looked up all it may.
    constexpr double spacing = 2.0, burst = 100 * spacing;
    const double at = now();
    const auto row = db().query("SELECT due FROM lookup_bounds WHERE account = ?1", {me()});
    const double due = std::max(row.empty() ? 0.0 : row[0].real(0), at);
    if (due + spacing - at > burst)
        throw sql::SqlError(sql::Failure::lookUpsBounded, sql::kLookUpsBounded);
    db().query("INSERT INTO lookup_bounds (account, due) VALUES (?1, ?2) ON CONFLICT (account) DO UPDATE SET "
               "due = ?2",
               {me(), due + spacing});
}

void SqliteBackend::assignAddress(const std::string& account, const std::optional<std::string>& email,
                                  const std::optional<std::string>& phone) {
    auto opt = [](const std::optional<std::string>& s) -> sql::Value {
        if (s && !s->empty())
            return *s;
        return std::monostate{};
    };
    std::optional<std::string> kept;
    std::optional<std::string> skeleton;
    std::vector<std::string> readings;
    if (email && !email->empty()) {
        if (const std::string problem = emailProblem(*email); !problem.empty())
            throw CloudError(CloudErrorCode::invalidArguments, problem);
        kept = addressKey(*email);
        skeleton = addressSkeleton(*kept);
        readings = addressReadings(*kept).value_or(std::vector<std::string>{*skeleton});
    }
    std::optional<std::string> number;
    if (phone && !phone->empty()) {
        number = normalPhone(*phone);
        if (!number)
            throw CloudError(CloudErrorCode::invalidArguments, kNotAPhoneNumber);
    }
    const auto lock = enter();
    try {
        sql::Transaction t(db(), true);
        if (kept) {
            for (const auto& row :
                 db().query("SELECT email FROM users WHERE name <> ?1 AND email IS NOT NULL", {account}))
                if (shareAReading(addressReadings(row.text(0)).value_or(std::vector<std::string>{}),
                                  readings))
                    throw CloudError(CloudErrorCode::invalidArguments,
                                     addressKey(row.text(0)) == addressKey(*kept) ? kAddressTaken
                                                                                  : kAddressLookAlike);
        }
        // The skeleton beside the address says that this check gave it (`checkAddresses`).
        db().query(
            "INSERT INTO users (name, email, phone, email_skeleton) VALUES (?1, ?2, ?3, ?4) ON CONFLICT "
            "(name) DO UPDATE SET email = ?2, phone = ?3, email_skeleton = ?4",
            {account, opt(kept), opt(number), skeleton ? sql::Value(*skeleton) : sql::Value()});
        t.commit();
    } catch (const sql::SqlError& e) {
        if (e.failure == sql::Failure::uniqueViolation)
            throw CloudError(CloudErrorCode::invalidArguments, kAddressTaken);
        sql::rethrowAsCloud(e);
    }
}

void SqliteBackend::admit(const std::string& token) {
    sql::Transaction t(db(), true);
    auto share = db().query("SELECT owner, zone, public_permission FROM shares WHERE token = ?1", {token});
    if (share.empty())
        throw CloudError(CloudErrorCode::unknownItem, "The share does not exist.");
    const std::string owner = share[0].text(0), zone = share[0].text(1);
    auto meRow = db().query("SELECT given, family, email FROM users WHERE name = ?1", {me()});
    const sql::Value email =
        meRow.empty() || meRow[0].isNull(2) ? sql::Value(std::monostate{}) : meRow[0].text(2);
    auto mine =
        db().query("SELECT participant_id FROM participants WHERE owner = ?1 AND zone = ?2 AND "
                   "(user_name = ?3 OR (user_name IS NULL AND ?4 IS NOT NULL AND pelto_address_key(email) = "
                   "pelto_address_key(?4)))",
                   {owner, zone, me(), email});
    if (!mine.empty()) {
        db().query(
            "UPDATE participants SET acceptance = ?4, user_name = ?5 WHERE owner = ?1 AND zone = ?2 AND "
            "participant_id = ?3",
            {owner, zone, mine[0].text(0), std::int64_t(AcceptanceStatus::accepted), me()});
    } else if (share[0].integer(2) != std::int64_t(SharePermission::none)) {
        if (db().query("SELECT count(*) FROM participants WHERE owner = ?1 AND zone = ?2", {owner, zone})
                .at(0)
                .integer(0) >= kMaxParticipants)
            throw CloudError(CloudErrorCode::limitExceeded,
                             "The shared file has as many people as it can hold.");
        db().query(
            "INSERT INTO participants (owner, zone, participant_id, user_name, role, permission, acceptance, "
            "given, family, position) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, given, family, 1000000 FROM users "
            "WHERE name = ?4",
            {owner, zone, randomHex(8), me(), std::int64_t(ParticipantRole::publicUser), share[0].integer(2),
             std::int64_t(AcceptanceStatus::accepted)});
    } else {
        throw CloudError(CloudErrorCode::permissionFailure, "You are not invited to this share.");
    }
    t.commit();
}

bool SqliteBackend::isPublisher() {
    return isPublisher(me());
}

bool SqliteBackend::isPublisher(const std::string& account) {
    return !db().query("SELECT 1 FROM publishers WHERE name = ?1", {account}).empty();
}

void SqliteBackend::grantPublisher(const std::string& account) {
    const auto lock = enter();
    sql::Transaction t(db(), true);
    db().query("INSERT INTO publishers (name) VALUES (?1) ON CONFLICT (name) DO NOTHING", {account});
    // A release someone who is not a publisher wrote before releases were bound to publishers goes, so
    // the publisher's next release replaces it.
    db().query("DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone' AND name = ?1 AND "
               "modifier NOT IN (SELECT name FROM publishers)",
               {std::string(kReleaseRecordName)});
    t.commit();
}

void SqliteBackend::pruneTombstones(const std::string& owner, const std::string& zone, double before) {
    // The mark first, while the tombstones it covers are still there to measure.
    db().query("UPDATE zones SET pruned_seq = max(pruned_seq, (SELECT coalesce(max(seq), 0) FROM tombstones "
               "WHERE owner = ?1 AND zone = ?2 AND deleted < ?3)) WHERE owner = ?1 AND name = ?2",
               {owner, zone, before});
    db().query("DELETE FROM tombstones WHERE owner = ?1 AND zone = ?2 AND deleted < ?3",
               {owner, zone, before});
}

std::string SqliteBackend::staleInviteDeleteSql() const {
    return "DELETE FROM records WHERE owner = '_public' AND zone = '_defaultZone' AND name = ?1 AND type = "
           "'Invite' "
           "AND created <= ?2 RETURNING name";
}

} // namespace pelto::cloud
