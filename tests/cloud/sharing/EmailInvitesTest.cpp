// The owner's e-mailed invitations and the recipient's pending joins in the settings.

#include "SharingFixture.h"

#include "cloud/EmailInvites.h"
#include "services/SettingsStore.h"

namespace emailinvitestest {

using namespace pelto;
using namespace pelto::cloudtesting;
using Entry = EmailInvites::Entry;

constexpr double day = 86400;
constexpr double now = 1'800'000'000;

class EmailedInvites : public ::testing::Test {
protected:
    TempFolder folder;
    SettingsStore settings{(folder.path() / "settings.ini").string()};
    EmailInvites invites{settings};
};

TEST_F(EmailedInvites, OpenForFourteenDaysAndOneEntryPerAddress) {
    invites.add({"i1", "ann@example.org", true, now - 13 * day, "pelto://invite/abcdefghijklmnop"}, "zone-a");
    invites.add({"i2", "bob@example.org", false, now - 15 * day, std::nullopt}, "zone-a");
    auto open = invites.entries("zone-a", now);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, "i1");
    EXPECT_TRUE(invites.hasOpen(now));
    EXPECT_EQ(invites.entry("i2")->first, "zone-a") << "expired entries are still found by id";
    EXPECT_TRUE(invites.entries("zone-a", now - 14 * day + 13 * day - 1).size() == 2);

    invites.add({"i3", "ANN@example.org", false, now, std::nullopt}, "zone-a");
    auto members = invites.members("zone-a", now);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].id, "email:i3");
    EXPECT_EQ(members[0].role, ShareMember::Role::view);
    EXPECT_TRUE(members[0].pending && members[0].emailed);
    EXPECT_EQ(members[0].inviteLink, std::nullopt);

    invites.setCanEdit(true, "i3");
    EXPECT_TRUE(invites.entry("i3")->second.canEdit);
    invites.setCanEdit(true, "nowhere");
    invites.removeExpired(now);
    EXPECT_FALSE(invites.entry("i2"));
    invites.remove("i3");
    EXPECT_FALSE(settings.contains("PeltoEmailInvites")) << "no project left, no value";
}

TEST_F(EmailedInvites, ADamagedEntryCostsOnlyItself) {
    settings.set("PeltoEmailInvites",
                 SettingData{R"({"zone-a": [{"id": "i1", "email": "a@b.c", "canEdit": true, "sent": 0},
                                            {"id": "i2", "email": "b@b.c", "sent": 0}],
                                 "zone-b": [{"id": "i3", "email": "c@b.c", "canEdit": false, "sent": 0}]})"});
    EXPECT_TRUE(invites.entry("i1"));
    EXPECT_FALSE(invites.entry("i2"));
    invites.add({"i4", "d@b.c", false, now, std::nullopt}, "zone-c");
    EXPECT_TRUE(invites.entry("i1")) << "the next write keeps every readable invitation";
    EXPECT_TRUE(invites.entry("i3"));
    EXPECT_TRUE(invites.entry("i4"));
}

TEST_F(EmailedInvites, RecentSends) {
    EXPECT_FALSE(EmailInvites::sentRecently(now, settings));
    EmailInvites::markSent(now - 29 * day, settings);
    EXPECT_TRUE(EmailInvites::sentRecently(now, settings));
    EmailInvites::markSent(now - 30 * day, settings);
    EXPECT_FALSE(EmailInvites::sentRecently(now, settings));
}

TEST_F(EmailedInvites, PendingJoinsKeepTheNewestTwenty) {
    PendingJoins joins(settings);
    for (int i = 0; i < 21; ++i)
        joins.add("token-" + std::to_string(i));
    auto tokens = joins.tokens();
    ASSERT_EQ(tokens.size(), 20u);
    EXPECT_EQ(tokens.front(), "token-1");
    joins.add("token-5");
    EXPECT_EQ(joins.tokens(), tokens) << "a listed token changes nothing";
    for (const auto& t : tokens)
        joins.remove(t);
    EXPECT_FALSE(settings.contains("PeltoPendingJoins"));
}

} // namespace emailinvitestest
