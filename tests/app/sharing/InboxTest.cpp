// The invitation inbox of the Home bell and the owner's invitation notices behind it: alice owns a
// file and invites carol by address; alice's copy posts Invite records, carol's inbox lists, joins
// and declines them. Store times follow the test's clock.

#include "ShareFixture.h"

#include "app/sharing/InboxController.h"
#include "cloud/CloudCrypto.h"
#include "cloud/SharingSecrets.h"
#include "services/Inbox.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/home/HomeNotifications.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/HomeStore.h"

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

namespace inboxtest {

using namespace pelto;
using namespace pelto::sharetesting;

/// A store whose public fetches are counted, and whose fetches, look-ups, joins and account the test
/// can make fail.
class WatchedStore : public cloudtesting::FaultyStore {
public:
    using FaultyStore::FaultyStore;
    int publicFetches = 0;
    int lookups = 0;
    bool failFetch = false;
    std::optional<cloud::CloudErrorCode> failMetadata, failAccept;
    cloud::AccountStatus status = cloud::AccountStatus::available;
    std::function<void()> duringFetch;

    cloud::AccountStatus accountStatus() override { return status; }
    std::vector<cloud::RecordResult> fetchRecords(cloud::Scope s, const std::vector<cloud::RecordID>& ids,
                                                  const std::optional<std::vector<std::string>>& k) override {
        // The invitation slots: 32 names for each account that invited the user.
        if (s == cloud::Scope::publicDatabase && ids.size() >= static_cast<std::size_t>(Invitations::slots)) {
            ++publicFetches;
            if (duringFetch)
                duringFetch();
            if (failFetch)
                throw cloud::CloudError(cloud::CloudErrorCode::networkFailure, "offline");
        }
        return FaultyStore::fetchRecords(s, ids, k);
    }
    cloud::ShareMetadata shareMetadata(const std::string& url) override {
        ++lookups;
        if (failMetadata)
            throw cloud::CloudError(*failMetadata, "failed on purpose");
        return FaultyStore::shareMetadata(url);
    }
    void acceptShare(const cloud::ShareMetadata& m) override {
        if (failAccept)
            throw cloud::CloudError(*failAccept, "failed on purpose");
        FaultyStore::acceptShare(m);
    }
};

class InboxFixture : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        // Record times come from the test's clock, so ages can be set to the second.
        alice = timed("alice");
        carol = timed("carol");
        bob = timed("bob");
        alice->setDisplayName({"Alice", "Anders"});
        carol->setDisplayName({"Carol", "Crane"});
        ownerStore = std::make_shared<WatchedStore>(alice);
        inviteeStore = std::make_shared<WatchedStore>(carol);
        owner = side(ownerStore, "alice");
        invitee = side(inviteeStore, "carol");
        ownerInbox = std::make_unique<Inbox>(*owner->settings);
        inbox = std::make_unique<Inbox>(*invitee->settings);
        ownerInboxes = controller(*owner, *ownerInbox, alice->currentUserRecordName());
        inboxes = controller(*invitee, *inbox, carol->currentUserRecordName());
    }

    std::shared_ptr<cloud::Backend> timed(const std::string& account) {
        cloud::StoreOptions options;
        options.assetCache = folder.path() / ("assets-" + account);
        options.clock = [this] { return now; };
        return std::make_shared<cloud::SqliteBackend>(folder.path() / "cloud.db", account, options);
    }

    std::unique_ptr<InboxController> controller(Side& s, Inbox& model, std::string user) {
        own[&model] = user;
        InboxController::Services services{*s.sharing,
                                           model,
                                           *s.settings,
                                           *s.controller,
                                           [this, m = &model] { return own[m]; },
                                           [this] { return now; },
                                           [this] { return active; }};
        services.wantProfile = [this](const std::optional<std::string>& u) { wanted.push_back(u); };
        services.profileName = [this](const std::optional<std::string>& u) -> std::optional<std::string> {
            const auto known = u ? directory.find(*u) : directory.end();
            return known == directory.end() ? std::nullopt : std::optional<std::string>(known->second);
        };
        services.timers = false;
        services.keys = keysOf(user);
        s.controller->setInbox(nullptr);
        auto c = std::make_unique<InboxController>(std::move(services));
        s.controller->setInbox(c.get());
        return c;
    }

    /// The invitation key pairs of the account `user`'s machine, kept in a secret file of its own.
    std::shared_ptr<InviteKeys> keysOf(const std::string& user) {
        auto& kept = keys[user];
        if (!kept)
            kept = std::make_shared<InviteKeys>(
                std::make_shared<SecretFile>(folder.path() / ("secrets-" + user) / "secrets.json"));
        return kept;
    }
    InviteKey keyOf(const std::shared_ptr<cloud::Backend>& store) {
        const std::string user = store->currentUserRecordName();
        return *keysOf(user)->forUser(user, store->shareHost());
    }

    /// alice's project with carol invited by address (carol has not answered): the share as alice reads it.
    cloud::Share invite(const std::string& title = "Plans", bool canEdit = true) {
        CloudProjectRef ref = CloudProjectRef::newOwned(title);
        lastRef = ref;
        cloud::Share share = owner->sharing->createProject(ref, {1, 2, 3});
        cloud::Participant c;
        c.identity.lookupInfo.emailAddress = "carol@example.org";
        c.permission = canEdit ? cloud::SharePermission::readWrite : cloud::SharePermission::readOnly;
        share.participants.push_back(c);
        share = alice->saveShare(share);
        shareURL = share.url;
        link = *Invitations::normalized(share.url, "share.pelto.invalid");
        return share;
    }

    void startBoth() {
        ownerInboxes->start();
        inboxes->start();
        settle();
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const InviteNotice& n : inbox->invites())
            out.push_back(n.title);
        return out;
    }

    std::unique_ptr<Side> owner, invitee;
    std::shared_ptr<WatchedStore> ownerStore, inviteeStore;
    std::unique_ptr<Inbox> ownerInbox, inbox;
    std::unique_ptr<InboxController> ownerInboxes, inboxes;
    std::map<const Inbox*, std::optional<std::string>> own;
    std::map<std::string, std::shared_ptr<InviteKeys>> keys;
    std::vector<std::optional<std::string>> wanted;
    /// The people directory's names by user.
    std::map<std::string, std::string> directory;
    bool active = true;
    std::string link; ///< the last share's link as invitations hold it
    CloudProjectRef lastRef;
};

TEST_F(InboxFixture, AnInvitationPostedByTheOwnerIsListedAndAcceptingJoinsAndOpensTheFile) {
    startBoth();
    const cloud::Share share = invite("Plans\nfor spring");
    // Two quick reads of the share: one record, one posted entry.
    ownerInboxes->shareRead(share);
    ownerInboxes->shareRead(share);
    settle();
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);
    EXPECT_EQ(ownerInboxes->posted().at(0).zone, share.zone.zoneName);

    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    const InviteNotice notice = inbox->invites().at(0);
    EXPECT_EQ(notice.title, "Plans for spring");
    EXPECT_EQ(notice.from, "Alice Anders");
    EXPECT_EQ(notice.fromUser, alice->currentUserRecordName());
    EXPECT_TRUE(notice.canEdit);
    EXPECT_EQ(notice.id, link);
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(wanted.back(), alice->currentUserRecordName());

    // Accept through the model's hook, as the bell's panel calls it; a second press does nothing.
    QSignalSpy closed(inbox.get(), &Inbox::closeRequested);
    inbox->accept(notice);
    EXPECT_EQ(inbox->busy.count(notice.id), 1u);
    inbox->accept(notice);
    inbox->decline(notice);
    settle();
    EXPECT_EQ(invitee->opened.size(), 1u);
    EXPECT_TRUE(invitee->alerts.empty());
    EXPECT_TRUE(inbox->invites().empty());
    EXPECT_TRUE(inbox->busy.empty());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(inboxes->declined().empty());

    // Carol now stands in the share: the owner's next read withdraws its record.
    ownerInboxes->shareRead(*alice->fetchShare(cloud::Scope::privateDatabase, share.zone));
    settle();
    EXPECT_TRUE(ownerInboxes->posted().empty());
    inboxes->refresh();
    settle();
    EXPECT_TRUE(inbox->invites().empty());
}

// The store knows the owner by no name: the row names the sender from the people directory once it
// knows them, also when it learns the name after the row was listed.
TEST_F(InboxFixture, ASenderKnownByNoNameIsNamedFromThePeopleDirectory) {
    alice->setDisplayName({});
    startBoth();
    ownerInboxes->shareRead(invite("Plans"));
    settle();
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    EXPECT_EQ(inbox->invites().at(0).from, InviteNotice::unknownSender);
    EXPECT_EQ(wanted.back(), alice->currentUserRecordName()) << "the directory is asked for the sender";

    directory[alice->currentUserRecordName()] = "Alice Liddell";
    inboxes->namesChanged();
    ASSERT_EQ(inbox->invites().size(), 1u);
    EXPECT_EQ(inbox->invites().at(0).from, "Alice Liddell");
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    EXPECT_EQ(inbox->invites().at(0).from, "Alice Liddell");
}

TEST_F(InboxFixture, RowsFollowTheRecordsAgeAndTheDeclines) {
    // age of the record when the inbox looks; whether the user declined before or at its making.
    struct Case {
        const char* label;
        double age;
        std::optional<double> declinedAfterPost; ///< seconds after the post the user declined
        bool shown;
        bool withdrawn;
    };
    const std::vector<Case> cases = {
        {"fresh", 10, std::nullopt, true, false},
        {"a second short of 60 days", Invitations::lifetime - 1, std::nullopt, true, false},
        {"exactly 60 days", Invitations::lifetime, std::nullopt, false, true},
        {"declined at the moment it was made", 10, 0.0, false, false},
        {"declined later", 10, 5.0, false, false},
        {"declined before a newer record", 10, -1.0, true, false},
    };
    startBoth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const cloud::Share share = invite(c.label);
        const double posted = now;
        if (c.declinedAfterPost) {
            invitee->settings->set(
                InboxController::declinedKey,
                SettingValue(SettingDictionary{{link, SettingValue(posted + *c.declinedAfterPost)}}));
        }
        bool ok = false;
        ownerInboxes->invited(share.participants.back(), share, [&](bool r) { ok = r; });
        settle();
        ASSERT_TRUE(ok);
        const std::string record = ownerInboxes->posted().back().record;
        now += c.age;
        inboxes->refresh();
        settle();
        const bool listed = std::any_of(inbox->invites().begin(), inbox->invites().end(),
                                        [&](const InviteNotice& n) { return n.id == link; });
        EXPECT_EQ(listed, c.shown);
        const auto left =
            alice->fetchRecords(cloud::Scope::publicDatabase,
                                {{record, {"_defaultZone", cloud::kCurrentUserDefaultName}}}, std::nullopt);
        EXPECT_EQ(!left.at(0).ok(), c.withdrawn);
        // Clear the slate for the next case.
        ownerInboxes->stopped(share.zone.zoneName);
        invitee->settings->remove(InboxController::declinedKey);
        settle();
        now += Invitations::lifetime * 2;
        inboxes->refresh();
        settle();
    }
}

TEST_F(InboxFixture, OneRowPerLinkFromItsNewestRecordAndNoneForTheUsersOwnRecords) {
    startBoth();
    const cloud::Share share = invite();
    ownerInboxes->shareRead(share);
    settle();
    // Somebody else posts the same link later, and carol once posted it for herself.
    now += 100;
    CloudSharing bobs(bob);
    const InviteKey bobKey = keyOf(bob);
    ASSERT_TRUE(Invitations::publishKey(bobs, bobKey));
    cloud::Share bobsShare = bobs.createProject(CloudProjectRef::newOwned("Other"), {1});
    cloud::Participant c;
    c.identity.lookupInfo.emailAddress = "carol@example.org";
    c.permission = cloud::SharePermission::readOnly;
    bobsShare.participants.push_back(c);
    (void)bob->saveShare(bobsShare);
    ASSERT_TRUE(Invitations::post(bobs, share.url, bobKey, carol->currentUserRecordName(), true, now));
    now += 100;
    // carol's own record, in a slot that alice's invitations to her use.
    const InviteKey carolKey = keyOf(carol);
    const auto pair =
        Invitations::pairAsInvitee(carolKey, alice->currentUserRecordName(),
                                   *Invitations::publicKey(bobs, alice->currentUserRecordName()));
    ASSERT_TRUE(pair);
    const std::optional<std::string> own = Invitations::recordName(*pair, 7);
    cloud::Record record;
    record.recordType = "Invite";
    record.id = {*own, {"_defaultZone", cloud::kCurrentUserDefaultName}};
    record.fields["data"] = cloud::Bytes{*Invitations::seal(share.url, *pair, "share.pelto.invalid")};
    ASSERT_TRUE(
        carol->modifyRecords(cloud::Scope::publicDatabase, {record}, {}, cloud::SavePolicy::allKeys, false)
            .saved.at(0)
            .ok());
    now += Invitations::lifetime; // old enough to be withdrawn were it anybody else's
    now -= 150;
    const int before = inviteeStore->lookups;
    inboxes->refresh();
    settle();
    EXPECT_EQ(inviteeStore->lookups, before + 1);
    ASSERT_EQ(inbox->invites().size(), 1u);
    // The newest record that is not carol's own, bob's, gives the row its time.
    EXPECT_DOUBLE_EQ(inbox->invites().at(0).date, 1100.0 - 978307200.0);
    const auto left =
        carol->fetchRecords(cloud::Scope::publicDatabase,
                            {{*own, {"_defaultZone", cloud::kCurrentUserDefaultName}}}, std::nullopt);
    EXPECT_TRUE(left.at(0).ok());
}

TEST_F(InboxFixture, TheSharePanelPostsTheNoticeAndStoppingWithdrawsIt) {
    startBoth();
    (void)invite();
    auto e = editor(1, "Plans.pelt");
    owner->projects->remember(lastRef, file("Plans.pelt"));
    owner->controller->connect(*e, lastRef, false);
    settle();
    owner->controller->refresh(*e);
    settle();
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);

    owner->controller->stopSharing(*e);
    settle();
    EXPECT_EQ(owner->toasts, std::vector<std::string>{"Sharing stopped"});
    EXPECT_TRUE(ownerInboxes->posted().empty());
    inboxes->refresh();
    settle();
    EXPECT_TRUE(inbox->invites().empty());
    EXPECT_TRUE(Invitations::fetch(*invitee->sharing, keyOf(carol))->empty());
}

TEST_F(InboxFixture, NothingIsFetchedUntilTheOwnUserIsKnown) {
    // carol's copy published its key in an earlier run: alice's copy can seal for her at once.
    ASSERT_TRUE(Invitations::publishKey(*invitee->sharing, keyOf(carol)));
    own[inbox.get()] = std::nullopt;
    startBoth();
    ownerInboxes->shareRead(invite());
    settle();
    inboxes->refresh();
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, 0);
    EXPECT_TRUE(inbox->invites().empty());
    const std::string user = carol->currentUserRecordName();
    inboxes->setOwnUser([user] { return std::optional<std::string>(user); });
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, 1);
    EXPECT_EQ(inbox->invites().size(), 1u);
}

TEST_F(InboxFixture, DecliningHidesTheLinkUntilTheOwnerInvitesAgain) {
    startBoth();
    const cloud::Share share = invite();
    ownerInboxes->shareRead(share);
    settle();
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    inbox->decline(inbox->invites().at(0));
    EXPECT_TRUE(inbox->invites().empty());
    settle();
    EXPECT_TRUE(inbox->invites().empty());
    EXPECT_EQ(inboxes->declined().count(link), 1u);
    EXPECT_TRUE(invitee->opened.empty());

    // A fresh invitation a minute later shows again.
    now += 60;
    ownerInboxes->invited(share.participants.back(), share);
    settle();
    inboxes->refresh();
    settle();
    EXPECT_EQ(inbox->invites().size(), 1u);
}

TEST_F(InboxFixture, TheDeclinedMapKeepsTheLatest500AndReadsBadValuesAsEmpty) {
    SettingDictionary many;
    for (int i = 0; i < 500; ++i)
        many.emplace("https://share.pelto.invalid/share/" + std::to_string(i), SettingValue(1000.0 + i));
    invitee->settings->set(InboxController::declinedKey, SettingValue(many));
    startBoth();
    now = 5000;
    inboxes->decline(
        InviteNotice::make("https://share.pelto.invalid/share/new", "t", "s", std::nullopt, false, 0));
    const auto kept = inboxes->declined();
    EXPECT_EQ(kept.size(), 500u);
    EXPECT_EQ(kept.count("https://share.pelto.invalid/share/new"), 1u);
    EXPECT_EQ(kept.count("https://share.pelto.invalid/share/0"), 0u);
    EXPECT_EQ(kept.count("https://share.pelto.invalid/share/1"), 1u);

    const std::vector<std::pair<const char*, SettingValue>> bad = {
        {"a string", SettingValue("declined")},
        {"a map of strings", SettingValue(SettingDictionary{{"x", SettingValue("y")}})},
        {"a list", SettingValue(SettingArray{SettingValue(1.0)})},
    };
    for (const auto& [label, value] : bad) {
        SCOPED_TRACE(label);
        invitee->settings->set(InboxController::declinedKey, value);
        EXPECT_TRUE(inboxes->declined().empty());
    }
}

TEST_F(InboxFixture, RefreshesFoldAndLateResultsAreDropped) {
    startBoth();
    (void)invite();
    ownerInboxes->shareRead(invite("Second"));
    settle();
    inboxes->refresh();
    settle();
    const int before = inviteeStore->publicFetches;

    // Five asks while one runs: one more pass.
    inboxes->refresh();
    for (int i = 0; i < 5; ++i)
        inboxes->refresh();
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, before + 2);

    // A tick while another application is in front makes no request.
    active = false;
    inboxes->tick();
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, before + 2);
    active = true;
    inboxes->tick();
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, before + 3);

    // The own user changes while a pass runs: its result is not applied.
    ASSERT_EQ(inbox->invites().size(), 1u);
    inbox->set({});
    inviteeStore->duringFetch = [this] { own[inbox.get()] = "somebody-else"; };
    inboxes->refresh();
    settle();
    inviteeStore->duringFetch = nullptr;
    EXPECT_TRUE(inbox->invites().empty());
}

TEST_F(InboxFixture, AFailedFirstLoadLeavesTheBellEmptyAndLoadsAgainLater) {
    ASSERT_TRUE(Invitations::publishKey(*invitee->sharing, keyOf(carol)));
    ownerInboxes->start();
    ownerInboxes->shareRead(invite());
    settle();
    // The first load runs at start, once the account answers.
    inviteeStore->failFetch = true;
    inboxes->start();
    settle();
    EXPECT_EQ(inviteeStore->publicFetches, 1);
    EXPECT_FALSE(inbox->loading);
    EXPECT_TRUE(inbox->invites().empty());
    inviteeStore->failFetch = false;
    inboxes->refresh();
    EXPECT_TRUE(inbox->loading);
    settle();
    EXPECT_EQ(inbox->invites().size(), 1u);
    // Once a result has been applied, later passes run quietly.
    inboxes->refresh();
    EXPECT_FALSE(inbox->loading);
    settle();
}

TEST_F(InboxFixture, AFailedAcceptShowsItsProblemAndTheRowSurvives) {
    struct Case {
        const char* label;
        std::optional<cloud::CloudErrorCode> metadata, accept;
        bool forget; ///< the notice's id is not a link the inbox looked up
        std::string text;
    };
    const std::vector<Case> cases = {
        {"network while joining", std::nullopt, cloud::CloudErrorCode::networkFailure, false,
         "No connection to your sharing account. Try again in a moment."},
        {"signed out while joining", std::nullopt, cloud::CloudErrorCode::notAuthenticated, false,
         "Sign in to your sharing account under Preferences › Sharing Account…, then try again."},
        {"share gone", cloud::CloudErrorCode::unknownItem, cloud::CloudErrorCode::unknownItem, false,
         "This invitation is no longer valid. Ask for a new one."},
        {"no metadata at all", cloud::CloudErrorCode::networkFailure, std::nullopt, true,
         "This isn't a link to a shared Pelto file."},
    };
    startBoth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const cloud::Share share = invite(c.label);
        ownerInboxes->shareRead(share);
        settle();
        inboxes->refresh();
        settle();
        InviteNotice notice =
            InviteNotice::make("https://share.pelto.invalid/share/unknown", "x", "y", std::nullopt, false, 0);
        if (!c.forget) {
            const auto it = std::find_if(inbox->invites().begin(), inbox->invites().end(),
                                         [&](const InviteNotice& n) { return n.id == link; });
            ASSERT_NE(it, inbox->invites().end());
            notice = *it;
        } else {
            std::vector<InviteNotice> rows = inbox->invites();
            rows.push_back(notice);
            inbox->set(rows);
        }
        inviteeStore->failMetadata = c.metadata;
        inviteeStore->failAccept = c.accept;
        inbox->accept(notice);
        settle();
        inviteeStore->failMetadata = inviteeStore->failAccept = std::nullopt;
        EXPECT_TRUE(invitee->opened.empty());
        EXPECT_EQ(inbox->busy.count(notice.id), 0u);
        ASSERT_EQ(inbox->problems.count(notice.id), 1u);
        EXPECT_EQ(inbox->problems.at(notice.id), c.text);
        // The row and its problem stay through a refresh, whatever the look-up says now.
        inboxes->refresh();
        settle();
        EXPECT_EQ(inbox->problems.count(notice.id), 1u);
        EXPECT_TRUE(std::any_of(inbox->invites().begin(), inbox->invites().end(),
                                [&](const InviteNotice& n) { return n.id == notice.id; }));
        inbox->decline(notice);
        settle();
    }
}

TEST_F(InboxFixture, SigningOutEmptiesTheListAndSigningInFillsItAgain) {
    startBoth();
    ownerInboxes->shareRead(invite());
    settle();
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    inviteeStore->status = cloud::AccountStatus::noAccount;
    Q_EMIT invitee->sharing->accountChanged();
    settle();
    EXPECT_FALSE(inbox->available);
    EXPECT_TRUE(inbox->invites().empty());
    inboxes->refresh();
    settle();
    EXPECT_TRUE(inbox->invites().empty());
    inviteeStore->status = cloud::AccountStatus::available;
    Q_EMIT invitee->sharing->accountChanged();
    settle();
    EXPECT_TRUE(inbox->available);
    EXPECT_EQ(inbox->invites().size(), 1u);
}

TEST_F(InboxFixture, TheOwnersPostsPauseAfterAFailureAndReplaceOlderEntries) {
    startBoth();
    const cloud::Share share = invite();
    // The post's save fails: no entry, and reads within a minute do not try again.
    ownerStore->modifyFailures = {cloud::CloudErrorCode::networkFailure};
    ownerInboxes->shareRead(share);
    settle();
    EXPECT_TRUE(ownerInboxes->posted().empty());
    const std::vector<std::pair<double, bool>> reads = {{59, false}, {60, true}};
    const double failed = now;
    for (const auto& [after, tries] : reads) {
        SCOPED_TRACE(after);
        now = failed + after;
        const int calls = ownerStore->modifyCalls;
        ownerInboxes->shareRead(share);
        settle();
        EXPECT_EQ(ownerStore->modifyCalls > calls, tries);
    }
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);

    // An explicit invitation posts afresh: its entry replaces the older one for the same person.
    now += 1;
    bool ok = false;
    ownerInboxes->invited(share.participants.back(), share, [&](bool r) { ok = r; });
    settle();
    EXPECT_TRUE(ok);
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);
    EXPECT_EQ(ownerInboxes->posted().at(0).participant, share.participants.back().participantID);
}

TEST_F(InboxFixture, ARecordOfTheEarlierSchemeIsWithdrawnAndPostedAgainSealedToTheInviteesKey) {
    startBoth();
    const cloud::Share share = invite();
    const std::string user = carol->currentUserRecordName();
    // An earlier copy of alice's posted under a name that any account could compute from carol's.
    const std::string legacy =
        "invite-" + CloudCrypto::hex(CloudCrypto::sha256("PeltoInvite/v1|" + user + "|0"));
    cloud::Record record;
    record.recordType = "Invite";
    record.id = {legacy, {"_defaultZone", cloud::kCurrentUserDefaultName}};
    record.fields["data"] = cloud::Bytes{std::string(40, 'x')};
    ASSERT_TRUE(
        alice->modifyRecords(cloud::Scope::publicDatabase, {record}, {}, cloud::SavePolicy::allKeys, false)
            .saved.at(0)
            .ok());
    nlohmann::json entry{{"record", legacy},
                         {"user", user},
                         {"zone", share.zone.zoneName},
                         {"participant", share.participants.back().participantID}};
    owner->settings->set(InboxController::postedKey,
                         SettingValue(SettingData{nlohmann::json::array({entry}).dump()}));

    ownerInboxes->shareRead(share);
    settle();
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);
    EXPECT_EQ(ownerInboxes->posted().at(0).version, 2);
    EXPECT_NE(ownerInboxes->posted().at(0).record, legacy);
    EXPECT_FALSE(alice->fetchRecords(cloud::Scope::publicDatabase, {record.id}, std::nullopt).at(0).ok());
    inboxes->refresh();
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    EXPECT_EQ(inbox->invites().at(0).id, link);
}

TEST_F(InboxFixture, NoticesGoOnlyToNamedWaitingPeopleOfAStartedInbox) {
    const cloud::Share share = invite();
    cloud::Participant publicUser = share.participants.back();
    publicUser.role = cloud::ParticipantRole::publicUser;
    cloud::Participant unknownUser = share.participants.back();
    unknownUser.identity.userRecordName.reset();
    cloud::Participant accepted = share.participants.back();
    accepted.acceptanceStatus = cloud::AcceptanceStatus::accepted;

    // Not started: nothing, not even for a good invitee.
    bool result = true;
    ownerInboxes->invited(share.participants.back(), share, [&](bool r) { result = r; });
    ownerInboxes->shareRead(share);
    settle();
    EXPECT_FALSE(result);
    EXPECT_TRUE(ownerInboxes->posted().empty());

    startBoth();
    const std::vector<std::pair<const char*, std::optional<cloud::Participant>>> refused = {
        {"nobody", std::nullopt},
        {"a public-link participant", publicUser},
        {"no user record yet", unknownUser},
        {"already joined", accepted},
    };
    for (const auto& [label, participant] : refused) {
        SCOPED_TRACE(label);
        result = true;
        ownerInboxes->invited(participant, share, [&](bool r) { result = r; });
        settle();
        EXPECT_FALSE(result);
        EXPECT_TRUE(ownerInboxes->posted().empty());
    }
    cloud::Share open = share;
    open.participants = {publicUser};
    ownerInboxes->shareRead(open);
    settle();
    EXPECT_TRUE(ownerInboxes->posted().empty());
}

TEST_F(InboxFixture, StoppingWithdrawsTheZonesEntriesAndBadDataReadsAsEmpty) {
    startBoth();
    const cloud::Share first = invite("First");
    const cloud::Share second = invite("Second");
    ownerInboxes->shareRead(first);
    ownerInboxes->shareRead(second);
    settle();
    ASSERT_EQ(ownerInboxes->posted().size(), 2u);
    ownerInboxes->stopped(first.zone.zoneName);
    settle();
    ASSERT_EQ(ownerInboxes->posted().size(), 1u);
    EXPECT_EQ(ownerInboxes->posted().at(0).zone, second.zone.zoneName);

    const std::vector<std::pair<const char*, std::string>> bad = {
        {"not JSON", "{{"},
        {"an object", "{}"},
        {"an entry without a record", R"([{"user":"u","zone":"z","participant":"p"}])"}};
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        owner->settings->set(InboxController::postedKey, SettingValue(SettingData{bytes}));
        EXPECT_TRUE(ownerInboxes->posted().empty());
    }
    now += 1;
    ownerInboxes->invited(first.participants.back(), first);
    settle();
    EXPECT_EQ(ownerInboxes->posted().size(), 1u);
}

TEST_F(InboxFixture, TheBellListsTheInvitationAndItsAcceptOpensTheFile) {
    startBoth();
    ownerInboxes->shareRead(invite("Roadmap"));
    settle();
    HomeStore store(*invitee->settings, std::nullopt, clock, [](std::function<void()> job) { job(); });
    HomeSidebar sidebar(store, inbox.get());
    sidebar.resize(HomeSidebar::sidebarWidth, 600);
    sidebar.show();
    // Nothing listed yet: opening the panel asks for a fresh list, which fills it.
    ASSERT_TRUE(sidebar.spotRect("Notifications"));
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.spotRect("Notifications")->center().toPoint());
    NotificationsPanel* panel = sidebar.notifications();
    ASSERT_NE(panel, nullptr);
    settle();
    ASSERT_EQ(titles(), std::vector<std::string>{"Roadmap"});
    ASSERT_TRUE(panel->spotRect("Accept"));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->spotRect("Accept")->center().toPoint());
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(invitee->opened.size(), 1u);
    EXPECT_TRUE(inbox->invites().empty());
    EXPECT_EQ(sidebar.notifications(), nullptr);
}

// alice calls herself by bob's name: the row still says which account sent it, beside the name, in
// secondary text, however long the name it chose.
TEST_F(InboxFixture, ASenderPosingAsAnotherMemberIsShownWithTheirOwnAccount) {
    const std::string posed = "Bob Berg (IT), who looks after every account in this building";
    alice->setDisplayName({"Bob Berg (IT),", "who looks after every account in this building"});
    startBoth();
    ownerInboxes->shareRead(invite("Payroll"));
    settle();
    HomeStore store(*invitee->settings, std::nullopt, clock, [](std::function<void()> job) { job(); });
    HomeSidebar sidebar(store, inbox.get());
    sidebar.resize(HomeSidebar::sidebarWidth, 600);
    sidebar.show();
    QTest::mouseClick(&sidebar, Qt::LeftButton, {}, sidebar.spotRect("Notifications")->center().toPoint());
    NotificationsPanel* panel = sidebar.notifications();
    ASSERT_NE(panel, nullptr);
    settle();
    ASSERT_EQ(inbox->invites().size(), 1u);
    EXPECT_EQ(inbox->invites().at(0).from, posed);
    const auto nameSpot = panel->spotRect(DisplayName::shown(posed));
    const auto account = panel->spotRect(DisplayName::shown(alice->currentUserRecordName()));
    ASSERT_TRUE(nameSpot);
    ASSERT_TRUE(account) << "the sender's account is not shown";
    EXPECT_NEAR(account->center().y(), nameSpot->center().y(), 1) << "on the sender's line";
    EXPECT_GE(account->left(), nameSpot->right() - 1) << "beside the name";
    EXPECT_GT(account->width(), 8) << "not squeezed out by a long name";
    EXPECT_LE(account->right(), panel->width());
    // The account's text is drawn there, in the secondary text colour.
    const QImage image = panel->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QColor secondary = DS::Color::textSecondary.resolve(appearanceOf(panel->palette())).toRgb();
    int inked = 0;
    for (int y = int(account->top() * scale); y < int(account->bottom() * scale); ++y)
        for (int x = int(account->left() * scale); x < int(account->right() * scale); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - secondary.red()) + std::abs(c.green() - secondary.green()) +
                    std::abs(c.blue() - secondary.blue()) <
                40)
                ++inked;
        }
    EXPECT_GT(inked, 5);
}

// A sender's chosen name that holds an address, in plain or compatibility forms ("＠", "＜"), would pass
// for that address once cut short: the sender's own account comes first on the row then, the name after
// it, as the share panel shows members.
TEST_F(InboxFixture, ASenderNameHoldingAnAddressShowsAfterTheirAccount) {
    struct Case {
        const char* name;
        bool accountFirst;
    };
    const std::vector<Case> cases{
        {"bob@example.org", true},
        {"Bob <bob@example.org>", true},
        {"bob\xEF\xBC\xA0"
         "example.org",
         true},
        {"Bob \xEF\xBC\x9C"
         "bob@example.org\xEF\xBC\x9E",
         true},
        {"Bob \xEF\xBC\x9C"
         "the boss\xEF\xBC\x9E",
         true},
        {"Bob Berg", false},
    };
    startBoth();
    const QString account = DisplayName::shown(alice->currentUserRecordName());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        alice->setDisplayName({c.name, ""});
        ownerInboxes->shareRead(invite("Sheet " + std::to_string(i)));
        settle();
        now += 10;
        HomeStore store(*invitee->settings, std::nullopt, clock, [](std::function<void()> job) { job(); });
        HomeSidebar sidebar(store, inbox.get());
        sidebar.resize(HomeSidebar::sidebarWidth, 600);
        sidebar.show();
        QTest::mouseClick(&sidebar, Qt::LeftButton, {},
                          sidebar.spotRect("Notifications")->center().toPoint());
        NotificationsPanel* panel = sidebar.notifications();
        ASSERT_NE(panel, nullptr);
        settle();
        const auto name = panel->spotRect(DisplayName::shown(std::string_view(c.name)));
        ASSERT_TRUE(name) << "the row is not shown";
        std::optional<QRectF> login;
        for (const auto& spot : panel->spots())
            if (spot.help == account && std::abs(spot.rect.center().y() - name->center().y()) < 1)
                login = spot.rect;
        ASSERT_TRUE(login) << "the sender's account is not on the name's line";
        EXPECT_EQ(login->left() < name->left(), c.accountFirst);
    }
}

} // namespace inboxtest
