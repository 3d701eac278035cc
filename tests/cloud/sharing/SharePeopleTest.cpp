// The people of a share: member rows, remembered addresses, look-ups, invitations, roles, and the
// words for what goes wrong.

#include "SharingFixture.h"

#include "cloud/InvitedAddresses.h"
#include "cloud/SharePeople.h"
#include "services/SettingsStore.h"

namespace sharepeopletest {

using namespace pelto;
using namespace pelto::cloudtesting;
using Role = ShareMember::Role;

cloud::Participant person(std::string id, std::optional<std::string> given, cloud::ParticipantRole role,
                          cloud::SharePermission permission, cloud::AcceptanceStatus status) {
    cloud::Participant p;
    p.participantID = std::move(id);
    if (given)
        p.identity.nameComponents = cloud::NameComponents{*given, ""};
    p.role = role;
    p.permission = permission;
    p.acceptanceStatus = status;
    return p;
}

constexpr auto owner = cloud::ParticipantRole::owner;
constexpr auto privateUser = cloud::ParticipantRole::privateUser;
constexpr auto readWrite = cloud::SharePermission::readWrite;
constexpr auto readOnly = cloud::SharePermission::readOnly;
constexpr auto accepted = cloud::AcceptanceStatus::accepted;
constexpr auto pending = cloud::AcceptanceStatus::pending;
constexpr auto removed = cloud::AcceptanceStatus::removed;

TEST(ShareMembers, OwnerThenMeThenJoinedThenInvitedEachByName) {
    cloud::Share share;
    share.participants = {
        person("p-zed", "zed", privateUser, readWrite, pending),
        person("p-owner", "Olga", owner, readWrite, removed), // the owner stays, whatever its status
        person("p-amy", "amy", privateUser, readOnly, accepted),
        person("p-me", "Mia", privateUser, readWrite, pending),
        person("p-Bob", "Bob", privateUser, readWrite, accepted),
        person("p-gone", "Gina", privateUser, readWrite, removed),
        person("p-s1", std::nullopt, privateUser, readOnly, accepted),
        person("p-s2", "  ", privateUser, readOnly, accepted),
    };
    share.currentUserParticipant = share.participants[3];
    auto rows = SharePeople::members(share, {}, {});
    std::vector<std::string> ids;
    for (const auto& r : rows)
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"p-owner", "p-me", "p-amy", "p-Bob", "p-s1", "p-s2", "p-zed"}));
    EXPECT_EQ(rows[0].role, Role::owner);
    EXPECT_TRUE(rows[1].isMe);
    EXPECT_TRUE(rows[1].pending);
    EXPECT_EQ(rows[2].role, Role::view);
    EXPECT_EQ(rows[3].role, Role::edit);
    EXPECT_EQ(rows[4].name, "Someone");
    EXPECT_EQ(rows[5].name, "Someone");
    for (const auto& r : rows)
        EXPECT_FALSE(r.notFound) << "only an owner's list marks people not found";
}

TEST(ShareMembers, NamesFallBackAndUnknownPeopleAreMarkedForTheOwner) {
    cloud::Share share;
    auto me = person("me", "Olga", owner, readWrite, accepted);
    me.identity.userRecordName = cloud::kCurrentUserDefaultName;
    auto mailed = person("mail", std::nullopt, privateUser, readOnly, pending);
    mailed.identity.lookupInfo.emailAddress = "ann@example.org";
    auto phoned = person("phone", std::nullopt, privateUser, readOnly, pending);
    phoned.identity.lookupInfo.phoneNumber = "+4930123";
    auto remembered = person("remembered", std::nullopt, privateUser, readOnly, pending);
    auto known = person("known", std::nullopt, privateUser, readOnly, pending);
    known.identity.hasAccount = true;
    share.participants = {me, mailed, phoned, remembered, known};
    share.currentUserParticipant = me;
    auto rows = SharePeople::members(share, {{"remembered", " zoe@example.org "}},
                                     {"mail", "phone", "remembered", "known"});
    std::map<std::string, ShareMember> byID;
    for (const auto& r : rows)
        byID[r.id] = r;
    EXPECT_EQ(byID["mail"].name, "ann@example.org");
    EXPECT_EQ(byID["phone"].name, "+4930123");
    EXPECT_EQ(byID["remembered"].name, "zoe@example.org");
    EXPECT_EQ(byID["me"].user, std::nullopt) << "the placeholder is no user name";
    EXPECT_TRUE(byID["mail"].notFound);
    EXPECT_FALSE(byID["known"].notFound);
    EXPECT_FALSE(byID["me"].notFound);
}

TEST(ShareMembers, LinkAccessAndWaiting) {
    const std::pair<cloud::SharePermission, const char*> cases[] = {
        {cloud::SharePermission::none, "invited"}, {readOnly, "view"}, {readWrite, "edit"}};
    for (const auto& [permission, text] : cases) {
        cloud::Share share;
        share.publicPermission = permission;
        EXPECT_EQ(SharePeople::linkAccess(share), text);
    }
    EXPECT_FALSE(SharePeople::isWaiting(person("o", "O", owner, readWrite, pending)));
    EXPECT_TRUE(
        SharePeople::isWaiting(person("p", "P", privateUser, readWrite, cloud::AcceptanceStatus::unknown)));
    EXPECT_FALSE(SharePeople::isWaiting(person("r", "R", privateUser, readWrite, removed)));
}

class Remembered : public ::testing::Test {
protected:
    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    InvitedAddresses addresses{settings};
};

TEST_F(Remembered, AddressesAreTrimmedCutAndCounted) {
    addresses.remember(std::string(250, 'a'), "p1", "zone-1", false, 10);
    EXPECT_EQ(addresses.addresses("zone-1").at("p1").size(), 200u);
    addresses.remember("   ", "p2", "zone-1", true, 11);
    EXPECT_EQ(addresses.addresses("zone-1").size(), 1u);
    addresses.remember(" ann@example.org\n", "p2", "zone-1", true, 12);
    EXPECT_EQ(addresses.addresses("zone-1").at("p2"), "ann@example.org");
    EXPECT_EQ(addresses.unchecked("zone-1"), (std::set<std::string>{"p1"}));

    addresses.keep({"p2"}, "zone-1");
    EXPECT_EQ(addresses.addresses("zone-1").size(), 1u);
    addresses.keep({}, "zone-1");
    EXPECT_TRUE(addresses.addresses("zone-1").empty());
    EXPECT_FALSE(settings.contains("PeltoShareInvitedAddresses")) << "an empty map is no value";
}

TEST_F(Remembered, TheOldestProjectGoesPastTheLimit) {
    for (int i = 0; i < 200; ++i)
        addresses.remember("a@b.c", "p", "zone-" + std::to_string(i), false, 100.0 + i);
    addresses.remember("a@b.c", "p", "zone-new", false, 1000);
    EXPECT_TRUE(addresses.addresses("zone-0").empty());
    EXPECT_FALSE(addresses.addresses("zone-1").empty());
    EXPECT_FALSE(addresses.addresses("zone-new").empty());
    addresses.forget("zone-new");
    EXPECT_TRUE(addresses.addresses("zone-new").empty());
}

TEST_F(Remembered, ADamagedProjectCostsOnlyItself) {
    settings.set("PeltoShareInvitedAddresses",
                 SettingData{R"({"zone-a": {"people": {"p": "a@b.c"}, "touched": 5},
                                 "zone-b": {"people": {"p": "b@b.c"}},
                                 "zone-c": {"people": {"p": 7}, "touched": 5}})"});
    EXPECT_EQ(addresses.addresses("zone-a").size(), 1u);
    EXPECT_TRUE(addresses.addresses("zone-b").empty());
    addresses.remember("d@b.c", "p", "zone-d", false, 9);
    EXPECT_EQ(addresses.addresses("zone-a").at("p"), "a@b.c") << "the next write keeps the readable projects";
    EXPECT_EQ(addresses.addresses("zone-d").at("p"), "d@b.c");
}

class People : public SharingFixture {};

TEST_F(People, InvitingFindsTheAccountBehindAnAddress) {
    CloudSharing mine(alice);
    CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
    mine.createProject(ref, {1});

    auto carolAsParticipant = SharePeople::lookUp(mine, "carol@example.org");
    EXPECT_EQ(carolAsParticipant.identity.userRecordName, "carol");
    auto invited = SharePeople::invite(mine, carolAsParticipant, "carol@example.org", true, ref);
    ASSERT_TRUE(invited.invited);
    EXPECT_EQ(invited.invited->permission, cloud::SharePermission::readWrite);
    EXPECT_TRUE(SharePeople::isWaiting(*invited.invited));

    auto share = SharePeople::setRole(mine, invited.invited->participantID, false, ref);
    EXPECT_EQ(share.participants.at(1).permission, cloud::SharePermission::readOnly);
    auto unchanged = SharePeople::setRole(mine, share.participants.at(0).participantID, false, ref);
    EXPECT_EQ(unchanged.participants.at(0).role, cloud::ParticipantRole::owner) << "the owner's role stays";
    share = SharePeople::remove(mine, invited.invited->participantID, ref);
    EXPECT_EQ(share.participants.size(), 1u);

    auto errorCase = [&](const std::string& address) -> std::optional<CloudSharingError::Case> {
        try {
            SharePeople::lookUp(mine, address);
            return std::nullopt;
        } catch (const CloudSharingError& e) {
            return e.errorCase();
        }
    };
    EXPECT_EQ(errorCase("nobody@example.org"), CloudSharingError::Case::noAccount);
    EXPECT_EQ(errorCase("+4930000"), CloudSharingError::Case::noAccount);
    EXPECT_EQ(errorCase("alice@example.org"), CloudSharingError::Case::ownAddress);

    SharePeople::stopSharing(mine, ref);
    EXPECT_EQ(mine.availability(ref), CloudProjectFile::Availability::missing);
}

TEST_F(People, LookupReportLines) {
    CloudSharing mine(alice);
    EXPECT_EQ(
        SharePeople::lookupReport(mine, "carol@example.org"),
        "person handed out: true\nhasAccount: true, user record: true\nerror: none\nPelto: can be invited");
    EXPECT_EQ(SharePeople::lookupReport(mine, "id:nobody").rfind("person handed out: false\nerror: ", 0), 0u);
    EXPECT_NE(SharePeople::lookupReport(mine, "me").find("can be invited"), std::string::npos);
    CloudSharing none(nullptr);
    EXPECT_EQ(SharePeople::lookupReport(none, "me"), "Sharing is not available in this build");
}

TEST(PeopleTexts, InvitationProblemsAreWordedForTheAddress) {
    auto noAccount = std::make_exception_ptr(CloudSharingError(CloudSharingError::Case::noAccount));
    struct Case {
        std::string address;
        bool linkOpen;
        std::string text;
    };
    const Case cases[] = {
        {"ann@example.org", false,
         "Your sharing service has no account for ann@example.org. Nobody was invited. Check the spelling, "
         "or ask "
         "which address is shown on their computer under Preferences › Sharing Account…."},
        {"+4930", true,
         "Your sharing service has no account for +4930. Nobody was invited. Check the number, with its "
         "country code "
         "(+49…), or ask for the address shown on their computer under Preferences › Sharing Account…. Or "
         "copy the "
         "link and send it to them."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharePeople::inviteProblem(noAccount, c.address, c.linkOpen), c.text);

    const std::pair<cloud::CloudErrorCode, std::string> problems[] = {
        {cloud::CloudErrorCode::networkFailure,
         "No connection to your sharing service. Check the internet connection and try again."},
        {cloud::CloudErrorCode::permissionFailure, "Only the owner of this file can change who has access."},
    };
    for (const auto& [code, text] : problems) {
        auto error = std::make_exception_ptr(cloud::CloudError(code, "x"));
        EXPECT_EQ(SharePeople::problem(error), text);
        EXPECT_EQ(SharePeople::inviteProblem(error, "a@b.c", true), text);
    }
}

} // namespace sharepeopletest
