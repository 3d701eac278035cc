// The client number each running process of one profile claims: the installation's for the first,
// another for each process beside it, the same few again at later starts.

#include "app/shell/ClientClaim.h"
#include "app/shell/AppLaunch.h"
#include "core/model/NodeID.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <set>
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

} // namespace pelto::clientclaimtest
