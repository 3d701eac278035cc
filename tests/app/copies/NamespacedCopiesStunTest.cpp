// Two copies of the real program behind home routers that refuse port mapping, on one embedded
// sharing store: their live links meet only through the public addresses the STUN server of their
// settings tells them. Needs root, ip, nft and coturn; skipped with the reason otherwise.

#include "CopiesHarness.h"

namespace pelto::namespacedcopiestest {

// Alice and Bob are each behind a home router that refuses port mapping and keeps the mapped port
// for every destination. Their local addresses are on two private networks, so only the public
// addresses a STUN server tells them let their live links meet: with the STUN server set in each
// copy's settings (as the Sharing Account sheet stores it), datagrams go from each router to the
// other's public address and reach each copy. Bob opens the file by its share link, which lets anyone
// with it edit.
TEST(NamespacedCopies, CopiesBehindRoutersThatRefusePortMappingMeetThroughTheStunServerOfTheirSettings) {
    if (const std::string why = whyUnavailable({{"nft", "nftables"}, {"turnserver", "coturn"}}); !why.empty())
        GTEST_SKIP() << why;

    RoutedNetwork network({"natalice", "natbob"});
    ASSERT_TRUE(network.ok);
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    fs::create_directories(root / "store");
    const fs::path store = root / "store" / "cloud.db";
    Coturn stun;
    ASSERT_TRUE(stun.start(network.ns("stun"), root / "coturn"));

    const std::string alice = "_0a1b2c3d4e5f60718293a4b5c6d7e8f9", bob = "_b0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
    App aliceApp(root / "alice", network.ns("natalice"), store);
    App bobApp(root / "bob", network.ns("natbob"), store);
    const fs::path plans = aliceApp.work() / "Plans.pelt";
    {
        Document document;
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
        std::ofstream(plans, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
    cloud::StoreOptions options;
    options.assetCache = root / "store" / "assets";
    CloudSharing asAlice(std::make_shared<cloud::SqliteBackend>(store, alice, options));
    std::string editLink;
    {
        std::ifstream in(plans, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        cloud::Share share = asAlice.createProject(ref, bytes);
        share.publicPermission = cloud::SharePermission::readWrite;
        editLink = asAlice.backend().saveShare(share).url;
        ASSERT_FALSE(editLink.empty());
    }
    for (const auto& [app, account] : {std::pair{&aliceApp, alice}, std::pair{&bobApp, bob}}) {
        SettingsStore settings(app->settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(account));
        settings.set("PeltoStunServer", SettingValue(std::string("203.0.113.10:3478")));
        if (app == &aliceApp)
            CloudProjectStore(settings, aliceApp.dataHome()).remember(ref, plans);
        settings.sync();
    }

    ASSERT_TRUE(aliceApp.start({QString::fromStdString(plans.string())})) << aliceApp.output();
    ASSERT_TRUE(bobApp.start({})) << bobApp.output();
    EXPECT_EQ(bobApp.launchAgain({QString::fromStdString(editLink)}), 0);
    ASSERT_TRUE(bobApp.answersWith("get_basic_info", Json::object(), "Plans"));
    EXPECT_EQ(bobApp.call("create_nodes", rectangle("From Bob", 0)).find("isError\":true"),
              std::string::npos);
    EXPECT_TRUE(aliceApp.answersWith("get_tree", {{"depth", 3}}, "From Bob"));

    EXPECT_TRUE(spinUntil([&] {
        return network.forwardedToPeers("natalice") >= 8 && network.forwardedToPeers("natbob") >= 8 &&
               aliceApp.datagramsIn() >= 8 && bobApp.datagramsIn() >= 8;
    })) << "Alice's router forwarded "
        << network.forwardedToPeers("natalice") << " datagrams to Bob's public address, Bob's "
        << network.forwardedToPeers("natbob") << "; Alice received " << aliceApp.datagramsIn() << ", Bob "
        << bobApp.datagramsIn() << "\n"
        << stun.output();

    for (App* app : {&aliceApp, &bobApp}) {
        EXPECT_TRUE(app->running());
        EXPECT_EQ(app->stop(), 0) << app->output();
    }
}

} // namespace pelto::namespacedcopiestest
