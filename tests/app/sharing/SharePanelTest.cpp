// The share panel through real event routing: what it shows of the editor's sharing state, and the
// requests its buttons post; and how every surface that shows another account's name shows it.

#include "ShareFixture.h"

#include "app/canvas/PeerCursors.h"
#include "commands/CommentCommands.h"
#include "services/Inbox.h"
#include "services/ProfileDirectory.h"
#include "ui/comments/CommentWindow.h"
#include "ui/controls/Cards.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/PresenceAvatars.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DisplayName.h"
#include "ui/home/HomeNotifications.h"
#include "ui/sharing/SharePanel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace sharepaneltest {

using namespace pelto;
using namespace pelto::sharetesting;

class SharePanelFixture : public ::testing::Test {
protected:
    SharePanelFixture() {
        Document doc;
        doc.setClientID(1);
        editor = std::make_unique<Editor>(std::move(doc), std::make_shared<FakeClock>());
        QObject::connect(&ShareRequestCenter::instance(), &ShareRequestCenter::requested, editor.get(),
                         [this](Editor* about, const ShareRequest& request) {
                             if (about == editor.get())
                                 posted.push_back(request);
                         });
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& r : posted)
            out.push_back(r.action.value_or("?"));
        return out;
    }
    void shareWithMembers() {
        Sharing& s = editor->sharing();
        s.setShared(true);
        s.setOwner(true);
        s.setLinkAccess("view");
        auto member = [](std::string id, std::string name, ShareMember::Role role, bool pending, bool isMe) {
            ShareMember m;
            m.id = std::move(id);
            m.name = std::move(name);
            m.role = role;
            m.pending = pending;
            m.isMe = isMe;
            return m;
        };
        ShareMember me = member("p1", "Alice Anders", ShareMember::Role::owner, false, true);
        ShareMember carol = member("p2", "<b>Carol</b>", ShareMember::Role::edit, false, false);
        ShareMember dan = member("email:inv", "dan@example.org", ShareMember::Role::view, true, false);
        dan.emailed = true;
        s.setMembers({me, carol, dan});
    }

    /// The names and notes of the member rows (drawn, read as assistive tools read them), and the
    /// role labels beside them.
    /// The person rows of the members (the row type has no meta-object of its own to find it by).
    static std::vector<const PersonRow*> rows(const SharePanel& panel) {
        std::vector<const PersonRow*> out;
        for (const QWidget* w : panel.membersBox().findChildren<QWidget*>())
            if (const auto* row = dynamic_cast<const PersonRow*>(w))
                out.push_back(row);
        return out;
    }

    static QStringList rowTexts(const SharePanel& panel) {
        QStringList out;
        for (const PersonRow* row : rows(panel)) {
            if (!row->isVisibleTo(&panel))
                continue;
            out << row->nameLabel().accessibleName();
            if (row->noteLabel())
                out << row->noteLabel()->accessibleName();
        }
        for (const QLabel* label : panel.membersBox().findChildren<QLabel*>())
            if (label->isVisibleTo(&panel))
                out << label->text();
        return out;
    }

    /// Opens the drawn menu of `field` with a click and clicks the row titled `title`, as a person does.
    void pick(SharePanel& panel, QWidget& field, const QString& title) {
        QApplication::setActiveWindow(&panel);
        QTest::mouseClick(&field, Qt::LeftButton, {}, field.rect().center());
        ASSERT_TRUE(panel.menus().isOpen());
        MenuPanel::MenuView& view = panel.menus().level(0)->view();
        for (const MenuPanel::MenuView::Row& row : view.rows()) {
            if (!row.item || row.item->text() != title)
                continue;
            const QPoint at(view.width() / 2, row.top + row.height / 2);
            QTest::mouseMove(&view, at);
            QTest::mouseClick(&view, Qt::LeftButton, {}, at);
            menuClock->runDue();
            return;
        }
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    SettingsStore settings{(std::filesystem::temp_directory_path() / "pelto-share-panel-test.ini").string()};
    std::unique_ptr<Editor> editor;
    std::vector<ShareRequest> posted;
    std::shared_ptr<FakeClock> menuClock = std::make_shared<FakeClock>();
};

TEST_F(SharePanelFixture, ShowingAsksForARefreshAndCopyLinkPostsTheChosenAccess) {
    SharePanel panel(*editor, settings, {}, nullptr, nullptr, menuClock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(actions(), std::vector<std::string>{"refresh"});
    pick(panel, panel.accessField(), QStringLiteral("Anyone with the link can edit"));
    EXPECT_EQ(panel.accessField().title(), "Anyone with the link can edit");
    QTest::mouseClick(&panel.copyLinkButton(), Qt::LeftButton);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].action, "copyLink");
    EXPECT_EQ(posted[1].access, "edit");
}

TEST_F(SharePanelFixture, NamesFromOthersArePlainText) {
    shareWithMembers();
    SharePanel panel(*editor, settings);
    panel.show();
    for (QLabel* label : panel.membersBox().findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_TRUE(rowTexts(panel).contains(QStringLiteral("<b>Carol</b>")))
        << rowTexts(panel).join(u'|').toStdString();
}

TEST_F(SharePanelFixture, TheOwnRowShowsTheProfileName) {
    shareWithMembers();
    SharePanel panel(*editor, settings, [] { return std::optional<std::string>("Alice From Profile"); });
    panel.show();
    const QStringList names = rowTexts(panel);
    EXPECT_TRUE(names.contains(QStringLiteral("Alice From Profile (you)"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("dan@example.org")));
}

TEST_F(SharePanelFixture, OthersAreNamedFromThePeopleDirectoryOnceItKnowsThem) {
    // As a member sees it: the service knows the owner by no name at all and another member only by
    // the address they were invited at; the people directory learns both names later.
    Sharing& s = editor->sharing();
    s.setShared(true);
    s.setOwner(false);
    auto member = [](std::string id, std::optional<std::string> user, std::string name,
                     ShareMember::Role role, bool pending, bool isMe) {
        ShareMember m;
        m.id = std::move(id);
        m.user = std::move(user);
        m.name = std::move(name);
        m.role = role;
        m.pending = pending;
        m.isMe = isMe;
        return m;
    };
    s.setMembers({member("p0", "_alice", ShareMember::unknownName, ShareMember::Role::owner, false, false),
                  member("p1", "_bob", "bob@example.org", ShareMember::Role::edit, false, true),
                  member("p2", "_carol", "carol@example.org", ShareMember::Role::edit, false, false),
                  member("p3", "_dan", "dan@example.org", ShareMember::Role::view, true, false)});
    ProfileDirectory people(std::nullopt, [] { return 1000.0; });
    std::map<std::string, std::function<void(ProfileDirectory::Answer)>> asked;
    people.setLoader([&](const std::string& user, std::function<void(ProfileDirectory::Answer)> reply) {
        asked[user] = std::move(reply);
    });
    SharePanel panel(
        *editor, settings, [] { return std::optional<std::string>("Bob Marley"); }, &people);
    panel.show();
    auto names = [&] { return rowTexts(panel); };
    EXPECT_TRUE(names().contains(QStringLiteral("Someone"))) << names().join(u'|').toStdString();
    EXPECT_TRUE(names().contains(QStringLiteral("carol@example.org"))) << names().join(u'|').toStdString();
    // The own row has its name from the profile: nobody else is asked for it.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(asked.contains("_bob"));

    auto answer = [&](const std::string& user, const char* name) {
        ASSERT_TRUE(asked.contains(user)) << user;
        asked[user](
            ProfileDirectory::Answer(ProfileDirectory::Entry{std::string(name), std::nullopt, 1, 1000.0}));
    };
    answer("_alice", "Alice Liddell");
    answer("_carol", "Carol Chen");
    answer("_dan", "Dan Dare");
    const QStringList shown = names();
    EXPECT_TRUE(shown.contains(QStringLiteral("Alice Liddell"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Carol Chen"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Bob Marley (you)"))) << shown.join(u'|').toStdString();
    // An invitee who has not joined keeps the name they were invited under.
    EXPECT_TRUE(shown.contains(QStringLiteral("dan@example.org"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Someone")));
}

TEST_F(SharePanelFixture, WhatShowsFollowsTheRole) {
    struct Case {
        const char* label;
        bool shared;
        bool owner;
        bool stopShown;
        int roleMenus;
    };
    const std::vector<Case> cases = {
        {"not shared", false, true, false, 0},
        {"owner of a shared file", true, true, true, 2},
        {"member of a shared file", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        shareWithMembers();
        editor->sharing().setShared(c.shared);
        editor->sharing().setOwner(c.owner);
        if (!c.shared)
            editor->sharing().setMembers({});
        SharePanel panel(*editor, settings);
        panel.show();
        EXPECT_EQ(panel.stopButton().isVisible(), c.stopShown);
        int menus = 0;
        for (QWidget* w : panel.membersBox().findChildren<QWidget*>())
            menus += w->objectName().startsWith(QStringLiteral("role:")) && w->isVisible();
        EXPECT_EQ(menus, c.roleMenus);
        EXPECT_EQ(panel.inviteField().isEnabled(), c.owner);
        // A member's empty invite field must not look like one to type in.
        const Appearance look = appearanceOf(panel.palette());
        EXPECT_EQ(panel.inviteField().palette().color(QPalette::Disabled, QPalette::Base),
                  (c.owner ? DS::Color::panel : DS::Color::field).resolve(look));
    }
}

TEST_F(SharePanelFixture, StopInviteAndAccessPostTheirRequests) {
    shareWithMembers();
    SharePanel panel(*editor, settings, {}, nullptr, nullptr, menuClock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    posted.clear();
    QTest::mouseClick(&panel.stopButton(), Qt::LeftButton);
    panel.inviteField().setFocus();
    QTest::keyClicks(&panel.inviteField(), QStringLiteral("erin@example.org"));
    QTest::keyClick(&panel.inviteField(), Qt::Key_Return);
    pick(panel, panel.inviteRoleField(), QStringLiteral("Can view"));
    QTest::keyClicks(&panel.inviteField(), QStringLiteral("fay@example.org"));
    QTest::keyClick(&panel.inviteField(), Qt::Key_Return);
    pick(panel, panel.accessField(), QStringLiteral("Only people invited"));
    EXPECT_EQ(actions(), (std::vector<std::string>{"stop", "invite", "invite", "setAccess"}));
    EXPECT_EQ(posted[1].address, "erin@example.org");
    EXPECT_EQ(posted[1].canEdit, true);
    EXPECT_EQ(posted[2].address, "fay@example.org");
    EXPECT_EQ(posted[2].canEdit, false);
    EXPECT_EQ(posted[3].access, "invited");
    EXPECT_EQ(ShareRequest::preferred(settings), ShareAccess::invited);
    EXPECT_TRUE(panel.inviteField().text().isEmpty());
}

TEST_F(SharePanelFixture, ANewShareStartsWithOnlyInvitedPeopleWhateverAnotherFileChose) {
    // On one file not shared yet the owner opens the link to anyone who has it, to edit.
    {
        SharePanel first(*editor, settings, {}, nullptr, nullptr, menuClock);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        EXPECT_EQ(first.accessField().title(), QStringLiteral("Only people invited"));
        EXPECT_FALSE(first.openLinkLabel().isVisible());
        pick(first, first.accessField(), QStringLiteral("Anyone with the link can edit"));
        EXPECT_EQ(first.accessField().title(), QStringLiteral("Anyone with the link can edit"));
        EXPECT_TRUE(first.openLinkLabel().isVisible());
        EXPECT_TRUE(first.openLinkLabel().text().contains(QStringLiteral("open and change this file")));
        // The choice stands for this file while its panel is open.
        editor->sharing().setBusy(true);
        editor->sharing().setBusy(false);
        EXPECT_EQ(first.accessField().title(), QStringLiteral("Anyone with the link can edit"));
    }
    // The next file starts closed: inviting one person by address asks for nothing more.
    Document doc;
    doc.setClientID(2);
    Editor next(std::move(doc), std::make_shared<FakeClock>());
    std::vector<ShareRequest> nextPosted;
    QObject::connect(&ShareRequestCenter::instance(), &ShareRequestCenter::requested, &next,
                     [&](Editor* about, const ShareRequest& request) {
                         if (about == &next)
                             nextPosted.push_back(request);
                     });
    SharePanel panel(next, settings, {}, nullptr, nullptr, menuClock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.accessField().title(), QStringLiteral("Only people invited"));
    EXPECT_FALSE(panel.openLinkLabel().isVisible());
    panel.inviteField().setFocus();
    QTest::keyClicks(&panel.inviteField(), QStringLiteral("erin@example.org"));
    QTest::keyClick(&panel.inviteField(), Qt::Key_Return);
    ASSERT_FALSE(nextPosted.empty());
    EXPECT_EQ(nextPosted.back().action, "invite");
    EXPECT_EQ(nextPosted.back().access, "invited");
}

TEST_F(SharePanelFixture, ThePanelSaysPlainlyWhenTheLinkLetsAnyoneIn) {
    struct Case {
        const char* access;
        bool warned;
        const char* says;
    };
    const Case cases[] = {
        {"invited", false, nullptr},
        {"view", true, "Anyone who has the link can open this file"},
        {"edit", true, "Anyone who has the link can open and change this file"},
    };
    shareWithMembers();
    SharePanel panel(*editor, settings, {}, nullptr, nullptr, menuClock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        editor->sharing().setLinkAccess(std::string(c.access));
        EXPECT_EQ(panel.openLinkLabel().isVisible(), c.warned);
        if (c.warned)
            EXPECT_TRUE(panel.openLinkLabel().text().startsWith(QString::fromUtf8(c.says)));
        else
            EXPECT_TRUE(panel.openLinkLabel().text().isEmpty());
        EXPECT_EQ(panel.openLinkLabel().textFormat(), Qt::PlainText);
    }
}

// The owner changes a member's access through the drawn menu of the member's row; the menu names the
// member first, so of two rows called "Someone" the owner knows which one changes.
TEST_F(SharePanelFixture, AMembersMenuNamesTheMemberAndPostsTheChosenRole) {
    shareWithMembers();
    ShareMember other;
    other.id = "p4";
    other.name = ShareMember::unknownName;
    other.role = ShareMember::Role::edit;
    ShareMember same = other;
    same.id = "p5";
    same.pending = true;
    std::vector<ShareMember> members = editor->sharing().members();
    members.push_back(other);
    members.push_back(same);
    editor->sharing().setMembers(members);
    SharePanel panel(*editor, settings, {}, nullptr, nullptr, menuClock);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(rows(panel).size(), 5u) << "every member is a person row";
    QWidget* role = panel.membersBox().findChild<QWidget*>(QStringLiteral("role:p5"));
    ASSERT_TRUE(role);
    posted.clear();
    QApplication::setActiveWindow(&panel);
    QTest::mouseClick(role, Qt::LeftButton, {}, role->rect().center());
    ASSERT_TRUE(panel.menus().isOpen()) << "a drawn menu, not a stock one";
    ASSERT_TRUE(panel.lastMemberMenu());
    QStringList titles;
    for (const QAction* a : panel.lastMemberMenu()->actions())
        titles << a->text();
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles[0], DisplayName::shown("Someone")) << "named as a name from elsewhere";
    ASSERT_TRUE(same.status());
    EXPECT_EQ(titles[1], QString::fromStdString(*same.status())) << titles.join(u'|').toStdString();
    panel.menus().closeAll();
    pick(panel, *role, QStringLiteral("Can view"));
    ASSERT_EQ(actions(), std::vector<std::string>{"setRole"});
    EXPECT_EQ(posted[0].member, "p5");
    EXPECT_EQ(posted[0].canEdit, false);
}

// A name another account chose may hold an address; cut short above the login, it would pass for that
// address. The login comes first then, and the name under it.
TEST_F(SharePanelFixture, ANameHoldingAnAddressShowsAfterTheLogin) {
    struct Case {
        const char* name;
        bool loginFirst;
    };
    const std::vector<Case> cases{{"Bob <bob@example.org>", true},
                                  {"bob@example.org", true},
                                  {"Bob <the boss", true},
                                  {"Bob> Berg", true},
                                  {"bob\xEF\xBC\xA0"
                                   "example.org",
                                   true},
                                  {"Bob \xEF\xBC\x9C"
                                   "bob@example.org\xEF\xBC\x9E",
                                   true},
                                  {"Bob \xEF\xBC\x9C"
                                   "the boss",
                                   true},
                                  {"Bob \xEF\xB9\xA5 Berg", true},
                                  {"Bob Berg", false}};
    Sharing& s = editor->sharing();
    s.setShared(true);
    s.setOwner(false);
    std::vector<ShareMember> members;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ShareMember m;
        m.id = "p" + std::to_string(i);
        m.user = "mallory" + std::to_string(i);
        m.identity = m.user;
        m.name = cases[i].name;
        m.role = ShareMember::Role::edit;
        members.push_back(m);
    }
    s.setMembers(members);
    SharePanel panel(*editor, settings);
    panel.resize(240, 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const std::vector<const PersonRow*> shown = rows(panel);
    ASSERT_EQ(shown.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string login = "mallory" + std::to_string(i);
        const std::string name = cases[i].name;
        ASSERT_TRUE(shown[i]->identityLabel());
        EXPECT_EQ(shown[i]->nameLabel().accessibleName().toStdString(), cases[i].loginFirst ? login : name);
        EXPECT_EQ(shown[i]->identityLabel()->accessibleName().toStdString(),
                  cases[i].loginFirst ? name : login);
    }
    // The owner's menu of a member names whom it changes the same way.
    s.setOwner(true);
    SharePanel owned(*editor, settings, {}, nullptr, nullptr, menuClock);
    owned.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owned));
    QApplication::setActiveWindow(&owned);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QWidget* role =
            owned.membersBox().findChild<QWidget*>(QString::fromStdString("role:p" + std::to_string(i)));
        ASSERT_TRUE(role);
        QTest::mouseClick(role, Qt::LeftButton, {}, role->rect().center());
        ASSERT_TRUE(owned.lastMemberMenu());
        const QList<QAction*> items = owned.lastMemberMenu()->actions();
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items[0]->text(), DisplayName::shown(cases[i].loginFirst ? "mallory" + std::to_string(i)
                                                                           : std::string(cases[i].name)));
        owned.menus().closeAll();
    }
}

TEST_F(SharePanelFixture, ProblemAndNoticeShowWithTheirLink) {
    SharePanel panel(*editor, settings);
    panel.show();
    editor->sharing().setProblem("Only the owner of this file can change who has access.");
    editor->sharing().setNotice("Invite link copied. The first person who opens it gets access.");
    editor->sharing().setNoticeLink("pelto://invite/abc");
    EXPECT_TRUE(panel.problemLabel().isVisible());
    EXPECT_TRUE(panel.noticeLabel().isVisible());
    EXPECT_EQ(panel.problemLabel().textFormat(), Qt::PlainText);
    const QString picture = qEnvironmentVariable("PELTO_SHARE_PANEL_PNG");
    if (!picture.isEmpty()) {
        shareWithMembers();
        panel.adjustSize();
        panel.grab().save(picture);
    }
}

// In the card below the Share button, as the header opens it: the panel fits the card's inside with
// even margins on both sides and below, also when its rows arrive after it opened.
TEST_F(SharePanelFixture, InItsCardThePanelKeepsItsMarginsAsRowsArrive) {
    auto clock = std::make_shared<FakeClock>();
    OverlayManager manager(clock);
    QWidget window;
    window.setGeometry(0, 0, 1200, 800);
    auto* share = new QWidget(&window);
    share->setGeometry(1100, 16, 80, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    OverlayController overlay(manager, SharePanel::width, OverlayPlacement::below);
    overlay.setContent(std::make_unique<SharePanel>(*editor, settings));
    overlay.show(share);
    const auto settleOverlay = [&] {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            clock->runDue();
        }
    };
    settleOverlay();
    auto& panel = static_cast<SharePanel&>(*overlay.content());
    const struct {
        const char* label;
        std::function<void()> change;
    } steps[] = {
        {"not shared yet", [] {}},
        {"the members arrive", [&] { shareWithMembers(); }},
        {"a problem below them",
         [&] { editor->sharing().setProblem("Nobody was invited. Check the spelling."); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        settleOverlay();
        const QWidget* viewport = overlay.panel()->scrollArea()->viewport();
        EXPECT_EQ(panel.rect().width(), viewport->width()) << "the panel is wider than the card's inside";
        EXPECT_TRUE(overlay.fitsContent());
        EXPECT_EQ(overlay.panel()->scrollArea()->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
        const QRect copy = panel.copyLinkButton().geometry();
        EXPECT_EQ(copy.left(), panel.rect().right() - copy.right()) << "left and right margins differ";
        const QWidget& last = panel.stopButton().isVisibleTo(&panel)
                                  ? static_cast<QWidget&>(panel.stopButton())
                                  : panel.copyLinkButton();
        EXPECT_EQ(panel.rect().bottom() - last.geometry().bottom(), copy.left())
            << "the bottom margin differs";
    }
}

} // namespace sharepaneltest

namespace sharepaneltest {

/// A fixed-width stand-in for the canvas's overlay fonts.
class CountingFonts final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont) const override { return 6.0 * double(text.size()); }
    double ascender(OverlayFont) const override { return 12; }
    double descender(OverlayFont) const override { return -3; }
};

// A name another account chose, with a right-to-left override in it, reads as the address it spells
// backwards unless it is shown as a name from elsewhere: its controls visible, and isolated so that
// nothing after it turns. Every surface that shows another account's name is a row here.
TEST_F(SharePanelFixture, ANameAnotherAccountChoseTurnsNothingWhereverItShows) {
    const std::string chosen = "\u202Egro.elpmaxe@bob";
    const QString shown = QStringLiteral("\u2068<U+202E>gro.elpmaxe@bob\u2069");
    Sharing& s = editor->sharing();
    s.setShared(true);
    s.setOwner(true);
    const auto members = [&](const std::string& name) {
        ShareMember me;
        me.id = "p1";
        me.name = "Alice";
        me.role = ShareMember::Role::owner;
        me.isMe = true;
        ShareMember bob;
        bob.id = "p2";
        bob.user = "mallory";
        bob.identity = "mallory";
        bob.name = name;
        bob.role = ShareMember::Role::edit;
        return std::vector<ShareMember>{me, bob};
    };
    Peer peer;
    peer.id = 7;
    peer.state.name = chosen;
    peer.state.user = "mallory";
    peer.state.page = editor->currentPage();
    peer.state.cursor = Point{40, 40};
    std::vector<Peer> crowd{peer};
    for (std::uint32_t i = 0; i < 3; ++i) {
        Peer other = peer;
        other.id = 100 + i;
        other.state.name = "Vale " + std::to_string(i);
        other.state.user = "vale" + std::to_string(i);
        crowd.insert(crowd.begin(), other);
    }

    struct Surface {
        const char* name;
        /// Every text the surface shows of the person: painted, as tooltips and in its menus.
        std::function<QStringList()> texts;
    };
    const Surface surfaces[] = {
        {"the share panel's row, its tooltips and its menu",
         [&] {
             s.setMembers(members(chosen));
             SharePanel panel(*editor, settings, {}, nullptr, nullptr, menuClock);
             panel.resize(240, 400);
             panel.show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
             QStringList out;
             const std::vector<const PersonRow*> shownRows = rows(panel);
             EXPECT_EQ(shownRows.size(), 2u);
             for (const PersonRow* row : shownRows) {
                 out << row->nameLabel().toolTip();
                 if (row->identityLabel())
                     out << row->identityLabel()->toolTip();
             }
             auto* role = panel.membersBox().findChild<QWidget*>(QStringLiteral("role:p2"));
             EXPECT_NE(role, nullptr);
             if (!role)
                 return out;
             out << role->toolTip();
             // The name as drawn is not the address it spells backwards.
             const QImage drawn = const_cast<PersonRow*>(shownRows[1])->grab().toImage();
             s.setMembers(members("bob@example.org"));
             const std::vector<const PersonRow*> plain = rows(panel);
             EXPECT_NE(drawn, const_cast<PersonRow*>(plain.back())->grab().toImage())
                 << "the name reads as bob@example.org";
             s.setMembers(members(chosen));
             QApplication::setActiveWindow(&panel);
             role = panel.membersBox().findChild<QWidget*>(QStringLiteral("role:p2"));
             QTest::mouseClick(role, Qt::LeftButton, {}, role->rect().center());
             EXPECT_TRUE(panel.lastMemberMenu());
             if (panel.lastMemberMenu())
                 for (const QAction* action : panel.lastMemberMenu()->actions())
                     out << action->text();
             panel.menus().closeAll();
             return out;
         }},
        {"the collaborators' avatars and their overflow menu",
         [&] {
             QStringList out;
             Presence presence;
             presence.update({peer});
             MenuPanel::Session session{menuClock};
             QWidget window;
             window.setGeometry(100, 100, 300, 100);
             auto* row = new PeerAvatars(session, presence, {}, {}, &window);
             row->setGeometry(10, 10, 68 + 2 * AvatarRow::margin, 32);
             window.show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
             for (const PeerAvatar& a : row->avatars())
                 out << a.help << a.label;
             presence.update(crowd);
             row->setGeometry(10, 10, 28 + 2 * AvatarRow::margin, 32);
             EXPECT_EQ(row->avatars().size(), 1u);
             for (const PeerAvatar& a : row->avatars())
                 out << a.help;
             QApplication::setActiveWindow(&window);
             QTest::mouseClick(row, Qt::LeftButton, {}, row->haloRect(0).center().toPoint());
             if (QMenu* menu = row->lastMenu())
                 for (const QAction* action : menu->actions())
                     out << action->text();
             session.closeAll();
             return out.filter(QStringLiteral("gro.elpmaxe"));
         }},
        {"the pointer on the canvas and the follow frame",
         [&] {
             editor->presence().update({peer});
             editor->presence().setFollowing(peer.id);
             PeerCursors cursors(std::make_shared<CountingFonts>());
             cursors.update(*editor, Size{800, 600}, Appearance::light);
             QStringList out;
             for (const PeerCursors::Cursor& c : cursors.cursors())
                 out << QString::fromStdString(c.text);
             out << QString::fromStdString(cursors.follow().text);
             editor->presence().setFollowing(std::nullopt);
             editor->presence().update({});
             return out;
         }},
        {"a comment's author",
         [&] {
             commands::beginComment(*editor, Point{10, 10});
             const std::optional<std::string> thread =
                 commands::postComment(*editor, {chosen, "mallory"}, "Looks good");
             EXPECT_TRUE(thread);
             QStringList out;
             if (!thread)
                 return out;
             CommentWindow window(*editor, {.thread = thread, .author = {}, .activity = nullptr});
             window.show();
             for (const QLabel* label : window.findChildren<QLabel*>())
                 out << label->text();
             commands::closeComment(*editor);
             return out.filter(QStringLiteral("gro.elpmaxe"));
         }},
        {"the inbox, naming a sender from the people directory",
         [&] {
             Inbox inbox(settings);
             inbox.set({InviteNotice::make("i1", "Plans", "", std::string("mallory"), true, 0)});
             ProfileDirectory people(std::nullopt);
             people.store("mallory", {.name = chosen, .photo = std::nullopt, .version = 1, .fetched = 0});
             NotificationsPanel panel(inbox);
             panel.setPeople(&people);
             panel.resize(NotificationsPanel::panelWidth, 400);
             panel.show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
             QStringList out;
             for (const auto& spot : panel.spots())
                 out << spot.help;
             return out.filter(QStringLiteral("gro.elpmaxe"));
         }},
    };
    for (const Surface& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const QStringList texts = surface.texts();
        EXPECT_FALSE(texts.filter(QStringLiteral("gro.elpmaxe")).isEmpty()) << "the name is not shown";
        for (const QString& text : texts) {
            if (!text.contains(QStringLiteral("gro.elpmaxe")))
                continue;
            EXPECT_TRUE(text.contains(shown)) << text.toStdString();
            EXPECT_FALSE(text.contains(QChar(u'\u202E'))) << text.toStdString();
        }
    }
}

} // namespace sharepaneltest
