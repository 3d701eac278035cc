// The bell and its panel over a real inbox: the new marks, the seen list, the empty texts and the
// answers.

#include "HomeFixture.h"

#include "services/Inbox.h"
#include "ui/home/HomeNotifications.h"
#include "ui/home/HomeSidebar.h"

#include <QTest>

namespace pelto::test {
namespace {

class HomeBell : public HomeFixture {
protected:
    InviteNotice invite(const std::string& id) {
        return InviteNotice::make(id, "File " + id, "Ada", std::nullopt, true, HomeDates::now() - 120);
    }
};

TEST_F(HomeBell, NewMarksLastWhileThePanelIsOpen) {
    Inbox inbox(*settings);
    int refreshes = 0;
    inbox.opened = [&] { ++refreshes; };
    inbox.set({invite("a"), invite("b")});
    EXPECT_EQ(inbox.unread(), 2);
    EXPECT_EQ(NotificationsPanel::bellHelp(2), "Notifications (2 new)");
    EXPECT_EQ(NotificationsPanel::bellHelp(0), "Notifications");

    NotificationsPanel panel(inbox);
    panel.show();
    panel.opened();
    EXPECT_EQ(panel.fresh(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(inbox.unread(), 0);
    EXPECT_EQ(refreshes, 1);

    // One arriving while the panel is open is new too, and seen at once.
    inbox.set({invite("a"), invite("b"), invite("c")});
    EXPECT_EQ(panel.fresh(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(inbox.unread(), 0);

    NotificationsPanel again(inbox);
    again.show();
    again.opened();
    EXPECT_TRUE(again.fresh().empty()) << "reopening shows no marks";
}

TEST_F(HomeBell, EmptyTextsAndHeights) {
    Inbox inbox(*settings);
    NotificationsPanel panel(inbox);
    const struct {
        bool available, loading;
        const char* title;
    } cases[] = {
        {false, false, "Notifications need a cloud account"},
        {true, true, "Looking for invitations…"},
        {true, false, "No notifications"},
    };
    for (const auto& c : cases) {
        inbox.available = c.available;
        inbox.loading = c.loading;
        EXPECT_EQ(panel.emptyTexts().first, c.title);
    }
    std::vector<InviteNotice> five;
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        five.push_back(invite(id));
    }
    inbox.set(five);
    EXPECT_EQ(panel.height(), 44 + NotificationsPanel::scrollHeight);
}

TEST_F(HomeBell, TheBellOpensThePanelAndAnswersReachTheInbox) {
    Inbox inbox(*settings);
    std::vector<std::string> accepted;
    inbox.accept = [&](const InviteNotice& i) { accepted.push_back(i.id); };
    inbox.set({invite("a")});
    HomeStore& s = makeStore();
    HomeSidebar sidebar(s, &inbox);
    sidebar.resize(HomeSidebar::sidebarWidth, 600);
    sidebar.show();
    ASSERT_TRUE(sidebar.spotRect("Notifications (1 new)"));
    QTest::mouseClick(&sidebar, Qt::LeftButton, {},
                      sidebar.spotRect("Notifications (1 new)")->center().toPoint());
    NotificationsPanel* panel = sidebar.notifications();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(inbox.unread(), 0);
    EXPECT_TRUE(sidebar.spotRect("Notifications"));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->spotRect("Accept")->center().toPoint());
    EXPECT_EQ(accepted, std::vector<std::string>{"a"});

    // While an answer is under way both buttons are off.
    inbox.busy.insert("a");
    EXPECT_TRUE(panel->spotRect("Opening…"));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->spotRect("Opening…")->center().toPoint());
    EXPECT_EQ(accepted.size(), 1u);
    sidebar.toggleNotifications();
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.notifications(), nullptr);
}

} // namespace
} // namespace pelto::test
