// Align, distribute, distribute edges, pack and tidy up on the worked examples, and page-space moves
// of layers inside rotated and collapsed parents.

#include "CommandsFixture.h"

#include "commands/Align.h"
#include "core/document/components/InstanceSync.h"

#include <functional>
#include <numbers>

namespace pelto::test {
namespace {

using namespace commands;

struct ArrangeCase {
    const char* label;
    std::vector<Rect> layers; // on the page, in document order; all selected
    std::function<void(Editor&)> command;
    std::vector<Point> expected; // top-left corners afterwards, same order
    const char* step;
};

TEST(ArrangeTest, WorkedExamples) {
    const ArrangeCase cases[] = {
        {"align left of several",
         {{{10, 0}, {10, 10}}, {{40, 30}, {20, 10}}},
         [](Editor& e) { align(e, AlignEdge::left); },
         {{10, 0}, {10, 30}},
         "Align"},
        {"align bottom of several",
         {{{10, 0}, {10, 10}}, {{40, 30}, {20, 10}}},
         [](Editor& e) { align(e, AlignEdge::bottom); },
         {{10, 30}, {40, 30}},
         "Align"},
        {"align horizontal centres",
         {{{0, 0}, {10, 10}}, {{90, 0}, {10, 10}}},
         [](Editor& e) { align(e, AlignEdge::hCenter); },
         {{45, 0}, {45, 0}},
         "Align"},
        {"distribute widths 10 at 0, 15, 100",
         {{{0, 0}, {10, 10}}, {{15, 0}, {10, 10}}, {{100, 0}, {10, 10}}},
         [](Editor& e) { distribute(e, Axis::horizontal); },
         {{0, 0}, {50, 0}, {100, 0}},
         "Distribute"},
        {"distribute wider than the span overlaps evenly",
         {{{0, 0}, {40, 10}}, {{5, 0}, {40, 10}}, {{20, 0}, {40, 10}}},
         [](Editor& e) { distribute(e, Axis::horizontal); },
         {{0, 0}, {10, 0}, {20, 0}},
         "Distribute"},
        {"distribute vertically in sorted order",
         {{{0, 100}, {10, 10}}, {{0, 0}, {10, 10}}, {{0, 20}, {10, 30}}},
         [](Editor& e) { distribute(e, Axis::vertical); },
         {{0, 100}, {0, 0}, {0, 40}},
         "Distribute"},
        {"distribute edges hCenter 0, 10, 100",
         {{{-5, 0}, {10, 10}}, {{5, 0}, {10, 10}}, {{95, 0}, {10, 10}}},
         [](Editor& e) { distributeEdges(e, AlignEdge::hCenter); },
         {{-5, 0}, {45, 0}, {95, 0}},
         "Distribute"},
        {"pack horizontal of overlapping layers",
         {{{30, 5}, {20, 10}}, {{10, 0}, {15, 10}}, {{20, 9}, {5, 10}}},
         [](Editor& e) { pack(e, Axis::horizontal); },
         {{30, 5}, {10, 0}, {25, 9}},
         "Pack horizontal"},
        {"pack vertical",
         {{{0, 50}, {10, 10}}, {{0, 0}, {10, 20}}},
         [](Editor& e) { pack(e, Axis::vertical); },
         {{0, 20}, {0, 0}},
         "Pack vertical"},
        {"pack keeps document order among equal keys",
         {{{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}},
         [](Editor& e) { pack(e, Axis::horizontal); },
         {{0, 0}, {10, 0}},
         "Pack horizontal"},
        {"tidy up two rows of three",
         {{{0, 0}, {10, 10}},
          {{18, 0}, {10, 10}},
          {{40, 0}, {10, 10}},
          {{5, 40}, {10, 10}},
          {{24, 40}, {10, 10}},
          {{45, 40}, {10, 10}}},
         [](Editor& e) { tidyUp(e); },
         {{0, 0}, {20, 0}, {40, 0}, {0, 40}, {20, 40}, {40, 40}},
         "Tidy up"},
        {"tidy up with a mean gap of 2.5 uses 3",
         {{{0, 0}, {10, 10}}, {{12.5, 0}, {10, 10}}},
         [](Editor& e) { tidyUp(e); },
         {{0, 0}, {13, 0}},
         "Tidy up"},
        {"tidy up with a mean gap of -2.5 uses 0",
         {{{0, 0}, {10, 10}}, {{7.5, 0}, {10, 10}}},
         [](Editor& e) { tidyUp(e); },
         {{0, 0}, {10, 0}},
         "Tidy up"},
        {"a middle on a row's bottom edge joins the row",
         {{{0, 0}, {10, 20}}, {{30, 10}, {10, 20}}},
         [](Editor& e) { tidyUp(e); },
         {{0, 0}, {30, 0}},
         "Tidy up"},
    };
    for (const ArrangeCase& c : cases) {
        CommandsFixture f;
        std::vector<NodeID> ids;
        for (const Rect& r : c.layers)
            ids.push_back(f.add(NodeKind::rectangle, f.page, r));
        Editor& e = f.start();
        const Document before = e.document();
        e.select(ids);
        c.command(e);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE(near(f.bounds(ids[i]).minX(), c.expected[i].x)) << c.label << " #" << i << " x";
            EXPECT_TRUE(near(f.bounds(ids[i]).minY(), c.expected[i].y)) << c.label << " #" << i << " y";
        }
        EXPECT_EQ(f.lastStep(), c.step) << c.label;
        EXPECT_EQ(e.selection(), ids) << c.label;
        e.undo();
        for (const NodeID id : ids)
            EXPECT_EQ(*f.d().find(id), *before.find(id)) << c.label;
    }
}

TEST(ArrangeTest, TooFewLayersMakeNoStep) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{50, 50}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a});
    align(e, AlignEdge::left); // a lone layer on a page has nothing to align to
    pack(e, Axis::horizontal);
    tidyUp(e);
    e.select(std::vector<NodeID>{a, b});
    distribute(e, Axis::horizontal);
    distributeEdges(e, AlignEdge::left);
    EXPECT_EQ(f.steps(), 0u);
}

TEST(AlignTest, OneLayerAlignsToItsParentAndSelectedChildrenFollowTheirParent) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {200, 200}});
    const NodeID child = f.add(NodeKind::rectangle, frame, {{50, 60}, {20, 20}});
    const NodeID other = f.add(NodeKind::rectangle, f.page, {{0, 500}, {20, 20}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{child});
    align(e, AlignEdge::right);
    EXPECT_EQ(f.n(child).transform.tx, 180);
    e.select(std::vector<NodeID>{child, frame, other});
    align(e, AlignEdge::left);
    EXPECT_EQ(f.n(frame).transform.tx, 0);
    EXPECT_EQ(f.n(child).transform.tx, 180) << "moves with its frame only";
}

TEST(AlignTest, LayersInsideInstancesNeverMove) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    f.add(NodeKind::rectangle, component, {{10, 10}, {10, 10}});
    f.add(NodeKind::rectangle, component, {{50, 50}, {10, 10}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    e.select(f.children(instance));
    align(e, AlignEdge::left);
    tidyUp(e);
    EXPECT_EQ(f.steps(), 0u);
}

TEST(AlignTest, ChildrenOfARotatedFrameAlignInPageSpace) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{300, 100}, {200, 200}});
    f.change(frame, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2).translatedBy(0, 0);
    });
    f.change(frame, [](Node& n) { n.transform.tx = 300, n.transform.ty = 100; });
    const NodeID a = f.add(NodeKind::rectangle, frame, {{10, 20}, {30, 10}});
    const NodeID b = f.add(NodeKind::rectangle, frame, {{60, 90}, {20, 40}});
    const NodeID loose = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a, b});
    align(e, AlignEdge::left);
    EXPECT_TRUE(near(f.bounds(a).minX(), f.bounds(b).minX(), 1e-9));
    align(e, AlignEdge::top);
    EXPECT_TRUE(near(f.bounds(a).minY(), f.bounds(b).minY(), 1e-9));
    // A page move of (5, 0) is a move along the frame's own -y axis.
    const Rect before = f.bounds(loose);
    const double ty = f.n(a).transform.ty;
    e.perform("Move", [&](Document& d) {
        translateByPage(d, a, {5, 0});
        translateByPage(d, loose, {5, 0});
    });
    EXPECT_TRUE(near(f.bounds(loose).minX(), before.minX() + 5));
    EXPECT_TRUE(near(f.n(a).transform.ty, ty - 5, 1e-9));
}

TEST(TranslateByPageTest, ASingularParentLeavesTheLayer) {
    CommandsFixture f;
    const NodeID flat = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
    f.change(flat, [](Node& n) { n.transform = AffineTransform::scale(0, 1); });
    const NodeID child = f.add(NodeKind::rectangle, flat, {{10, 10}, {10, 10}});
    Editor& e = f.start();
    e.perform("Move", [&](Document& d) { translateByPage(d, child, {5, 5}); });
    EXPECT_EQ(f.n(child).transform.translation(), (Point{10, 10}));
    EXPECT_EQ(f.steps(), 0u);
}

} // namespace
} // namespace pelto::test
