// Two processes of the real program under one client number: the same profile run twice, each on a
// virtual X server of its own (the second started where it does not hand over to the first: from
// another session's runtime folder, or with a switch), or the profile copied to another computer (its
// own home with the same "PeltoClientID"). Where the profile's claim on a number cannot be taken (its
// folder cannot be written, the claim file is a folder), neither process may run under that number.
// Both have the shared file open when each makes a layer in it. Each layer reaches the store, the
// other process and a newcomer who opens the share's link: neither process's batch is taken for the
// other's, and every copy ends with the same layers under the same ids.
//
// On the embedded store and on a PostgreSQL server of the test's own. Needs Xvfb and xdotool (and for
// the server, PostgreSQL); skipped with the reason otherwise.

#include "StoreCopies.h"

#include "cloud/store/PostgresBackend.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace pelto::oneprofiletest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

/// The number every process of the profile is given to start with.
constexpr std::int64_t installation = 4242;

/// The layer tree of the copy's current page, as its MCP server describes it; empty when none came.
std::string treeOf(Copy& copy) {
    const Json answer = Json::parse(copy.call("get_tree", {{"depth", 3}}), nullptr, false);
    if (!answer.is_object() || !answer.contains("result"))
        return {};
    const Json& content = answer["result"].value("content", Json::array());
    return content.empty() ? std::string() : content.front().value("text", std::string());
}

/// A folder nobody may create files in, not even this test's user when it is root (then the folder is
/// made immutable); put back as it was when this goes. `why` says why it could not be made so.
class UnwritableFolder {
public:
    explicit UnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        if (writable()) {
            immutable_ =
                QProcess::execute(QStringLiteral("chattr"), {"+i", QString::fromStdString(folder_)}) == 0;
            if (writable())
                why = "neither the mode nor the immutable attribute keeps this user from writing there";
        }
    }
    ~UnwritableFolder() {
        if (immutable_)
            QProcess::execute(QStringLiteral("chattr"), {"-i", QString::fromStdString(folder_)});
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::string why;

private:
    [[nodiscard]] bool writable() const {
        const fs::path probe = folder_ / "probe";
        const bool made = std::ofstream(probe).good();
        std::error_code ignored;
        fs::remove(probe, ignored);
        return made;
    }
    fs::path folder_;
    bool immutable_ = false;
};

/// The sharing store the copies of a road use: it holds the shared project, tells whether a batch in
/// it names a layer, and signs each home in.
class Store {
public:
    virtual ~Store() = default;
    /// The embedded store's file for a home (unused where the settings name a server).
    [[nodiscard]] virtual fs::path embedded() const = 0;
    /// Shares an empty document at `file` as alice's project, remembered by `owner`; the share's link.
    virtual std::string share(const Copy& owner, const fs::path& file) = 0;
    /// Signs `copy`'s home in as `account` ("alice" or "carol").
    virtual void signIn(const Copy& copy, const std::string& account) = 0;
    /// Whether a batch of the project names a layer `name`.
    virtual bool holds(const std::string& name) = 0;
    [[nodiscard]] const CloudProjectRef& ref() const { return ref_; }

protected:
    CloudProjectRef ref_;
};

class EmbeddedStore final : public Store {
public:
    explicit EmbeddedStore(const StoreFolder& place) : place_(place) {}
    [[nodiscard]] fs::path embedded() const override { return place_.store; }
    std::string share(const Copy& owner, const fs::path& file) override {
        shared_.emplace(place_.store, place_.alice, owner, file);
        ref_ = shared_->ref();
        return shared_->link();
    }
    void signIn(const Copy& copy, const std::string& account) override {
        if (account != "alice")
            return; // a home without an account signs in as its own
        SettingsStore settings(copy.settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(place_.alice));
        settings.sync();
    }
    bool holds(const std::string& name) override { return shared_->storeHolds(name); }

private:
    const StoreFolder& place_;
    std::optional<SharedFile> shared_;
};

/// A PostgreSQL server of this test's own, made by the store tests' script.
class ServerStore final : public Store {
public:
    explicit ServerStore(fs::path root)
        : root_(std::move(root)), folder_("/tmp/pelto-oneprofile-" + std::to_string(::getpid())) {}
    ~ServerStore() override { (void)script("stop"); }
    /// Whether the server runs with the script's accounts (false where no PostgreSQL is installed).
    bool start() { return script("start") && fs::exists(folder_ / "data"); }
    [[nodiscard]] fs::path embedded() const override { return root_ / "unused.db"; }
    std::string share(const Copy& owner, const fs::path& file) override {
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ref_ = CloudProjectRef::newOwned("Plans");
        sharing_ = std::make_unique<CloudSharing>(
            std::make_shared<cloud::PostgresBackend>(conninfo("alice"), options()));
        cloud::Share share = sharing_->createProject(ref_, bytes);
        share.publicPermission = cloud::SharePermission::readOnly;
        const std::string link = sharing_->backend().saveShare(share).url;
        signIn(owner, "alice");
        SettingsStore settings(owner.settingsFile().string());
        CloudProjectStore(settings, owner.dataHome()).remember(ref_, file);
        settings.sync();
        return link;
    }
    void signIn(const Copy& copy, const std::string& account) override {
        SettingsStore settings(copy.settingsFile().string());
        settings.set("PeltoCloud", SettingValue("postgresql:" + conninfo(account)));
        settings.sync();
    }
    bool holds(const std::string& name) override {
        return zoneHolds(sharing_->backend(), ref_, name);
    }

private:
    [[nodiscard]] std::string conninfo(const std::string& login) const {
        return "host=" + folder_.string() + " dbname=pelto user=" + login;
    }
    [[nodiscard]] cloud::StoreOptions options() const {
        cloud::StoreOptions options;
        options.assetCache = root_ / "assets";
        return options;
    }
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

    fs::path root_;
    fs::path folder_;
    std::unique_ptr<CloudSharing> sharing_;
};

enum class Beside { ownRuntime, sameRuntime, otherComputer };

struct Road {
    const char* what;
    Beside beside;
    QStringList switches;
    /// Readies the profile's claims folder before either process starts; gives back whatever has to
    /// live until the road ends, and says in `why` when it cannot be readied here.
    std::function<std::shared_ptr<void>(const fs::path& claims, std::string& why)> claims;
};

/// The MCP server's token lives beside the claims; a folder nobody can write keeps the one in it.
void keepToken(const fs::path& claims) {
    fs::create_directories(claims);
    std::ofstream(claims / "mcp-token") << std::string(64, 'a') << '\n';
    fs::permissions(claims / "mcp-token", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

const std::vector<Road>& roads() {
    static const std::vector<Road> all{
        {"started from another session's runtime folder", Beside::ownRuntime, {}, {}},
        {"started with a switch, which never hands over", Beside::sameRuntime, {QStringLiteral("--no-onboarding")}, {}},
        {"the profile copied to another computer", Beside::otherComputer, {}, {}},
        {"the claims folder cannot be written", Beside::ownRuntime, {},
         [](const fs::path& claims, std::string& why) -> std::shared_ptr<void> {
             keepToken(claims);
             auto folder = std::make_shared<UnwritableFolder>(claims);
             why = folder->why;
             return folder;
         }},
        {"the installation's claim file is a folder", Beside::ownRuntime, {},
         [](const fs::path& claims, std::string&) -> std::shared_ptr<void> {
             keepToken(claims);
             fs::create_directories(claims / ("client-" + std::to_string(installation) + ".lock"));
             return nullptr;
         }},
    };
    return all;
}

/// Both processes have the shared file open before either edits it; each makes a layer. Every layer
/// reaches the store, the other process and a newcomer, and all copies end with the same tree.
void runRoad(const Road& road, Store& store, const fs::path& root, std::uint16_t port, const VirtualDisplay& first,
             const VirtualDisplay& second) {
    Copy here(root / "alice", store.embedded(), port, first.name);
    const auto besidePort = static_cast<std::uint16_t>(port + 1);
    std::optional<Copy> beside;
    if (road.beside == Beside::otherComputer)
        beside.emplace(root / "alice-laptop", store.embedded(), besidePort, second.name);
    else
        beside.emplace(here, besidePort, second.name, road.beside == Beside::ownRuntime);

    const fs::path plans = here.work() / "Plans.pelt";
    const std::string link = store.share(here, plans);
    ASSERT_FALSE(link.empty());
    fs::path besidePlans = plans;
    if (road.beside == Beside::otherComputer) {
        // The laptop has the same file, shared by the same account, and the same number.
        besidePlans = beside->work() / "Plans.pelt";
        fs::copy_file(plans, besidePlans);
        store.signIn(*beside, "alice");
        SettingsStore settings(beside->settingsFile().string());
        settings.set("PeltoClientID", SettingValue(installation));
        CloudProjectStore(settings, beside->dataHome()).remember(store.ref(), besidePlans);
        settings.sync();
    }
    {
        SettingsStore settings(here.settingsFile().string());
        settings.set("PeltoClientID", SettingValue(installation));
        settings.sync();
    }
    std::shared_ptr<void> claimsKept;
    if (road.claims) {
        std::string why;
        claimsKept = road.claims(root / "alice" / "config" / "pelto", why);
        if (!why.empty()) {
            std::cout << "[ SKIPPED  ] " << road.what << ": " << why << '\n';
            return;
        }
    }

    ASSERT_TRUE(here.start({QString::fromStdString(plans.string())})) << here.output();
    ASSERT_TRUE(here.answersWith("get_basic_info", Json::object(), "Plans"));
    if (road.beside != Beside::otherComputer)
        beside->claimPort();
    ASSERT_TRUE(beside->start(road.switches + QStringList{QString::fromStdString(besidePlans.string())}))
        << beside->output();
    ASSERT_TRUE(beside->answersWith("get_basic_info", Json::object(), "Plans"));

    const std::string fromHere = "Made on the first display";
    const std::string fromBeside = "Made on the second display";
    ASSERT_TRUE(here.answersWith("create_nodes", rectangle(fromHere), "\"isError\":false"));
    ASSERT_TRUE(spinUntil([&] { return store.holds(fromHere); })) << "the first layer never got sent";
    ASSERT_TRUE(beside->answersWith("create_nodes", rectangle(fromBeside), "\"isError\":false"));
    EXPECT_TRUE(spinUntil([&] { return store.holds(fromBeside); }))
        << "the second process's layer never reached the store";
    EXPECT_TRUE(store.holds(fromHere));

    // Each process gets the other's layer from the store, and both end with the same layers under the
    // same ids.
    EXPECT_TRUE(here.answersWith("get_tree", {{"depth", 3}}, fromBeside));
    EXPECT_TRUE(here.answersWith("get_tree", {{"depth", 3}}, fromHere));
    EXPECT_TRUE(beside->answersWith("get_tree", {{"depth", 3}}, fromHere));
    EXPECT_TRUE(beside->answersWith("get_tree", {{"depth", 3}}, fromBeside));
    std::string hereTree, besideTree;
    EXPECT_TRUE(spinUntil([&] {
        hereTree = treeOf(here);
        besideTree = treeOf(*beside);
        return !hereTree.empty() && hereTree == besideTree;
    })) << "the copies part:\n"
        << hereTree << "\n"
        << besideTree;

    EXPECT_EQ(beside->stop(), 0) << beside->output();
    EXPECT_EQ(here.stop(), 0) << here.output();

    // A newcomer who opens the link gets both layers, as the two processes have them.
    Copy newcomer(root / "carol", store.embedded(), besidePort, first.name);
    store.signIn(newcomer, "carol");
    ASSERT_TRUE(newcomer.start({})) << newcomer.output();
    EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
    EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, fromHere));
    EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, fromBeside));
    std::string newcomerTree;
    EXPECT_TRUE(spinUntil([&] {
        newcomerTree = treeOf(newcomer);
        return newcomerTree == hereTree;
    })) << "the newcomer's copy parts from the others:\n"
        << newcomerTree << "\n"
        << hereTree;
    EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
}

TEST(OneProfileCopies, TwoProcessesOfOneProfileEachGetTheirLayersToTheStoreAndANewcomer) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay first, second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        const StoreFolder place;
        ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
        EmbeddedStore store(place);
        runRoad(road, store, place.root, place.port, first, second);
    }
}

TEST(OneProfileCopies, TwoProcessesOfOneProfileEachGetTheirLayersToThePostgresServerAndANewcomer) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay first, second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    QTemporaryDir folder;
    ServerStore store(folder.path().toStdString());
    if (!store.start())
        GTEST_SKIP() << "no PostgreSQL server could be started";
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        QTemporaryDir homes;
        const std::uint16_t port = twoFreePorts();
        ASSERT_NE(port, 0) << "no two free ports below the outgoing range";
        runRoad(road, store, homes.path().toStdString(), port, first, second);
    }
}

} // namespace pelto::oneprofiletest
