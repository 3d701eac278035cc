// Other participants on the canvas: which peers and agents get a cursor and an outline on the
// current page, how far their selection outlines go, when a cursor glides and for how long (read at
// chosen instants of a fake clock), the name pills, the follow frame, and the painted arrow at a
// point in the middle of a glide. Text is measured by a fixed-width stand-in (3 points a character,
// ascender 12, descender −3, so a line is 15 points high).

#include "app/canvas/PeerCursors.h"
#include "app/canvas/CanvasTestSupport.h"
#include "app/canvas/CanvasView.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto::peercursorstest {

class FixedFonts final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont) const override {
        double n = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The isolates around a shown name take no room, as in every font.
            if (text.substr(i, 3) == "\u2068" || text.substr(i, 3) == "\u2069") {
                i += 2;
                continue;
            }
            n += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 ? 0 : 1;
        }
        return 3 * n;
    }
    double ascender(OverlayFont) const override { return 12; }
    double descender(OverlayFont) const override { return -3; }
};

struct PeerCursorsFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    Editor editor{Document(), clock};
    PeerCursors peers{std::make_shared<FixedFonts>()};
    Size view{800, 600};

    NodeID page() const { return editor.currentPage(); }
    Presence& presence() { return editor.presence(); }

    static Peer peer(std::uint32_t id, const std::string& name, std::optional<Point> cursor,
                     std::optional<NodeID> page = std::nullopt, std::vector<NodeID> selection = {}) {
        Peer p;
        p.id = id;
        p.state.name = name;
        p.state.cursor = cursor;
        p.state.page = page;
        p.state.selection = std::move(selection);
        return p;
    }
    AgentPeer agent(int slot, const std::string& key, std::optional<Point> cursor) {
        AgentPeer a;
        a.id = AgentPeer::firstID + static_cast<std::uint32_t>(slot);
        a.key = key;
        a.name = key;
        a.page = page();
        a.cursor = cursor;
        return a;
    }
    NodeID addFrame(const Rect& frame) {
        NodeID id;
        editor.edit([&](Document& d) {
            id = d.create(NodeKind::frame, "Frame", page(), std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
                n.size = frame.size;
            });
        });
        editor.commit("Add", false);
        return id;
    }
    void update() { peers.update(editor, view, Appearance::light); }
    const PeerCursors::Cursor& at(std::uint32_t id) {
        const PeerCursors::Cursor* c = peers.cursor(id);
        EXPECT_NE(c, nullptr) << "no cursor for " << id;
        static const PeerCursors::Cursor none;
        return c != nullptr ? *c : none;
    }
    Point shown(std::uint32_t id) { return PeerCursors::presented(at(id), clock->now()); }
};

void expectNear(Point actual, Point expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
}

TEST_F(PeerCursorsFixture, OnlyParticipantsOfTheShownPageAreDrawn) {
    NodeID other;
    editor.edit([&](Document& d) { other = d.addPage("Page 2"); });
    editor.commit("Add page", false);
    ASSERT_NE(other, page());
    presence().update({peer(1, "Anywhere", Point{10, 10}), peer(2, "Here", Point{20, 20}, page()),
                       peer(3, "Elsewhere", Point{30, 30}, other)});
    AgentPeer withoutCursor = agent(0, "claude-code", std::nullopt);
    AgentPeer elsewhere = agent(1, "codex", Point{5, 5});
    elsewhere.page = other;
    presence().putAgent(withoutCursor);
    presence().putAgent(elsewhere);
    update();
    ASSERT_EQ(peers.cursors().size(), 2U);
    EXPECT_EQ(peers.cursors()[0].id, 1U);
    EXPECT_EQ(peers.cursors()[1].id, 2U);

    // Peer 2 moves to the other page: its cursor and outline go.
    presence().update({peer(1, "Anywhere", Point{10, 10}), peer(2, "Here", Point{20, 20}, other)});
    update();
    ASSERT_EQ(peers.cursors().size(), 1U);
    EXPECT_EQ(peers.cursors()[0].id, 1U);
}

TEST_F(PeerCursorsFixture, PeersComeBeforeAgentsAndNewerCursorsLieAbove) {
    presence().putAgent(agent(0, "claude-code", Point{1, 1}));
    presence().update({peer(7, "A", Point{2, 2})});
    update();
    ASSERT_EQ(peers.cursors().size(), 2U);
    EXPECT_EQ(peers.cursors()[0].id, 7U);
    EXPECT_EQ(peers.cursors()[1].id, AgentPeer::firstID);
    EXPECT_EQ(peers.cursors()[1].color, DS::Color::agentClaude.resolve(Appearance::light));

    presence().update({peer(7, "A", Point{2, 2}), peer(8, "B", Point{3, 3})});
    update();
    ASSERT_EQ(peers.cursors().size(), 3U);
    EXPECT_EQ(peers.cursors()[2].id, 8U); // created last, drawn on top
    EXPECT_EQ(peers.cursors()[0].color, peerColor(presence().peers()[0]).resolve(Appearance::light));
}

TEST_F(PeerCursorsFixture, SelectionOutlinesFollowTheViewport) {
    const NodeID a = addFrame({{100, 50}, {40, 30}});
    const NodeID gone = NodeID{99U, 99U};
    editor.setViewport(Viewport{2, {10, 20}});
    presence().update({peer(1, "Sel", std::nullopt, std::nullopt, {gone, a})});
    update();
    const PeerCursors::Cursor& c = at(1);
    EXPECT_TRUE(c.cursorHidden); // a selection without a pointer shows only the outline
    EXPECT_FALSE(c.outlineHidden);
    ASSERT_EQ(c.outline.size(), 1U); // the missing id is skipped
    const std::array<Point, 4> expected{Point{180, 60}, Point{260, 60}, Point{260, 120}, Point{180, 120}};
    for (std::size_t i = 0; i < 4; ++i) {
        expectNear(c.outline[0][i], expected[i], "corner");
    }

    presence().update({peer(1, "Sel", std::nullopt, std::nullopt, {gone})});
    update();
    EXPECT_TRUE(at(1).outlineHidden);
    EXPECT_TRUE(at(1).outline.empty());
}

TEST_F(PeerCursorsFixture, AtMost500SelectedLayersAreOutlined) {
    std::vector<NodeID> ids;
    editor.edit([&](Document& d) {
        for (int i = 0; i < 520; ++i) {
            ids.push_back(d.create(NodeKind::rectangle, "R", page(), std::nullopt, [&](Node& n) {
                n.size = {10, 10};
            }));
        }
    });
    editor.commit("Add", false);
    presence().update({peer(1, "Many", Point{0, 0}, std::nullopt, ids)});
    update();
    EXPECT_EQ(at(1).outline.size(), PeerCursors::maxOutlined);
}

TEST_F(PeerCursorsFixture, GlideDurationsByHowThePeerIsHeard) {
    struct Case {
        const char* name;
        bool live;
        std::optional<LivePath> path;
        double duration;
    };
    const Case cases[] = {
        {"published presence only", false, LivePath::via(9), 1.0},
        {"live through a member relay", true, LivePath::via(9), 0.04},
        {"live over a direct link", true, LivePath::direct(), 0.025},
        {"live with no path recorded", true, std::nullopt, 0.025},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PeerCursors fresh{std::make_shared<FixedFonts>()};
        presence().update({peer(1, "P", Point{0, 0})});
        presence().setPath(1, k.path);
        presence().setLive(1, std::nullopt);
        fresh.update(editor, view, Appearance::light);
        ASSERT_NE(fresh.cursor(1), nullptr);
        EXPECT_FALSE(fresh.cursor(1)->glide); // the first position is set at once

        Peer moved = peer(1, "P", Point{100, 40});
        if (k.live) {
            presence().setLive(1, moved.state);
        } else {
            presence().update({moved});
        }
        fresh.update(editor, view, Appearance::light);
        const PeerCursors::Cursor* c = fresh.cursor(1);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->glide);
        EXPECT_DOUBLE_EQ(c->glide->duration, k.duration);
        EXPECT_FALSE(c->glide->curve); // linear
        const double now = clock->now();
        expectNear(PeerCursors::presented(*c, now), {0, 0}, "at the start");
        expectNear(PeerCursors::presented(*c, now + k.duration / 4), {25, 10}, "a quarter in");
        expectNear(PeerCursors::presented(*c, now + k.duration), {100, 40}, "at the end");
        EXPECT_TRUE(fresh.gliding(now + k.duration / 2));
        EXPECT_FALSE(fresh.gliding(now + k.duration));
        presence().update({});
        fresh.update(editor, view, Appearance::light);
    }
}

TEST_F(PeerCursorsFixture, AnAgentGlidesForAFifthOfASecondOnTheEaseOutCurve) {
    presence().putAgent(agent(0, "codex", Point{0, 0}));
    update();
    presence().putAgent(agent(0, "codex", Point{200, 0}));
    update();
    const PeerCursors::Cursor& c = at(AgentPeer::firstID);
    ASSERT_TRUE(c.glide);
    EXPECT_DOUBLE_EQ(c.glide->duration, 0.2);
    ASSERT_TRUE(c.glide->curve);
    EXPECT_EQ(c.glide->curve->x1, 0.2);
    EXPECT_EQ(c.glide->curve->y1, 0.8);
    EXPECT_EQ(c.glide->curve->x2, 0.2);
    EXPECT_EQ(c.glide->curve->y2, 1.0);
    EXPECT_EQ(c.color, DS::Color::agentNeutral.resolve(Appearance::light));
    // Halfway in time the curve is far ahead of linear; it reaches the end exactly.
    clock->advance(0.1);
    EXPECT_GT(shown(AgentPeer::firstID).x, 170);
    EXPECT_LT(shown(AgentPeer::firstID).x, 200);
    clock->advance(0.1);
    EXPECT_DOUBLE_EQ(shown(AgentPeer::firstID).x, 200);
}

TEST_F(PeerCursorsFixture, AGlideStartsWhereTheCursorIsShown) {
    presence().update({peer(1, "P", Point{0, 0})});
    update();
    presence().update({peer(1, "P", Point{100, 0})});
    update();
    clock->advance(0.5); // halfway along the 1 s glide: shown at x 50
    presence().update({peer(1, "P", Point{100, 100})});
    update();
    const PeerCursors::Cursor& c = at(1);
    ASSERT_TRUE(c.glide);
    expectNear(c.glide->from, {50, 0}, "chained start");
    expectNear(c.glide->to, {100, 100}, "new end");
    EXPECT_DOUBLE_EQ(c.glide->start, clock->now());

    // The same position again starts nothing new.
    clock->advance(0.25);
    update();
    EXPECT_DOUBLE_EQ(at(1).glide->start, clock->now() - 0.25);
}

TEST_F(PeerCursorsFixture, AReappearingCursorIsPlacedWithoutGliding) {
    presence().update({peer(1, "P", Point{0, 0})});
    update();
    // The pointer leaves: the cursor hides but stays, and its next position is set at once.
    presence().update({peer(1, "P", std::nullopt)});
    update();
    EXPECT_TRUE(at(1).cursorHidden);
    EXPECT_FALSE(at(1).target);
    presence().update({peer(1, "P", Point{300, 300})});
    update();
    EXPECT_FALSE(at(1).cursorHidden);
    EXPECT_FALSE(at(1).glide);
    expectNear(shown(1), {300, 300}, "placed");

    // The peer leaves the page and comes back: a fresh cursor, again without a glide.
    presence().update({});
    update();
    EXPECT_EQ(peers.cursor(1), nullptr);
    presence().update({peer(1, "P", Point{10, 10})});
    update();
    EXPECT_FALSE(at(1).glide);
}

TEST_F(PeerCursorsFixture, NamePills) {
    presence().update({peer(1, "", Point{0, 0}), peer(2, "Ann", Point{0, 0})});
    update();
    EXPECT_FALSE(at(1).pill); // empty from the start: the arrow alone
    ASSERT_TRUE(at(2).pill);
    EXPECT_EQ(*at(2).pill, (Rect{{16, 16}, {9 + 16, 24}}));
    EXPECT_EQ(at(2).label, (Rect{{16, 28 - 7.5}, {25, 15}}));

    // A name that becomes empty leaves a 16-point pill without text.
    presence().update({peer(1, "", Point{0, 0}), peer(2, "", Point{0, 0})});
    update();
    ASSERT_TRUE(at(2).pill);
    EXPECT_EQ(at(2).pill->width(), 16);
    EXPECT_EQ(at(2).name, "");

    // An agent's pill carries its step.
    AgentPeer a = agent(0, "claude-code", Point{0, 0});
    a.name = "Claude";
    a.step = "Aligning";
    presence().putAgent(a);
    update();
    EXPECT_EQ(at(a.id).name, "Claude · Aligning");
}

TEST_F(PeerCursorsFixture, FollowFrame) {
    presence().update({peer(1, "Ann", Point{0, 0})});
    presence().setFollowing(12345); // neither a peer nor an agent
    update();
    EXPECT_TRUE(peers.follow().hidden);

    // A 200-point pill on a view 801 points wide sits at x 300.5, rounded away from zero.
    const std::string name(46, 'n'); // "Following " + 46 characters = 168 points, + 32
    presence().update({peer(1, name, Point{0, 0})});
    presence().setFollowing(1);
    view = {801, 500};
    update();
    const PeerCursors::Follow& f = peers.follow();
    ASSERT_FALSE(f.hidden);
    EXPECT_EQ(f.pill, (Rect{{301, 0}, {200, 24}}));
    EXPECT_EQ(f.textFrame, (Rect{{301, 12 - 7.5}, {200, 15}}));
    EXPECT_EQ(f.frame, (Rect{{2, 2}, {797, 496}}));
    EXPECT_EQ(f.text, "Following \u2068" + name + "\u2069") << "the name is isolated from what follows";
    EXPECT_EQ(f.color, peerColor(presence().peers()[0]).resolve(Appearance::light));

    // An agent is named by its name, not its label with the step.
    AgentPeer a = agent(0, "claude-code", Point{0, 0});
    a.name = "Claude";
    a.step = "Aligning";
    presence().putAgent(a);
    presence().setFollowing(a.id);
    update();
    EXPECT_EQ(peers.follow().text, "Following \u2068Claude\u2069");
    EXPECT_EQ(peers.follow().color, DS::Color::agentClaude.resolve(Appearance::light));

    presence().setFollowing(std::nullopt);
    update();
    EXPECT_TRUE(peers.follow().hidden);
}

TEST_F(PeerCursorsFixture, PaintsTheArrowWhereTheGlideIsNow) {
    editor.setViewport(Viewport{2, {0, 0}});
    presence().update({peer(1, "", Point{10, 10})});
    update();
    presence().update({peer(1, "", Point{110, 10})});
    update();
    clock->advance(0.5); // page x 60: view x 120 at zoom 2, the arrow's size unchanged by zoom
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPeerCursors(painter, peers, clock->now());
    }
    const QColor fill = at(1).color;
    const auto near = [&](QColor got) {
        return std::abs(got.red() - fill.red()) < 8 && std::abs(got.green() - fill.green()) < 8 &&
               std::abs(got.blue() - fill.blue()) < 8;
    };
    // Inside the arrow (its tip at view 120, 20): a few points below and right of the tip.
    EXPECT_TRUE(near(image.pixelColor(123, 32))) << image.pixelColor(123, 32).name().toStdString();
    // Where the cursor started and where it ends, nothing yet.
    EXPECT_EQ(image.pixelColor(23, 32), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(223, 32), QColor(Qt::white));
}

TEST(PeerCursorsOnCanvas, PresenceChangesRedrawTheCursorsAndGlidesKeepPainting) {
    auto clock = std::make_shared<FakeClock>();
    auto renderer = std::make_shared<canvastest::RecordingRenderer>();
    canvastest::ManualExecutor executor;
    Editor editor(Document(), clock);
    CanvasView view(editor, renderer, executor);
    view.resize(400, 300);
    view.setBackingScale(1);
    view.layoutNow();
    executor.drain();

    Peer p;
    p.id = 4;
    p.state.name = "Ann";
    p.state.cursor = Point{50, 50};
    editor.presence().update({p});
    view.layoutNow();
    ASSERT_NE(view.peerCursors().cursor(4), nullptr);
    const QColor fill = view.peerCursors().cursor(4)->color;
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(53, 62), fill) << "inside the arrow at its pointer";

    // A move over the published presence glides for 1 s: the painted frame asks for the next one.
    p.state.cursor = Point{250, 50};
    editor.presence().update({p});
    view.layoutNow();
    const std::size_t waiting = clock->pending();
    shot = view.grab().toImage();
    EXPECT_GT(clock->pending(), waiting);
    clock->advance(0.5);
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(153, 62), fill) << "halfway along the glide";
    EXPECT_NE(shot.pixelColor(53, 62), fill);
    clock->advance(1);
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(253, 62), fill) << "at the end";
}

TEST(PeerCursorsOnCanvas, AnAgentsCursorWearsTheAgentGlyphBeforeItsName) {
    // A person and an agent of a tool without an icon, with the same name: the agent's pill opens
    // with the glyph, so the two never read alike.
    auto clock = std::make_shared<FakeClock>();
    auto renderer = std::make_shared<canvastest::RecordingRenderer>();
    canvastest::ManualExecutor executor;
    Editor editor(Document(), clock);
    CanvasView view(editor, renderer, executor);
    view.resize(400, 300);
    view.setBackingScale(1);
    view.layoutNow();
    executor.drain();

    Peer p;
    p.id = 4;
    p.state.name = "Ann";
    p.state.cursor = Point{50, 50};
    editor.presence().update({p});
    editor.agentWorked("mcp", "Ann", std::nullopt, nullptr, {}, {},
                       Editor::AgentPoint{editor.currentPage(), Point{50, 150}}, clock->now());
    view.layoutNow();
    const PeerCursors::Cursor* person = view.peerCursors().cursor(4);
    ASSERT_EQ(editor.presence().agents().size(), 1u);
    const PeerCursors::Cursor* agent = view.peerCursors().cursor(editor.presence().agents()[0].id);
    ASSERT_TRUE(person && agent && person->pill && agent->pill);
    EXPECT_FALSE(person->mark);
    ASSERT_TRUE(agent->mark);
    EXPECT_EQ(agent->pill->width(), person->pill->width() + PeerCursors::markRoom);
    EXPECT_EQ(agent->label.minX(), person->label.minX() + PeerCursors::markRoom);

    const QImage shot = view.grab().toImage();
    // Just past the end of the person's pill, halfway down: the agent's pill goes on, the person's not.
    const int past = static_cast<int>(50 + person->pill->maxX() + PeerCursors::markRoom / 2);
    EXPECT_EQ(shot.pixelColor(past, 150 + 28), agent->color);
    EXPECT_NE(shot.pixelColor(past, 50 + 28), person->color);
    // The glyph is drawn in the pill's text colour inside its square.
    int ink = 0;
    const QColor rim = DS::Color::textOnAccent.resolve(Appearance::light);
    for (int y = static_cast<int>(agent->mark->minY()); y < agent->mark->maxY(); ++y)
        for (int x = static_cast<int>(agent->mark->minX()); x < agent->mark->maxX(); ++x) {
            const QColor c = shot.pixelColor(50 + x, 150 + y);
            ink += std::abs(c.red() - rim.red()) < 40 && std::abs(c.green() - rim.green()) < 40 &&
                   std::abs(c.blue() - rim.blue()) < 40;
        }
    EXPECT_GT(ink, 10);
    QDir().mkpath(QStringLiteral(PELTO_CANVAS_PICTURES));
    shot.save(QStringLiteral(PELTO_CANVAS_PICTURES "/agent-cursor.png"));
}

} // namespace pelto::peercursorstest
