// The share controller's document connections: one per editor and project, made, replaced when the
// file's project changes, torn down, and the transport's failures.

#include "ShareFixture.h"

#include "editor/CollaborationSession.h"

namespace connectionstest {

using namespace pelto;
using namespace pelto::sharetesting;
using cloud::CloudErrorCode;

class Connections : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        owner = side(alice, "alice");
    }
    std::unique_ptr<Side> owner;
};

TEST_F(Connections, ConnectingTwiceForOneProjectKeepsOneConnection) {
    const CloudProjectRef ref = sharedProject();
    auto e = editor(1, "Plans.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    owner->controller->connect(*e, ref, false);
    CloudTransport* first = owner->controller->transport(*e);
    owner->controller->connect(*e, ref, false);
    settle();
    EXPECT_EQ(owner->controller->transport(*e), first);
    EXPECT_EQ(owner->transports.size(), 1u);
    EXPECT_TRUE(e->sharing().isShared());
    EXPECT_TRUE(e->sharing().isOwner());
    // Connecting read the share into the panel's state.
    EXPECT_EQ(e->sharing().linkAccess(), "invited");
    EXPECT_EQ(e->sharing().members().size(), 3u);
}

TEST_F(Connections, ConnectingForAnotherProjectEndsTheOldConnection) {
    // The old transport would otherwise go on sending the editor's edits to a zone nobody reads.
    const CloudProjectRef old = sharedProject();
    const CloudProjectRef renewed = CloudProjectRef::newOwned("Plans");
    auto e = editor(1, "Plans.pelt");
    owner->controller->connect(*e, old, false);
    std::shared_ptr<CloudTransport> oldTransport = owner->transports.at(0);
    owner->controller->connect(*e, renewed, true);
    ASSERT_EQ(owner->transports.size(), 2u);
    EXPECT_FALSE(oldTransport->isRunning());
    EXPECT_EQ(owner->controller->transport(*e), owner->transports.at(1).get());
    EXPECT_TRUE(owner->controller->connectedRef(*e)->sameZone(renewed));
    EXPECT_TRUE(owner->transports.at(1)->isRunning());
}

TEST_F(Connections, DisconnectingResetsSharingWithOrWithoutAConnection) {
    const CloudProjectRef ref = sharedProject();
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "never connected");
        auto e = editor(1, "Plans.pelt");
        if (connected)
            owner->controller->connect(*e, ref, true);
        e->setCanEdit(false);
        e->sharing().setBusy(true);
        e->sharing().setOwner(false);
        e->sharing().setLinkAccess("view");
        owner->controller->disconnect(*e);
        EXPECT_FALSE(owner->controller->isConnected(*e));
        EXPECT_TRUE(e->canEdit());
        EXPECT_FALSE(e->sharing().isShared());
        EXPECT_TRUE(e->sharing().isOwner());
        EXPECT_FALSE(e->sharing().busy());
        EXPECT_FALSE(e->sharing().linkAccess().has_value());
        EXPECT_TRUE(e->sharing().members().empty());
    }
}

TEST_F(Connections, AClosedEditorLeavesNoConnectionBehind) {
    const CloudProjectRef ref = sharedProject();
    auto e = editor(1, "Plans.pelt");
    owner->controller->connect(*e, ref, true);
    const Editor* key = e.get();
    e.reset();
    EXPECT_FALSE(owner->controller->isConnected(*key));
    EXPECT_FALSE(owner->transports.at(0)->isRunning());
}

TEST_F(Connections, SharingAFileWhoseProjectLostItsShareConnectsTheNewProject) {
    // The remembered project's zone still exists but has no share any more.
    CloudProjectRef stale = CloudProjectRef::newOwned("Plans");
    alice->saveZone(CloudSharing::zoneID(stale));
    auto e = editor(1, "Plans.pelt");
    owner->projects->remember(stale, file("Plans.pelt"));
    owner->controller->connect(*e, stale, false);

    std::optional<CloudProjectRef> made;
    owner->controller->project(*e, file("Plans.pelt"), ShareAccess::view,
                               [&](auto result, std::exception_ptr error) {
                                   ASSERT_FALSE(error);
                                   made = result->first;
                                   EXPECT_EQ(result->second.publicPermission, cloud::SharePermission::readOnly);
                               });
    settle();
    ASSERT_TRUE(made);
    EXPECT_NE(made->zoneName, stale.zoneName);
    EXPECT_EQ(owner->projects->ref(file("Plans.pelt"))->zoneName, made->zoneName);
    ASSERT_EQ(owner->transports.size(), 2u);
    EXPECT_FALSE(owner->transports.at(0)->isRunning());
    CloudTransport* current = owner->controller->transport(*e);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(owner->controller->connectedRef(*e)->sameZone(*made));
    EXPECT_FALSE(current->waitsForZone());
    ASSERT_EQ(owner->marks.size(), 1u);
    EXPECT_EQ(owner->marks.at(0).first->zoneName, made->zoneName);
}

TEST_F(Connections, AProjectThatCouldNotBeMadeLeavesNoConnection) {
    auto failing = std::make_shared<cloudtesting::FaultyStore>(alice);
    failing->modifyFailures = {CloudErrorCode::quotaExceeded};
    auto s = side(failing, "alice2");
    auto e = editor(1, "Plans.pelt");
    std::exception_ptr failure;
    s->controller->project(*e, file("Plans.pelt"), ShareAccess::invited,
                           [&](auto, std::exception_ptr error) { failure = error; });
    settle();
    EXPECT_TRUE(failure);
    EXPECT_FALSE(s->controller->isConnected(*e));
    EXPECT_FALSE(s->projects->ref(file("Plans.pelt")));
}

TEST_F(Connections, TransportFailuresAreSortedByWhatTheyMean) {
    struct Case {
        const char* label;
        CloudErrorCode code;
        bool withEditor;
        bool stillConnected;
        bool writable;
        std::vector<std::string> alertTitles;
    };
    const std::vector<Case> cases = {
        {"network failure is ignored", CloudErrorCode::networkFailure, true, true, true, {}},
        {"rate limit is ignored", CloudErrorCode::requestRateLimited, true, true, true, {}},
        {"zone busy is ignored", CloudErrorCode::zoneBusy, true, true, true, {}},
        {"lost write right makes the copy read-only", CloudErrorCode::permissionFailure, true, true, false, {}},
        {"zone gone disconnects and says so", CloudErrorCode::zoneNotFound, true, false, true,
         {"This file is no longer shared"}},
        {"zone deleted by the user", CloudErrorCode::userDeletedZone, true, false, true,
         {"This file is no longer shared"}},
        {"zone gone for a closed editor still says so", CloudErrorCode::zoneNotFound, false, true, true,
         {"This file is no longer shared"}},
        {"the account's client numbers used up says the changes wait", CloudErrorCode::quotaExceeded, true, true,
         true, {"Your changes aren't being sent"}},
        {"anything else is reported once", CloudErrorCode::invalidArguments, true, true, true,
         {"Sharing didn't work"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = side(alice, std::string("alice-") + c.label);
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
        auto e = editor(1, "Plans.pelt");
        s->projects->remember(ref, file("Plans.pelt"));
        s->controller->connect(*e, ref, true);
        s->controller->transportFailed(std::make_exception_ptr(cloud::CloudError(c.code, "failed on purpose")),
                                       c.withEditor ? e.get() : nullptr);
        EXPECT_EQ(s->controller->isConnected(*e), c.stillConnected);
        if (c.stillConnected) {
            EXPECT_EQ(s->controller->transport(*e)->writable(), c.writable);
        }
        std::vector<std::string> titles;
        for (const auto& [title, text] : s->alerts)
            titles.push_back(title);
        EXPECT_EQ(titles, c.alertTitles);
        if (c.code == CloudErrorCode::zoneNotFound && c.withEditor) {
            EXPECT_FALSE(s->projects->ref(file("Plans.pelt")));
            ASSERT_EQ(s->marks.size(), 1u);
            EXPECT_FALSE(s->marks.at(0).first);
        }
    }
}

TEST_F(Connections, OnlyTheFirstUnexpectedFailureOfARunIsShown) {
    const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
    auto e = editor(1, "Plans.pelt");
    owner->controller->connect(*e, ref, true);
    for (int i = 0; i < 3; ++i)
        owner->controller->transportFailed(
            std::make_exception_ptr(cloud::CloudError(CloudErrorCode::internalError, "failed")), e.get());
    EXPECT_EQ(owner->alerts.size(), 1u);
    EXPECT_TRUE(owner->controller->reportedError());
}

TEST_F(Connections, ASecondPermissionFailureDoesNothingMore) {
    const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
    auto e = editor(1, "Plans.pelt");
    owner->controller->connect(*e, ref, true);
    auto refused = std::make_exception_ptr(cloud::CloudError(CloudErrorCode::permissionFailure, "refused"));
    owner->controller->transportFailed(refused, e.get());
    owner->controller->transportFailed(refused, e.get());
    EXPECT_FALSE(owner->controller->transport(*e)->writable());
    EXPECT_TRUE(owner->alerts.empty());
    EXPECT_TRUE(owner->controller->isConnected(*e));
}

TEST_F(Connections, ComingBackMakesEveryConnectedTransportPoll) {
    const CloudProjectRef ref = sharedProject();
    auto e = editor(1, "Plans.pelt");
    owner->controller->connect(*e, ref, false);
    settle();
    // A batch carol saved since: only a poll brings it.
    auto member = transport(carol, joined(ref));
    member->start();
    SyncBatch b;
    b.stamp = {1, 2};
    b.changes.push_back(SyncChange::documentName("From carol"));
    member->send(b);
    settle();
    owner->controller->refreshAll();
    settle();
    EXPECT_EQ(e->document().name, "From carol");
    member->stop();
}

} // namespace connectionstest

namespace connectionstest {

TEST_F(Connections, QuittingRemovesThePresenceOthersSee) {
    const CloudProjectRef ref = sharedProject();
    auto ownerCopy = editor(1, "Plans.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    owner->controller->connect(*ownerCopy, ref, false);
    auto member = side(carol, "carol");
    auto memberCopy = editor(2, "Joined.pelt");
    member->projects->remember(joined(ref), file("Joined.pelt"));
    member->controller->connect(*memberCopy, joined(ref), false);
    advance(3);
    member->controller->transport(*memberCopy)->refresh();
    advance(3);
    ASSERT_TRUE(member->controller->presence(*memberCopy)->others().contains(1));

    owner->controller->disconnectAll(owner->quitBy());
    EXPECT_TRUE(owner->controller->presence(*ownerCopy)->isStopped());
    member->controller->transport(*memberCopy)->refresh();
    advance(3);
    EXPECT_FALSE(member->controller->presence(*memberCopy)->others().contains(1));
}

} // namespace connectionstest
