// The real program, started on a home whose sharing store holds a record planted for it: its own user
// record, which it reads at start, with asset fields naming files outside the asset cache (one that
// Debian's stock .bashrc runs, one by absolute path) next to one genuine asset. Once the genuine
// asset has arrived in the cache, nothing else may have been written anywhere in the home.

#include "cloud/store/SqliteBackend.h"
#include "services/SettingsStore.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace plantedrecordtest {

using namespace pelto;
namespace fs = std::filesystem;

bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::set<fs::path> filesUnder(const fs::path& root) {
    std::set<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_directory())
            out.insert(it->path());
    return out;
}

/// Runs one statement on the store file as someone with the file in hand would, binding text and blobs.
bool run(sqlite3* db, const std::string& statement, const std::vector<std::string>& texts,
         const std::string& blob = {}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int at = 1;
    for (const auto& t : texts)
        sqlite3_bind_text(stmt, at++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    if (statement.find(":b") != std::string::npos)
        sqlite3_bind_blob(stmt, sqlite3_bind_parameter_index(stmt, ":b"), blob.data(),
                          static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

/// A home for the program with its folders, a sharing account and a free port for its MCP server.
std::string prepareHome(const fs::path& root) {
    for (const char* folder : {"config", "data", "cache", "runtime"})
        fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string account = "_" + std::string(32, 'a');
    std::uint16_t port = 0;
    {
        QTcpServer probe; // a port that was just free, for the program's MCP server
        EXPECT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.serverPort();
    }
    SettingsStore settings((root / "config" / "Pelto" / "Pelto.conf").string());
    settings.set("PeltoCloudAccount", SettingValue(account));
    settings.set("PeltoMCPPort", SettingValue(std::int64_t{port}));
    settings.sync();
    return account;
}

/// Starts the program on the home at `root`.
void startProgram(QProcess& program, const fs::path& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const fs::path& value) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
    };
    set("HOME", root);
    set("XDG_CONFIG_HOME", root / "config");
    set("XDG_DATA_HOME", root / "data");
    set("XDG_CACHE_HOME", root / "cache");
    set("XDG_RUNTIME_DIR", root / "runtime");
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("PELTO_CLOUD"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(root.string()));
    program.start(QStringLiteral(PELTO_EXECUTABLE), QStringList());
}

TEST(PlantedRecord, TheProgramStartedOnAPlantedRecordWritesNothingOutsideItsAssetCache) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const fs::path root = home.path().toStdString();
    const std::string account = prepareHome(root);

    const fs::path store = root / "data" / "pelto" / "cloud" / "cloud.db";
    const fs::path cache = store.parent_path() / "assets";
    const std::string marker = "a genuine asset";
    const std::string markerName = cloud::sha256Hex(marker);
    const std::string climbing = "../../../../.bash_aliases"; // from the cache up to the home
    const fs::path absolute = root / "planted-by-absolute-path";
    {
        cloud::SqliteBackend made(store, account); // the store as the program makes it
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        sqlite3_create_function_v2(
            db, "pelto_sha256", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context* c, int, sqlite3_value** v) {
                const auto* data = static_cast<const char*>(sqlite3_value_blob(v[0]));
                const std::string hash = cloud::sha256Hex(
                    std::string_view(data ? data : "", std::size_t(sqlite3_value_bytes(v[0]))));
                sqlite3_result_text(c, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
        // Assets under each name, in whichever form the store keeps them; the store refuses what it must.
        for (const auto& [name, bytes] :
             std::vector<std::pair<std::string, std::string>>{{markerName, marker},
                                                              {climbing, "alias ls='planted'\n"},
                                                              {absolute.string(), "planted\n"}}) {
            run(db, "INSERT INTO assets (owner, zone, hash, data) VALUES ('_public', '_defaultZone', ?1, :b)",
                {name}, bytes) ||
                run(db, "INSERT INTO assets (hash, data) VALUES (?1, :b)", {name}, bytes);
        }
        const std::string fields = cloud::encodeFields({{"profileVersion", std::int64_t(3)},
                                                        {"profileName", std::string("Someone")},
                                                        {"marker", cloud::Asset{markerName}},
                                                        {"aliases", cloud::Asset{climbing}},
                                                        {"absolute", cloud::Asset{absolute}}});
        ASSERT_TRUE(
            run(db,
                "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                "creator, modifier) VALUES ('_public', '_defaultZone', ?1, 'Users', :b, 't', 1, 1, ?1, ?1)",
                {account}, fields));
        sqlite3_close(db);
    }
    const auto before = filesUnder(root);

    QProcess program;
    startProgram(program, root);
    // The genuine asset arrives when the program has read its user record.
    const bool read =
        spinUntil([&] { return program.state() == QProcess::NotRunning || fs::exists(cache / markerName); });
    const bool ran = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(ran) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(read) << "the program never read its user record";

    EXPECT_FALSE(fs::exists(fs::symlink_status(root / ".bash_aliases")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(absolute)));
    // What the program writes of its own (settings, launcher entry, logs) is no asset: only files that
    // carry a planted asset's bytes count.
    for (const auto& path : filesUnder(root)) {
        if (before.count(path) || path.parent_path() == cache)
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("planted"), std::string::npos) << path << " holds a planted asset";
    }
}

// Another account's record that the program reads at every start (its own user record here, as a
// pending participant's would be), with fields nested 100,000 and 1,000,000 deep: the program reads it
// as absent, says so once, and keeps running.
TEST(PlantedRecord, TheProgramStartedOnARecordNestedWithoutEndKeepsRunning) {
    for (const std::size_t depth : {std::size_t{100000}, std::size_t{1000000}}) {
        SCOPED_TRACE(depth);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const fs::path root = home.path().toStdString();
        const std::string account = prepareHome(root);
        const fs::path store = root / "data" / "pelto" / "cloud" / "cloud.db";
        {
            cloud::SqliteBackend made(store, account); // the store as the program makes it
        }
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
            // {"profileName": [0, [[[...]]]]}
            const std::string fields =
                std::string("\xA1\x6BprofileName\x82\x00") + std::string(depth, '\x81') + '\x00';
            ASSERT_TRUE(run(
                db,
                "INSERT INTO records (owner, zone, name, type, fields, change_tag, created, modified, "
                "creator, modifier) VALUES ('_public', '_defaultZone', ?1, 'Users', :b, 't', 1, 1, ?1, ?1)",
                {account}, fields));
            sqlite3_close(db);
        }
        QProcess program;
        startProgram(program, root);
        QByteArray errors;
        const bool said = spinUntil([&] {
            errors += program.readAllStandardError();
            return program.state() == QProcess::NotRunning || errors.contains("reads as absent");
        });
        const bool ran = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        program.waitForFinished(5000);
        errors += program.readAllStandardError();
        EXPECT_TRUE(ran) << "exit status " << program.exitStatus() << ": " << errors.toStdString();
        EXPECT_TRUE(said) << errors.toStdString();
        EXPECT_EQ(errors.count("reads as absent"), 1) << errors.toStdString();
    }
}

} // namespace plantedrecordtest
