// Invitations through public Invite records: names, links, sealing, posting into 32 slots, the
// 60-day rule, withdrawing, and the owner's plan.

#include "SharingFixture.h"

#include "cloud/CloudCrypto.h"
#include "cloud/Invitations.h"

#include <set>

namespace invitationstest {

using namespace pelto;
using namespace pelto::cloudtesting;

const std::string host = "share.pelto.invalid";
const std::string link = "https://share.pelto.invalid/share/abc123";

TEST(InviteLinks, OnlyShareLinksOfTheShareHostPass) {
    struct Case {
        std::string url;
        std::optional<std::string> normal;
    };
    const Case cases[] = {
        {"https://share.pelto.invalid/share/", std::nullopt},
        {"https://share.pelto.invalid/share/a", "https://share.pelto.invalid/share/a"},
        {"https://WWW.Share.Pelto.Invalid/share/a?x=1#Title", "https://share.pelto.invalid/share/a"},
        {"https://share.pelto.invalid:8443/share/a", std::nullopt},
        {"https://eve@share.pelto.invalid/share/a", std::nullopt},
        {"http://share.pelto.invalid/share/a", std::nullopt},
        {"https://share.pelto.invalid.evil.example/share/a", std::nullopt},
        {"https://share.pelto.invalid/other/a", std::nullopt},
        {"https://share.pelto.invalid/share/" + std::string(193, 'a'),
         "https://share.pelto.invalid/share/" + std::string(193, 'a')},
        {"https://share.pelto.invalid/share/" + std::string(194, 'a'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Invitations::normalized(c.url, host), c.normal) << c.url;
}

InviteKey newKey(const std::string& user) {
    const std::string secret = CloudCrypto::x25519NewKey();
    return {user, secret, *CloudCrypto::x25519PublicKey(secret)};
}

TEST(InviteLinks, OwnerAndInviteeAgreeOnNamesAndSealingAndNobodyElseDoes) {
    const InviteKey alice = newKey("alice"), carol = newKey("carol"), bob = newKey("bob");
    const auto owner = Invitations::pairAsOwner(alice, "carol", carol.publicKey);
    const auto invitee = Invitations::pairAsInvitee(carol, "alice", alice.publicKey);
    ASSERT_TRUE(owner && invitee);
    EXPECT_EQ(*owner, *invitee);
    const std::string name = Invitations::recordName(*owner, 10);
    EXPECT_EQ(name.size(), 71u);
    EXPECT_EQ(name.rfind("invite-", 0), 0u);
    EXPECT_NE(name, Invitations::recordName(*owner, 1));
    EXPECT_EQ(std::string(Invitations::keyLabel).size(), 14u);

    auto sealed = Invitations::seal(link + "#First", *owner, host);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Invitations::open(*sealed, *invitee, host), link)
        << "the fragment is not part of what is sealed";
    EXPECT_FALSE(Invitations::open(*sealed + std::string(1025 - sealed->size(), 'x'), *invitee, host));
    EXPECT_FALSE(Invitations::seal("https://elsewhere.example/share/a", *owner, host));
    // A box that opens but holds no share link gives nothing.
    EXPECT_FALSE(Invitations::open(CloudCrypto::sealBox(owner->sealKey, "https://evil.example/share/x"),
                                   *invitee, host));

    // Whatever a third account can form from the public keys and its own differs in names and key.
    for (const auto& other : {Invitations::pairAsOwner(bob, "carol", carol.publicKey),
                              Invitations::pairAsInvitee(bob, "alice", alice.publicKey),
                              Invitations::pairAsOwner(bob, "alice", alice.publicKey)}) {
        ASSERT_TRUE(other);
        EXPECT_FALSE(Invitations::open(*sealed, *other, host));
        for (int slot = 0; slot < Invitations::slots; ++slot)
            EXPECT_NE(Invitations::recordName(*other, slot), name);
    }
    // A public key of small order agrees on no secret.
    EXPECT_FALSE(Invitations::pairAsOwner(alice, "zero", std::string(32, '\0')));
    EXPECT_FALSE(Invitations::pairAsOwner(alice, "short", "abc"));
}

TEST(InvitePlan, PostsToWaitingPeopleAndWithdrawsTheRest) {
    using Invitee = Invitations::Invitee;
    using Posted = Invitations::Posted;
    std::vector<Invitee> people{
        {"p1", "_u1", true},        {"p2", "", true},
        {"p3", std::nullopt, true}, {"p4", "__defaultOwner__", true},
        {"p5", "_u5", false},       {"p6", "_u6", true},
        {"p7", "_u7", true},
    };
    std::vector<Posted> posted{{"r6", "_other", "zone-a", "p6", std::nullopt},
                               {"r5", "_u5", "zone-a", "p5", link},
                               {"r9", "_u9", "zone-b", "p9", std::nullopt}};
    auto plan = Invitations::plan(people, posted, "zone-a");
    std::vector<std::string> posts;
    for (const auto& p : plan.post)
        posts.push_back(p.participant);
    EXPECT_EQ(posts, (std::vector<std::string>{"p1", "p7"}));
    ASSERT_EQ(plan.withdraw.size(), 1u);
    EXPECT_EQ(plan.withdraw[0].record, "r5");

    // An entry of the earlier scheme is withdrawn and its person posted for again.
    posted[0].version = 1;
    plan = Invitations::plan(people, posted, "zone-a");
    posts.clear();
    for (const auto& p : plan.post)
        posts.push_back(p.participant);
    EXPECT_EQ(posts, (std::vector<std::string>{"p1", "p6", "p7"}));
    ASSERT_EQ(plan.withdraw.size(), 2u);
    EXPECT_EQ(plan.withdraw[1].record, "r6");
    EXPECT_EQ(Invitations::decodePosted(R"({"record":"r","user":"u","zone":"z","participant":"p"})")->version,
              1);

    EXPECT_EQ(Invitations::decodePosted(Invitations::encodePosted(posted[1])), posted[1]);
    EXPECT_EQ(Invitations::decodePosted(Invitations::encodePosted(posted[0])), posted[0]);
    EXPECT_FALSE(Invitations::decodePosted(R"({"record":"r","user":"u","zone":"z"})"));
    EXPECT_TRUE(Invitations::isInvitation(false, true, false, false));
    EXPECT_FALSE(Invitations::isInvitation(false, true, false, true));
    EXPECT_FALSE(Invitations::isInvitation(true, true, true, false));
}

class Invites : public SharingFixture {
protected:
    std::shared_ptr<cloud::Backend> openAt(const std::string& account) {
        cloud::StoreOptions options;
        options.assetCache = folder.path() / ("assets-" + account);
        options.clock = [this] { return now; };
        return std::make_shared<cloud::SqliteBackend>(folder.path() / "cloud.db", account, options);
    }

    /// A project of `owner`'s with `email` invited (not yet answered); its share link.
    std::string pending(CloudSharing& owner, const std::string& email, const std::string& title = "Plans") {
        cloud::Share share = owner.createProject(CloudProjectRef::newOwned(title), {1, 2, 3});
        cloud::Participant p;
        p.identity.lookupInfo.emailAddress = email;
        p.permission = cloud::SharePermission::readWrite;
        share.participants.push_back(p);
        return owner.backend().saveShare(share).url;
    }

    /// A key for `user` that its account has published.
    InviteKey published(CloudSharing& sharing, const std::string& user) {
        InviteKey key = newKey(user);
        EXPECT_TRUE(Invitations::publishKey(sharing, key));
        return key;
    }

    std::string slotOf(const InviteKey& owner, const InviteKey& invitee, int slot) {
        return Invitations::recordName(*Invitations::pairAsOwner(owner, invitee.user, invitee.publicKey),
                                       slot);
    }

    static cloud::Record planted(const std::string& name) {
        cloud::Record r;
        r.recordType = "Invite";
        r.id = {name, {"_defaultZone", cloud::kCurrentUserDefaultName}};
        r.fields["data"] = cloud::Bytes{std::string(40, 'x')};
        return r;
    }
};

TEST_F(Invites, PostReusesALiveRecordAndFreshReplacesIt) {
    CloudSharing owner(openAt("alice")), invitee(openAt("carol"));
    const InviteKey aliceKey = published(owner, "alice"), carolKey = published(invitee, "carol");
    const std::string link = *Invitations::normalized(pending(owner, "carol@example.org"), host);
    EXPECT_FALSE(Invitations::post(owner, link, aliceKey, "bob", false, now)) << "bob published no key";
    auto first = Invitations::post(owner, link, aliceKey, "carol", false, now);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, slotOf(aliceKey, carolKey, 0));
    EXPECT_EQ(Invitations::post(owner, link + "#again", aliceKey, "carol", false, now), first) << "reused";

    auto found = Invitations::fetch(invitee, carolKey);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].url, link);
    EXPECT_FALSE((*found)[0].mine);

    // A second link takes the next slot; a fresh post of the first replaces its record in slot 0.
    EXPECT_EQ(Invitations::post(owner, link + "x", aliceKey, "carol", false, now),
              slotOf(aliceKey, carolKey, 1));
    EXPECT_EQ(Invitations::post(owner, link, aliceKey, "carol", true, now), slotOf(aliceKey, carolKey, 0));
    EXPECT_EQ(Invitations::fetch(invitee, carolKey)->size(), 2u);
}

TEST_F(Invites, ARefusedSlotPassesToTheNextAndFullSlotsFreeThemselvesAfterSixtyDays) {
    CloudSharing owner(openAt("alice")), invitee(openAt("carol")), other(openAt("bob"));
    const InviteKey aliceKey = published(owner, "alice"), carolKey = published(invitee, "carol");
    const std::string link = *Invitations::normalized(pending(owner, "carol@example.org"), host);
    // Somebody who learnt the names plants a record under the first: it holds nothing that opens.
    auto plant =
        other.backend().modifyRecords(cloud::Scope::publicDatabase, {planted(slotOf(aliceKey, carolKey, 0))},
                                      {}, cloud::SavePolicy::ifServerRecordUnchanged, false);
    ASSERT_TRUE(plant.saved.at(0).ok());
    EXPECT_EQ(Invitations::post(owner, link, aliceKey, "carol", false, now), slotOf(aliceKey, carolKey, 1));
    ASSERT_EQ(Invitations::fetch(invitee, carolKey)->size(), 1u);

    // Every other slot taken as well: nothing is posted, until the planted records are 60 days old.
    for (int i = 2; i < Invitations::slots; ++i)
        ASSERT_TRUE(other.backend()
                        .modifyRecords(cloud::Scope::publicDatabase, {planted(slotOf(aliceKey, carolKey, i))},
                                       {}, cloud::SavePolicy::ifServerRecordUnchanged, false)
                        .saved.at(0)
                        .ok());
    EXPECT_FALSE(Invitations::post(owner, link + "2", aliceKey, "carol", false, now))
        << "all 32 names are taken";
    now += 59 * 86400.0;
    EXPECT_FALSE(Invitations::post(owner, link + "2", aliceKey, "carol", false, now));
    now += 1 * 86400.0;
    auto posted = Invitations::post(owner, link + "2", aliceKey, "carol", false, now);
    ASSERT_TRUE(posted);
    EXPECT_EQ(*posted, slotOf(aliceKey, carolKey, 0));
}

/// A store that does not show its account the public records of the names it is told, as row
/// security hides another account's record.
class HidingStore : public ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    std::set<std::string> hidden;
    std::vector<cloud::RecordResult> fetchRecords(cloud::Scope s, const std::vector<cloud::RecordID>& ids,
                                                  const std::optional<std::vector<std::string>>& k) override {
        auto out = ForwardingStore::fetchRecords(s, ids, k);
        for (auto& r : out)
            if (hidden.count(r.id.recordName)) {
                r.record.reset();
                r.error = cloud::CloudErrorCode::unknownItem;
            }
        return out;
    }
};

TEST_F(Invites, ASlotRefusedForARecordTheOwnerCannotSeePassesToTheNext) {
    auto hiding = std::make_shared<HidingStore>(openAt("alice"));
    CloudSharing owner(hiding), invitee(openAt("carol")), other(openAt("bob"));
    const InviteKey aliceKey = published(owner, "alice"), carolKey = published(invitee, "carol");
    const std::string link = *Invitations::normalized(pending(owner, "carol@example.org"), host);
    for (int i : {0, 1}) {
        ASSERT_TRUE(other.backend()
                        .modifyRecords(cloud::Scope::publicDatabase, {planted(slotOf(aliceKey, carolKey, i))},
                                       {}, cloud::SavePolicy::ifServerRecordUnchanged, false)
                        .saved.at(0)
                        .ok());
        hiding->hidden.insert(slotOf(aliceKey, carolKey, i));
    }
    EXPECT_EQ(Invitations::post(owner, link, aliceKey, "carol", false, now), slotOf(aliceKey, carolKey, 2));
    const auto found = Invitations::fetch(invitee, carolKey);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->at(0).url, link);
}

TEST_F(Invites, WithdrawingTouchesOnlyOnesOwnRecordForTheLink) {
    CloudSharing owner(openAt("alice")), other(openAt("bob")), invitee(openAt("carol"));
    const InviteKey aliceKey = published(owner, "alice"), carolKey = published(invitee, "carol");
    const InviteKey bobKey = published(other, "bob");
    const std::string link = *Invitations::normalized(pending(owner, "carol@example.org"), host);
    (void)pending(other, "carol@example.org");
    auto mine = *Invitations::post(owner, link, aliceKey, "carol", false, now);
    auto theirs = *Invitations::post(other, link + "b", bobKey, "carol", false, now);

    EXPECT_TRUE(Invitations::withdrawOwn(owner, theirs, aliceKey, "carol", link)) << "nothing of ours there";
    EXPECT_TRUE(Invitations::withdrawOwn(owner, mine, aliceKey, "carol", link + "other"))
        << "holds another link";
    EXPECT_EQ(Invitations::fetch(invitee, carolKey)->size(), 2u);
    EXPECT_TRUE(Invitations::withdrawOwn(owner, mine, aliceKey, "carol", std::nullopt));
    EXPECT_EQ(Invitations::fetch(invitee, carolKey)->size(), 1u);
    EXPECT_TRUE(Invitations::withdraw(owner, mine)) << "already gone counts as withdrawn";
    EXPECT_FALSE(Invitations::withdraw(owner, theirs)) << "the store refuses another's record";
    EXPECT_TRUE(Invitations::withdrawOwn(owner, slotOf(aliceKey, bobKey, 3), aliceKey, "bob", link));

    CloudSharing none(nullptr);
    EXPECT_TRUE(Invitations::fetch(none, carolKey)->empty());
    EXPECT_FALSE(Invitations::post(none, link, aliceKey, "carol", false, now));
    EXPECT_EQ(Invitations::createSchema(owner), "Invite (public)");
}

} // namespace invitationstest
