// Copies of the real program whose shared file opens while its sharing store cannot be written: the
// embedded store's write lock held by another program, or the PostgreSQL server stopped. The file
// opens, its layers are edited through MCP and saved with Ctrl+S; the save keeps those edits as
// unsent batches. Once the store answers again, the edits reach it, once each and in the order they
// were made, the owner's presence shows in the project, and a newcomer who opens the share's link gets
// them. The same holds when the owner's program is killed before the store answers and started again
// afterwards.
//
// Needs Xvfb and xdotool (and, for the PostgreSQL case, a PostgreSQL server to start); skipped with the
// reason otherwise.

#include "StoreCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/UnsentBatches.h"
#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto::reconnectcopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

/// What the store holds of a project: each batch's stamp with its JSON, and the presence records.
struct ZoneContents {
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, Json>> batches; ///< (client, counter), JSON
    int presence = 0;

    /// The stamps of the batches that name a layer `name`.
    [[nodiscard]] std::vector<std::pair<std::int64_t, std::int64_t>> naming(const std::string& name) const {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        for (const auto& [stamp, json] : batches)
            if (mentions(json, name))
                out.push_back(stamp);
        return out;
    }
};

ZoneContents contents(cloud::Backend& store, const CloudProjectRef& ref) {
    ZoneContents out;
    const cloud::ZoneChanges changes =
        store.fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
    for (const cloud::Record& r : changes.changed) {
        if (r.recordType == "Presence") {
            ++out.presence;
            continue;
        }
        const auto* data = r.get<cloud::Bytes>("data");
        const auto* client = r.get<std::int64_t>("client");
        const auto* counter = r.get<std::int64_t>("counter");
        if (r.recordType == "Batch" && data && client && counter)
            out.batches.push_back({{*client, *counter}, Json::parse(data->data, nullptr, false)});
    }
    return out;
}

/// The batches the file at `file` keeps as unsent.
std::vector<Json> unsentIn(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::optional<std::vector<std::uint8_t>> entry;
    try {
        entry = DocumentFile::entry(UnsentBatches::entryName, bytes);
    } catch (const std::exception&) {
    }
    if (!entry)
        return {};
    const Json whole = Json::parse(std::string(entry->begin(), entry->end()), nullptr, false);
    if (!whole.is_object() || !whole.contains("batches") || !whole["batches"].is_array())
        return {};
    return whole["batches"].get<std::vector<Json>>();
}

bool unsentNames(const fs::path& file, const std::string& name) {
    const std::vector<Json> batches = unsentIn(file);
    return std::any_of(batches.begin(), batches.end(),
                       [&](const Json& batch) { return mentions(batch, name); });
}

/// A store that does not answer while the program opens its shared file, and answers again later.
class Outage {
public:
    virtual ~Outage() = default;
    /// The store stops taking writes.
    virtual bool begin() = 0;
    /// It takes them again.
    virtual bool end() = 0;
};

enum class Road { freedWhileRunning, killedThenStartedAgain };

/// What the store holds of the project now, read as its owner; none while the store does not answer.
using ReadZone = std::function<std::optional<ZoneContents>()>;

/// The owner opens the shared file during the outage, makes two layers through MCP and saves with
/// Ctrl+S between them; the store then answers again, with the owner's program running or killed and
/// started again.
void editDuringOutage(Road road, Outage& outage, Copy& owner, Copy& newcomer, const fs::path& plans,
                      const std::string& link, const ReadZone& read) {
    const std::string first = "Made before the save", second = "Made after the save";

    ASSERT_TRUE(outage.begin());
    ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
    ASSERT_TRUE(owner.answersWith("get_basic_info", Json::object(), "Plans"));
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(first), "\"isError\":false"));
    ASSERT_TRUE(owner.press("ctrl+s"));
    ASSERT_TRUE(spinUntil([&] { return fileHolds(plans, first); })) << "the layer was never saved";
    // The save keeps the edit for the store, as any change the store has not confirmed.
    EXPECT_TRUE(unsentNames(plans, first)) << "the save kept no unsent batch of the edit";
    ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(second), "\"isError\":false"));
    if (const std::optional<ZoneContents> during = read()) {
        EXPECT_TRUE(during->naming(first).empty()) << "the store took an edit during the outage";
    }

    if (road == Road::killedThenStartedAgain) {
        // The second layer was never saved: it goes with the program.
        owner.kill();
        ASSERT_TRUE(outage.end());
        ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
    } else {
        ASSERT_TRUE(outage.end());
    }

    std::vector<std::string> reached{first};
    if (road == Road::freedWhileRunning)
        reached.push_back(second);
    ZoneContents held;
    EXPECT_TRUE(spinUntil([&] {
        held = read().value_or(ZoneContents{});
        return std::all_of(reached.begin(), reached.end(),
                           [&](const std::string& name) { return !held.naming(name).empty(); }) &&
               held.presence > 0;
    })) << "the edits or the owner's presence never reached the store";
    // Once each, and in the order they were made.
    for (const std::string& name : reached)
        EXPECT_EQ(held.naming(name).size(), 1u) << name;
    if (road == Road::freedWhileRunning && held.naming(first).size() == 1 &&
        held.naming(second).size() == 1) {
        EXPECT_LT(held.naming(first)[0], held.naming(second)[0]);
    }

    ASSERT_TRUE(newcomer.start({})) << newcomer.output();
    EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
    for (const std::string& name : reached)
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, name));
    // Nothing waits unsent once the store took it: the next save keeps no batch.
    ASSERT_TRUE(owner.press("ctrl+s"));
    EXPECT_TRUE(spinUntil([&] { return fileHolds(plans, first) && unsentIn(plans).empty(); }))
        << "the file still keeps batches the store holds";

    EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
    EXPECT_EQ(owner.stop(), 0) << owner.output();
}

const char* roadName(Road road) {
    return road == Road::freedWhileRunning ? "store freed while the program runs"
                                           : "program killed, store freed, program started again";
}

/// Another program's write transaction on the embedded store.
class LockedStore final : public Outage {
public:
    explicit LockedStore(fs::path store) : store_(std::move(store)) {}
    bool begin() override {
        lock_ = std::make_unique<StoreLock>(store_);
        return lock_->held();
    }
    bool end() override {
        const bool held = lock_ && lock_->held();
        lock_.reset();
        return held;
    }

private:
    fs::path store_;
    std::unique_ptr<StoreLock> lock_;
};

TEST(ReconnectCopies, EditsOfAFileOpenedWhileTheEmbeddedStoreIsLockedReachItOnceItIsFree) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());

    for (const Road road : {Road::freedWhileRunning, Road::killedThenStartedAgain}) {
        SCOPED_TRACE(roadName(road));
        const StoreFolder place;
        ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
        const fs::path &root = place.root, &store = place.store;
        const std::string& alice = place.alice;
        const std::uint16_t port = place.port;
        Copy owner(root / "alice", store, port, display.name);
        Copy newcomer(root / "carol", store, static_cast<std::uint16_t>(port + 1), display.name);
        const fs::path plans = owner.work() / "Plans.pelt";
        SharedFile shared(store, alice, owner, plans);
        ASSERT_FALSE(shared.link().empty());

        LockedStore outage(store);
        editDuringOutage(road, outage, owner, newcomer, plans, shared.link(),
                         [&]() -> std::optional<ZoneContents> {
                             try {
                                 return contents(shared.sharing().backend(), shared.ref());
                             } catch (const std::exception&) {
                                 return std::nullopt;
                             }
                         });
    }
}

/// A PostgreSQL server of this test's own, made by the store tests' script, that goes down and comes
/// back on the same socket.
class StoppedServer final : public Outage {
public:
    StoppedServer() : folder_("/tmp/pelto-reconnect-" + std::to_string(::getpid())) {}
    ~StoppedServer() override { (void)script("stop"); }
    /// Whether the server runs with the script's accounts (false where no PostgreSQL is installed).
    bool start() { return script("start") && fs::exists(folder_ / "data"); }
    bool begin() override { return script("pause"); }
    bool end() override { return script("resume"); }
    /// The options by which `login` signs in.
    [[nodiscard]] std::string conninfo(const std::string& login) const {
        return "host=" + folder_.string() + " dbname=pelto user=" + login;
    }

private:
    bool script(const char* action) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(PELTO_TEST_POSTGRES_SCRIPT),
                  {QString::fromLatin1(action), QString::fromStdString(folder_.string())});
        const bool ended = run.waitForFinished(stepLimitMs);
        if (!ended || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            ADD_FAILURE() << "test-postgres.sh " << action << ": " << run.readAll().toStdString();
            return false;
        }
        return true;
    }

    fs::path folder_;
};

/// An empty document at `file` that `conninfo`'s account shares on the server under "Plans", with a
/// link that lets anyone look, remembered as that account's project by `owner`, whose store the server
/// is. The link.
std::string sharePlans(const std::string& conninfo, const Copy& owner, const fs::path& file,
                       CloudProjectRef& ref) {
    const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ref = CloudProjectRef::newOwned("Plans");
    cloud::StoreOptions options;
    options.assetCache = file.parent_path() / "assets";
    CloudSharing sharing(std::make_shared<cloud::PostgresBackend>(conninfo, options));
    cloud::Share share = sharing.createProject(ref, bytes);
    share.publicPermission = cloud::SharePermission::readOnly;
    const std::string link = sharing.backend().saveShare(share).url;
    SettingsStore settings(owner.settingsFile().string());
    settings.set("PeltoCloud", SettingValue("postgresql:" + conninfo));
    CloudProjectStore(settings, owner.dataHome()).remember(ref, file);
    settings.sync();
    return link;
}

TEST(ReconnectCopies, EditsOfAFileOpenedWhileThePostgresServerIsDownReachItOnceItAnswers) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    StoppedServer server;
    if (!server.start())
        GTEST_SKIP() << "no PostgreSQL server could be started";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());

    for (const Road road : {Road::freedWhileRunning, Road::killedThenStartedAgain}) {
        SCOPED_TRACE(roadName(road));
        QTemporaryDir folder;
        const fs::path root = folder.path().toStdString();
        const std::uint16_t port = twoFreePorts();
        ASSERT_NE(port, 0) << "no two free ports below the outgoing range";
        // The embedded store's place is unused: the settings choose the server.
        Copy owner(root / "alice", root / "unused.db", port, display.name);
        Copy newcomer(root / "carol", root / "unused.db", static_cast<std::uint16_t>(port + 1), display.name);
        {
            SettingsStore settings(newcomer.settingsFile().string());
            settings.set("PeltoCloud", SettingValue("postgresql:" + server.conninfo("carol")));
            settings.sync();
        }
        const fs::path plans = owner.work() / "Plans.pelt";
        CloudProjectRef ref;
        const std::string link = sharePlans(server.conninfo("alice"), owner, plans, ref);
        ASSERT_FALSE(link.empty());

        editDuringOutage(road, server, owner, newcomer, plans, link, [&]() -> std::optional<ZoneContents> {
            try {
                cloud::StoreOptions options;
                options.assetCache = root / "assets";
                cloud::PostgresBackend store(server.conninfo("alice"), options);
                return contents(store, ref);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    }
}

} // namespace pelto::reconnectcopiestest
