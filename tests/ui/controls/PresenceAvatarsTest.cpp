// Presence avatars and agent app icons: colour rules, arrangements and overflow, tooltips, agent keys,
// clicks through real routing, and what the icons draw.

#include "ui/controls/PresenceAvatars.h"
#include "ui/controls/AgentAppIcon.h"
#include "editor/AgentSetup.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/DSTokens.h"

#include "editor/EditorClock.h"
#include "editor/PeerColors.h"
#include "editor/Presence.h"
#include "render/path/Path.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

namespace presenceavatarstest {

using namespace pelto;
using AgentSetup::Agent;

Peer peer(std::uint32_t id, std::string name, std::optional<std::string> user = std::nullopt) {
    Peer p;
    p.id = id;
    p.state.name = std::move(name);
    p.state.user = std::move(user);
    return p;
}

AgentPeer agent(std::uint32_t slot, std::string key, std::string name, std::optional<std::string> step = {}) {
    AgentPeer a;
    a.id = AgentPeer::firstID + slot;
    a.key = std::move(key);
    a.name = std::move(name);
    a.step = std::move(step);
    return a;
}

/// `name` as a name another account chose is shown: isolated from the text around it.
QString named(const char* name) {
    return QChar(u'\u2068') + QString::fromUtf8(name) + QChar(u'\u2069');
}

bool sameColor(const DSColor& a, const DSColor& b) {
    return a == b;
}

TEST(AgentSetup, RawValuesInDeclaredOrder) {
    std::vector<std::string_view> raw;
    for (const Agent a : AgentSetup::allCases) {
        raw.push_back(AgentSetup::toString(a));
        EXPECT_EQ(AgentSetup::fromString(AgentSetup::toString(a)), a);
    }
    EXPECT_EQ(raw, (std::vector<std::string_view>{"claude", "codex", "cursor", "openCode", "antigravity",
                                                  "copilot", "vsCode", "other"}));
    EXPECT_EQ(AgentSetup::fromString("opencode"), std::nullopt);
}

TEST(AgentSetup, AgentKeysNameToolsByTheirBeginning) {
    const struct {
        const char* key;
        std::optional<Agent> app;
    } cases[] = {
        {"claude-code", Agent::claude},
        {"claude", Agent::claude},
        {"codex-cli", Agent::codex},
        {"cursor", Agent::cursor},
        {"opencode", Agent::openCode},
        {"openCode", std::nullopt},
        {"antigravity-1", Agent::antigravity},
        {"copilot-chat", Agent::copilot},
        {"vscode-copilot", Agent::vsCode},
        {"gemini", std::nullopt},
        {"Claude", std::nullopt},
        {"other", std::nullopt},
        {"", std::nullopt},
        {"my-claude", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentSetup::app(c.key), c.app) << c.key;
    }
}

TEST(PresenceColors, ProfilesPeersAndAgentsTakeTheirSlots) {
    // The profile colour: FNV-1a slot of the user id (5 for an empty one), accent without an id.
    EXPECT_TRUE(sameColor(PresenceColors::userColor(std::nullopt), DS::Color::accent));
    EXPECT_TRUE(sameColor(PresenceColors::userColor(std::string()), DS::Color::peers[5]));
    for (const std::string user : {"ormand", "teskel@example.org", "_c0ffee"}) {
        EXPECT_TRUE(sameColor(PresenceColors::userColor(user),
                              DS::Color::peers[std::size_t(PeerColors::preferred(user))]))
            << user;
    }

    Presence presence;
    const std::optional<std::string> profile = "ormand";
    // Alone: the profile's own colour.
    EXPECT_TRUE(sameColor(PresenceColors::ownColor(presence, profile), PresenceColors::userColor(profile)));
    // With a peer, the session's slot for this user, as the others see it.
    presence.update({peer(7, "Teskel", "teskel")});
    EXPECT_TRUE(sameColor(PresenceColors::ownColor(presence, profile),
                          DS::Color::peers[std::size_t(presence.ownSlot() % 8)]));
    Presence identified;
    identified.setOwnUser("ormand");
    EXPECT_TRUE(sameColor(PresenceColors::ownColor(identified, profile),
                          DS::Color::peers[std::size_t(identified.ownSlot() % 8)]))
        << "a known own user id counts as not alone";

    const Peer& teskel = presence.peers().front();
    EXPECT_TRUE(sameColor(PresenceColors::peerColor(teskel), DS::Color::peers[std::size_t(teskel.slot % 8)]));
    EXPECT_EQ(PresenceColors::colorForUser(presence, std::nullopt), std::nullopt);
    EXPECT_EQ(PresenceColors::colorForUser(presence, std::string()), std::nullopt);
    ASSERT_TRUE(PresenceColors::colorForUser(presence, std::string("nobody-here")));
    EXPECT_TRUE(sameColor(*PresenceColors::colorForUser(presence, std::string("nobody-here")),
                          DS::Color::peers[std::size_t(PeerColors::preferred("nobody-here"))]));

    EXPECT_TRUE(
        sameColor(PresenceColors::agentColor(agent(0, "claude-code", "Claude")), DS::Color::agentClaude));
    EXPECT_TRUE(sameColor(PresenceColors::agentColor(agent(1, "codex", "Codex")), DS::Color::agentNeutral));
    EXPECT_TRUE(sameColor(PresenceColors::agentColor(agent(2, "gemini", "Gemini")), DS::Color::agentNeutral));
}

TEST(PeerAvatars, ArrangementsGatherTheRestUnderOneControl) {
    const struct {
        std::size_t peers;
        std::size_t slots;
        PeerAvatars::Arrangement expected;
    } cases[] = {
        {0, 3, {0, 0}}, {3, 3, {3, 0}}, {3, 2, {1, 2}}, {3, 1, {0, 3}},
        {4, 3, {2, 2}}, {4, 2, {1, 3}}, {4, 1, {0, 4}}, {1, 1, {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeerAvatars::arrangement(c.peers, c.slots), c.expected) << c.peers << " in " << c.slots;
    }
    // Three avatars are 68 wide, two 48, one 28; the first that fits wins, else one slot.
    EXPECT_EQ(AvatarRow::rowWidth(3), 68);
    EXPECT_EQ(PeerAvatars::fitting(3, 68), (PeerAvatars::Arrangement{3, 0}));
    EXPECT_EQ(PeerAvatars::fitting(3, 67), (PeerAvatars::Arrangement{1, 2}));
    EXPECT_EQ(PeerAvatars::fitting(3, 47), (PeerAvatars::Arrangement{0, 3}));
    EXPECT_EQ(PeerAvatars::fitting(3, 0), (PeerAvatars::Arrangement{0, 3}));
}

TEST(PeerAvatars, TooltipsNameTheFollowAndTheConnection) {
    Presence presence;
    presence.update({peer(1, "Ormand"), peer(2, "Teskel"), peer(3, "Vale")});
    presence.setLive(1, PresenceState{});
    presence.setPath(2, LivePath::via(1));
    presence.setPath(3, LivePath::via(99));
    const auto& peers = presence.peers();
    // Each name another account chose is isolated from the words around it.
    EXPECT_EQ(PeerAvatars::help(presence, peers[0]), "Follow " + named("Ormand") + " · live");
    EXPECT_EQ(PeerAvatars::help(presence, peers[1]),
              "Follow " + named("Teskel") + " · live, relayed by " + named("Ormand"));
    EXPECT_EQ(PeerAvatars::help(presence, peers[2]), "Follow " + named("Vale") + " · via the sharing service")
        << "a relay that is not a peer falls through";
    presence.setLive(3, PresenceState{});
    EXPECT_EQ(PeerAvatars::help(presence, peers[2]), "Follow " + named("Vale") + " · live");
    presence.setLive(1, std::nullopt);
    presence.setFollowing(1);
    EXPECT_EQ(PeerAvatars::help(presence, peers[0]),
              "Stop following " + named("Ormand") + " (Esc) · via the sharing service");

    EXPECT_EQ(AgentAvatars::help(agent(0, "claude", "Scout", "drawing frames"), false),
              QStringLiteral("Follow Scout · drawing frames"));
    EXPECT_EQ(AgentAvatars::help(agent(0, "claude", "Scout"), true),
              QStringLiteral("Stop following Scout (Esc)"));
    EXPECT_EQ(AgentAvatars::label(agent(0, "claude", "Scout"), true),
              QStringLiteral("Scout, agent, following"));
    EXPECT_EQ(AgentAvatars::label(agent(0, "claude", "Scout"), false), QStringLiteral("Scout, agent"));
}

struct RowFixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session{clock};
    Presence presence;
    QWidget window;
    std::vector<std::uint32_t> selected;
    PeerAvatars* row = nullptr;

    explicit RowFixture(int width) {
        window.setGeometry(100, 100, 300, 100);
        row = new PeerAvatars(
            session, presence, [this](const Peer& p) { selected.push_back(p.id); }, {}, &window);
        row->setGeometry(10, 10, width + 2 * AvatarRow::margin, 32);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~RowFixture() { session.closeAll(); }
    QPoint centre(std::size_t i) const { return row->haloRect(i).center().toPoint(); }
    std::vector<QString> texts() const {
        std::vector<QString> out;
        for (const PeerAvatar& a : row->avatars()) {
            out.push_back(a.text);
        }
        return out;
    }
};

TEST(PeerAvatars, TheRowShrinksToTheOverflowControlWhoseMenuListsTheRest) {
    const struct {
        int width;
        std::vector<QString> texts;
    } cases[] = {
        {68, {QStringLiteral("O"), QStringLiteral("T"), QStringLiteral("?")}},
        {48, {QStringLiteral("O"), QStringLiteral("+2")}},
        {28, {QStringLiteral("+3")}},
    };
    for (const auto& c : cases) {
        RowFixture f(c.width);
        f.presence.update({peer(1, "Ormand"), peer(2, " teskel"), peer(3, "   ")});
        EXPECT_EQ(f.texts(), c.texts) << c.width;
    }

    RowFixture f(28);
    f.presence.update({peer(1, "Ormand"), peer(2, "Teskel"), peer(3, "Vale")});
    f.presence.setFollowing(2);
    ASSERT_EQ(f.row->avatars().size(), 1u);
    const PeerAvatar& more = f.row->avatars()[0];
    EXPECT_EQ(more.help, named("Ormand") + ", " + named("Teskel") + ", " + named("Vale"));
    EXPECT_EQ(more.label, QStringLiteral("3 more people"));
    EXPECT_FALSE(more.ring) << "the followed peer inside the overflow has no ring";
    QTest::mouseClick(f.row, Qt::LeftButton, {}, f.centre(0));
    ASSERT_TRUE(f.session.isOpen());
    QStringList items;
    for (QAction* a : f.row->lastMenu()->actions()) {
        items << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    }
    EXPECT_EQ(items, (QStringList{named("Ormand"), named("Teskel") + "*", named("Vale")}));
    f.row->lastMenu()->actions()[1]->trigger();
    f.clock->runDue();
    EXPECT_EQ(f.selected, std::vector<std::uint32_t>{2});
}

// One person is one avatar, however many client numbers their account is present under (a program
// that reconnected under fresh numbers, the same person on several computers); peers without an
// account stay people of their own.
TEST(PeerAvatars, OneAccountUnderManyClientNumbersIsOnePerson) {
    const auto ormandEverywhere = [](std::uint32_t from, std::uint32_t count) {
        std::vector<Peer> out;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(peer(from + i, "Ormand", "ormand"));
        return out;
    };
    std::vector<Peer> withTeskel = ormandEverywhere(1, 1000);
    withTeskel.push_back(peer(5000, "Teskel", "teskel"));
    std::vector<Peer> withGuests = ormandEverywhere(1, 1000);
    withGuests.push_back(peer(6000, "Vale"));
    withGuests.push_back(peer(6001, "Wren"));
    withGuests.push_back(peer(6002, "Yves"));
    const struct {
        const char* name;
        std::vector<Peer> peers;
        std::vector<QString> texts;
    } cases[] = {
        {"one account under 1,000 numbers", ormandEverywhere(1, 1000), {QStringLiteral("O")}},
        {"and another account", withTeskel, {QStringLiteral("O"), QStringLiteral("T")}},
        {"and three peers without an account",
         withGuests,
         {QStringLiteral("O"), QStringLiteral("V"), QStringLiteral("+2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture f(68);
        f.presence.update(c.peers);
        EXPECT_EQ(f.texts(), c.texts);
        EXPECT_EQ(f.row->sizeHint().width(),
                  AvatarRow::rowWidth(std::min<std::size_t>(c.texts.size(), 3)) + 2 * AvatarRow::margin);
    }

    // Followed under one of its numbers, the person's avatar is that client's.
    RowFixture f(68);
    f.presence.update(withTeskel);
    f.presence.setFollowing(500);
    ASSERT_EQ(f.texts(), (std::vector<QString>{QStringLiteral("O"), QStringLiteral("T")}));
    EXPECT_TRUE(f.row->avatars()[0].ring);
    EXPECT_EQ(f.row->avatars()[0].label, named("Ormand") + ", following");
    QTest::mouseClick(f.row, Qt::LeftButton, {}, f.centre(0) - QPoint(8, 0));
    EXPECT_EQ(f.selected, std::vector<std::uint32_t>{500});
}

TEST(PeerAvatars, AClickSelectsAndTheFollowedPeerWearsARing) {
    RowFixture f(68);
    EXPECT_TRUE(f.row->avatars().empty());
    EXPECT_EQ(f.row->sizeHint().width(), 0) << "no peers take no width";
    f.presence.update({peer(1, "Ormand"), peer(2, "Teskel")});
    f.presence.setFollowing(2);
    ASSERT_EQ(f.row->avatars().size(), 2u);
    EXPECT_FALSE(f.row->avatars()[0].ring);
    ASSERT_TRUE(f.row->avatars()[1].ring);
    EXPECT_EQ(f.row->avatars()[1].label, named("Teskel") + ", following");
    // Where the two circles overlap, the ringed one is on top.
    const QPoint overlap((f.row->haloRect(0).right() + f.row->haloRect(1).left()) / 2, 16);
    QTest::mouseClick(f.row, Qt::LeftButton, {}, overlap);
    EXPECT_EQ(f.selected, std::vector<std::uint32_t>{2});
    QTest::mouseMove(f.row, f.centre(0) - QPoint(8, 0));
    EXPECT_EQ(f.row->hovered(), QStringLiteral("peer:1"));
    QTest::mouseClick(f.row, Qt::LeftButton, {}, overlap);
    EXPECT_EQ(f.selected, (std::vector<std::uint32_t>{2, 1})) << "hovered rises above the ring";

    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    const QImage shot = f.row->grab().toImage();
    shot.save(QStringLiteral(PELTO_UI_PICTURES "/peer-avatars.png"));
    const QPointF ring = f.row->haloRect(1).center() + QPointF(0, -15);
    EXPECT_EQ(shot.pixelColor(ring.toPoint()),
              tokenColor(PresenceColors::peerColor(f.presence.peers()[1]), *f.row))
        << "the ring's top";
    const QPointF halo = f.row->haloRect(0).center() + QPointF(-13.2, 0);
    EXPECT_EQ(shot.pixelColor(halo.toPoint()), tokenColor(DS::Color::text, *f.row)) << "hover halo";
}

TEST(PeerAvatars, PhotosFromTheDirectoryAndInitialsForUnusableOnes) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MenuPanel::Session session(clock);
    Presence presence;
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    const std::map<std::string, QByteArray> photos{{"ormand", png},
                                                   {"teskel", QByteArray("GIF89a not a photo")}};
    QWidget window;
    window.setGeometry(100, 100, 300, 100);
    auto* row = new PeerAvatars(
        session, presence, [](const Peer&) {},
        [&](const std::string& user) -> std::optional<QByteArray> {
            const auto it = photos.find(user);
            return it == photos.end() ? std::nullopt : std::optional(it->second);
        },
        &window);
    row->setGeometry(10, 10, 80, 32);
    presence.update({peer(1, "Ormand", "ormand"), peer(2, "Teskel", "teskel"), peer(3, "Vale")});
    window.show();
    ASSERT_EQ(row->avatars().size(), 3u);
    EXPECT_EQ(row->avatars()[0].photo, png);
    EXPECT_FALSE(row->avatars()[2].photo) << "no user id, no photo";
    const QImage shot = row->grab().toImage();
    // A point inside each face, left of the initial.
    const auto face = [&](std::size_t i) {
        return shot.pixelColor((row->haloRect(i).center() + QPointF(-8, 0)).toPoint()).rgb();
    };
    EXPECT_EQ(face(0), QColor(0, 0, 255).rgb()) << "the photo";
    EXPECT_EQ(face(1), tokenColor(PresenceColors::peerColor(presence.peers()[1]), *row).rgb())
        << "undecodable bytes show the initial on the peer's colour";
}

TEST(AgentAvatars, EveryAgentWithItsIconOrInitial) {
    Presence presence;
    QWidget window;
    std::vector<std::uint32_t> selected;
    auto* row = new AgentAvatars(
        presence, [&](const AgentPeer& a) { selected.push_back(a.id); }, &window);
    window.setGeometry(100, 100, 300, 100);
    presence.putAgent(agent(0, "claude-code", "Claude"));
    presence.putAgent(agent(1, "gemini", "gemini"));
    presence.putAgent(agent(2, "vscode-copilot", "Helper", "reading"));
    presence.putAgent(agent(3, "codex", "Codex"));
    presence.setFollowing(AgentPeer::firstID + 1);
    row->setGeometry(10, 10, row->sizeHint().width(), row->sizeHint().height());
    window.show();
    ASSERT_EQ(row->avatars().size(), 4u) << "no limit, no overflow";
    EXPECT_EQ(row->sizeHint().width(), AvatarRow::rowWidth(4) + 2 * AvatarRow::margin);
    EXPECT_EQ(row->avatars()[0].app, Agent::claude);
    EXPECT_EQ(row->avatars()[1].app, std::nullopt);
    EXPECT_EQ(row->avatars()[1].text, QStringLiteral("G"));
    EXPECT_TRUE(row->avatars()[1].agent);
    EXPECT_TRUE(sameColor(row->avatars()[1].fill, DS::Color::agentNeutral));
    ASSERT_TRUE(row->avatars()[1].ring);
    EXPECT_TRUE(sameColor(*row->avatars()[1].ring, DS::Color::agentNeutral));
    EXPECT_EQ(row->avatars()[2].app, Agent::vsCode);
    EXPECT_EQ(row->avatars()[2].help, QStringLiteral("Follow Helper · reading"));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->haloRect(3).center().toPoint() + QPoint(6, 0));
    EXPECT_EQ(selected, std::vector<std::uint32_t>{AgentPeer::firstID + 3});
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    row->grab().save(QStringLiteral(PELTO_UI_PICTURES "/agent-avatars.png"));
}

TEST(AgentAvatars, AnAgentWithoutAnIconWearsTheAgentGlyphNotAPersonsInitial) {
    // Two agents of a tool without an icon, named with different initials: a person's avatar would
    // show each initial; an agent's shows the one agent glyph, light on the agent's colour.
    Presence gemini, zed;
    QWidget window;
    window.setGeometry(100, 100, 300, 100);
    auto* first = new AgentAvatars(gemini, {}, &window);
    auto* second = new AgentAvatars(zed, {}, &window);
    gemini.putAgent(agent(0, "gemini", "Gemini"));
    zed.putAgent(agent(0, "gemini", "Zed"));
    for (AgentAvatars* row : {first, second})
        row->setGeometry(10, 10, row->sizeHint().width(), row->sizeHint().height());
    window.show();
    const QImage a = first->grab().toImage(), b = second->grab().toImage();
    ASSERT_EQ(a.size(), b.size());
    const QRect face = first->haloRect(0).adjusted(2, 2, -2, -2).toAlignedRect();
    const QColor fill = tokenColor(DS::Color::agentNeutral, *first);
    int differing = 0, ink = 0;
    for (int y = face.top(); y <= face.bottom(); ++y)
        for (int x = face.left(); x <= face.right(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y);
            ink += a.pixelColor(x, y).lightness() > fill.lightness() + 60;
        }
    EXPECT_EQ(differing, 0) << "the face does not spell the name";
    EXPECT_GT(ink, 10) << "the glyph is drawn light on the agent's colour";
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    a.save(QStringLiteral(PELTO_UI_PICTURES "/agent-avatar-glyph.png"));
}

/// The drawn avatar of `key`, that left or not.
std::optional<AvatarRow::Drawn> drawnOf(const AvatarRow& row, const QString& key, bool leaving = false) {
    for (const AvatarRow::Drawn& d : row.drawn()) {
        if (d.key == key && d.leaving == leaving) {
            return d;
        }
    }
    return std::nullopt;
}

TEST(PeerAvatars, JoinsFadeInLeavesFadeOutWhereTheyWereAndTheRestSlide) {
    RowFixture f(68);
    f.row->setMotionClock(f.clock);
    const QString ormand = QStringLiteral("peer:1"), teskel = QStringLiteral("peer:2");
    f.presence.update({peer(1, "Ormand"), peer(2, "Teskel")});
    ASSERT_TRUE(f.row->isAnimating());
    EXPECT_EQ(drawnOf(*f.row, teskel)->opacity, 0) << "a newcomer starts unseen";
    EXPECT_EQ(drawnOf(*f.row, teskel)->halo, f.row->slotRect(1)) << "at its own place";
    EXPECT_EQ(drawnOf(*f.row, teskel)->scale, 1) << "peers fade only";
    f.clock->advance(DS::Motion::fastDuration / 2);
    const double half = drawnOf(*f.row, teskel)->opacity;
    EXPECT_GT(half, 0.5) << "the motion eases out: past half way at half time";
    EXPECT_LT(half, 1);
    f.clock->advance(DS::Motion::fastDuration); // past the end
    EXPECT_FALSE(f.row->isAnimating());
    EXPECT_EQ(drawnOf(*f.row, teskel)->opacity, 1);
    EXPECT_EQ(f.clock->pending(), 0u) << "a settled row asks for no more frames";

    f.presence.setFollowing(2);
    EXPECT_FALSE(f.row->isAnimating()) << "a ring is no change of the list";

    // Ormand leaves: he fades where he was, below the row; Teskel slides into the first place.
    f.presence.update({peer(2, "Teskel")});
    ASSERT_EQ(f.row->avatars().size(), 1u);
    ASSERT_TRUE(drawnOf(*f.row, ormand, true));
    EXPECT_EQ(f.row->drawn().front().key, ormand) << "drawn first, under the others";
    f.clock->advance(DS::Motion::fastDuration / 2);
    const AvatarRow::Drawn leaving = *drawnOf(*f.row, ormand, true);
    EXPECT_EQ(leaving.halo, f.row->slotRect(0)) << "it stays where it was";
    EXPECT_GT(leaving.opacity, 0);
    EXPECT_LT(leaving.opacity, 0.5);
    const double x = f.row->haloRect(0).x();
    EXPECT_GT(x, f.row->slotRect(0).x());
    EXPECT_LT(x, f.row->slotRect(1).x());
    // Clicks find Teskel where he is drawn, not where he is going.
    QTest::mouseClick(f.row, Qt::LeftButton, {}, QPoint(int(x) + 27, 16));
    EXPECT_EQ(f.selected, std::vector<std::uint32_t>{2});

    // Ormand comes back half way through his fade: he fades in again from where he is.
    f.presence.update({peer(2, "Teskel"), peer(1, "Ormand")});
    const double from = drawnOf(*f.row, ormand)->opacity;
    EXPECT_EQ(from, leaving.opacity) << "no jump";
    EXPECT_FALSE(drawnOf(*f.row, ormand, true)) << "no longer leaving";
    f.clock->advance(1);
    EXPECT_FALSE(f.row->isAnimating());
    EXPECT_EQ(f.row->drawn().size(), 2u);
    EXPECT_EQ(f.row->haloRect(1), f.row->slotRect(1));
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    f.row->grab().save(QStringLiteral(PELTO_UI_PICTURES "/peer-avatars-settled.png"));
}

TEST(AgentAvatars, AgentsGrowInAndShrinkOutAboutTheirCentres) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Presence presence;
    QWidget window;
    auto* row = new AgentAvatars(presence, {}, &window);
    window.setGeometry(100, 100, 300, 100);
    row->setGeometry(10, 10, 200, 32);
    presence.putAgent(agent(0, "claude-code", "Claude"));
    window.show();
    row->setMotionClock(clock);
    EXPECT_FALSE(row->isAnimating()) << "already there before the row had a clock";

    presence.putAgent(agent(1, "codex", "Codex"));
    const QString codex = QStringLiteral("agent:%1").arg(AgentPeer::firstID + 1);
    ASSERT_TRUE(row->isAnimating());
    EXPECT_EQ(drawnOf(*row, codex)->scale, AvatarRow::vanishedScale);
    EXPECT_EQ(drawnOf(*row, codex)->opacity, 0);
    clock->advance(DS::Motion::fastDuration / 2);
    const AvatarRow::Drawn growing = *drawnOf(*row, codex);
    EXPECT_GT(growing.scale, 0.5);
    EXPECT_LT(growing.scale, 1);
    EXPECT_EQ(growing.halo, row->slotRect(1)) << "about its centre, at its place";
    clock->advance(DS::Motion::fastDuration);
    EXPECT_EQ(drawnOf(*row, codex)->scale, 1);

    presence.removeAgent(AgentPeer::firstID + 1);
    clock->advance(DS::Motion::fastDuration / 2);
    const AvatarRow::Drawn shrinking = *drawnOf(*row, codex, true);
    EXPECT_LT(shrinking.scale, 0.5);
    EXPECT_GT(shrinking.scale, AvatarRow::vanishedScale);
    clock->advance(DS::Motion::fastDuration);
    EXPECT_FALSE(drawnOf(*row, codex, true));

    // A row with no clock (or hidden) changes at once.
    row->setMotionClock(nullptr);
    presence.putAgent(agent(1, "codex", "Codex"));
    EXPECT_FALSE(row->isAnimating());
    EXPECT_EQ(drawnOf(*row, codex)->scale, 1);
}

TEST(AgentAppIcon, TilesMarksAndBordersPerTool) {
    EXPECT_EQ(AgentAppIcon::marks().size(), 7u);
    EXPECT_EQ(AgentAppIcon::marks().count(Agent::other), 0u);
    EXPECT_EQ(AgentAppIcon::paths().size(), 7u) << "every mark parses";
    EXPECT_DOUBLE_EQ(AgentAppIcon::cornerRadius(24), 5.4);
    EXPECT_NEAR(AgentAppIcon::markRect(Agent::claude, QRectF(0, 0, 24, 24)).width(), 16.32, 1e-9);
    EXPECT_NEAR(AgentAppIcon::markRect(Agent::openCode, QRectF(0, 0, 24, 24)).width(), 12, 1e-9);
    EXPECT_TRUE(AgentAppIcon::markRect(Agent::other, QRectF(0, 0, 24, 24)).isEmpty());
    // A fitted mark fills a square exactly and keeps its top-left corner.
    const QRectF fitted =
        AgentAppIcon::fitted(AgentAppIcon::paths().at(AgentAppIcon::marks().at(Agent::openCode).d),
                             QRectF(10, 20, 48, 96))
            .boundingRect();
    EXPECT_EQ(fitted, QRectF(10, 20, 48, 48));

    QWidget host;
    const auto draw = [&](Agent a, const AgentAppIcon::Mark* mark = nullptr) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AgentAppIcon::paint(painter, QRectF(0, 0, 64, 64), a, host, mark);
        return image;
    };
    const QColor border = tokenColor(DS::Color::border, host);
    const QImage claude = draw(Agent::claude);
    EXPECT_EQ(claude.pixelColor(32, 1).rgb(), QColor::fromRgbF(0.851f, 0.467f, 0.341f).rgb())
        << "no border on claude";
    EXPECT_EQ(claude.pixelColor(32, 32), QColor(Qt::white)) << "white mark";
    const QImage open = draw(Agent::openCode);
    EXPECT_EQ(open.pixelColor(32, 0), border);
    EXPECT_EQ(open.pixelColor(32, 32).rgb(), QColor::fromRgbF(0.09f, 0.09f, 0.09f).rgb()) << "even-odd hole";
    EXPECT_EQ(open.pixelColor(18, 32), QColor(Qt::white)) << "the frame";
    const QImage other = draw(Agent::other);
    EXPECT_EQ(other.pixelColor(32, 0), border);
    EXPECT_EQ(other.pixelColor(10, 10), tokenColor(DS::Color::panel, host));
    const AgentAppIcon::Mark broken{"M 1 x", 0.66, false};
    const QImage empty = draw(Agent::vsCode, &broken);
    EXPECT_EQ(empty.pixelColor(32, 32), QColor(Qt::white)) << "tile only";
    EXPECT_EQ(empty.pixelColor(32, 0), border);

    QWidget strip;
    strip.setGeometry(0, 0, 8 * 36, 36);
    for (std::size_t i = 0; i < AgentSetup::allCases.size(); ++i) {
        (new AgentAppIcon(AgentSetup::allCases[i], 32, &strip))->move(int(i) * 36 + 2, 2);
    }
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    strip.grab().save(QStringLiteral(PELTO_UI_PICTURES "/agent-icons.png"));
}

} // namespace presenceavatarstest
