// Three copies of the real program, each a process with a home of its own in a network namespace of
// its own (joined through a bridge by veth, since the live link ignores loopback), on one embedded
// sharing store. They are driven from outside, as a person's desktop and an agent would: invitation
// and share links arrive through xdg-open and the launcher entry, or a second launch, which hand them
// over the local socket; edits and refusals go through each copy's MCP server. A fake invitation web
// service answers on the loopback of every namespace. Waits are bounded loops on the copies' answers.
//
// What nothing outside the window can do is done here on the store instead: the owner's first share
// is made through the sharing library on the owner's account before its copy starts, and the end of
// sharing is the project's zone removed from the store. Gestures (and so live previews) cannot be
// driven from outside at all.
//
// Needs root (network namespaces) and ip; skipped with the reason otherwise. Every namespace and
// every process goes when the test ends, whether it passed or not; namespaces left by a killed run
// are removed by the next.

#include "CopiesHarness.h"

namespace pelto::namespacedcopiestest {

// Alice owns "Plans" and invites Bob by an invitation link; Carol has the share's view link. Bob's
// link reaches his running copy through xdg-open, whose launch hands it over and ends; his copy
// redeems the token, Alice's copy admits him through the invitation service and the file opens for
// Bob. Edits travel both ways and the live links speak over the veths. Carol's copy opens the view
// link, refuses an agent's edit as view only, and writes the sealed guest record by which the members
// see her. All three end with the same layers; once the project is gone each keeps a plain file.
TEST(NamespacedCopies, AnInviteeJoinsThroughTheHandOverAndEditsTravelBetweenCopiesInTheirOwnNamespaces) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;

    Network network({"alice", "bob", "carol"});
    ASSERT_TRUE(network.ok);
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    fs::create_directories(root / "store");
    const fs::path store = root / "store" / "cloud.db";

    // The accounts are fixed here, so that this test may act as Alice on the store and knows Carol's.
    const std::string alice = "_0a1b2c3d4e5f60718293a4b5c6d7e8f9",
                      carol = "_c0c1c2c3c4c5c6c7c8c9cacbcccdcecf";
    App aliceApp(root / "alice", network.ns("alice"), store);
    App bobApp(root / "bob", network.ns("bob"), store);
    App carolApp(root / "carol", network.ns("carol"), store);
    {
        SettingsStore settings(carolApp.settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(carol));
        settings.sync();
    }

    // Alice shares "Plans": the project, its snapshot and a share whose link gives view access.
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
    std::string viewLink;
    {
        std::ifstream in(plans, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        cloud::Share share = asAlice.createProject(ref, bytes);
        share.publicPermission = cloud::SharePermission::readOnly;
        viewLink = asAlice.backend().saveShare(share).url;
        ASSERT_FALSE(viewLink.empty());
        SettingsStore settings(aliceApp.settingsFile().string());
        settings.set("PeltoCloudAccount", SettingValue(alice));
        CloudProjectStore(settings, aliceApp.dataHome()).remember(ref, plans);
        // Alice has just sent an invitation by e-mail, so her copy checks for redeemed ones.
        EmailInvites::markSent(static_cast<double>(QDateTime::currentSecsSinceEpoch()), settings);
        settings.sync();
    }

    FakeInvitations service;
    service.token = "Tok3n-for-Bob_0123456789abcdef";
    service.zone = ref.zoneName;
    ASSERT_TRUE(service.listen({network.ns("alice"), network.ns("bob"), network.ns("carol")}));

    // Bob's copy runs; the desktop hands it the invitation link: through xdg-open and the launcher
    // entry where xdg-open is installed, else through the second launch that entry makes.
    ASSERT_TRUE(bobApp.start({})) << bobApp.output();
    const std::string invitation = "pelto://invite/" + service.token;
    if (run("command -v xdg-open")) {
        EXPECT_EQ(bobApp.xdgOpen(invitation), 0);
    } else {
        std::printf("xdg-open is not installed: the link goes straight to a second launch\n");
        EXPECT_EQ(bobApp.launchAgain({QString::fromStdString(invitation)}), 0);
    }
    EXPECT_EQ(bobApp.programsInNamespace(), 1u) << "the launch ran a copy of its own";
    ASSERT_TRUE(spinUntil([&] { return !service.user.empty() || !bobApp.running(); }))
        << "the join dialog never redeemed the token";
    ASSERT_TRUE(bobApp.running()) << bobApp.output();
    EXPECT_FALSE(service.asked("/v1/done")) << "nobody admitted Bob yet";

    // Alice's copy opens her file, finds the redeemed invitation and admits Bob; his dialog's poll then
    // hears "ready" and his copy opens the file.
    ASSERT_TRUE(aliceApp.start({QString::fromStdString(plans.string())})) << aliceApp.output();
    ASSERT_TRUE(spinUntil([&] { return !service.shareURL.empty(); })) << "Alice's copy never admitted Bob";
    ASSERT_TRUE(bobApp.answersWith("get_basic_info", Json::object(), "Plans"));
    EXPECT_TRUE(bobApp.running()) << bobApp.output();

    // Edits travel both ways.
    EXPECT_EQ(aliceApp.call("create_nodes", rectangle("From Alice", 0)).find("isError\":true"),
              std::string::npos);
    EXPECT_TRUE(bobApp.answersWith("get_tree", {{"depth", 3}}, "From Alice"));
    EXPECT_EQ(bobApp.call("create_nodes", rectangle("From Bob", 100)).find("isError\":true"),
              std::string::npos);
    EXPECT_TRUE(aliceApp.answersWith("get_tree", {{"depth", 3}}, "From Bob"));

    // The copies' live links reach each other over the veths: each namespace receives datagrams, and
    // only the links speak UDP there.
    EXPECT_TRUE(spinUntil([&] { return aliceApp.datagramsIn() >= 8 && bobApp.datagramsIn() >= 8; }))
        << "Alice received " << aliceApp.datagramsIn() << " datagrams, Bob " << bobApp.datagramsIn();

    // Carol is handed the view link by a second launch: her copy shows the file with both edits and
    // refuses to change it.
    ASSERT_TRUE(carolApp.start({})) << carolApp.output();
    EXPECT_EQ(carolApp.launchAgain({QString::fromStdString(viewLink)}), 0);
    ASSERT_TRUE(carolApp.answersWith("get_tree", {{"depth", 3}}, "From Bob"));
    EXPECT_TRUE(carolApp.answersWith("create_nodes", rectangle("From Carol", 200), "This file is view only"));
    EXPECT_EQ(aliceApp.call("get_tree", {{"depth", 3}}).find("From Carol"), std::string::npos);

    // The members see Carol through her sealed guest record, which opens with the room's secret.
    bool seen = false;
    EXPECT_TRUE(spinUntil([&] {
        const auto secret = Guests::roomSecret(asAlice, ref, false);
        if (!secret)
            return false;
        const std::optional<cloud::Share> now = asAlice.share(ref);
        std::vector<std::string> names;
        for (const cloud::Participant& p : now ? now->participants : std::vector<cloud::Participant>{})
            names.push_back(Guests::guestRecordName(*secret, p.participantID));
        const auto guests = Guests::fetchGuests(asAlice, names);
        for (const Guests::GuestRecord& g : guests.value_or(std::vector<Guests::GuestRecord>{}))
            seen = seen || (g.author == carol && Guests::openGuest(g.data, *secret).has_value());
        return seen;
    })) << "no guest record of Carol's";

    // Every copy ends with the same layers.
    std::string aliceTree, bobTree, carolTree;
    EXPECT_TRUE(spinUntil([&] {
        aliceTree = treeOf(aliceApp), bobTree = treeOf(bobApp), carolTree = treeOf(carolApp);
        return !aliceTree.empty() && aliceTree == bobTree && aliceTree == carolTree;
    })) << "Alice: "
        << aliceTree << "\nBob: " << bobTree << "\nCarol: " << carolTree;

    // Bob's session ends as a desktop's logout ends it (SIGTERM). His copy takes its presence out of
    // the zone on the way, so that nobody sees a ghost of him for the time a silent peer stays; then
    // he opens his copy of the file again.
    const auto presenceOfBob = [&] {
        int count = 0;
        const cloud::ZoneChanges changes = asAlice.backend().fetchZoneChanges(
            cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 1000);
        for (const cloud::Record& r : changes.changed)
            if (r.recordType == "Presence" && r.lastModifiedUserRecordName != cloud::kCurrentUserDefaultName &&
                r.lastModifiedUserRecordName != carol)
                ++count;
        return count;
    };
    const fs::path bobsCopy = documentFile(bobApp);
    EXPECT_TRUE(spinUntil([&] { return presenceOfBob() > 0; })) << "Bob's copy never showed its presence";
    EXPECT_EQ(bobApp.stop(), 0) << bobApp.output();
    EXPECT_EQ(presenceOfBob(), 0) << "Bob's presence outlived his copy";
    ASSERT_TRUE(bobApp.start({QString::fromStdString(bobsCopy.string())})) << bobApp.output();
    ASSERT_TRUE(bobApp.answersWith("get_tree", {{"depth", 3}}, "From Bob"));

    // The project goes from the store (as when Alice stops sharing): every copy keeps its file as a
    // plain one, and Carol's, no longer a view of somebody else's file, takes edits again.
    asAlice.backend().deleteZone(CloudSharing::zoneID(ref));
    EXPECT_TRUE(carolApp.answersWith("create_nodes", rectangle("Carol's own", 300), "\"isError\":false"));
    EXPECT_TRUE(aliceApp.answersWith("create_nodes", rectangle("Alice's own", 400), "\"isError\":false"));
    EXPECT_TRUE(bobApp.answersWith("create_nodes", rectangle("Bob's own", 500), "\"isError\":false"));
    EXPECT_EQ(documentFile(aliceApp), plans);
    const fs::path bobsFile = documentFile(bobApp);
    EXPECT_EQ(bobsFile.parent_path().filename(), "Shared");
    EXPECT_TRUE(fs::is_regular_file(bobsFile)) << bobsFile;

    // Each copy ends cleanly when the session ends.
    for (App* app : {&aliceApp, &bobApp, &carolApp}) {
        EXPECT_TRUE(app->running());
        EXPECT_EQ(app->stop(), 0) << app->output();
    }
}

} // namespace pelto::namespacedcopiestest
