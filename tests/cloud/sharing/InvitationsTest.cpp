// Invitations through public Invite records: names, links, sealing, posting into 32 slots, the
// 60-day rule, withdrawing, and the owner's plan.

#include "SharingFixture.h"

#include "cloud/CloudCrypto.h"
#include "cloud/Invitations.h"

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

TEST(InviteLinks, NamesAndSealing) {
    const std::string name = Invitations::recordName("_user", 10);
    EXPECT_EQ(name.size(), 71u);
    EXPECT_EQ(name, "invite-" + CloudCrypto::hex(
                                    CloudCrypto::sha256(std::string(Invitations::keyLabel) + "|_user|10")));
    EXPECT_EQ(std::string(Invitations::keyLabel).size(), 14u);

    auto sealed = Invitations::seal(link + "#First", "_user", host);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Invitations::open(*sealed, "_user", host), link)
        << "the fragment is not part of what is sealed";
    EXPECT_FALSE(Invitations::open(*sealed, "_other", host));
    EXPECT_FALSE(Invitations::open(*sealed + std::string(1025 - sealed->size(), 'x'), "_user", host));
    EXPECT_FALSE(Invitations::seal("https://elsewhere.example/share/a", "_user", host));
    // A box that opens but holds no share link gives nothing.
    const std::string key = CloudCrypto::hkdfSha256("_user", "", Invitations::keyLabel, 32);
    EXPECT_FALSE(Invitations::open(CloudCrypto::sealBox(key, "https://evil.example/share/x"), "_user", host));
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
};

TEST_F(Invites, PostReusesALiveRecordAndFreshReplacesIt) {
    CloudSharing owner(openAt("alice")), invitee(openAt("carol"));
    auto first = Invitations::post(owner, link, "carol", false, now);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Invitations::recordName("carol", 0));
    EXPECT_EQ(Invitations::post(owner, link + "#again", "carol", false, now), first) << "reused";

    auto found = Invitations::fetch(invitee, "carol");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].url, link);
    EXPECT_FALSE((*found)[0].mine);
    EXPECT_TRUE(Invitations::fetch(owner, "carol")->at(0).mine);

    // A second link takes the next slot; a fresh post of the first replaces its record in slot 0.
    EXPECT_EQ(Invitations::post(owner, link + "x", "carol", false, now), Invitations::recordName("carol", 1));
    EXPECT_EQ(Invitations::post(owner, link, "carol", true, now), Invitations::recordName("carol", 0));
    EXPECT_EQ(Invitations::fetch(invitee, "carol")->size(), 2u);
}

TEST_F(Invites, SlotsFreeThemselvesAfterSixtyDays) {
    auto aliceStore = openAt("alice");
    CloudSharing owner(aliceStore), other(openAt("bob"));
    // Someone else fills every slot of carol's.
    for (int i = 0; i < Invitations::slots; ++i)
        ASSERT_TRUE(Invitations::post(other, link + std::to_string(i), "carol", false, now));
    EXPECT_FALSE(Invitations::post(owner, link, "carol", false, now)) << "all 32 names are taken";

    // 59 days on the records still count; at 60 days anyone may clear them.
    now += 59 * 86400.0;
    EXPECT_FALSE(Invitations::post(owner, link, "carol", false, now));
    now += 1 * 86400.0;
    auto posted = Invitations::post(owner, link, "carol", false, now);
    ASSERT_TRUE(posted);
    EXPECT_EQ(*posted, Invitations::recordName("carol", 0));
}

TEST_F(Invites, WithdrawingTouchesOnlyOnesOwnRecordForTheLink) {
    CloudSharing owner(openAt("alice")), other(openAt("bob"));
    auto mine = *Invitations::post(owner, link, "carol", false, now);
    auto theirs = *Invitations::post(other, link + "b", "carol", false, now);

    EXPECT_TRUE(Invitations::withdrawOwn(owner, theirs, "carol", link)) << "nothing of ours there";
    EXPECT_TRUE(Invitations::withdrawOwn(owner, mine, "carol", link + "other")) << "holds another link";
    EXPECT_EQ(Invitations::fetch(owner, "carol")->size(), 2u);
    EXPECT_TRUE(Invitations::withdrawOwn(owner, mine, "carol", std::nullopt));
    EXPECT_EQ(Invitations::fetch(owner, "carol")->size(), 1u);
    EXPECT_TRUE(Invitations::withdraw(owner, mine)) << "already gone counts as withdrawn";
    EXPECT_FALSE(Invitations::withdraw(owner, theirs)) << "the store refuses another's record";
    EXPECT_TRUE(Invitations::withdrawOwn(owner, Invitations::recordName("nobody", 3), "nobody", link));

    CloudSharing none(nullptr);
    EXPECT_TRUE(Invitations::fetch(none, "carol")->empty());
    EXPECT_FALSE(Invitations::post(none, link, "carol", false, now));
    EXPECT_EQ(Invitations::createSchema(owner), "Invite (public)");
}

} // namespace invitationstest
