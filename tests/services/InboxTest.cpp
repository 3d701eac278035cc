#include "ServicesFixture.h"

#include "services/Inbox.h"
#include "services/SettingsStore.h"

namespace pelto {
namespace inboxtest {

InviteNotice notice(const std::string& id, double date, std::string_view from = "Ann") {
    return InviteNotice::make(id, "Plan", from, std::nullopt, true, date);
}

TEST(InviteNotice, OneLineTable) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Spring\n\tplan", "Spring plan"},
        {"   ", ""},
        {"  a  \u2028 b\u200Bc ", "a b c"},
        {"no\u00a0break", "no\u00a0break"},
        {std::string(300, 'x'), std::string(200, 'x')},
        {std::string(199, 'x') + "e\u0301" + "yz", std::string(199, 'x') + "e\u0301"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InviteNotice::oneLine(c.in), c.out) << c.in;
}

TEST(InviteNotice, SenderInitialAndShownName) {
    const InviteNotice someone = notice("1", 0, "  Someone  ");
    EXPECT_EQ(someone.from, "Someone");
    EXPECT_EQ(someone.shownFrom(std::string(" Ann Lee\n")), "Ann Lee");
    EXPECT_EQ(someone.shownFrom(std::nullopt), "Someone");
    EXPECT_EQ(someone.shownFrom(std::string("  ")), "Someone");
    EXPECT_EQ(notice("2", 0, "Bo").shownFrom(std::string("Other")), "Bo");
    EXPECT_EQ(notice("3", 0, "\u00e9mile").initial(), "\u00c9");
    EXPECT_EQ(notice("4", 0, "\n").from, "Someone") << "a blank sender names nobody";
    InviteNotice blank = notice("5", 0);
    blank.from = " \t ";
    EXPECT_EQ(blank.initial(), "?");
    EXPECT_EQ(cleanPersonName(std::string(70, 'n')), std::string(64, 'n'));
    EXPECT_FALSE(cleanPersonName(" \n"));
}

TEST(Inbox, SetOrdersPrunesAndPublishesOnlyChanges) {
    test::TempDir temp;
    SettingsStore settings((temp / "s.ini").string());
    settings.set("PeltoInboxSeen", SettingArray{"b", "gone"});
    Inbox inbox(settings);
    int published = 0;
    QObject::connect(&inbox, &Inbox::invitesPublished, [&] { ++published; });
    inbox.busy = {"a", "gone"};
    inbox.problems = {{"gone", "Could not join."}, {"c", "Try again."}};

    inbox.set({notice("c", 5), notice("b", 10), notice("a", 10)});
    std::vector<std::string> order;
    for (const auto& n : inbox.invites())
        order.push_back(n.id);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"})) << "newest first, equal dates by id";
    EXPECT_EQ(inbox.seen(), std::set<std::string>{"b"});
    EXPECT_EQ(settings.array("PeltoInboxSeen"), SettingArray{"b"});
    EXPECT_EQ(inbox.busy, std::set<std::string>{"a"});
    EXPECT_EQ(inbox.problems.count("gone"), 0u);
    EXPECT_EQ(inbox.unread(), 2);

    inbox.set({notice("a", 10), notice("c", 5), notice("b", 10)});
    EXPECT_EQ(published, 1) << "the same list in another order publishes nothing";

    std::vector<QString> writes;
    QObject::connect(&settings, &SettingsStore::changed, [&](const QString& key) { writes.push_back(key); });
    inbox.markSeen();
    EXPECT_EQ(inbox.unread(), 0);
    EXPECT_EQ(settings.array("PeltoInboxSeen"), (SettingArray{"a", "b", "c"}));
    inbox.markSeen();
    EXPECT_EQ(writes.size(), 1u) << "nothing new to mark writes nothing";

    inbox.remove("not listed");
    EXPECT_EQ(inbox.invites().size(), 3u);
    inbox.remove("c");
    EXPECT_EQ(inbox.problems.count("c"), 0u);
    inbox.set({});
    EXPECT_EQ(inbox.unread(), 0);
    EXPECT_EQ(settings.array("PeltoInboxSeen"), SettingArray{});
}

} // namespace inboxtest
} // namespace pelto
