// A viewer's presence through its sealed guest record: written by the viewer, read by the owner,
// shown as a peer whose batches over the link are refused, named like any other person, and gone
// once the viewer leaves.

#include "ShareFixture.h"

#include "app/sharing/PresenceSync.h"
#include "cloud/livelink/Datagram.h"
#include "cloud/store/CloudTypes.h"

#include <algorithm>

namespace guestpresencetest {

using namespace pelto;
using namespace pelto::sharetesting;

TEST(GuestPresenceSeal, ARecordOpensOnlyWithItsRoomsSecret) {
    PresenceState state;
    state.name = "Bob";
    const std::string secret(32, 's');
    const auto sealed = Guests::sealGuest(7, state, secret);
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(Guests::openGuest(*sealed, secret));
    EXPECT_EQ(Guests::openGuest(*sealed, secret)->state.name, "Bob");
    EXPECT_FALSE(Guests::openGuest(*sealed, std::string(32, 't')));
}

class GuestPresence : public ShareFixture {};

TEST_F(GuestPresence, AViewerIsSeenThroughItsGuestRecordAndCannotWrite) {
    const CloudProjectRef ref = sharedProject();
    auto owner = side(alice, "alice");
    auto viewer = side(bob, "bob");
    auto ownerCopy = editor(1, "Plans.pelt");
    auto viewerCopy = editor(3, "Joined.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    viewer->projects->remember(joined(ref), file("Joined.pelt"));
    owner->controller->connect(*ownerCopy, ref, false);
    settle(); // the owner reads the share, finds a viewer and makes the room secret
    viewer->controller->connect(*viewerCopy, joined(ref), false);
    settle(); // the viewer finds the secret and writes its guest record
    PresenceSync* viewerSync = viewer->controller->presence(*viewerCopy);
    PresenceSync* ownerSync = owner->controller->presence(*ownerCopy);
    ASSERT_TRUE(viewerSync->ownGuest());
    EXPECT_FALSE(viewerCopy->canEdit());

    ownerSync->readShare(); // learns the viewer's guest record name
    settle();
    ownerSync->heartbeat();
    settle();
    ASSERT_TRUE(ownerSync->guests().contains(3));
    bool shown = false;
    for (const Peer& p : ownerCopy->presence().peers())
        shown = shown || p.id == 3;
    EXPECT_TRUE(shown);

    SyncBatch b;
    b.stamp = {1, 3};
    b.changes.push_back(SyncChange::documentName("From the viewer"));
    const std::string text = encodeLiveEvent(LiveEvent{b});
    ownerSync->receivedMessage(3, static_cast<std::uint8_t>(livelink::Kind::event), {text.begin(), text.end()});
    EXPECT_NE(ownerCopy->document().name, "From the viewer");

    viewer->controller->disconnect(*viewerCopy);
    settle();
    ownerSync->heartbeat();
    settle();
    EXPECT_FALSE(ownerSync->guests().contains(3));
    EXPECT_FALSE(ownerSync->others().contains(3));
}

// Who a guest is: the account that wrote its record, as for a presence record. Bob's record names Bob,
// and the people directory is asked for him at the profile version his state announced; a record the
// store reports under its placeholder for the reading account is this user on another computer.
TEST_F(GuestPresence, AGuestIsTheAccountThatWroteItsRecordAndTheDirectoryIsAskedForIt) {
    const CloudProjectRef ref = sharedProject();
    auto owner = side(alice, "alice");
    auto viewer = side(bob, "bob");
    viewer->profileVersion = 4;
    auto ownerCopy = editor(1, "Plans.pelt");
    auto viewerCopy = editor(3, "Joined.pelt");
    owner->projects->remember(ref, file("Plans.pelt"));
    viewer->projects->remember(joined(ref), file("Joined.pelt"));
    owner->controller->connect(*ownerCopy, ref, false);
    settle();
    viewer->controller->connect(*viewerCopy, joined(ref), false);
    settle();
    PresenceSync* ownerSync = owner->controller->presence(*ownerCopy);
    ownerSync->readShare();
    settle();
    owner->wanted.clear();
    ownerSync->heartbeat();
    settle();
    ASSERT_TRUE(ownerSync->guests().contains(3));
    const Peer& bobOnAlices = ownerSync->others().at(3);
    EXPECT_EQ(bobOnAlices.state.user, bob->currentUserRecordName());
    EXPECT_EQ(bobOnAlices.state.profile, 4);
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> bobWanted{
        bob->currentUserRecordName(), 4};
    EXPECT_NE(std::find(owner->wanted.begin(), owner->wanted.end(), bobWanted), owner->wanted.end());

    // The store hands a record of the reading account itself back under its placeholder.
    const std::optional<std::string> secret = Guests::roomSecret(*owner->sharing, ref, false);
    ASSERT_TRUE(secret);
    PresenceState laptop;
    laptop.name = "alice on the laptop";
    laptop.profile = 9;
    const std::optional<std::string> sealed = Guests::sealGuest(5, laptop, *secret);
    ASSERT_TRUE(sealed);
    owner->wanted.clear();
    ownerSync->receivedGuests({{"laptop", *sealed, now, std::string(cloud::kCurrentUserDefaultName)}});
    ASSERT_TRUE(ownerSync->others().contains(5));
    EXPECT_EQ(ownerSync->others().at(5).state.user, alice->currentUserRecordName());
    const std::pair<std::optional<std::string>, std::optional<std::int64_t>> ownWanted{
        alice->currentUserRecordName(), 9};
    EXPECT_NE(std::find(owner->wanted.begin(), owner->wanted.end(), ownWanted), owner->wanted.end());
}

} // namespace guestpresencetest
