// The client number each running process of one profile claims: the installation's for the first,
// another for each process beside it, the same few again at later starts; and where a claim cannot be
// taken, never a number another process may run under.

#include "app/shell/ClientClaim.h"
#include "app/shell/AppLaunch.h"
#include "core/model/NodeID.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto::clientclaimtest {

TEST(ClientClaim, EachProcessOfAProfileClaimsANumberNoOtherRunningOneHolds) {
    const std::uint32_t before = NodeID::defaultClient();
    QTemporaryDir folder;
    const std::filesystem::path claims = folder.path().toStdString() + "/pelto";
    SettingsStore settings((folder.path() + QStringLiteral("/settings.ini")).toStdString());
    settings.set("PeltoClientID", SettingValue(std::int64_t{17}));

    // Each claim stands for one running process: its own descriptor holds its own lock.
    const auto start = [&] {
        AppLaunch::settleClientNumber(settings);
        ClientClaim claim = ClientClaim::take(settings, claims);
        EXPECT_EQ(claim.client(), NodeID::defaultClient());
        return claim;
    };
    std::optional<ClientClaim> first = start();
    EXPECT_EQ(first->client(), 17u);
    std::optional<ClientClaim> second = start();
    std::optional<ClientClaim> third = start();
    const std::set<std::uint32_t> running{first->client(), second->client(), third->client()};
    EXPECT_EQ(running.size(), 3u) << "two running processes share a client number";
    for (const std::uint32_t client : running)
        EXPECT_TRUE(NodeID::isValidClient(client));
    EXPECT_EQ(settings.value("PeltoClientID"), SettingValue(std::int64_t{17}))
        << "the installation's changed";

    // A number comes free when its process ends, and the next process beside the first takes it
    // rather than a new one.
    const std::uint32_t freed = second->client();
    second.reset();
    std::optional<ClientClaim> fourth = start();
    EXPECT_EQ(fourth->client(), freed);
    // With the first gone, the next start is the installation's again.
    first.reset();
    EXPECT_EQ(start().client(), 17u);
    const std::optional<SettingArray> beside = settings.array("PeltoClientIDsBeside");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->size(), 2u) << "a number was added for a process that could reuse one";
    NodeID::setDefaultClient(before);
}

TEST(ClientClaim, ANumberWhoseClaimCannotBeTakenIsNeverRunUnder) {
    namespace fs = std::filesystem;
    const std::uint32_t before = NodeID::defaultClient();
    struct Road {
        const char* what;
        const char* claims; ///< the claims folder, under the test's folder
        std::function<void(const fs::path& home)> prepare;
        bool anyLock; ///< whether any claim can be taken in the folder
    };
    const std::vector<Road> roads{
        {"the installation's claim file is a folder", "pelto",
         [](const fs::path& home) { fs::create_directories(home / "pelto" / "client-17.lock"); }, true},
        {"a file stands where the claims folder would be", "pelto",
         [](const fs::path& home) { std::ofstream(home / "pelto") << "not a folder"; }, false},
        {"the claims folder would lie under a file", "file/pelto",
         [](const fs::path& home) { std::ofstream(home / "file") << "not a folder"; }, false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        QTemporaryDir folder;
        const fs::path home = folder.path().toStdString();
        const fs::path claims = home / road.claims;
        road.prepare(home);
        SettingsStore settings((folder.path() + QStringLiteral("/settings.ini")).toStdString());
        settings.set("PeltoClientID", SettingValue(std::int64_t{17}));
        const auto start = [&] {
            AppLaunch::settleClientNumber(settings);
            ClientClaim claim = ClientClaim::take(settings, claims);
            EXPECT_EQ(claim.client(), NodeID::defaultClient());
            EXPECT_TRUE(NodeID::isValidClient(claim.client()));
            EXPECT_EQ(claim.locked(), road.anyLock);
            return claim;
        };
        std::optional<ClientClaim> first = start();
        std::optional<ClientClaim> second = start();
        EXPECT_NE(first->client(), 17u) << "a process runs under the installation's unclaimed number";
        EXPECT_NE(second->client(), 17u) << "a process runs under the installation's unclaimed number";
        EXPECT_NE(first->client(), second->client()) << "two running processes share a client number";
        EXPECT_EQ(settings.value("PeltoClientID"), SettingValue(std::int64_t{17}))
            << "the installation's changed";
        const std::optional<SettingArray> beside = settings.array("PeltoClientIDsBeside");
        if (road.anyLock) {
            // The numbers taken instead are kept for later starts, which take them again.
            ASSERT_TRUE(beside);
            EXPECT_EQ(beside->size(), 2u);
            const std::uint32_t freed = first->client();
            first.reset();
            EXPECT_EQ(start().client(), freed);
        } else {
            // A number no claim holds is written nowhere: a later process could take it from the list
            // while this one still runs under it.
            EXPECT_FALSE(beside && !beside->empty());
        }
    }
    NodeID::setDefaultClient(before);
}

// A profile copied whole to another computer or home goes on under its number where it came from; the
// copy takes a number of its own at its first start, before anything is made under the old one.
TEST(ClientClaim, SettingsCopiedToAnotherPlaceRunUnderANumberOfTheirOwn) {
    namespace fs = std::filesystem;
    const std::uint32_t before = NodeID::defaultClient();
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const auto start = [&](const fs::path& home) {
        SettingsStore settings((home / "settings.ini").string());
        AppLaunch::settleClientNumber(settings);
        const ClientClaim claim = ClientClaim::take(settings, home / "pelto");
        return std::pair{claim.client(), AppLaunch::installationID(settings)};
    };
    const fs::path first = root / "first", copy = root / "copy";
    fs::create_directories(first);
    {
        SettingsStore settings((first / "settings.ini").string());
        settings.set("PeltoClientID", SettingValue(std::int64_t{17}));
        settings.set("PeltoClientIDsBeside", SettingValue(SettingArray{SettingValue(std::int64_t{23})}));
    }
    const auto [original, originalInstallation] = start(first);
    EXPECT_EQ(original, 17u);
    EXPECT_FALSE(originalInstallation.empty());

    fs::create_directories(copy);
    fs::copy_file(first / "settings.ini", copy / "settings.ini");
    const auto [copied, copiedInstallation] = start(copy);
    EXPECT_NE(copied, 17u) << "the copy runs under the number its original goes on under";
    EXPECT_NE(copied, 23u) << "the copy runs under a number of a process beside its original";
    EXPECT_NE(copiedInstallation, originalInstallation);
    EXPECT_EQ(start(copy), std::pair(copied, copiedInstallation)) << "the copy's number is not kept";
    EXPECT_EQ(start(first), std::pair(original, originalInstallation));
    NodeID::setDefaultClient(before);
}

// On a file system that refuses locks, numbers are claimed by marks: a start after another ended runs
// under the same number again, so that a thousand starts do not bind a thousand numbers in the store.
TEST(ClientClaim, WithoutLocksMarksClaimTheNumbersAndLaterStartsTakeThemAgain) {
    namespace fs = std::filesystem;
    const std::uint32_t before = NodeID::defaultClient();
    QTemporaryDir folder;
    const fs::path claims = folder.path().toStdString() + "/pelto";
    SettingsStore settings((folder.path() + QStringLiteral("/settings.ini")).toStdString());
    settings.set("PeltoClientID", SettingValue(std::int64_t{17}));
    const auto start = [&] {
        AppLaunch::settleClientNumber(settings);
        ClientClaim claim = ClientClaim::take(settings, claims, true);
        EXPECT_EQ(claim.client(), NodeID::defaultClient());
        EXPECT_TRUE(claim.locked());
        return claim;
    };
    std::set<std::uint32_t> used;
    for (int run = 0; run < 1100; ++run)
        used.insert(start().client());
    EXPECT_EQ(used, std::set<std::uint32_t>{17u}) << "starts one after another took new numbers";

    std::optional<ClientClaim> first = start(), second = start();
    EXPECT_EQ(first->client(), 17u);
    EXPECT_NE(second->client(), 17u) << "two running processes share a client number";
    const std::uint32_t beside = second->client();
    first.reset();
    second.reset();
    first = start();
    second = start();
    EXPECT_EQ(std::set({first->client(), second->client()}), std::set({17u, beside}));
    second.reset();
    first.reset();

    // A mark whose process no longer runs is taken over; one whose process runs is not.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    struct Left {
        const char* what;
        std::string mark;
        bool taken;
    };
    AppLaunch::settleClientNumber(settings);
    const ClientClaim running = ClientClaim::take(settings, claims, true);
    ASSERT_EQ(running.client(), 17u);
    const std::string runningMark = [&] {
        std::string text;
        std::getline(std::ifstream(claims / "client-17.mark"), text);
        return text + "\n";
    }();
    for (const Left& left : {Left{"by a process that was killed", boot + " " + std::to_string(gone) + " 1\n", true},
                             Left{"before the computer restarted", "0-0-0 1 1\n", true},
                             Left{"by a process that runs", runningMark, false}}) {
        SCOPED_TRACE(left.what);
        std::ofstream(claims / ("client-" + std::to_string(beside) + ".mark")) << left.mark;
        AppLaunch::settleClientNumber(settings);
        const ClientClaim claim = ClientClaim::take(settings, claims, true);
        EXPECT_EQ(claim.client() == beside, left.taken);
        EXPECT_NE(claim.client(), 17u);
        fs::remove(claims / ("client-" + std::to_string(beside) + ".mark"));
    }
    NodeID::setDefaultClient(before);
}

} // namespace pelto::clientclaimtest
