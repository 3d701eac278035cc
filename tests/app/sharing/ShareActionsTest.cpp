// The share actions and the routing of the panel's requests, on the embedded store.

#include "ShareFixture.h"

#include "cloud/EmailInvites.h"
#include "ui/controls/Cards.h"
#include "ui/sharing/SharePanel.h"

namespace shareactionstest {

using namespace pelto;
using namespace pelto::sharetesting;

class ShareActions : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        owner = side(alice, "alice");
    }
    /// A shared project of alice's remembered for "Plans.pelt" and an editor connected to it.
    std::unique_ptr<Editor> sharedEditor() {
        ref = sharedProject();
        auto e = editor(1, "Plans.pelt");
        owner->projects->remember(ref, file("Plans.pelt"));
        owner->controller->connect(*e, ref, false);
        settle();
        return e;
    }
    cloud::Share storedShare() const {
        return *alice->fetchShare(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref));
    }
    std::unique_ptr<Side> owner;
    CloudProjectRef ref;
};

TEST_F(ShareActions, CopyingTheLinkOfANewFileSharesItWithTheChosenAccess) {
    auto e = editor(1, "Plans.pelt");
    std::vector<QString> states;
    QObject::connect(&ShareRequestCenter::instance(), &ShareRequestCenter::statusPosted, e.get(),
                     [&](const Editor*, const QString& s) { states.push_back(s); });
    // An e-mail invitation failed a while ago; copying the link leaves it behind.
    e->sharing().setProblem("The invitation mail could not be sent.");
    owner->controller->copyLink(*e, ShareAccess::view);
    EXPECT_TRUE(e->sharing().busy());
    settle();
    EXPECT_FALSE(e->sharing().busy());
    ASSERT_EQ(owner->copied.size(), 1u);
    EXPECT_NE(owner->copied.at(0).find("/share/"), std::string::npos);
    EXPECT_EQ(states, (std::vector<QString>{"working", "copied"}));
    EXPECT_EQ(owner->toasts, std::vector<std::string>{"Link copied to clipboard"});
    EXPECT_FALSE(e->sharing().problem()) << "the old failure no longer shows under Copy link";
    EXPECT_EQ(e->sharing().linkAccess(), "view");
    EXPECT_TRUE(owner->controller->isConnected(*e));
    EXPECT_FALSE(owner->controller->transport(*e)->waitsForZone());
}

TEST_F(ShareActions, CopyingTheLinkTwiceQuicklyDoesTheWorkOnce) {
    auto e = editor(1, "Plans.pelt");
    owner->controller->copyLink(*e, ShareAccess::invited);
    owner->controller->copyLink(*e, ShareAccess::invited);
    settle();
    EXPECT_EQ(owner->copied.size(), 1u);
    EXPECT_EQ(owner->transports.size(), 1u);
}

TEST_F(ShareActions, CopyingTheLinkOfAnAlreadySharedFileKeepsItsAccess) {
    auto e = sharedEditor();
    owner->controller->copyLink(*e, ShareAccess::edit);
    settle();
    EXPECT_EQ(owner->copied.size(), 1u);
    EXPECT_EQ(storedShare().publicPermission, cloud::SharePermission::none);
    EXPECT_EQ(e->sharing().linkAccess(), "invited");
}

TEST_F(ShareActions, CopyingTheLinkOfAnUntitledDocumentSavesFirstOrEndsQuietly) {
    for (bool saves : {false, true}) {
        SCOPED_TRACE(saves ? "saved" : "cancelled");
        auto s = side(alice, saves ? "saves" : "cancels");
        if (saves)
            s->saveAs = file("Saved.pelt").string();
        auto e = editor(1, std::nullopt);
        s->controller->copyLink(*e, ShareAccess::invited);
        settle();
        EXPECT_FALSE(e->sharing().busy());
        EXPECT_TRUE(s->alerts.empty());
        EXPECT_EQ(s->copied.size(), saves ? 1u : 0u);
    }
}

TEST_F(ShareActions, CopyingAnInvitationLinkSetsTheNotice) {
    struct Case {
        const char* label;
        std::string link;
        std::string address;
        std::optional<std::string> notice;
        std::optional<std::string> linkFor;
    };
    const std::vector<Case> cases = {
        {"empty link does nothing", "", "a@example.org", std::nullopt, std::nullopt},
        {"no address: the short notice", "pelto://invite/abc", "",
         "Invite link copied. The first person who opens it gets access.", std::nullopt},
        {"with address", "pelto://invite/abc", "dan@example.org",
         "Invite link for dan@example.org copied. Send it to them: the first person who opens it gets "
         "access.",
         "dan@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto e = editor(1, "Plans.pelt");
        e->sharing().setProblem("old problem");
        owner->copied.clear();
        owner->controller->copyInvite(*e, c.link, c.address);
        EXPECT_EQ(e->sharing().notice(), c.notice);
        EXPECT_EQ(e->sharing().noticeLinkFor(), c.linkFor);
        if (c.link.empty()) {
            EXPECT_TRUE(owner->copied.empty());
            EXPECT_EQ(e->sharing().problem(), "old problem");
        } else {
            EXPECT_EQ(owner->copied, std::vector<std::string>{c.link});
            EXPECT_EQ(e->sharing().noticeLink(), c.link);
            EXPECT_FALSE(e->sharing().problem());
        }
    }
}

TEST_F(ShareActions, SettingTheAccessSavesOnlyAChange) {
    auto e = sharedEditor();
    const std::string tag = storedShare().changeTag;
    owner->controller->setAccess(*e, ShareAccess::invited);
    settle();
    EXPECT_EQ(storedShare().changeTag, tag);
    owner->controller->setAccess(*e, ShareAccess::edit);
    settle();
    EXPECT_EQ(storedShare().publicPermission, cloud::SharePermission::readWrite);
    EXPECT_EQ(e->sharing().linkAccess(), "edit");
}

TEST_F(ShareActions, ARefreshThatReturnsAfterAnotherShowChangesNothing) {
    auto e = sharedEditor();
    // The refresh's fetch is done; its answer waits in the event queue while a share is shown.
    owner->controller->refresh(*e);
    cloud::Share shown = storedShare();
    shown.publicPermission = cloud::SharePermission::readOnly;
    owner->controller->show(shown, *e);
    settle();
    EXPECT_EQ(e->sharing().linkAccess(), "view");
}

TEST_F(ShareActions, AnEmailInviteeWhoIsAlsoAMemberIsListedOnce) {
    auto e = sharedEditor();
    const auto before = e->sharing().members();
    ASSERT_GE(before.size(), 2u);
    std::string memberName = before.at(1).name;
    std::string shouted = memberName;
    for (char& ch : shouted)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EmailInvites invites(*owner->settings);
    invites.add({"inv1", shouted, false, now, std::nullopt}, ref.zoneName);
    invites.add({"inv2", "dan@example.org", true, now, std::nullopt}, ref.zoneName);
    owner->controller->show(storedShare(), *e);
    const auto& after = e->sharing().members();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().name, "dan@example.org");
    EXPECT_EQ(after.back().id, "email:inv2");
    EXPECT_TRUE(after.back().pending);
}

TEST_F(ShareActions, ChangingARoleShowsTheSavedShare) {
    auto e = sharedEditor();
    std::string carolID;
    for (const auto& p : storedShare().participants)
        if (p.identity.userRecordName == carol->currentUserRecordName())
            carolID = p.participantID;
    ASSERT_FALSE(carolID.empty());
    ShareRequest request;
    request.action = "setRole";
    request.member = carolID;
    request.canEdit = false;
    owner->controller->dispatch(e.get(), request);
    EXPECT_TRUE(e->sharing().busy());
    settle();
    EXPECT_FALSE(e->sharing().busy());
    for (const auto& p : storedShare().participants) {
        if (p.participantID == carolID) {
            EXPECT_EQ(p.permission, cloud::SharePermission::readOnly);
        }
    }
}

/// A store that refuses to save shares, as the service does for a member who is not the owner.
class RefusingShares : public cloudtesting::FaultyStore {
public:
    using FaultyStore::FaultyStore;
    cloud::Share saveShare(const cloud::Share&) override {
        throw cloud::CloudError(cloud::CloudErrorCode::permissionFailure, "refused");
    }
};

TEST_F(ShareActions, AFailedChangeSaysWhyInThePanel) {
    ref = sharedProject();
    auto s = side(std::make_shared<RefusingShares>(alice), "refused");
    auto e = editor(1, "Plans.pelt");
    s->projects->remember(ref, file("Plans.pelt"));
    e->sharing().setNotice("old notice");
    ShareRequest request;
    request.action = "remove";
    request.member = storedShare().participants.back().participantID;
    s->controller->dispatch(e.get(), request);
    settle();
    EXPECT_FALSE(e->sharing().busy());
    EXPECT_EQ(e->sharing().problem(), "Only the owner of this file can change who has access.");
    EXPECT_FALSE(e->sharing().notice());
}

TEST_F(ShareActions, RequestsWithoutEditorOrActionChangeNothing) {
    auto e = sharedEditor();
    ShareRequest noAction;
    noAction.access = "edit";
    owner->controller->dispatch(e.get(), noAction);
    ShareRequest noEditor;
    noEditor.action = "setAccess";
    noEditor.access = "edit";
    owner->controller->dispatch(nullptr, noEditor);
    settle();
    EXPECT_EQ(storedShare().publicPermission, cloud::SharePermission::none);
}

TEST_F(ShareActions, ARequestWithoutAKnownAccessNeverOpensTheLink) {
    // Another file's panel last chose "Anyone with the link can edit".
    ShareRequest::setPreferred(ShareAccess::edit, *owner->settings);
    const std::optional<std::string> accesses[] = {std::nullopt, "everyone"};
    int n = 0;
    for (const auto& access : accesses) {
        SCOPED_TRACE(access.value_or("none"));
        auto e = editor(1, "New" + std::to_string(++n) + ".pelt");
        ShareRequest request;
        request.action = "copyLink";
        request.access = access;
        owner->controller->dispatch(e.get(), request);
        settle();
        EXPECT_EQ(e->sharing().linkAccess(), "invited") << "a new share lets only invited people in";
    }
    auto e = sharedEditor();
    ShareRequest request;
    request.action = "setAccess";
    request.access = "view";
    owner->controller->dispatch(e.get(), request);
    settle();
    ASSERT_EQ(storedShare().publicPermission, cloud::SharePermission::readOnly);
    request.access = "everyone";
    owner->controller->dispatch(e.get(), request);
    settle();
    EXPECT_EQ(storedShare().publicPermission, cloud::SharePermission::none);
}

TEST_F(ShareActions, SettingTheRoleOfAnEmailInvitationChangesOnlyThatInvitation) {
    auto e = sharedEditor();
    EmailInvites invites(*owner->settings);
    invites.add({"inv1", "dan@example.org", false, now, std::nullopt}, ref.zoneName);
    invites.add({"inv2", "eve@example.org", false, now, std::nullopt}, ref.zoneName);
    const auto before = storedShare();
    ShareRequest request;
    request.action = "setRole";
    request.member = "email:inv1";
    request.canEdit = true;
    owner->controller->dispatch(e.get(), request);
    settle();
    EXPECT_TRUE(invites.entry("inv1")->second.canEdit);
    EXPECT_FALSE(invites.entry("inv2")->second.canEdit);
    EXPECT_EQ(storedShare().changeTag, before.changeTag);
}

TEST_F(ShareActions, StoppingRunsOnlyAfterThePosterReturned) {
    auto e = sharedEditor();
    ShareRequest request;
    request.action = "stop";
    owner->confirmStop = false;
    owner->controller->dispatch(e.get(), request);
    EXPECT_EQ(owner->stopQuestions, 0);
    settle();
    EXPECT_EQ(owner->stopQuestions, 1);
    // "Cancel" changed nothing.
    EXPECT_TRUE(owner->controller->isConnected(*e));
    EXPECT_TRUE(owner->projects->ref(file("Plans.pelt")));
}

TEST_F(ShareActions, StoppingLeavesAPlainFileEvenWhenTheZoneIsAlreadyGone) {
    for (bool zoneGone : {false, true}) {
        SCOPED_TRACE(zoneGone ? "zone already gone" : "zone there");
        auto s = side(alice, zoneGone ? "gone" : "there");
        const CloudProjectRef r = sharedProject();
        auto e = editor(1, "Stop.pelt");
        s->projects->remember(r, file("Stop.pelt"));
        s->settings->set(std::string(PresenceSync::canEditKey) + r.zoneName, SettingValue(true));
        EmailInvites(*s->settings).add({"inv", "dan@example.org", false, now, std::nullopt}, r.zoneName);
        s->controller->connect(*e, r, false);
        settle();
        if (zoneGone)
            alice->deleteZone(CloudSharing::zoneID(r));
        s->controller->stopSharing(*e);
        settle();
        EXPECT_FALSE(s->projects->ref(file("Stop.pelt")));
        EXPECT_FALSE(s->controller->isConnected(*e));
        EXPECT_FALSE(s->settings->contains(std::string(PresenceSync::canEditKey) + r.zoneName));
        EXPECT_TRUE(EmailInvites(*s->settings).entries(r.zoneName, now).empty());
        EXPECT_EQ(s->toasts, std::vector<std::string>{"Sharing stopped"});
        EXPECT_FALSE(e->sharing().isShared());
        EXPECT_FALSE(e->sharing().busy());
        ASSERT_FALSE(s->marks.empty());
        EXPECT_FALSE(s->marks.back().first);
    }
}

// carol takes bob's name before alice invites them both: the panel tells the two rows apart by each
// one's own account, with the name, in secondary text.
TEST_F(ShareActions, AMemberPosingAsAnotherIsShownWithTheirOwnAccount) {
    carol->setDisplayName({"Bob", "Berg"});
    auto e = sharedEditor();
    SharePanel panel(*e, *owner->settings);
    panel.resize(SharePanel::width, 400);
    panel.show();
    QCoreApplication::processEvents();
    std::vector<std::string> posing;
    // The row type has no meta-object of its own to find it by.
    for (const QWidget* w : panel.membersBox().findChildren<QWidget*>()) {
        const auto* row = dynamic_cast<const PersonRow*>(w);
        if (!row || !row->isVisibleTo(&panel))
            continue;
        const std::string name = row->nameLabel().accessibleName().toStdString();
        const QWidget* identity = row->identityLabel();
        if (name != "Bob Berg")
            continue;
        ASSERT_NE(identity, nullptr) << "a row of the name " << name << " says nothing of its account";
        EXPECT_TRUE(identity->isVisible());
        EXPECT_GT(identity->width(), 0);
        EXPECT_GE(identity->y(), row->nameLabel().y() + row->nameLabel().height() - 1) << "under the name";
        EXPECT_GT(row->nameLabel().width(), 0) << "the name still shows";
        EXPECT_LE(identity->y() + identity->height(), row->height()) << "inside the row";
        posing.push_back(identity->accessibleName().toStdString());
    }
    std::sort(posing.begin(), posing.end());
    EXPECT_EQ(posing, (std::vector<std::string>{"bob", "carol"}));
}

} // namespace shareactionstest
