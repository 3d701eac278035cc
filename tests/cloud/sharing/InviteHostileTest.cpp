// A third account against the invitations of two others, on both stores: alice invites carol; bob,
// who knows both login names and reads everything the store lets him, can neither find carol's
// invitation, nor open it, nor learn its link, nor put his own key or invitations in carol's way.

#include "cloud/CloudCrypto.h"
#include "cloud/Invitations.h"
#include "cloud/store/StoreWorld.h"

namespace invitehostiletest {

using namespace pelto;
using namespace pelto::cloud::testing;

const cloud::ZoneID kPublic{"_defaultZone", cloud::kCurrentUserDefaultName};

class InviteHostile : public StoreContract {
protected:
    void SetUp() override {
        StoreContract::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        owner = std::make_unique<CloudSharing>(std::shared_ptr<cloud::Backend>(std::move(alice)));
        invitee = std::make_unique<CloudSharing>(std::shared_ptr<cloud::Backend>(std::move(carol)));
        third = std::make_unique<CloudSharing>(std::shared_ptr<cloud::Backend>(std::move(bob)));
        aliceKey = published(*owner, "alice");
        carolKey = published(*invitee, "carol");
        bobKey = published(*third, "bob");
    }

    static InviteKey published(CloudSharing& sharing, const std::string& user) {
        const std::string secret = CloudCrypto::x25519NewKey();
        InviteKey key{user, secret, *CloudCrypto::x25519PublicKey(secret)};
        EXPECT_TRUE(Invitations::publishKey(sharing, key)) << user;
        return key;
    }

    /// A new project of `sharing`'s with `email` invited and not yet answered; its link as invitations hold
    /// it.
    static std::string pending(CloudSharing& sharing, const std::string& email) {
        cloud::Share share = sharing.createProject(CloudProjectRef::newOwned("Plans"), {1, 2, 3});
        cloud::Participant p;
        p.identity.lookupInfo.emailAddress = email;
        p.permission = cloud::SharePermission::readWrite;
        share.participants.push_back(p);
        const std::string url = sharing.backend().saveShare(share).url;
        return *Invitations::normalized(url, sharing.backend().shareHost());
    }

    static std::vector<std::string> links(const std::optional<std::vector<Invitations::Found>>& found) {
        std::vector<std::string> out;
        for (const auto& f : found.value_or(std::vector<Invitations::Found>{}))
            out.push_back(f.url);
        return out;
    }

    std::string slot(int n) const {
        return Invitations::recordName(*Invitations::pairAsOwner(aliceKey, "carol", carolKey.publicKey), n);
    }

    std::unique_ptr<CloudSharing> owner, invitee, third;
    InviteKey aliceKey, carolKey, bobKey;
};

TEST_P(InviteHostile, AThirdAccountCannotFindOpenOrLearnAnotherAccountsInvitation) {
    const std::string link = pending(*owner, "carol@example.org");
    const auto record = Invitations::post(*owner, link, aliceKey, "carol", true, world->now);
    ASSERT_TRUE(record);
    EXPECT_EQ(links(Invitations::fetch(*invitee, carolKey)), std::vector<std::string>{link});

    // bob's own inbox never holds it.
    auto fetched = Invitations::fetch(*third, bobKey);
    ASSERT_TRUE(fetched);
    const auto bobs = links(fetched);
    EXPECT_EQ(std::count(bobs.begin(), bobs.end(), link), 0);

    // Every name bob can compute: the names the login alone used to give, and those of each pair his
    // key forms with the others' public keys. None is the record's; none of the records there opens.
    const std::string carolPublic = *Invitations::publicKey(*third, "carol");
    const std::string alicePublic = *Invitations::publicKey(*third, "alice");
    EXPECT_EQ(carolPublic, carolKey.publicKey);
    std::vector<Invitations::Pair> bobsPairs{*Invitations::pairAsOwner(bobKey, "carol", carolPublic),
                                             *Invitations::pairAsInvitee(bobKey, "alice", alicePublic),
                                             *Invitations::pairAsOwner(bobKey, "alice", alicePublic),
                                             *Invitations::pairAsInvitee(bobKey, "carol", carolPublic)};
    std::vector<cloud::RecordID> guesses;
    for (int n = 0; n < Invitations::slots; ++n) {
        for (const std::string& user : {std::string("carol"), std::string("alice")})
            guesses.push_back({"invite-" + CloudCrypto::hex(CloudCrypto::sha256("PeltoInvite/v1|" + user +
                                                                                "|" + std::to_string(n))),
                               kPublic});
        for (const auto& pair : bobsPairs)
            guesses.push_back({Invitations::recordName(pair, n), kPublic});
    }
    for (const auto& id : guesses)
        EXPECT_NE(id.recordName, *record);
    for (const auto& r : third->backend().fetchRecords(cloud::Scope::publicDatabase, guesses, std::nullopt)) {
        if (!r.ok())
            continue;
        const auto* data = r.record->get<cloud::Bytes>("data");
        for (const auto& pair : bobsPairs)
            EXPECT_FALSE(data && Invitations::open(data->data, pair, "share.pelto.invalid") == link);
    }

    // Even with the record's name handed to him, what he reads there opens with nothing he holds.
    const auto leaked =
        third->backend().fetchRecords(cloud::Scope::publicDatabase, {{*record, kPublic}}, std::nullopt);
    if (leaked.at(0).ok()) {
        const auto* data = leaked.at(0).record->get<cloud::Bytes>("data");
        ASSERT_TRUE(data);
        for (const auto& pair : bobsPairs)
            EXPECT_FALSE(Invitations::open(data->data, pair, "share.pelto.invalid"));
    }
}

TEST_P(InviteHostile, AThirdAccountCannotReplaceAKeyOrSlipInvitationsIntoAnInbox) {
    // bob publishes his key under carol's name: the store refuses, and carol's key stands.
    InviteKey forged = bobKey;
    forged.user = "carol";
    EXPECT_FALSE(Invitations::publishKey(*third, forged));
    EXPECT_EQ(Invitations::publicKey(*owner, "carol"), carolKey.publicKey);

    // bob posts a link of his own for carol without inviting her to anything: carol never looks there.
    const std::string bobsLink = pending(*third, "nobody@example.org");
    (void)Invitations::post(*third, bobsLink, bobKey, "carol", true, world->now);
    const auto carols = links(Invitations::fetch(*invitee, carolKey));
    EXPECT_EQ(std::count(carols.begin(), carols.end(), bobsLink), 0);
}

TEST_P(InviteHostile, ARecordPlantedInTheFirstSlotDoesNotBlockTheInvitation) {
    // Should a slot's name ever leak, a record planted there (hidden from the owner or not) only moves
    // the invitation to the next slot.
    cloud::Record plant;
    plant.recordType = "Invite";
    plant.id = {slot(0), kPublic};
    plant.fields["data"] = cloud::Bytes{std::string(40, 'x')};
    ASSERT_TRUE(
        third->backend()
            .modifyRecords(cloud::Scope::publicDatabase, {plant}, {}, cloud::SavePolicy::allKeys, false)
            .saved.at(0)
            .ok());
    const std::string link = pending(*owner, "carol@example.org");
    EXPECT_EQ(Invitations::post(*owner, link, aliceKey, "carol", true, world->now), slot(1));
    const auto carols = links(Invitations::fetch(*invitee, carolKey));
    EXPECT_EQ(std::count(carols.begin(), carols.end(), link), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, InviteHostile, ::testing::Values(StoreKind::sqlite, StoreKind::postgres),
                         kindName);

} // namespace invitehostiletest
