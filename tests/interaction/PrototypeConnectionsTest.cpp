// Prototype links: routes between frames and to a point, arrow direction, distance; the index of
// sources and flow starts with its per-page cache; targets under the pointer; adding, retargeting and
// removing interactions with their undo names and flow naming.

#include "interaction/PrototypeConnections.h"

#include "InteractionFixture.h"

namespace prototypeconnectionstest {
using namespace pelto;
using namespace pelto::test;
namespace proto = pelto::prototype;

TEST(PrototypeConnectionsTest, RoutesBetweenFrames) {
    struct Case {
        const char* label;
        Rect source;
        Rect destination;
        ConnectionRoute expected;
    };
    const Rect s{{0, 0}, {100, 100}};
    const std::vector<Case> cases{
        {"side by side",
         s,
         {{200, 0}, {100, 100}},
         {{100, 50}, {100 + 100.0 / 3, 50}, {200 - 100.0 / 3, 50}, {200, 50}}},
        {"to the left",
         s,
         {{-300, 20}, {100, 100}},
         {{0, 50}, {-200.0 / 3, 50}, {-200 + 200.0 / 3, 50}, {-200, 50}}},
        {"below, centre inside",
         s,
         {{20, 200}, {100, 100}},
         {{50, 100}, {50, 100 + 100.0 / 3}, {50, 200 - 100.0 / 3}, {50, 200}}},
        {"below, centre outside", s, {{60, 200}, {100, 100}}, {{50, 100}, {50, 150}, {60, 150}, {60, 200}}},
        {"above", s, {{0, -130}, {100, 100}}, {{50, 0}, {50, -10}, {50, -20}, {50, -30}}},
        {"overlapping", s, {{50, 50}, {100, 100}}, {{100, 50}, {130, 50}, {180, 50}, {150, 50}}},
    };
    for (const Case& c : cases) {
        const ConnectionRoute r = ConnectionRoute::between(c.source, c.destination, 30);
        EXPECT_EQ(r.start, c.expected.start) << c.label;
        EXPECT_EQ(r.end, c.expected.end) << c.label;
        EXPECT_NEAR(r.c1.x, c.expected.c1.x, 1e-12) << c.label;
        EXPECT_NEAR(r.c1.y, c.expected.c1.y, 1e-12) << c.label;
        EXPECT_NEAR(r.c2.x, c.expected.c2.x, 1e-12) << c.label;
        EXPECT_NEAR(r.c2.y, c.expected.c2.y, 1e-12) << c.label;
    }
}

TEST(PrototypeConnectionsTest, RoutesToAPointArrowsAndDistances) {
    const ConnectionRoute left =
        ConnectionRoute::toPoint({100, 50}, ConnectionRoute::Side::right, {-200, 60}, 30);
    EXPECT_EQ(left.c1, (Point{250, 50}));
    EXPECT_EQ(left.c2, (Point{-50, 60})) << "entered from its right side";
    const ConnectionRoute straight =
        ConnectionRoute::toPoint({0, 0}, ConnectionRoute::Side::bottom, {0, 90}, 30);
    EXPECT_EQ(straight.c1, (Point{0, 30}));
    EXPECT_EQ(straight.c2, (Point{0, 60}));

    const ConnectionRoute flat{{0, 0}, {10, 10}, {30, 0}, {30, 0}};
    EXPECT_EQ(flat.endDirection(), (Point{1, 0})) << "c2 on the end: from the start";
    const ConnectionRoute bent{{0, 0}, {0, 0}, {30, -40}, {30, 0}};
    EXPECT_EQ(bent.endDirection(), (Point{0, 1}));

    const ConnectionRoute arch{{0, 0}, {0, -100}, {100, -100}, {100, 0}};
    EXPECT_NEAR(arch.distance({50, 10}, 1), 10, 1e-12) << "one sample: the chord";
    EXPECT_NEAR(arch.distance({50, -85}, 64), 10, 0.01);
    EXPECT_EQ(arch.point(0.5), (Point{50, -75}));
}

/// Three frames side by side, a button in the first, and a section holding a fourth frame.
struct Flows : Canvas {
    NodeID home = add(NodeKind::frame, {{0, 0}, {100, 200}}, "Home");
    NodeID button = add(NodeKind::rectangle, home, {{10, 10}, {30, 20}}, "Button");
    NodeID detail = add(NodeKind::frame, {{200, 0}, {100, 200}}, "Detail");
    NodeID inner = add(NodeKind::frame, detail, {{10, 10}, {50, 50}}, "Inner");
    NodeID settings = add(NodeKind::frame, {{400, 0}, {100, 200}}, "Settings");
    NodeID section = add(NodeKind::section, {{0, 400}, {400, 300}}, "Section");
    NodeID inSection = add(NodeKind::frame, section, {{20, 20}, {100, 100}}, "Sectioned");
    NodeID loose = add(NodeKind::rectangle, {{700, 0}, {20, 20}}, "Loose");
    Flows() { open(); }
};

TEST(PrototypeConnectionsTest, TargetsAndTopLevelFrames) {
    Flows c;
    EXPECT_EQ(proto::prototypeTarget(*c.editor, {230, 30}, c.button), c.detail) << "the outer frame";
    EXPECT_EQ(proto::prototypeTarget(*c.editor, {50, 450}, c.button), c.inSection)
        << "sections looked through";
    EXPECT_EQ(proto::prototypeTarget(*c.editor, {50, 100}, c.button), std::nullopt)
        << "the source's own frame";
    EXPECT_EQ(proto::prototypeTarget(*c.editor, {600, 600}, c.button), std::nullopt);
    EXPECT_EQ(proto::topLevelFrame(*c.editor, c.inner), c.detail);
    EXPECT_EQ(proto::topLevelFrame(*c.editor, c.inSection), c.inSection);
    EXPECT_EQ(proto::topLevelFrame(*c.editor, c.loose), std::nullopt);
}

TEST(PrototypeConnectionsTest, AddingRetargetingAndRemovingInteractions) {
    Flows c;
    PrototypeIndex index(*c.editor);
    EXPECT_FALSE(index.hasAnyFlow());
    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.button, c.detail), 0);
    EXPECT_EQ(c.undoName(), "Add interaction");
    EXPECT_EQ(c.node(c.home).flowName, "Flow 1") << "the first link on a page starts a flow";
    const ProtoAction& action = c.node(c.button).reactions->at(0).actions.at(0);
    EXPECT_EQ(action.kind, ActionKind::navigate);
    EXPECT_EQ(action.destination, c.detail);
    EXPECT_TRUE(action.preserveScroll);
    EXPECT_EQ(c.node(c.button).reactions->at(0).trigger, TriggerKind::onClick);

    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.detail, c.settings), 0);
    EXPECT_EQ(c.node(c.detail).flowName, std::nullopt) << "the page has a flow start already";
    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.button, c.settings), 1);
    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.button, c.button), std::nullopt);
    EXPECT_TRUE(index.hasAnyFlow());
    EXPECT_EQ(index.flowStarts(), std::vector<NodeID>{c.home});
    EXPECT_EQ(index.connections(),
              (std::vector<PrototypeConnection>{
                  {c.button, 0, 0, c.detail}, {c.button, 1, 0, c.settings}, {c.detail, 0, 0, c.settings}}));

    proto::retargetPrototypeConnection(*c.editor, c.button, 1, 0, c.inSection);
    EXPECT_EQ(c.undoName(), "Change destination");
    proto::retargetPrototypeConnection(*c.editor, c.button, 5, 0, c.detail); // no such reaction
    EXPECT_EQ(c.undoName(), "Change destination");
    EXPECT_EQ(index.connections().at(1), (PrototypeConnection{c.button, 1, 0, c.inSection}));

    (void)proto::addPrototypeConnection(*c.editor, c.button, c.home);
    proto::removePrototypeReaction(*c.editor, c.button, 0);
    EXPECT_EQ(c.undoName(), "Remove interaction");
    EXPECT_EQ(index.connections(),
              (std::vector<PrototypeConnection>{
                  {c.button, 0, 0, c.inSection}, {c.button, 1, 0, c.home}, {c.detail, 0, 0, c.settings}}))
        << "later reactions move down";
    c.editor->undo();
    EXPECT_EQ(index.connections().size(), 4u);
}

TEST(PrototypeConnectionsTest, FlowStartsOnlyWhereThereAreFrames) {
    Flows c;
    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.loose, c.detail), 0);
    EXPECT_FALSE(c.node(c.detail).flowName);
    EXPECT_FALSE(c.node(c.loose).flowName) << "a source in no frame starts no flow";

    Flows named;
    named.editor->perform(
        "Name", [&](Document& d) { d.mutate(named.settings, [](Node& n) { n.flowName = "Onboarding"; }); });
    (void)proto::addPrototypeConnection(*named.editor, named.button, named.detail);
    EXPECT_FALSE(named.node(named.home).flowName) << "the page's flow start is enough";
    EXPECT_EQ(named.node(named.settings).flowName, "Onboarding");
}

TEST(PrototypeConnectionsTest, AViewOnlyEditorAddsNothingAndSaysSo) {
    Flows c;
    c.editor->setCanEdit(false);
    const std::int64_t refusals = c.editor->refusals();
    EXPECT_EQ(proto::addPrototypeConnection(*c.editor, c.button, c.detail), std::nullopt);
    EXPECT_EQ(c.editor->refusals(), refusals + 1);
    EXPECT_TRUE(c.node(c.button).reactions->empty());
    EXPECT_FALSE(c.editor->canUndo());
}

TEST(PrototypeConnectionsTest, TheIndexFollowsChangesAndCachesByPageStamp) {
    Flows c;
    PrototypeIndex index(*c.editor);
    (void)proto::addPrototypeConnection(*c.editor, c.button, c.detail);
    EXPECT_EQ(index.connections().size(), 1u);
    const std::int64_t version = index.version();
    EXPECT_EQ(index.connections().size(), 1u);
    EXPECT_EQ(index.version(), version) << "a second read answers from the cache";

    c.editor->update("Hide", std::vector<NodeID>{c.button}, [](Node& n) { n.visible = false; });
    EXPECT_TRUE(index.connections().empty()) << "hidden sources draw no links";
    EXPECT_EQ(index.version(), version) << "no membership changed";
    c.editor->undo();
    EXPECT_EQ(index.connections().size(), 1u);

    c.editor->perform("Delete", [&](Document& d) { d.remove(c.detail); });
    EXPECT_TRUE(index.connections().empty()) << "the destination is gone; the action stays";
    EXPECT_EQ(c.node(c.button).reactions->size(), 1u);
    EXPECT_EQ(index.version(), version);

    // A change without layers and without metadata changes nothing; one with metadata makes the next
    // read rebuild both sets.
    Q_EMIT c.editor->documentChanged(DocumentChange{c.editor->document(), c.editor->document(), {}, false});
    EXPECT_TRUE(index.hasAnyFlow());
    EXPECT_EQ(index.version(), version);
    Q_EMIT c.editor->documentChanged(DocumentChange{c.editor->document(), c.editor->document(), {}, true});
    EXPECT_TRUE(index.hasAnyFlow());
    EXPECT_EQ(index.version(), version + 1);

    // A new source bumps the version at once.
    (void)proto::addPrototypeConnection(*c.editor, c.settings, c.home);
    EXPECT_EQ(index.version(), version + 2);
    EXPECT_EQ(index.connections(), (std::vector<PrototypeConnection>{{c.settings, 0, 0, c.home}}));
}

} // namespace prototypeconnectionstest
