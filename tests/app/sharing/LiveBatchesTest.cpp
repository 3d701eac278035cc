// What the presence sync takes from the live link: committed batches only from peers known to
// write, previews only from known peers, and the view-only toast at most once per 4 s.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"
#include "cloud/SharePeople.h"
#include "cloud/livelink/Datagram.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/document/sync/DocumentSync.h"

namespace livebatchestest {

using namespace pelto;
using namespace pelto::sharetesting;

std::vector<std::uint8_t> batchEvent(std::uint32_t client, const std::string& name) {
    SyncBatch b;
    b.stamp = {1, client};
    b.changes.push_back(SyncChange::documentName(name));
    const std::string text = encodeLiveEvent(LiveEvent{b});
    return {text.begin(), text.end()};
}

constexpr auto eventKind = static_cast<std::uint8_t>(livelink::Kind::event);

class LiveBatches : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ref = sharedProject();
        owner = side(alice, "alice");
        e = editor(1, "Plans.pelt");
        owner->projects->remember(ref, file("Plans.pelt"));
        owner->controller->connect(*e, ref, false);
        sync = owner->controller->presence(*e);
    }

    /// A presence record of `client` written by the account `author` (none: no author known).
    void present(std::uint32_t client, std::optional<std::string> author) {
        PresenceState s;
        s.name = "Peer " + std::to_string(client);
        sync->received({CloudPresenceEntry{client, s, now, std::move(author)}}, {});
    }

    CloudProjectRef ref;
    std::unique_ptr<Side> owner;
    std::unique_ptr<Editor> e;
    PresenceSync* sync = nullptr;
};

TEST_F(LiveBatches, BatchesOverTheLinkAreTakenOnlyFromKnownWriters) {
    struct Case {
        const char* label;
        std::optional<std::string> author; ///< "alice", "carol", "bob", "nobody", or no author
        bool withRecord;
        bool rolesRead;
        bool publicEdit;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"a read-write member", "carol", true, true, false, true},
        {"the owner on another machine", "alice", true, true, false, true},
        {"a viewer", "bob", true, true, false, false},
        {"a record without author", std::nullopt, true, true, false, false},
        {"a writer before the roles are read", "carol", true, false, false, false},
        {"a client with no presence record", "carol", false, true, false, false},
        {"anyone may edit through the link", "nobody", true, true, true, true},
    };
    const std::map<std::string, std::string> users = {{"alice", cloud::kCurrentUserDefaultName},
                                                      {"carol", carol->currentUserRecordName()},
                                                      {"bob", bob->currentUserRecordName()},
                                                      {"nobody", "_no_such_user"}};
    std::uint32_t client = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.publicEdit) {
            auto share = *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
            share.publicPermission = cloud::SharePermission::readWrite;
            alice->saveShare(share);
        }
        ++client;
        if (c.withRecord)
            present(client, c.author ? std::optional<std::string>(users.at(*c.author)) : std::nullopt);
        if (c.rolesRead) {
            sync->readShare();
            settle();
        }
        const std::string name = std::string("From ") + c.label;
        if (!c.rolesRead) {
            // A fresh sync of another editor whose roles have not come back yet.
            auto other = editor(2, "Other.pelt");
            owner->projects->remember(ref, file("Other.pelt"));
            owner->controller->connect(*other, ref, true);
            PresenceSync* fresh = owner->controller->presence(*other);
            PresenceState s;
            fresh->received({CloudPresenceEntry{client, s, now, users.at(*c.author)}}, {});
            EXPECT_FALSE(fresh->rolesKnown());
            fresh->receivedMessage(client, eventKind, batchEvent(client, name));
            EXPECT_NE(other->document().name, name);
            EXPECT_EQ(fresh->refusedBatches(), 1);
            owner->controller->disconnect(*other);
            continue;
        }
        sync->receivedMessage(client, eventKind, batchEvent(client, name));
        EXPECT_EQ(e->document().name == name, c.applied);
    }
}

TEST_F(LiveBatches, ADemotedMembersBatchesStopWhenTheRolesAreReadAgain) {
    const std::uint32_t client = 21;
    present(client, carol->currentUserRecordName());
    sync->readShare();
    settle();
    sync->receivedMessage(client, eventKind, batchEvent(client, "While writing"));
    EXPECT_EQ(e->document().name, "While writing");

    // Carol's presence record stays as it was; only the share says she may no longer write.
    auto share = *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
    for (auto& p : share.participants)
        if (p.identity.userRecordName == carol->currentUserRecordName())
            p.permission = cloud::SharePermission::readOnly;
    alice->saveShare(share);
    sync->readShare();
    settle();
    SyncBatch later;
    later.stamp = {2, client};
    later.changes.push_back(SyncChange::documentName("After demotion"));
    const std::string text = encodeLiveEvent(LiveEvent{later});
    sync->receivedMessage(client, eventKind, {text.begin(), text.end()});
    EXPECT_EQ(e->document().name, "While writing");
    EXPECT_FALSE(sync->knownWriter(client));
}

TEST_F(LiveBatches, ADemotionMadeElsewhereReachesEveryCopyWithTheZonesNextChanges) {
    // Carol writes from her own copy; alice demotes her from another computer of hers, so neither
    // copy's own share actions run. No heartbeat runs either: only the zone's change feed tells them.
    auto writer = side(carol, "carol");
    auto copy = editor(5, "Joined.pelt");
    writer->projects->remember(joined(ref), file("Joined.pelt"));
    writer->controller->connect(*copy, joined(ref), false);
    settle();
    ASSERT_TRUE(copy->canEdit());
    present(5, carol->currentUserRecordName());
    settle();
    ASSERT_TRUE(sync->knownWriter(5));

    auto laptop = side(alice, "alice-laptop");
    auto elsewhere = editor(7, "Plans.pelt");
    laptop->projects->remember(ref, file("Plans.pelt"));
    laptop->controller->connect(*elsewhere, ref, false);
    settle();
    std::string carolID;
    for (const auto& member : elsewhere->sharing().members())
        if (member.user == carol->currentUserRecordName())
            carolID = member.id;
    ASSERT_FALSE(carolID.empty());
    ShareRequest request;
    request.action = "setRole";
    request.member = carolID;
    request.canEdit = false;
    laptop->controller->dispatch(elsewhere.get(), request);
    settle();

    // The store announces the change; both copies look at the zone at once.
    owner->transports.back()->wake();
    writer->transports.back()->wake();
    settle();
    EXPECT_FALSE(copy->canEdit());
    EXPECT_FALSE(writer->transports.back()->writable());
    EXPECT_FALSE(sync->knownWriter(5));
    sync->receivedMessage(5, eventKind, batchEvent(5, "After demotion"));
    EXPECT_NE(e->document().name, "After demotion");
    EXPECT_EQ(sync->refusedBatches(), 1);
}

TEST_F(LiveBatches, ABatchStampedWithAnotherClientIsRefused) {
    present(31, carol->currentUserRecordName());
    present(32, carol->currentUserRecordName());
    sync->readShare();
    settle();
    sync->receivedMessage(31, eventKind, batchEvent(32, "Borrowed stamp"));
    EXPECT_NE(e->document().name, "Borrowed stamp");
}

TEST_F(LiveBatches, DamagedEventsAndPreviewsAreDropped) {
    present(41, carol->currentUserRecordName());
    sync->readShare();
    settle();
    const std::vector<std::vector<std::uint8_t>> payloads = {
        {}, {'{'}, {'[', '1', ']'}, std::vector<std::uint8_t>(2000, '['), {'{', '}'}};
    for (const auto& payload : payloads) {
        sync->receivedMessage(41, eventKind, payload);
        sync->receivedMessage(41, static_cast<std::uint8_t>(livelink::Kind::preview), payload);
    }
    EXPECT_EQ(e->document().name, "Untitled");
}

TEST_F(LiveBatches, PeersSilentFor90SecondsAreDropped) {
    present(51, carol->currentUserRecordName());
    EXPECT_EQ(e->presence().peers().size(), 1u);
    now += 89.9;
    sync->heartbeat();
    EXPECT_EQ(e->presence().peers().size(), 1u);
    now += 0.1;
    sync->heartbeat();
    EXPECT_TRUE(e->presence().peers().empty());
    EXPECT_TRUE(sync->others().empty());
}

TEST_F(LiveBatches, OwnRecordsAndLiveStatesOfUnknownClientsAreIgnored) {
    present(e->document().clientID(), alice->currentUserRecordName());
    EXPECT_TRUE(sync->others().empty());
    PresenceState live;
    live.name = "Stranger";
    sync->receivedLive(61, live);
    EXPECT_TRUE(sync->others().empty());
    EXPECT_TRUE(e->presence().live().empty());
    present(61, carol->currentUserRecordName());
    sync->receivedLive(61, live);
    EXPECT_EQ(sync->others().at(61).state.name, "Stranger");
}

TEST_F(LiveBatches, AViewerHearsViewOnlyOncePerFourSeconds) {
    auto viewer = side(bob, "bob");
    auto copy = editor(3, "Joined.pelt");
    viewer->projects->remember(joined(ref), file("Joined.pelt"));
    viewer->controller->connect(*copy, joined(ref), false);
    settle();
    EXPECT_FALSE(copy->canEdit());
    for (double at : {0.0, 1.0, 3.9, 4.0, 4.5, 8.1}) {
        now = 2000 + at;
        copy->undo();
    }
    EXPECT_EQ(viewer->toasts, (std::vector<std::string>{"This file is view only", "This file is view only",
                                                          "This file is view only"}));
    EXPECT_EQ(viewer->settings->boolean(std::string(PresenceSync::canEditKey) + ref.zoneName), false);
}

TEST_F(LiveBatches, AMemberStartsWithTheRightLastStoredAndTheOwnerAlwaysWrites) {
    struct Case {
        const char* label;
        bool owner;
        std::optional<bool> stored;
        bool startsEditable;
    };
    const std::vector<Case> cases = {
        {"member stored read-only", false, false, false},
        {"member stored writable", false, true, true},
        {"member with nothing stored", false, std::nullopt, true},
        {"owner ignores a stored read-only", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = side(c.owner ? alice : carol, std::string("right-") + c.label);
        const CloudProjectRef r = c.owner ? ref : joined(ref);
        if (c.stored)
            s->settings->set(std::string(PresenceSync::canEditKey) + r.zoneName, SettingValue(*c.stored));
        auto copy = editor(4, "Copy.pelt");
        s->controller->connect(*copy, r, true);
        EXPECT_EQ(copy->canEdit(), c.startsEditable);
        s->controller->disconnect(*copy);
    }
}

} // namespace livebatchestest

namespace livebatchestest {

TEST_F(LiveBatches, APeersPreviewGoesAtItsDeadline) {
    struct Case {
        const char* label;
        bool ended;
        double kept;
    };
    const std::vector<Case> cases = {{"previews stopped", false, 10}, {"ended without its batch", true, 60}};
    std::uint32_t client = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++client;
        present(client, carol->currentUserRecordName());
        sync->readShare();
        settle();
        // A peer drags a frame it made: the preview holds the new layer's change.
        Document before;
        before.setClientID(client);
        Document theirs = before;
        const NodeID frame = theirs.create(NodeKind::frame, "Dragged", theirs.pages().front());
        const std::vector<NodeID> touched{frame};
        const std::vector<SyncChange> changes = DocumentSync::syncChanges(theirs, before, touched, DocumentLevel::excluded);
        ASSERT_FALSE(changes.empty());
        const std::string text = writeJson(encodeJson(changes));
        sync->receivedMessage(client, static_cast<std::uint8_t>(livelink::Kind::preview), {text.begin(), text.end()});
        ASSERT_TRUE(e->previewingClients().contains(client));
        if (c.ended) {
            SyncStamp never{99, client};
            const std::string end = encodeLiveEvent(LiveEvent{LiveEvent::PreviewEnd{never}});
            sync->receivedMessage(client, eventKind, {end.begin(), end.end()});
        }
        now += c.kept - 0.1;
        sync->tickPreviews();
        EXPECT_TRUE(e->previewingClients().contains(client));
        now += 0.2;
        sync->tickPreviews();
        EXPECT_FALSE(e->previewingClients().contains(client));
    }
}

} // namespace livebatchestest

namespace livebatchestest {

std::vector<std::uint8_t> previewOf(std::uint32_t client, const std::string& name) {
    Document before;
    before.setClientID(client);
    Document theirs = before;
    const NodeID frame = theirs.create(NodeKind::frame, name, theirs.pages().front());
    const std::vector<NodeID> touched{frame};
    const std::string text =
        writeJson(encodeJson(DocumentSync::syncChanges(theirs, before, touched, DocumentLevel::excluded)));
    return {text.begin(), text.end()};
}

// Peers' previews wait, only the newest of each, and are shown together at most 120 times a second:
// previews arriving within 1/120 s of the last showing are shown once, as the newest, and those they
// replaced are never decoded. A preview end shows a preview still waiting before it ends it.
TEST_F(LiveBatches, PeersPreviewsAreShownAtMost120TimesASecondAndOnlyTheNewest) {
    owner->controller->disconnect(*e);
    owner->presenceTimers = true;
    owner->controller = makeController(*owner);
    owner->controller->connect(*e, ref, false);
    sync = owner->controller->presence(*e);
    ASSERT_TRUE(sync);
    constexpr auto previewKind = static_cast<std::uint8_t>(livelink::Kind::preview);
    present(91, carol->currentUserRecordName());
    present(92, carol->currentUserRecordName());

    sync->receivedMessage(91, previewKind, previewOf(91, "First"));
    EXPECT_EQ(sync->previewsShown(), 1) << "the first preview is shown at once";
    EXPECT_TRUE(e->previewingClients().contains(91));

    // Within the gap: a damaged preview, replaced by a good one before its turn, and another peer's.
    const std::string damaged = "[{\"no";
    sync->receivedMessage(91, previewKind, {damaged.begin(), damaged.end()});
    sync->receivedMessage(91, previewKind, previewOf(91, "Third"));
    sync->receivedMessage(92, previewKind, previewOf(92, "Other"));
    EXPECT_EQ(sync->previewsShown(), 1) << "nothing more within 1/120 s of the last showing";
    EXPECT_FALSE(e->previewingClients().contains(92));
    advance(PresenceSync::previewShowGap / 2);
    EXPECT_EQ(sync->previewsShown(), 1);
    advance(PresenceSync::previewShowGap);
    EXPECT_EQ(sync->previewsShown(), 3) << "the newest of each peer, shown together";
    EXPECT_TRUE(e->previewingClients().contains(92));

    // A preview end shows the preview still waiting first; the batch drops a waiting one.
    sync->receivedMessage(92, previewKind, previewOf(92, "Other, moved"));
    EXPECT_EQ(sync->previewsShown(), 3);
    const std::string end = encodeLiveEvent(LiveEvent{LiveEvent::PreviewEnd{std::nullopt}});
    sync->receivedMessage(92, eventKind, {end.begin(), end.end()});
    EXPECT_EQ(sync->previewsShown(), 4);
    EXPECT_FALSE(e->previewingClients().contains(92)) << "ended without a stamp: removed at once";
    advance(1);
    EXPECT_EQ(sync->previewsShown(), 4) << "nothing waits any more";
}

} // namespace livebatchestest

namespace livebatchestest {

PresenceState at(double x, std::optional<std::int64_t> profile = std::nullopt, std::string key = "k1") {
    PresenceState s;
    s.name = "Carol";
    s.cursor = Point{x, x};
    s.profile = profile;
    LiveEndpoint endpoint;
    endpoint.key = std::move(key);
    s.live = endpoint;
    return s;
}

// A record written before the last live state keeps what the link told, but takes the record's
// endpoint and profile, and the peer's seen time never moves back. Once the link is lost, its last
// position stays until a record newer than it arrives.
TEST_F(LiveBatches, RecordsOlderThanTheLinkKeepTheLiveStateUntilANewerOneArrives) {
    const std::uint32_t carolClient = 71;
    const std::string carolUser = carol->currentUserRecordName();
    sync->received({CloudPresenceEntry{carolClient, at(1), now, carolUser}}, {});
    now += 5;
    sync->receivedLive(carolClient, at(5));
    const double liveAt = now;
    sync->received({CloudPresenceEntry{carolClient, at(3, 4, "k2"), liveAt - 2, carolUser}}, {});
    const PresenceState& kept = sync->others().at(carolClient).state;
    EXPECT_EQ(kept.cursor, (Point{1, 1})) << "the older record does not undo what the link said";
    EXPECT_EQ(kept.live->key, "k2") << "but its endpoint is taken";
    EXPECT_EQ(kept.profile, 4);
    EXPECT_EQ(sync->others().at(carolClient).seen, liveAt) << "seen never moves back";
    EXPECT_EQ(e->presence().state(e->presence().peers().front()).cursor, (Point{5, 5}));

    // The link goes: the last live position is kept, and an older record still does not undo it.
    sync->connectionChanged(carolClient, false);
    EXPECT_TRUE(e->presence().live().empty());
    EXPECT_EQ(sync->others().at(carolClient).state.cursor, (Point{5, 5}));
    sync->received({CloudPresenceEntry{carolClient, at(4), liveAt - 1, carolUser}}, {});
    EXPECT_EQ(sync->others().at(carolClient).state.cursor, (Point{5, 5}));
    now += 5;
    sync->received({CloudPresenceEntry{carolClient, at(10), now, carolUser}}, {});
    EXPECT_EQ(sync->others().at(carolClient).state.cursor, (Point{10, 10})) << "a newer record wins";
}

} // namespace livebatchestest

namespace livebatchestest {

// Following a person shows their view fitted into this one: when this window's view changes size, the
// followed view is fitted again.
TEST_F(LiveBatches, FollowingFitsTheFollowedViewAgainWhenThisViewIsResized) {
    e->setViewSize({1000, 800});
    PresenceState carolState;
    carolState.name = "Carol";
    carolState.view = ViewState{{500, 400}, 1, {1000, 800}};
    sync->received({CloudPresenceEntry{83, carolState, now, carol->currentUserRecordName()}}, {});
    e->presence().setFollowing(83);
    e->follow(carolState);
    EXPECT_DOUBLE_EQ(e->viewport().zoom, 1);

    e->setViewSize({500, 400});
    EXPECT_DOUBLE_EQ(e->viewport().zoom, 0.5) << "the followed view fits the smaller window";
    EXPECT_EQ(e->presence().following(), std::optional<std::uint32_t>(83)) << "still following";
    const Viewport& v = e->viewport();
    EXPECT_DOUBLE_EQ(v.origin.x + 500 * 0.5 / v.zoom, 500) << "centred on the followed centre";
}

} // namespace livebatchestest

namespace livebatchestest {

// This machine forwards others' datagrams only while the network costs nothing and the system does
// not save power; a change of the power profile applies at once.
TEST_F(LiveBatches, ThisMachineRelaysForNobodyWhileTheSystemSavesPower) {
    EXPECT_TRUE(sync->relaying());
    owner->lowPower = true;
    owner->controller->powerChanged();
    EXPECT_FALSE(sync->relaying());
    owner->lowPower = false;
    owner->controller->powerChanged();
    EXPECT_TRUE(sync->relaying());

    // A document connected while saving power starts without relaying.
    owner->lowPower = true;
    auto other = editor(9, "Other.pelt");
    owner->projects->remember(ref, file("Other.pelt"));
    owner->controller->connect(*other, ref, false);
    EXPECT_FALSE(owner->controller->presence(*other)->relaying());
}

} // namespace livebatchestest

namespace livebatchestest {

// While the link hears every peer, the presence record in the store is not rewritten for each
// change: the link carries it. The record catches up when a peer's link is lost, and at the heartbeat
// every twentieth second; it keeps at most 200 selected layers.
TEST_F(LiveBatches, WhileTheLinkHearsEveryoneTheRecordWaitsForALostLinkOrTheHeartbeat) {
    // Nobody views: no viewer needs the record.
    auto share = *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
    std::erase_if(share.participants, [&](const cloud::Participant& p) {
        return p.identity.userRecordName == bob->currentUserRecordName();
    });
    alice->saveShare(share);
    sync->readShare();
    settle();
    std::vector<NodeID> layers;
    e->edit([&](Document& d) {
        for (int i = 0; i < 250; ++i)
            layers.push_back(d.create(NodeKind::frame, "Frame", d.pages().front()));
    });
    e->commit("Add frames", false);
    // How many selected layers the own presence record in the store holds; none without a record.
    auto stored = [&]() -> std::optional<std::size_t> {
        const std::string name = "presence-" + std::to_string(e->document().clientID());
        auto found = alice->fetchRecords(cloud::Scope::privateDatabase, {{name, CloudSharing::zoneID(ref)}});
        if (found.empty() || !found[0].record)
            return std::nullopt;
        auto entry = CloudTransport::decodePresence(*found[0].record);
        return entry ? std::optional(entry->state.selection.size()) : std::nullopt;
    };
    const std::uint32_t carolClient = 71;
    present(carolClient, carol->currentUserRecordName());
    struct Case {
        const char* label;
        std::size_t selected;
        std::function<void()> writeNow;
    };
    const std::vector<Case> cases = {
        {"the link to the peer is lost", 250, [&] { sync->connectionChanged(carolClient, false); }},
        {"the heartbeat", 120,
         [&] {
             for (int i = 0; i < 4; ++i)
                 sync->heartbeat();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PresenceState live;
        live.name = "Carol";
        sync->receivedLive(carolClient, live);
        advance(1.1);
        const auto before = stored();
        e->select(
            std::vector<NodeID>(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(c.selected)));
        advance(1.1);
        EXPECT_EQ(stored(), before) << "the link carries the change; the record is not rewritten";
        c.writeNow();
        advance(1.1);
        EXPECT_EQ(stored(), std::min<std::size_t>(c.selected, PresenceSync::recordSelection));
    }
}

} // namespace livebatchestest

namespace livebatchestest {

// A peer is the person its presence record's author is: a live state that claims another user or
// profile changes neither, also after the link is lost and the last live state is kept.
TEST_F(LiveBatches, ALiveStateCannotClaimAnotherPerson) {
    const std::uint32_t client = 81;
    const std::string carolUser = carol->currentUserRecordName();
    present(client, carolUser);
    PresenceState claim;
    claim.name = "Peer 81";
    claim.cursor = Point{4, 4};
    claim.user = bob->currentUserRecordName();
    claim.profile = 99;
    sync->receivedLive(client, claim);
    ASSERT_EQ(e->presence().peers().size(), 1u);
    const PresenceState shown = e->presence().state(e->presence().peers().front());
    EXPECT_EQ(shown.cursor, (Point{4, 4}));
    EXPECT_EQ(shown.user, carolUser);
    EXPECT_NE(shown.profile, 99);
    sync->connectionChanged(client, false);
    EXPECT_EQ(sync->others().at(client).state.user, carolUser);
    EXPECT_NE(sync->others().at(client).state.profile, 99);
}

} // namespace livebatchestest
