// The bell and its panel over a real inbox: the new marks, the seen list, the empty texts and the
// answers.

#include "HomeFixture.h"

#include "services/Inbox.h"
#include "services/ProfileDirectory.h"
#include "ui/ShownInitialCases.h"
#include "ui/controls/AvatarImage.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/home/HomeNotifications.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/NotificationsGallery.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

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

    // A problem wraps onto as many lines as it needs, and the panel grows to show all of it.
    inbox.set({invite("a")});
    const int plain = panel.wantedHeight();
    inbox.problems["a"] = "Short.";
    const int oneLine = panel.wantedHeight();
    inbox.problems["a"] = "This invitation is no longer valid. Ask for a new one. " + std::string(6, 'x') +
                          " The owner may have stopped sharing the file, or removed you from it.";
    const int wrapped = panel.wantedHeight();
    EXPECT_GT(oneLine, plain);
    EXPECT_GE(wrapped - plain, 2 * (oneLine - plain) - 4) << "three lines or more, not one cut-off line";
}

TEST_F(HomeBell, FiveInvitationsOrMoreScrollInA504PointListWithItsScroller) {
    Inbox inbox(*settings);
    std::vector<InviteNotice> invites;
    for (int i = 0; i < 8; ++i) {
        invites.push_back(invite(std::to_string(i)));
    }
    inbox.set({invites.begin(), invites.begin() + 4});
    NotificationsPanel panel(inbox);
    panel.show();
    QCoreApplication::processEvents();
    const auto shownBar = [&]() -> QScrollBar* {
        for (QScrollBar* bar : panel.findChildren<QScrollBar*>()) {
            if (bar->isVisible()) {
                return bar;
            }
        }
        return nullptr;
    };
    EXPECT_EQ(shownBar(), nullptr) << "four rows show without scrolling";

    inbox.set(invites);
    QCoreApplication::processEvents();
    QScrollBar* bar = shownBar();
    ASSERT_NE(bar, nullptr) << "the list shows where it is scrolled";
    EXPECT_EQ(bar->geometry().top(), 44);
    EXPECT_EQ(bar->height(), NotificationsPanel::scrollHeight);
    EXPECT_EQ(bar->geometry().right(), panel.width() - 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_GT(bar->maximum(), 0);

    // The wheel over the rows moves the list and the scroller with it.
    const QImage top = panel.grab().toImage();
    const QPointF over(160, 300);
    QWheelEvent wheel(over, panel.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&panel, &wheel);
    EXPECT_EQ(bar->value(), 60);
    const QImage wheeled = panel.grab().toImage();
    EXPECT_NE(wheeled.copy(0, 44, 300, 504), top.copy(0, 44, 300, 504)) << "the rows moved";
    EXPECT_EQ(wheeled.copy(0, 0, 320, 43), top.copy(0, 0, 320, 43)) << "the header stays";

    // A click low in the scroller moves the list further down.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_GT(bar->value(), 60);
    const QImage end = panel.grab().toImage();
    EXPECT_NE(end.copy(0, 44, 300, 504), wheeled.copy(0, 44, 300, 504));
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

TEST_F(HomeBell, SendersComeFromThePeopleDirectoryAndThePanelOpensUnderTheBellInsideTheWindow) {
    // A green square photo, as the directory keeps photos: a JPEG.
    QImage green(128, 128, QImage::Format_RGB32);
    green.fill(QColor(0, 160, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&buffer, "JPG"));
    ProfileDirectory people(std::nullopt);
    people.store("u-ormand", {"Ormand Vale", std::nullopt, 1, 0});
    people.store("u-pia", {"Pia", jpeg.toStdString(), 1, 0});
    Inbox inbox(*settings);
    const double now = HomeDates::now();
    const std::string longTitle =
        "The quarterly plans of the whole studio, with every draft and every note kept";
    inbox.set({InviteNotice::make("a", "Plans", "Someone", "u-ormand", true, now - 60),
               InviteNotice::make("b", longTitle, "Someone", "u-pia", false, now - 120),
               InviteNotice::make("c", "Notes", "Ada", std::nullopt, false, now - 180)});
    HomeStore& s = makeStore();
    s.people = &people;
    QWidget window;
    window.resize(1000, 760);
    HomeSidebar sidebar(s, &inbox, &window);
    sidebar.resize(HomeSidebar::sidebarWidth, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&sidebar, Qt::LeftButton, {},
                      sidebar.spotRect("Notifications (3 new)")->center().toPoint());
    NotificationsPanel* panel = sidebar.notifications();
    ASSERT_NE(panel, nullptr);

    // Under the bell and wholly inside the window, clear of the sidebar's left part.
    const QRect popup = panel->window()->frameGeometry();
    const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QRect bell(sidebar.mapToGlobal(QPoint(HomeSidebar::sidebarWidth - 8 - 32, 12)), QSize(32, 32));
    EXPECT_TRUE(frame.contains(popup)) << "the panel lies inside the window";
    EXPECT_EQ(popup.left(), bell.left()) << "it opens at the bell";
    EXPECT_GT(popup.top(), bell.bottom());

    // Named from the directory in the first line, its help and the Decline help, each name as one another
    // account chose is shown; cut lines and the new mark explain themselves.
    for (const QString& help :
         {DisplayName::shown("Ormand Vale"), DisplayName::shown("Pia"), DisplayName::shown("Ada"),
          QString::fromStdString(longTitle), QStringLiteral("New"),
          "Take this invitation off your list. " + DisplayName::shown("Ormand Vale") +
              " still sees you as invited."})
        EXPECT_TRUE(panel->spotRect(help)) << help.toStdString();

    // The avatars: the sender's colour, the sender's photo, and the plain field without a user id.
    const QImage picture = panel->grab().toImage();
    const auto at = [&picture](int row) {
        const double top = 44 + 8 + row * (8 + 18 + 4 + 18 + 4 + 18 + 4 + 32 + 8);
        return picture.pixelColor((QPointF(19, top + 20) * picture.devicePixelRatio()).toPoint());
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               24;
    };
    const Appearance look = appearanceOf(panel->palette());
    EXPECT_TRUE(near(at(0), PresenceColors::userColor(std::string("u-ormand")).resolve(look)))
        << at(0).name().toStdString();
    EXPECT_TRUE(near(at(1), QColor(0, 160, 0))) << at(1).name().toStdString();
    EXPECT_TRUE(near(at(2), DS::Color::field.resolve(look))) << at(2).name().toStdString();
    sidebar.toggleNotifications();
    QCoreApplication::processEvents();
}

// A sender named by the people directory shows the first character of the name that draws something,
// as the presence avatars do: the panel draws the same avatar as one drawn with that initial.
TEST_F(HomeBell, ASendersAvatarShowsTheFirstCharacterOfTheNameThatShows) {
    int invitation = 0;
    for (const ShownInitialCase& row : shownInitialCases()) {
        SCOPED_TRACE(row.name);
        // An invitation of its own each time, new to the bell.
        const std::string id = "i" + std::to_string(++invitation);
        // A name the directory keeps at all: one with more than white space.
        if (!cleanPersonName(row.typed))
            continue;
        ProfileDirectory people(std::nullopt);
        people.store("u-named", {row.typed, std::nullopt, 1, 0});
        Inbox inbox(*settings);
        inbox.set({InviteNotice::make(id, "Plans", "Someone", "u-named", true, HomeDates::now() - 60)});
        HomeStore& s = makeStore();
        s.people = &people;
        QWidget window;
        window.resize(1000, 760);
        HomeSidebar sidebar(s, &inbox, &window);
        sidebar.resize(HomeSidebar::sidebarWidth, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const std::optional<QRectF> bell = sidebar.spotRect("Notifications (1 new)");
        ASSERT_TRUE(bell) << "the bell shows the new invitation";
        QTest::mouseClick(&sidebar, Qt::LeftButton, {}, bell->center().toPoint());
        NotificationsPanel* panel = sidebar.notifications();
        ASSERT_NE(panel, nullptr);

        // The first row's avatar, and the same avatar drawn with the initial on the panel's ground.
        const QImage picture = panel->grab().toImage();
        const double ratio = picture.devicePixelRatio();
        const QRectF avatar(16, 44 + 8 + 8, 24, 24);
        QImage shown = picture.copy(QRectF(avatar.topLeft() * ratio, avatar.size() * ratio).toRect());
        const Appearance look = appearanceOf(panel->palette());
        QImage expected(shown.size(), shown.format());
        expected.setDevicePixelRatio(ratio);
        expected.fill(DS::Color::panel.resolve(look));
        {
            QPainter painter(&expected);
            AvatarImage::paint(painter, QRectF(QPointF(0, 0), avatar.size()),
                               QString::fromStdString(row.initial), std::nullopt,
                               PresenceColors::userColor(std::string("u-named")).resolve(look),
                               DS::Color::textOnAccent.resolve(look), DS::Font::bodyMedium().font());
        }
        shown.setDevicePixelRatio(ratio);
        EXPECT_TRUE(shown == expected) << "the avatar shows " << row.initial;
        sidebar.toggleNotifications();
        QCoreApplication::processEvents();
    }
}

/// How many distinct colours a picture holds (a blank or failed render has one).
int galleryColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

TEST_F(HomeBell, TheGalleryDrawsEveryStateAtItsSizeOnItsOwnInbox) {
    const struct {
        const char* id;
        QSize size;
        int rows;
        bool problemShown;
    } states[] = {
        {"notifications-empty", {352, 224}, 0, false}, {"notifications-invites", {352, 352}, 2, false},
        {"notifications-many", {352, 512}, 6, false},  {"notifications-problem", {352, 352}, 2, true},
        {"notifications-bell", {320, 64}, 0, false},
    };
    ASSERT_EQ(NotificationsGallery::names().size(), std::size(states));
    for (std::size_t i = 0; i < std::size(states); ++i) {
        const auto& state = states[i];
        EXPECT_EQ(NotificationsGallery::names()[i], state.id) << "listed in order";
        EXPECT_EQ(NotificationsGallery::size(state.id), state.size) << state.id;
        const std::unique_ptr<QWidget> view = NotificationsGallery::view(state.id);
        ASSERT_TRUE(view) << state.id;
        for (const double ratio : {1.0, 2.0}) {
            QImage picture(state.size * ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            view->render(&picture);
            EXPECT_GT(galleryColours(picture), 8) << state.id << " at " << ratio << " draws something";
            QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
            picture.save(QStringLiteral(PELTO_UI_PICTURES "/%1@%2x.png").arg(state.id).arg(ratio));
        }
        auto* panel = view->findChild<NotificationsPanel*>();
        if (std::string_view(state.id) == "notifications-bell") {
            EXPECT_FALSE(panel);
            auto* sidebar = view->findChild<HomeSidebar*>();
            ASSERT_TRUE(sidebar);
            view->show();
            const QImage strip = sidebar->grab(QRect(0, 0, HomeSidebar::sidebarWidth, 56)).toImage();
            // The unread dot is the accent colour at the bell's top right corner.
            const QColor dot =
                strip.pixelColor(QPoint(HomeSidebar::sidebarWidth - 8 - 8, 20) * strip.devicePixelRatio());
            EXPECT_GT(dot.blue(), dot.red()) << "two unseen invitations show the dot";
            continue;
        }
        ASSERT_TRUE(panel) << state.id;
        EXPECT_EQ(panel->fresh().size(), static_cast<std::size_t>(state.rows))
            << "opened: all listed are new";
        if (state.rows == 0) {
            EXPECT_EQ(panel->emptyTexts().first, "No notifications");
        }
    }
    EXPECT_FALSE(NotificationsGallery::size("notifications"));
    EXPECT_FALSE(NotificationsGallery::view("notifications"));
}

TEST_F(HomeBell, TheGalleryProblemStateMarksTheFirstInvitationAndBusiesTheSecond) {
    const std::unique_ptr<QWidget> view = NotificationsGallery::view("notifications-problem");
    ASSERT_TRUE(view);
    auto* panel = view->findChild<NotificationsPanel*>();
    ASSERT_TRUE(panel);
    // The view's own inbox, the only one it made: the user's settings are never read.
    auto* inbox = view->findChild<Inbox*>();
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->invites().size(), 2u);
    const std::string& first = inbox->invites()[0].id;
    const std::string& second = inbox->invites()[1].id;
    EXPECT_EQ(inbox->invites()[0].title, "Website 2027") << "the newest first";
    EXPECT_EQ(inbox->problems.at(first), "This invitation is no longer valid. Ask for a new one.");
    EXPECT_EQ(inbox->busy, (std::set<std::string>{second}));
    EXPECT_TRUE(settings->keys().empty()) << "nothing reached the test's own settings";
}

} // namespace
} // namespace pelto::test
