// The program's own store when it cannot be opened at the start: one that cannot be reached or is busy
// (no server on the socket yet, a connection closed or reset while TLS is being set up, as by a proxy
// restarting, whether the program is reading the server's answer or writing its handshake, another program
// holding the embedded store's write lock) is asked again and opens once it answers; one that refuses the
// program (the server refuses the sign-in, answers TLS with no handshake, the setting is no connection
// string, the embedded store's file is damaged) is asked once, says why, and is asked again only when the
// store settings change. The refused sign-ins are counted in the test server's own log.

#include "LoopbackStandIn.h"
#include "SharingFixture.h"

#include "cloud/store/DeferredBackend.h"
#include "services/SettingsStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace storerefusaltest {

using namespace pelto;
using namespace pelto::cloudtesting;
namespace fs = std::filesystem;

/// The test server's socket folder, or empty when there is none.
std::string postgresHost() {
    const char* host = std::getenv("PELTO_TEST_PGHOST");
    if (!host || !*host || !fs::exists(fs::path(host) / ".s.PGSQL.5432"))
        return {};
    return host;
}

/// How many sign-ins of `login` the test server has refused so far, by its log.
int refusedSignIns(const std::string& login) {
    std::ifstream in(fs::path(postgresHost()) / "server.log");
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    const std::string line = "authentication failed for user \"" + login + "\"";
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}

/// The error a call to the store ends with; none when it answered.
std::optional<cloud::CloudErrorCode> failure(cloud::Backend& store) {
    try {
        (void)store.currentUserRecordName();
    } catch (const cloud::CloudError& e) {
        return e.code();
    }
    return std::nullopt;
}

/// Another program's write transaction on an SQLite file.
class WriteLock {
public:
    explicit WriteLock(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) == SQLITE_OK)
            held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { release(); }
    [[nodiscard]] bool held() const { return held_; }
    void release() {
        if (held_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

struct Road {
    const char* name;
    bool postgres;
    /// Sets the store up as it is when the program starts, and chooses it in `settings`.
    std::function<void(SettingsStore& settings, const fs::path& home)> before;
    /// What the first call ends with.
    cloud::CloudErrorCode first;
    /// Whether the store refused the program: asked again only when the settings change.
    bool refused;
    /// Makes the store answer without a change of the settings (the server comes, the lock goes, the
    /// damaged file goes).
    std::function<void(const fs::path& home)> mend;
    /// For a refusal: the settings that let the program in.
    std::function<void(SettingsStore& settings, const fs::path& home)> fix;
    /// For a refusal: the sign-ins of sam the server refused on the way, and what the refusal says.
    int signInsRefused = 0;
    const char* said = "";
};

TEST(StoreRefusal, OnlyAStoreThatCannotBeReachedOrIsBusyIsAskedAgainARefusalWaitsForNewSettings) {
    ::unsetenv("PELTO_CLOUD");
    const std::string host = postgresHost();
    const auto postgres = [&](const std::string& options) { return "postgresql:host=" + host + options; };
    const auto store = [](const fs::path& home) { return home / "pelto" / "cloud" / "cloud.db"; };
    std::unique_ptr<WriteLock> lock;
    LoopbackStandIn standIn(fs::path(host) / ".s.PGSQL.5432");
    ASSERT_NE(standIn.port(), 0);
    // A stand-in gone wrong ends the connection's wait rather than the test's.
    const std::string overLoopback =
        "postgresql:host=127.0.0.1 port=" + std::to_string(standIn.port()) + " connect_timeout=20";
    const auto settingsSam = [&](SettingsStore& settings, const fs::path&) {
        settings.set("PeltoCloud", postgres(" dbname=pelto user=sam password='sam\\'s right password'"));
    };
    // Where TLS is being set up when the other end goes: the stand-in works again as the mend.
    const auto goneDuringTls = [&](const char* name, LoopbackStandIn::Mode mode) {
        return Road{name,
                    true,
                    [&, mode](SettingsStore& settings, const fs::path&) {
                        standIn.set(mode);
                        settings.set("PeltoCloud", overLoopback + " dbname=pelto user=alice");
                    },
                    cloud::CloudErrorCode::serviceUnavailable,
                    false,
                    [&](const fs::path&) { standIn.set(LoopbackStandIn::Mode::forward); },
                    nullptr};
    };
    // A setting libpq cannot read is no server that may answer later: it is said once, as a setting to
    // mend, and where.
    const auto unreadable = [&](const char* name, const std::string& options) {
        return Road{name,
                    true,
                    [&, options](SettingsStore& settings, const fs::path&) {
                        settings.set("PeltoCloud", postgres(options));
                    },
                    cloud::CloudErrorCode::invalidArguments,
                    true,
                    [](const fs::path&) {},
                    settingsSam,
                    0,
                    "Mend it under Preferences \u203a Sharing Account\u2026"};
    };
    const std::vector<Road> roads{
        {"PostgreSQL: a password the server refuses", true,
         [&](SettingsStore& settings, const fs::path&) {
             settings.set("PeltoCloud", postgres(" dbname=pelto user=sam password='the old password'"));
         },
         cloud::CloudErrorCode::notAuthenticated, true, [](const fs::path&) {}, settingsSam, 1,
         "refused the sign-in"},
        goneDuringTls("PostgreSQL: the connection closed as TLS is asked for",
                      LoopbackStandIn::Mode::closeAtTls),
        goneDuringTls("PostgreSQL: the connection reset as TLS is asked for",
                      LoopbackStandIn::Mode::resetAtTls),
        goneDuringTls("PostgreSQL: the connection reset as the TLS handshake is sent",
                      LoopbackStandIn::Mode::resetForTls),
        {"PostgreSQL: TLS answered with no handshake", true,
         [&](SettingsStore& settings, const fs::path&) {
             standIn.set(LoopbackStandIn::Mode::garbageForTls);
             settings.set("PeltoCloud", overLoopback + " dbname=pelto user=sam sslmode=require");
         },
         cloud::CloudErrorCode::internalError, true,
         // The same server, the same answer: only other settings let the program in.
         [](const fs::path&) {}, settingsSam, 0, "could not prove who it is"},
        unreadable("PostgreSQL: a quote left open",
                   " dbname=pelto user=sam password='sam\\'s right password"),
        unreadable("PostgreSQL: a misspelt option", " dbname=pelto usr=sam"),
        unreadable("PostgreSQL: a value libpq refuses as it connects",
                   " dbname=pelto user=sam sslmode=verify_full"),
        unreadable("PostgreSQL: a port that is no number", " port=fivefourthreetwo dbname=pelto user=sam"),
        {"PostgreSQL: no server on the socket yet", true,
         [&](SettingsStore& settings, const fs::path& home) {
             fs::create_directories(home / "socket");
             settings.set("PeltoCloud",
                          "postgresql:host=" + (home / "socket").string() + " dbname=pelto user=alice");
         },
         cloud::CloudErrorCode::serviceUnavailable, false,
         [&](const fs::path& home) {
             // The server comes: its socket appears where the settings look.
             fs::create_symlink(fs::path(host) / ".s.PGSQL.5432", home / "socket" / ".s.PGSQL.5432");
         },
         nullptr},
        {"SQLite: a damaged file", false,
         [&](SettingsStore& settings, const fs::path& home) {
             fs::create_directories(store(home).parent_path());
             std::ofstream(store(home), std::ios::binary) << std::string(8192, 'x');
             settings.set("PeltoCloud", "sqlite");
         },
         cloud::CloudErrorCode::internalError, true,
         // Even with the damaged file gone, the program does not ask again by itself.
         [&](const fs::path& home) { fs::remove(store(home)); },
         [](SettingsStore& settings, const fs::path&) { settings.set("PeltoCloud", "sqlite"); }, 0,
         "damaged"},
        {"SQLite: another program holds the write lock", false,
         [&](SettingsStore& settings, const fs::path& home) {
             settings.set("PeltoCloud", "sqlite");
             // The store exists; another program then holds its write lock.
             ASSERT_TRUE(CloudSharing::openBackend(settings, home));
             lock = std::make_unique<WriteLock>(store(home));
             ASSERT_TRUE(lock->held());
         },
         cloud::CloudErrorCode::serviceUnavailable, false, [&](const fs::path&) { lock.reset(); }, nullptr},
    };

    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.postgres && host.empty()) {
            if (std::getenv("CI"))
                ADD_FAILURE() << "no PostgreSQL test server (PELTO_TEST_PGHOST)";
            continue;
        }
        TempFolder folder;
        SettingsStore settings((folder.path() / "settings.ini").string());
        road.before(settings, folder.path());
        const int refusedBefore = road.postgres ? refusedSignIns("sam") : 0;

        CloudSharing sharing(CloudSharing::openBackendWhenReachable(settings, folder.path()));
        ASSERT_TRUE(sharing.isAvailable());
        auto* later = dynamic_cast<cloud::DeferredBackend*>(sharing.sharedBackend().get());
        ASSERT_NE(later, nullptr) << "the store opened at once";
        EXPECT_EQ(failure(*later), road.first);
        EXPECT_EQ(later->isRefused(), road.refused);
        if (road.refused && road.first == cloud::CloudErrorCode::notAuthenticated) {
            EXPECT_EQ(later->accountStatus(), cloud::AccountStatus::noAccount)
                << "a refused sign-in is no account signed in";
        }
        if (road.refused) {
            try {
                (void)later->currentUserRecordName();
            } catch (const cloud::CloudError& e) {
                EXPECT_NE(std::string(e.what()).find(road.said), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find("sam"), std::string::npos) << "the options are not told";
            }
        }

        road.mend(folder.path());
        later->tryNow();
        if (!road.refused) {
            EXPECT_EQ(failure(*later), std::nullopt) << "the store answers and is opened";
            continue;
        }
        EXPECT_EQ(failure(*later), road.first) << "a refusal is not asked again without new settings";
        try {
            (void)later->currentUserRecordName();
        } catch (const cloud::CloudError& e) {
            EXPECT_NE(std::string(e.what()).find(road.said), std::string::npos) << e.what();
            for (const char* secret : {"right password", "old password"})
                EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << "the setting is told";
        }
        if (road.postgres) {
            EXPECT_EQ(refusedSignIns("sam") - refusedBefore, road.signInsRefused)
                << "sign-ins the server refused";
        }

        road.fix(settings, folder.path());
        sharing.storeSettingsChanged(settings, folder.path());
        EXPECT_EQ(failure(*later), std::nullopt) << "the store is not asked again with the new settings";
        EXPECT_FALSE(later->isRefused());
        if (road.postgres) {
            EXPECT_EQ(later->currentUserRecordName(), "sam");
            EXPECT_EQ(refusedSignIns("sam") - refusedBefore, road.signInsRefused);
        }
    }
}

} // namespace storerefusaltest
