// The player's input through the offscreen view with QTest events: hit chains, the order in which one
// click fires its triggers, drags, hover, keys matched by web code (Ctrl counting as Command), links
// opened only when safe, after-delay reactions on the clock, scrolling, overlays and variant swaps.

#include "PlayerTestSupport.h"

#include "app/prototype/PrototypePlayerView.h"
#include "app/windows/ToastView.h"

#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pelto::playerinputtest {

using playertest::Page;
using playertest::Rig;

TEST(PlayerHit, ChainsAreDeepestFirstAndRespectClipping) {
    Rig rig;
    Page page;
    const NodeID frame = page.frame("F", {{0, 0}, {400, 800}});
    const NodeID line = page.layer("Line", {{0, 100}, {200, 1}}, frame, NodeKind::line);
    const NodeID card = page.layer("Card", {{50, 200}, {200, 200}}, frame, NodeKind::frame);
    const NodeID button = page.layer("Button", {{10, 10}, {50, 20}}, card);
    const NodeID lower = page.layer("Lower", {{0, 500}, {100, 100}}, frame);
    const NodeID upper = page.layer("Upper", {{50, 500}, {100, 100}}, frame);
    const NodeID clip = page.layer("Clip", {{300, 0}, {50, 50}}, frame, NodeKind::frame);
    page.doc.mutate(clip, [](Node& n) { n.clipsContent = true; });
    page.layer("Outside", {{60, 0}, {20, 20}}, clip);
    const NodeID group = page.layer("Group", {{300, 600}, {50, 50}}, frame, NodeKind::group);
    const NodeID stray = page.layer("Stray", {{60, 0}, {20, 20}}, group);
    auto player = rig.player(page, frame);

    struct Case {
        const char* name;
        Point point;
        std::vector<NodeID> chain;
    };
    const std::vector<Case> cases{
        {"a line from 3 above", {10, 97}, {line, frame}},
        {"a line to 3 below", {10, 104}, {line, frame}},
        {"past the band", {10, 105}, {frame}},
        {"a button in a card in a frame", {70, 215}, {button, card, frame}},
        {"the upper of two siblings", {75, 550}, {upper, frame}},
        {"only the lower", {25, 550}, {lower, frame}},
        {"a child outside a clipping frame", {365, 10}, {frame}},
        {"the same child of a group", {365, 610}, {stray, group, frame}},
        {"outside the frame", {500, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player->hitChain(frame, c.point), c.chain);
    }
}

/// A frame whose button records, as links, every trigger it fires.
struct ClickFixture : ::testing::Test {
    Rig rig;
    Page page;
    NodeID frame = page.frame("F", {{0, 0}, {400, 800}});
    NodeID other = page.frame("Other", {{500, 0}, {400, 800}});
    NodeID button = page.layer("Button", {{100, 100}, {200, 100}}, frame);
    std::unique_ptr<PrototypePlayerView> view;

    void open() {
        view = std::make_unique<PrototypePlayerView>(nullptr, page.doc, page.page, frame, rig.services());
        view->resize(400, 800);
        view->show();
        view->begin();
        rig.renders.run();
        ASSERT_TRUE(view->player().hasShownFrame());
    }
    void mark(TriggerKind trigger, const std::string& name) {
        page.react(button, trigger, {Page::link("https://example.test/" + name)});
    }
    std::vector<std::string> marks() const {
        std::vector<std::string> names;
        for (const std::string& link : rig.links)
            names.push_back(link.substr(std::string("https://example.test/").size()));
        return names;
    }
};

TEST_F(ClickFixture, OneClickFiresItsTriggersInOrder) {
    mark(TriggerKind::onClick, "onClick");
    mark(TriggerKind::mouseUp, "mouseUp");
    mark(TriggerKind::mouseDown, "mouseDown");
    ProtoAction overlay = Page::of(ActionKind::openOverlay, other);
    page.react(button, TriggerKind::onPress, {Page::link("https://example.test/onPress"), overlay});
    open();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    rig.renders.run();
    EXPECT_EQ(view->player().overlays().size(), 1u) << "the press opened its overlay";
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(view->player().overlays().empty()) << "undone on release";
    EXPECT_EQ(marks(), (std::vector<std::string>{"mouseDown", "onPress", "mouseUp", "onClick"}));
}

TEST_F(ClickFixture, AClickOnNothingFlashesUnlessThePressFired) {
    mark(TriggerKind::onClick, "onClick");
    open();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(20, 600));
    EXPECT_FALSE(view->player().flashRects().empty());
    EXPECT_GT(view->player().flashOpacity(), -1);
    rig.clock->advance(0.1);
    EXPECT_NEAR(view->player().flashOpacity(), 1, 1e-9);
    rig.clock->advance(1);
    EXPECT_EQ(view->player().flashOpacity(), 0);
}

TEST_F(ClickFixture, DragsStartPast4Points) {
    mark(TriggerKind::onDrag, "onDrag");
    open();
    PrototypePlayer& p = view->player();
    p.press({150, 150});
    p.drag({154, 150}, {4, 0});
    EXPECT_TRUE(rig.links.empty()) << "4 points exactly";
    p.drag({154.01, 150}, {0.01, 0});
    EXPECT_EQ(marks(), std::vector<std::string>{"onDrag"});
    p.release({154.01, 150});
    EXPECT_EQ(marks(), std::vector<std::string>{"onDrag"}) << "a drag is no click";
}

TEST(PlayerScroll, ADragPast4PointsScrollsATallFrame) {
    Rig rig;
    Page page;
    const NodeID frame = page.frame("Long", {{0, 0}, {400, 2400}});
    auto player = rig.player(page, frame);
    rig.begin(*player);
    player->press({100, 400});
    player->drag({100, 398}, {0, -2});
    EXPECT_EQ(player->scroll().y, 0) << "not yet a drag";
    player->drag({100, 380}, {0, -18});
    player->drag({100, 300}, {0, -80});
    EXPECT_NEAR(player->scroll().y, 98, 1e-9) << "every move from the one that passed 4 points";
    player->release({100, 300});
}

TEST_F(ClickFixture, HoverRunsOnceAndIsUndoneOnLeaving) {
    page.react(button, TriggerKind::onHover, {Page::of(ActionKind::openOverlay, other)});
    mark(TriggerKind::mouseEnter, "enter");
    mark(TriggerKind::mouseLeave, "leave");
    open();
    QTest::mouseMove(view.get(), QPoint(150, 150));
    rig.renders.run();
    EXPECT_EQ(view->player().overlays().size(), 1u);
    QTest::mouseMove(view.get(), QPoint(160, 150));
    rig.renders.run();
    EXPECT_EQ(view->player().overlays().size(), 1u) << "no second hover while one is active";
    view->player().move({20, 20});
    EXPECT_TRUE(view->player().overlays().empty());
    EXPECT_EQ(marks(), (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(ClickFixture, KeysMatchByWebCodeWithCtrlAsCommand) {
    page.react(button, TriggerKind::keyDown, {Page::link("https://example.test/save")}, {91, 83});
    page.react(button, TriggerKind::keyDown, {Page::link("https://example.test/return")}, {13});
    open();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> fired;
    };
    const std::vector<Case> cases{
        {"S alone", Qt::Key_S, Qt::NoModifier, {}},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, {"save"}},
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, {"save"}},
        {"Super+S", Qt::Key_S, Qt::MetaModifier, {"save"}},
        {"W is never 13", Qt::Key_W, Qt::NoModifier, {}},
        {"Return", Qt::Key_Return, Qt::NoModifier, {"return"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.links.clear();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        EXPECT_EQ(marks(), c.fired);
    }
    EXPECT_FALSE(PrototypePlayer::keyMatches({16}, {true, false, false, false}, 16)) << "no main code";
}

TEST(PlayerLinks, OnlyWebAndMailLinksOpen) {
    struct Case {
        std::string text;
        std::optional<std::string> opened;
    };
    const std::vector<Case> cases{
        {"example.com/path", "https://example.com/path"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/a", "https://example.com/a"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"ftp://example.com/file", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
        {"mailto:", std::nullopt},
        {"https://example.com/search?q=a b", "https://example.com/search?q=a%20b"},
        {"example.com/100% sure", "https://example.com/100%25%20sure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QUrl> url = PrototypePlayer::safeLink(c.text);
        EXPECT_EQ(url ? std::optional(url->toString(QUrl::FullyEncoded).toStdString()) : std::nullopt,
                  c.opened);
    }
}

TEST_F(ClickFixture, ALinkWithASpaceOpensEncodedAsABrowserWould) {
    page.react(button, TriggerKind::onClick, {Page::link("https://example.test/search?q=a b")});
    open();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(rig.links, std::vector<std::string>{"https://example.test/search?q=a%20b"});
}

TEST(PlayerLinks, ALinkNotOpenedIsSaidInThePlayer) {
    struct Case {
        std::string link;
        std::vector<std::string> opened;
        const char* says;
    };
    const std::vector<Case> cases{
        {"ftp://example.test/file", {}, "wasn't opened: only web and mail links open."},
        {"https://unreachable.test/page", {"https://unreachable.test/page"}, "couldn't be opened."},
        {"https://example.test/page", {"https://example.test/page"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Rig rig;
        Page page;
        const NodeID frame = page.frame("F", {{0, 0}, {400, 800}});
        const NodeID button = page.layer("Button", {{100, 100}, {200, 100}}, frame);
        page.react(button, TriggerKind::onClick, {Page::link(c.link)});
        PrototypePlayerView view(nullptr, page.doc, page.page, frame, rig.services());
        view.resize(400, 800);
        view.show();
        view.begin();
        rig.renders.run();
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(150, 150));
        EXPECT_EQ(rig.links, c.opened);
        if (!c.says) {
            EXPECT_FALSE(view.notice().isVisible());
            continue;
        }
        ASSERT_TRUE(view.notice().isVisible());
        EXPECT_TRUE(view.notice().text().contains(QString::fromStdString(c.link)));
        EXPECT_TRUE(view.notice().text().endsWith(QString::fromUtf8(c.says)))
            << view.notice().text().toStdString();
        EXPECT_TRUE(view.rect().contains(view.notice().geometry())) << "inside the player";
        rig.clock->advance(3);
        EXPECT_FALSE(view.notice().isVisible()) << "gone after a moment";
    }
}

TEST_F(ClickFixture, LinksStayShutWhileBlocked) {
    mark(TriggerKind::onClick, "onClick");
    open();
    view->player().linksBlocked = true;
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(rig.links.empty());
}

TEST_F(ClickFixture, DelaysFireOnTheClockOnlyOnTheirFrame) {
    page.react(frame, TriggerKind::afterDelay, {Page::navigate(other)}, {}, 0);
    open();
    EXPECT_EQ(view->player().current(), frame);
    rig.clock->advance(0.002);
    rig.renders.run();
    EXPECT_EQ(view->player().current(), other) << "a delay of 0 fires after a millisecond";
}

TEST_F(ClickFixture, ADelayOfAFrameLeftDoesNothing) {
    page.react(frame, TriggerKind::afterDelay, {Page::link("https://example.test/late")}, {}, 1);
    page.react(button, TriggerKind::onClick,
               {Page::link("https://example.test/onClick"), Page::navigate(other)});
    open();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    rig.renders.run();
    ASSERT_EQ(view->player().current(), other);
    rig.clock->advance(2);
    EXPECT_EQ(marks(), std::vector<std::string>{"onClick"});
}

TEST(PlayerScroll, WheelAndScrollToAreClamped) {
    Rig rig;
    Page page;
    const NodeID frame = page.frame("Long", {{0, 0}, {400, 2400}});
    const NodeID far = page.layer("Far", {{0, 2400}, {10, 10}}, frame);
    const NodeID button = page.layer("Go", {{0, 0}, {100, 100}}, frame);
    ProtoAction scroll = Page::of(ActionKind::scrollTo, far);
    page.react(button, TriggerKind::onClick, {scroll});
    auto player = rig.player(page, frame);
    rig.begin(*player);
    player->wheel({0, -1}, false);
    EXPECT_NEAR(player->scroll().y, 10, 1e-9) << "one notch is 10 view points";
    player->simulateClick({50, 50 - 10});
    EXPECT_NEAR(player->scroll().y, 1600, 1e-9);
}

} // namespace pelto::playerinputtest

namespace pelto::playerinputtest {

TEST_F(ClickFixture, OverlaysOpenCentredAndCloseOneStateChangeEach) {
    open();
    PrototypePlayer& p = view->player();
    for (int i = 0; i < 3; ++i)
        p.perform(Page::of(ActionKind::openOverlay, other), button);
    rig.renders.run();
    ASSERT_EQ(p.overlays().size(), 3u);
    EXPECT_EQ(p.overlays().back().rect, (Rect{{0, 0}, {400, 800}})) << "centred on the screen";
    int changes = 0;
    QObject::connect(&p, &PrototypePlayer::stateChanged, [&] { ++changes; });
    p.closeAllOverlays();
    EXPECT_EQ(changes, 3);

    EXPECT_FALSE(p.perform(Page::navigate(frame), button)) << "to the frame shown, without overlays: nothing";
    EXPECT_TRUE(p.history().empty());
    p.perform(Page::of(ActionKind::openOverlay, other), button);
    rig.renders.run();
    EXPECT_TRUE(p.perform(Page::navigate(frame), button)) << "with an overlay open it re-enters the frame";
    EXPECT_TRUE(p.overlays().empty());
    EXPECT_EQ(p.history().size(), 1u);
}

TEST_F(ClickFixture, APressOutsideAnOverlayFiresNothingAndClosesItOnRelease) {
    mark(TriggerKind::onClick, "onClick");
    mark(TriggerKind::mouseDown, "mouseDown");
    const NodeID small = page.frame("Small", {{1000, 0}, {100, 100}});
    open();
    PrototypePlayer& p = view->player();
    p.perform(Page::of(ActionKind::openOverlay, small), button);
    rig.renders.run();
    ASSERT_EQ(p.overlays().size(), 1u);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(150, 150)); // on the button, outside the overlay
    EXPECT_EQ(p.overlays().size(), 1u);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(p.overlays().empty());
    EXPECT_TRUE(rig.links.empty()) << "nothing under the overlay fires";

    p.perform(Page::of(ActionKind::openOverlay, small), button);
    rig.renders.run();
    p.performBack();
    EXPECT_TRUE(p.overlays().empty()) << "back closes the overlay first";
}

} // namespace pelto::playerinputtest

namespace pelto::playerinputtest {

TEST(PlayerVariants, APressSwapsTheInstanceAndTheReleaseSwapsItBack) {
    Rig rig;
    Page page;
    const NodeID off = page.frame("Off", {{1000, 0}, {100, 40}});
    const NodeID on = page.frame("On", {{1200, 0}, {100, 40}});
    ASSERT_TRUE(makeComponent(page.doc, off));
    ASSERT_TRUE(makeComponent(page.doc, on));
    const NodeID screen = page.frame("Screen", {{0, 0}, {400, 800}});
    const std::optional<NodeID> toggle = createInstance(page.doc, off, screen);
    ASSERT_TRUE(toggle);
    page.doc.mutate(*toggle, [](Node& n) { n.transform = AffineTransform::translation(50, 50); });
    ProtoAction change = Page::of(ActionKind::changeTo, on);
    page.react(*toggle, TriggerKind::onPress, {change});
    auto player = rig.player(page, screen);
    rig.begin(*player);
    player->press({60, 60});
    rig.play(0);
    EXPECT_EQ(player->document().find(*toggle)->componentID, on);
    player->release({60, 60});
    rig.play(0);
    EXPECT_EQ(player->document().find(*toggle)->componentID, off);
    EXPECT_EQ(player->current(), screen);
    EXPECT_TRUE(player->history().empty()) << "a swap is no navigation";
}

} // namespace pelto::playerinputtest
