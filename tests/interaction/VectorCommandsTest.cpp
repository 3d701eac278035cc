// The vector commands: join (points and layers), delete and heal, split, simplify and offset, their
// flags and undo names, and their refusal of damaged networks.

#include "interaction/VectorCommands.h"

#include "InteractionFixture.h"
#include "VectorNetworkTesting.h"

#include "edits/Edits.h"
#include "render/geometry/VectorNetworkPath.h"

#include <functional>
#include <numbers>
#include <random>

namespace vectorcommandstest {
using namespace pelto;
using namespace pelto::test;
namespace cmd = pelto::VectorCommands;

struct Layers : Canvas {
    /// A vector layer holding `network`, placed where the network's coordinates say on the page.
    NodeID vector(const VectorNetwork& network, std::string name = {}) {
        const NodeID id = add(NodeKind::vector, {{0, 0}, {1, 1}}, std::move(name));
        doc.mutate(id, [&](Node& n) { n.vector = network; });
        edits::normalizeVector(doc, id);
        return id;
    }
    void start() {
        open();
        editor->setShowRulers(false);
    }
    [[nodiscard]] const VectorNetwork& network(NodeID id) const { return **node(id).vector; }
    [[nodiscard]] std::size_t layerCount() const { return editor->document().children(page).size(); }
    void selectPoints(NodeID id, std::set<std::int64_t> points) {
        interaction->beginVectorEdit(id);
        interaction->vectorEdit()->selected = std::move(points);
    }
};

TEST(VectorCommandsTest, JoiningPoints) {
    Layers c;
    const NodeID id = c.vector(polyline({{0, 0}, {100, 0}, {100.005, 0}, {200, 0}}));
    c.doc.mutate(id, [](Node& n) {
        VectorNetwork& net = n.vector->write();
        net.segments.erase(net.segments.begin() + 1);
        net.regions = {VectorRegion({{0}}, WindingRule::nonZero)};
    });
    c.start();
    c.selectPoints(id, {1});
    EXPECT_FALSE(cmd::canJoinSelection(*c.editor, *c.interaction));
    cmd::joinSelection(*c.editor, *c.interaction, false);
    EXPECT_FALSE(c.editor->canUndo());

    c.interaction->vectorEdit()->selected = {1, 2};
    EXPECT_TRUE(cmd::canJoinSelection(*c.editor, *c.interaction));
    cmd::joinSelection(*c.editor, *c.interaction, false);
    EXPECT_EQ(c.undoName(), "Join selection");
    EXPECT_EQ(c.network(id).vertices.size(), 3u) << "0.005 apart: welded";
    EXPECT_TRUE(c.network(id).regions.empty());
    EXPECT_TRUE(c.interaction->vectorEdit()->selected.empty());
}

TEST(VectorCommandsTest, JoiningLayersMergesIntoTheFirst) {
    Layers c;
    const NodeID rect = c.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, "Box");
    const NodeID path = c.vector(polyline({{100, 0}, {150, 50}}));
    c.start();
    c.editor->select(std::vector<NodeID>{path, rect});
    EXPECT_TRUE(cmd::canJoinSelection(*c.editor, *c.interaction));
    cmd::joinSelection(*c.editor, *c.interaction, false);
    EXPECT_EQ(c.undoName(), "Join selection");
    EXPECT_FALSE(c.editor->document().contains(path));
    const Node& joined = c.node(rect);
    EXPECT_EQ(joined.kind, NodeKind::vector);
    EXPECT_EQ(joined.name, "Box");
    EXPECT_EQ(c.network(rect).segments.size(), 5u);
    EXPECT_EQ(c.editor->document().absoluteBounds(rect), (Rect{{0, 0}, {150, 50}}));
    EXPECT_EQ(c.editor->selection(), std::vector<NodeID>{rect});

    struct Case {
        double gap;
        std::size_t parts;
    };
    for (const Case& k : std::vector<Case>{{0.4, 1}, {0.6, 2}}) {
        Layers j;
        const NodeID a = j.vector(polyline({{0, 0}, {50, 0}}));
        const NodeID b = j.vector(polyline({{50 + k.gap, 0}, {100, 0}}));
        j.start();
        j.editor->select(std::vector<NodeID>{a, b});
        cmd::joinSelection(*j.editor, *j.interaction, false);
        EXPECT_EQ(VectorPathOps::components(j.network(a)).size(), k.parts) << k.gap << " apart";
    }
}

TEST(VectorCommandsTest, DeleteAndHeal) {
    Layers c;
    const NodeID id = c.vector(polyline({{0, 0}, {50, 20}, {100, 0}}));
    c.start();
    EXPECT_FALSE(cmd::canDeleteAndHeal(*c.editor, *c.interaction));
    c.selectPoints(id, {1});
    ASSERT_TRUE(cmd::canDeleteAndHeal(*c.editor, *c.interaction));
    cmd::deleteAndHealSelection(*c.editor, *c.interaction);
    EXPECT_EQ(c.undoName(), "Delete and heal");
    EXPECT_EQ(c.network(id).segments.size(), 1u);
    EXPECT_EQ(c.editor->document().absoluteBounds(id), (Rect{{0, 0}, {100, 0}}));

    c.interaction->vectorEdit()->selected = {0, 1};
    cmd::deleteAndHealSelection(*c.editor, *c.interaction);
    EXPECT_FALSE(c.editor->document().contains(id));
    EXPECT_FALSE(c.interaction->vectorEdit());
    EXPECT_TRUE(c.editor->selection().empty());
}

TEST(VectorCommandsTest, SplittingGivesEachPartItsOwnLayerInPlace) {
    Layers c;
    const NodeID below = c.add(NodeKind::rectangle, {{0, 0}, {10, 10}});
    const NodeID id = c.vector(VectorPathOps::merge({square({0, 0}, 20), square({100, 50}, 10)}), "Shapes");
    const NodeID above = c.add(NodeKind::rectangle, {{0, 0}, {10, 10}});
    const NodeID rect = c.add(NodeKind::rectangle, {{300, 0}, {10, 10}});
    c.start();
    c.editor->select(rect);
    EXPECT_FALSE(cmd::canSplitVector(*c.editor, *c.interaction)) << "a rectangle has no network of its own";
    c.editor->select(id);
    ASSERT_TRUE(cmd::canSplitVector(*c.editor, *c.interaction));
    cmd::splitVector(*c.editor, *c.interaction);
    EXPECT_EQ(c.undoName(), "Split vector");
    EXPECT_FALSE(c.editor->document().contains(id));
    const std::vector<NodeID> parts = c.editor->selection();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(c.editor->document().children(c.page),
              (std::vector<NodeID>{below, parts[0], parts[1], above, rect}));
    EXPECT_EQ(c.node(parts[0]).name, "Shapes");
    EXPECT_EQ(c.node(parts[1]).name, "Shapes");
    EXPECT_EQ(c.editor->document().absoluteBounds(parts[0]), (Rect{{0, 0}, {20, 20}}));
    EXPECT_EQ(c.editor->document().absoluteBounds(parts[1]), (Rect{{100, 50}, {10, 10}}));
    EXPECT_EQ(c.network(parts[1]).regions.size(), 1u) << "each part keeps its own filled loop";
}

TEST(VectorCommandsTest, SimplifyTurnsShapesIntoVectors) {
    Layers c;
    const NodeID rect = c.add(NodeKind::rectangle, {{0, 0}, {40, 40}});
    c.start();
    c.editor->select(rect);
    EXPECT_TRUE(cmd::canEditVectorShape(*c.editor, *c.interaction));
    cmd::simplifyVector(*c.editor, *c.interaction, 0.75);
    EXPECT_EQ(c.undoName(), "Simplify vector");
    EXPECT_EQ(c.node(rect).kind, NodeKind::vector);
    EXPECT_EQ(c.network(rect).vertices.size(), 4u);

    Layers l;
    const NodeID line = l.vector(polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    l.start();
    l.selectPoints(line, {1});
    cmd::simplifyVector(*l.editor, *l.interaction, 0.75);
    EXPECT_EQ(l.network(line).vertices.size(), 2u);
    ASSERT_TRUE(l.interaction->vectorEdit()) << "the session stays open";
    EXPECT_TRUE(l.interaction->vectorEdit()->selected.empty());
}

TEST(VectorCommandsTest, Offset) {
    Layers c;
    const NodeID box = c.vector(square({0, 0}, 40));
    c.start();
    c.interaction->beginVectorEdit(box);
    cmd::offsetVector(*c.editor, *c.interaction, 0, LineJoin::miter);
    EXPECT_FALSE(c.interaction->vectorEdit()) << "the session ends before the distance is looked at";
    EXPECT_FALSE(c.editor->canUndo());
    c.editor->select(box);
    cmd::offsetVector(*c.editor, *c.interaction, 5, LineJoin::miter);
    EXPECT_EQ(c.undoName(), "Offset vector");
    EXPECT_EQ(c.editor->document().absoluteBounds(box), (Rect{{-5, -5}, {50, 50}}));
    EXPECT_NEAR(fillArea(c.network(box)), 2500, 1e-6) << "a network without regions fills its loops";
    EXPECT_EQ(c.editor->selection(), std::vector<NodeID>{box});

    Layers s;
    const NodeID line = s.vector(polyline({{0, 0}, {80, 0}}));
    Paint red;
    red.color = RGBA{1, 0, 0, 1};
    s.doc.mutate(line, [&](Node& n) {
        n.strokes = std::vector<Paint>{red};
        n.fills = std::vector<Paint>{};
    });
    s.start();
    s.editor->select(line);
    cmd::offsetVector(*s.editor, *s.interaction, -2, LineJoin::round);
    EXPECT_FALSE(s.editor->canUndo()) << "shrinking what encloses nothing changes nothing";
    EXPECT_EQ(s.network(line).vertices.size(), 2u);
    cmd::offsetVector(*s.editor, *s.interaction, 3, LineJoin::round);
    EXPECT_EQ(*s.node(line).fills, std::vector<Paint>{red}) << "the stroke's paints fill the outline";
    EXPECT_TRUE(s.node(line).strokes->empty());
    EXPECT_NEAR(fillArea(s.network(line)), 80 * 6 + std::numbers::pi * 9, 0.2);
}

TEST(VectorCommandsTest, DamagedNetworksAreRefusedAndNothingChanges) {
    Layers c;
    const NodeID id = c.vector(polyline({{0, 0}, {50, 20}, {100, 0}}));
    c.doc.mutate(id, [](Node& n) { n.vector->write().segments.emplace_back(2, 7); });
    c.start();
    const Document before = c.editor->document();
    c.selectPoints(id, {1});
    const std::vector<std::function<void()>> commands{
        [&] { cmd::deleteAndHealSelection(*c.editor, *c.interaction); },
        [&] { cmd::simplifyVector(*c.editor, *c.interaction, 0.75); },
        [&] {
            c.interaction->vectorEdit()->selected = {0, 2};
            cmd::joinSelection(*c.editor, *c.interaction, true);
        },
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        try {
            commands[i]();
            ADD_FAILURE() << "command " << i << " took a damaged network";
        } catch (const VectorNetworkError& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "The vector network is damaged. Segment 2 ends at vertex 7, but the network has 3 vertices.");
        }
        EXPECT_FALSE(c.editor->isEditing()) << i;
        EXPECT_EQ(c.network(id), before.find(id)->vector->get()) << i;
    }
    const std::int64_t refused = c.interaction->refusedSteps();
    (void)c.interaction->deleteSelectedVertices();
    EXPECT_EQ(c.interaction->refusedSteps(), refused + 1) << "deleting points is refused too";
    EXPECT_EQ(c.network(id), before.find(id)->vector->get());
    EXPECT_FALSE(c.editor->canUndo());
}

// Random edits through the interaction and the commands, with undo and redo between them: after every
// step each vector layer's network is valid (segment ends name vertices, loop entries name segments).
TEST(VectorCommandsTest, RandomEditsKeepEveryNetworkValid) {
    std::mt19937 random(3535);
    const auto chance = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto somewhere = [&] {
        return Point{std::uniform_real_distribution<double>(0, 300)(random),
                     std::uniform_real_distribution<double>(0, 300)(random)};
    };
    for (int round = 0; round < 6; ++round) {
        Layers c;
        for (int k = 0; k < 3; ++k) {
            const Point at = somewhere();
            VectorNetwork n =
                k == 0 ? square(at, 60) : polyline({at, at + Point{50, 10}, at + Point{80, 70}});
            c.vector(n);
        }
        c.start();
        c.editor->setSnapToObjects(false);
        for (int step = 0; step < 80; ++step) {
            const std::vector<NodeID> layers = c.editor->document().children(c.page);
            const auto pickLayer = [&] {
                return layers[static_cast<std::size_t>(chance(int(layers.size())))];
            };
            // A point on a layer: one of its vertices, or a point along one of its segments.
            const auto onLayer = [&](NodeID id, bool vertex) {
                const VectorNetwork& n = c.network(id);
                const AffineTransform t = c.editor->document().absoluteTransform(id);
                if (vertex || n.segments.empty())
                    return t.apply(
                        n.vertices[static_cast<std::size_t>(chance(int(n.vertices.size())))].position);
                return t.apply(
                    VectorOps::pointOnSegment(n, chance(int(n.segments.size())), 0.3 + 0.1 * chance(4)));
            };
            const int kind = layers.empty() ? 0 : chance(10);
            switch (kind) {
            case 0: // draw with the pen
                c.editor->setTool(Tool::pen);
                for (int i = 0; i < 3; ++i) {
                    const Point p = somewhere();
                    c.run({press(p), release(p)});
                }
                c.interaction->enter();
                break;
            case 1: { // drag points, or add one on a segment and drag it
                const NodeID id = pickLayer();
                c.interaction->beginVectorEdit(id);
                const Point from = onLayer(id, chance(2) == 0);
                c.run(dragSession(from, from + Point{15, -10}));
                break;
            }
            case 2: { // bend
                const NodeID id = pickLayer();
                c.interaction->beginVectorEdit(id);
                const Point from = onLayer(id, false);
                c.run(dragSession(from, from + Point{0, 25}, Modifiers::command));
                break;
            }
            case 3: { // delete points
                const NodeID id = pickLayer();
                c.interaction->beginVectorEdit(id);
                const Point p = onLayer(id, true);
                c.run({press(p), release(p)});
                (void)c.interaction->deleteSelectedVertices();
                break;
            }
            case 4: { // delete and heal
                const NodeID id = pickLayer();
                c.interaction->beginVectorEdit(id);
                const Point p = onLayer(id, true);
                c.run({press(p), release(p)});
                cmd::deleteAndHealSelection(*c.editor, *c.interaction);
                break;
            }
            case 5: // merge layers
                c.interaction->endVectorEdit();
                c.editor->select(layers);
                cmd::joinSelection(*c.editor, *c.interaction, chance(2) == 0);
                break;
            case 6: // split
                c.interaction->endVectorEdit();
                c.editor->select(pickLayer());
                cmd::splitVector(*c.editor, *c.interaction);
                break;
            case 7:
                c.interaction->endVectorEdit();
                c.editor->select(pickLayer());
                cmd::simplifyVector(*c.editor, *c.interaction, 3);
                break;
            case 8:
                c.editor->undo();
                break;
            case 9:
                c.editor->redo();
                break;
            }
            c.editor->setTool(Tool::move);
            ASSERT_FALSE(c.editor->isEditing()) << "round " << round << ", step " << step;
            for (const NodeID id : c.editor->document().children(c.page)) {
                const Node& layer = c.node(id);
                ASSERT_TRUE(layer.vector) << "round " << round << ", step " << step;
                ASSERT_EQ(VectorOps::invalidReference(**layer.vector), std::nullopt)
                    << "round " << round << ", step " << step << ", edit " << kind;
            }
        }
        EXPECT_TRUE(c.editor->canUndo() || c.editor->canRedo()) << "round " << round << " edited nothing";
    }
}

} // namespace vectorcommandstest
