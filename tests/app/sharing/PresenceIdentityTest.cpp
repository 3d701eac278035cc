// Who each person is on every copy of a shared file: the state carries the user and the profile
// version, so every copy colours a person by the same key and the own user takes its own slot; a
// profile name changed while the file is open reaches the others; the same account on another
// computer tells this one of its newer profile; and the people directory is asked for each person.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"

namespace presenceidentitytest {

using namespace pelto;
using namespace pelto::sharetesting;

class PresenceIdentity : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        ref = sharedProject();
        owner = side(alice, "Alice");
        member = side(carol, "Carol");
        ownerCopy = editor(1, "Plans.pelt");
        memberCopy = editor(2, "Joined.pelt");
        owner->projects->remember(ref, file("Plans.pelt"));
        member->projects->remember(joined(ref), file("Joined.pelt"));
        owner->controller->connect(*ownerCopy, ref, false);
        member->controller->connect(*memberCopy, joined(ref), false);
        exchange();
    }

    /// Both copies write their records and read each other's.
    void exchange() {
        for (Side* s : {owner.get(), member.get()})
            for (Editor* e : {ownerCopy.get(), memberCopy.get()})
                if (CloudTransport* t = s->controller->transport(*e))
                    t->refresh();
        advance(3);
        for (Side* s : {owner.get(), member.get()})
            for (Editor* e : {ownerCopy.get(), memberCopy.get()})
                if (CloudTransport* t = s->controller->transport(*e))
                    t->refresh();
        advance(3);
    }

    static const Peer* peer(const Editor& e, std::uint32_t id) {
        for (const Peer& p : e.presence().peers())
            if (p.id == id)
                return &p;
        return nullptr;
    }

    CloudProjectRef ref;
    std::unique_ptr<Side> owner, member;
    std::unique_ptr<Editor> ownerCopy, memberCopy;
};

TEST_F(PresenceIdentity, EachPersonIsNamedAndColouredAlikeOnEveryCopy) {
    const Peer* carolOnAlices = peer(*ownerCopy, 2);
    const Peer* aliceOnCarols = peer(*memberCopy, 1);
    ASSERT_TRUE(carolOnAlices && aliceOnCarols);
    EXPECT_EQ(carolOnAlices->state.user, carol->currentUserRecordName());
    EXPECT_EQ(aliceOnCarols->state.user, alice->currentUserRecordName());
    EXPECT_EQ(ownerCopy->presence().ownUser(), alice->currentUserRecordName());
    EXPECT_EQ(memberCopy->presence().ownUser(), carol->currentUserRecordName());
    // One assignment of colours on both copies: each person has the same slot everywhere.
    EXPECT_EQ(ownerCopy->presence().colors(), memberCopy->presence().colors());
    EXPECT_EQ(ownerCopy->presence().ownSlot(), aliceOnCarols->slot);
    EXPECT_EQ(memberCopy->presence().ownSlot(), carolOnAlices->slot);
    // The directory is asked for each person at the profile version their state announced.
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> carolWanted{
        carol->currentUserRecordName(), member->profileVersion};
    EXPECT_NE(std::find(owner->wanted.begin(), owner->wanted.end(), carolWanted), owner->wanted.end());
}

TEST_F(PresenceIdentity, AProfileNameChangedWhileTheFileIsOpenReachesTheOthers) {
    ASSERT_TRUE(peer(*memberCopy, 1));
    EXPECT_EQ(peer(*memberCopy, 1)->state.name, "Alice");
    owner->name = "Alice Liddell";
    owner->controller->profileChanged();
    exchange();
    ASSERT_TRUE(peer(*memberCopy, 1));
    EXPECT_EQ(peer(*memberCopy, 1)->state.name, "Alice Liddell");
}

// Alice has the file open on a second computer, whose client is 5: her records there are the
// account's own, which the store names by its placeholder. They are Alice, and her profile version
// there tells this computer to look for a newer profile.
TEST_F(PresenceIdentity, TheSameAccountOnAnotherComputerIsTheOwnUserAndAnnouncesItsProfile) {
    auto laptop = side(alice, "Alice on the laptop");
    laptop->profileVersion = 7;
    auto laptopCopy = editor(5, "Plans on the laptop.pelt");
    laptop->projects->remember(ref, file("Plans on the laptop.pelt"));
    laptop->controller->connect(*laptopCopy, ref, false);
    laptop->controller->transport(*laptopCopy)->refresh();
    exchange();
    const Peer* laptopOnDesk = peer(*ownerCopy, 5);
    ASSERT_TRUE(laptopOnDesk);
    EXPECT_EQ(laptopOnDesk->state.user, alice->currentUserRecordName());
    EXPECT_EQ(laptopOnDesk->state.profile, 7);
    EXPECT_NE(std::find(owner->noticed.begin(), owner->noticed.end(), std::optional<std::int64_t>(7)),
              owner->noticed.end());
    EXPECT_EQ(std::find(member->noticed.begin(), member->noticed.end(), std::optional<std::int64_t>(7)),
              member->noticed.end())
        << "another person's profile is not this user's";
}

} // namespace presenceidentitytest
