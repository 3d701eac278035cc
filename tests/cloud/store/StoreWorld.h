#pragma once

// The accounts alice, bob and carol on one store, either kind: a SQLite file in a temporary folder or
// the throwaway PostgreSQL server that the test run starts, both with a clock the test moves.

#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace pelto::cloud::testing {

inline std::string uniqueName(const std::string& prefix) {
    return prefix + randomHex(6);
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelto-cloud-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class StoreKind { sqlite, postgres };

inline std::string kindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::sqlite ? "SQLite" : "PostgreSQL";
}

/// The socket folder of the test server, or empty when there is none.
inline std::string postgresHost() {
    const char* host = std::getenv("PELTO_TEST_PGHOST");
    if (!host || !*host || !std::filesystem::exists(std::filesystem::path(host) / ".s.PGSQL.5432"))
        return {};
    return host;
}

class StoreWorld {
public:
    explicit StoreWorld(StoreKind kind) : kind_(kind) {}

    /// Skips (outside CI) or fails (in CI) when the kind's server is missing.
    bool available() const {
        if (kind_ == StoreKind::sqlite || !postgresHost().empty())
            return true;
        return false;
    }

    /// `account` on the store, with its own asset cache unless `cache` names one.
    std::unique_ptr<Backend> open(const std::string& account, const std::filesystem::path& cache = {}) {
        StoreOptions options;
        options.assetCache = cache;
        return open(account, std::move(options));
    }
    /// `account` on the store with `options` (its own asset cache unless they name one, the world's
    /// clock).
    std::unique_ptr<Backend> open(const std::string& account, StoreOptions options) {
        if (options.assetCache.empty())
            options.assetCache = folder_.path() / ("assets-" + account);
        options.clock = [this] { return now; };
        if (kind_ == StoreKind::sqlite)
            return std::make_unique<SqliteBackend>(folder_.path() / "cloud.db", account, options);
        // The server stamps records with its own clock; tokens and tombstones go by this one.
        return std::make_unique<PostgresBackend>("host=" + postgresHost() + " dbname=pelto user=" + account,
                                                 options);
    }

    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        auto path = folder_.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    [[nodiscard]] StoreKind kind() const { return kind_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

    double now = 1'800'000'000.0;

private:
    StoreKind kind_;
    TempFolder folder_;
};

/// Fixture of the contract suite: three accounts on the store under test.
class StoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        world = std::make_unique<StoreWorld>(GetParam());
        if (!world->available()) {
            if (std::getenv("CI"))
                FAIL() << "the PostgreSQL test server is not running";
            GTEST_SKIP() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
        }
        alice = world->open("alice");
        bob = world->open("bob");
        carol = world->open("carol");
        alice->setDisplayName({"Alice", "Anders"});
        bob->setDisplayName({"Bob", "Berg"});
        carol->setDisplayName({"Carol", "Crane"});
        // The test server's administrator gave these when it made the accounts (test-postgres.sh).
        if (GetParam() == StoreKind::sqlite) {
            auto& admin = dynamic_cast<SqliteBackend&>(*alice);
            admin.assignAddress("alice", "alice@example.org", "+15550001");
            admin.assignAddress("bob", "bob@example.org", std::nullopt);
            admin.assignAddress("carol", "carol@example.org", std::nullopt);
        }
    }

    /// A zone of alice's with a fresh name (the PostgreSQL server outlives one test).
    ZoneID aliceZone() {
        ZoneID zone{uniqueName("project-"), kCurrentUserDefaultName};
        alice->saveZone(zone);
        return zone;
    }

    static Record record(const ZoneID& zone, const std::string& name, const std::string& type = "Batch") {
        Record r;
        r.recordType = type;
        r.id = {name, zone};
        return r;
    }

    /// Shares alice's zone with bob (read-only) and carol (read-write); both accept.
    ZoneID sharedZone(SharePermission bobPermission = SharePermission::readOnly) {
        ZoneID zone = aliceZone();
        Share share;
        share.zone = zone;
        share.title = "Plans";
        share.shareType = "pelto.document";
        Participant b, c;
        b.identity.lookupInfo.emailAddress = "bob@example.org";
        b.permission = bobPermission;
        c.identity.lookupInfo.emailAddress = "carol@example.org";
        c.permission = SharePermission::readWrite;
        share.participants = {b, c};
        Share saved = alice->saveShare(share);
        bob->acceptShare(bob->shareMetadata(saved.url));
        carol->acceptShare(carol->shareMetadata(saved.url));
        return zone;
    }

    /// The zone as a participant names it.
    ZoneID asParticipant(const ZoneID& zone) { return {zone.zoneName, alice->currentUserRecordName()}; }

    std::unique_ptr<StoreWorld> world;
    std::unique_ptr<Backend> alice, bob, carol;
};

} // namespace pelto::cloud::testing
