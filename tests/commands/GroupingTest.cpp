// Wrapping in groups, frames and sections, ungrouping, conversion between container kinds, masks and
// new frames.

#include "CommandsFixture.h"

#include "commands/Grouping.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(WrapTest, GroupTakesTheUnionInFrontOfTheFrontMostLayer) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {400, 400}});
    const NodeID a = f.add(NodeKind::rectangle, frame, {{10, 20}, {30, 30}});
    const NodeID b = f.add(NodeKind::rectangle, frame, {{60, 80}, {40, 10}});
    const NodeID front = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    Editor& e = f.start();
    const Document before = e.document();
    const Rect pageA = f.bounds(a);
    e.select(std::vector<NodeID>{b, a});
    groupSelection(e);
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID group = e.selection().front();
    EXPECT_EQ(f.n(group).kind, NodeKind::group);
    EXPECT_EQ(f.n(group).name, "Group 1");
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{group, front}));
    EXPECT_EQ(f.children(group), (std::vector<NodeID>{a, b}));
    EXPECT_TRUE(near(f.n(group).frameInParent(), Rect{{10, 20}, {90, 70}}));
    EXPECT_TRUE(near(f.bounds(a), pageA));
    EXPECT_EQ(f.lastStep(), "Group selection");
    e.undo();
    for (const NodeID id : {frame, a, b, front})
        EXPECT_EQ(*f.d().find(id), *before.find(id));
    EXPECT_FALSE(f.d().contains(group));
}

TEST(WrapTest, ContainerTakesTheAnchorsPlaceInAnAutoLayoutParent) {
    CommandsFixture f;
    const NodeID loose = f.add(NodeKind::rectangle, f.page, {{0, 0}, {20, 20}});
    const NodeID flow = f.add(NodeKind::frame, f.page, {{100, 0}, {300, 100}});
    f.change(flow, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID item = f.add(NodeKind::rectangle, flow, {{0, 0}, {20, 20}});
    f.change(item, [](Node& n) { n.layoutChild.alignV = LayoutAlign::center; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{item, loose});
    frameSelection(e);
    const NodeID frame = e.selection().front();
    EXPECT_EQ(f.d().parent(frame), flow);
    EXPECT_EQ(f.n(frame).layoutChild, f.n(item).layoutChild);
    EXPECT_TRUE(f.n(frame).fills->empty());
    EXPECT_FALSE(f.n(frame).clipsContent);
    EXPECT_EQ(f.lastStep(), "Frame selection");
}

TEST(WrapTest, SectionsAndNames) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::frame, f.page, {{0, 0}, {20, 20}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a});
    wrapInNewSection(e);
    EXPECT_EQ(f.n(e.selection().front()).name, "Section");
    EXPECT_EQ(f.lastStep(), "Wrap in new section");
    e.select(std::vector<NodeID>{a});
    sectionSelection(e);
    EXPECT_EQ(f.n(e.selection().front()).kind, NodeKind::section);
    EXPECT_EQ(f.lastStep(), "Create section");
}

TEST(WrapTest, NeverPutsAnInstanceInsideItsOwnComponent) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    const NodeID inside = f.add(NodeKind::rectangle, component, {{10, 10}, {10, 10}});
    const NodeID instance = *createInstance(f.doc, component, f.page, 0);
    // A second component holding an instance of the first: the loop goes through it.
    const NodeID outer = f.add(NodeKind::component, f.page, {{300, 0}, {100, 100}});
    const NodeID nested = *createInstance(f.doc, component, outer);
    const NodeID outerInstance = *createInstance(f.doc, outer, f.page, 0);
    (void)nested;
    Editor& e = f.start();
    for (const NodeID layer : {instance, outerInstance}) {
        e.select(std::vector<NodeID>{layer, inside});
        groupSelection(e);
        EXPECT_EQ(f.steps(), 0u);
        EXPECT_EQ(f.d().parent(layer), f.page);
    }
}

TEST(WrapTest, TooDeepANestThrowsAndLeavesTheDocument) {
    CommandsFixture f;
    NodeID parent = f.page;
    for (std::int64_t depth = 0; depth < Document::maxDepth; ++depth)
        parent = f.add(NodeKind::frame, parent, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    const Document before = e.document();
    e.select(std::vector<NodeID>{parent});
    EXPECT_THROW(groupSelection(e), TreeError);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_FALSE(e.isEditing());
    EXPECT_EQ(f.d().allNodeIDs().size(), before.allNodeIDs().size());
    EXPECT_EQ(*f.d().find(parent), *before.find(parent));
}

TEST(UngroupTest, ChildrenTakeTheContainersPlace) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {400, 400}});
    const NodeID s0 = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    const NodeID s1 = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    const NodeID group = f.add(NodeKind::group, frame, {{50, 50}, {100, 100}});
    const NodeID c0 = f.add(NodeKind::rectangle, group, {{0, 0}, {10, 10}});
    const NodeID c1 = f.add(NodeKind::rectangle, group, {{20, 0}, {10, 10}});
    const NodeID c2 = f.add(NodeKind::rectangle, group, {{40, 90}, {10, 10}});
    const NodeID s3 = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    Editor& e = f.start();
    const Rect page2 = f.bounds(c2);
    e.select(std::vector<NodeID>{group});
    ungroupSelection(e);
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{s0, s1, c0, c1, c2, s3}));
    EXPECT_EQ(e.selection(), (std::vector<NodeID>{c0, c1, c2}));
    EXPECT_TRUE(near(f.bounds(c2), page2));
    EXPECT_FALSE(f.d().contains(group));
    EXPECT_EQ(f.lastStep(), "Ungroup");

    const std::size_t count = f.steps();
    e.select(std::vector<NodeID>{s0});
    ungroupSelection(e);
    EXPECT_EQ(f.steps(), count);
}

TEST(ConvertTest, KindsNamesAndFields) {
    CommandsFixture f;
    const NodeID section = f.add(NodeKind::section, f.page, {{0, 0}, {300, 300}}, "Section 2");
    for (int i = 0; i < 3; ++i)
        f.add(NodeKind::rectangle, section, {{10.0 * i, 0}, {5, 5}});
    const NodeID hero = f.add(NodeKind::frame, f.page, {{400, 0}, {100, 100}}, "Hero");
    f.change(hero, [](Node& n) {
        n.layout.mode = LayoutMode::vertical;
        n.sizingH = SizingMode::hug;
        n.corners = CornerRadii::all(8);
    });
    f.add(NodeKind::rectangle, hero, {{0, 0}, {5, 5}});
    const NodeID empty = f.add(NodeKind::frame, f.page, {{600, 0}, {100, 100}});
    const NodeID grouping = f.add(NodeKind::group, f.page, {{800, 0}, {10, 10}}, "Grouping");
    f.add(NodeKind::rectangle, grouping, {{800, 0}, {10, 10}});
    Editor& e = f.start();

    e.select(std::vector<NodeID>{empty});
    EXPECT_FALSE(canConvert(e, NodeKind::group));
    EXPECT_TRUE(canConvert(e, NodeKind::section));
    EXPECT_FALSE(canConvert(e, NodeKind::rectangle));

    e.select(std::vector<NodeID>{section});
    convertSelection(e, NodeKind::frame);
    EXPECT_EQ(f.n(section).kind, NodeKind::frame);
    EXPECT_EQ(f.n(section).name, "Frame 2");
    EXPECT_TRUE(f.n(section).clipsContent);
    EXPECT_EQ(f.children(section).size(), 3u);
    EXPECT_EQ(f.lastStep(), "Convert to frame");

    e.select(std::vector<NodeID>{hero});
    convertSelection(e, NodeKind::section);
    EXPECT_EQ(f.n(hero).name, "Hero");
    EXPECT_EQ(f.n(hero).layout.mode, LayoutMode::none);
    EXPECT_EQ(f.n(hero).sizingH, SizingMode::fixed);
    EXPECT_EQ(f.n(hero).corners, CornerRadii::zero());
    EXPECT_EQ(f.lastStep(), "Convert to section");

    e.select(std::vector<NodeID>{grouping});
    convertSelection(e, NodeKind::frame);
    EXPECT_EQ(f.n(grouping).name, "Frameing");
    EXPECT_FALSE(f.n(grouping).clipsContent);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{grouping});
}

TEST(MaskTest, OneTogglesSeveralGroup) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::ellipse, f.page, {{5, 0}, {10, 10}});
    const NodeID c = f.add(NodeKind::rectangle, f.page, {{10, 0}, {10, 10}});
    f.change(a, [](Node& n) { n.isMask = true; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a});
    useAsMask(e);
    EXPECT_FALSE(f.n(a).isMask);
    EXPECT_EQ(f.lastStep(), "Remove mask");

    e.select(std::vector<NodeID>{c, a, b});
    const std::size_t count = f.steps();
    useAsMask(e);
    EXPECT_EQ(f.steps(), count + 1);
    EXPECT_EQ(f.lastStep(), "Use as mask");
    const NodeID group = e.selection().front();
    EXPECT_EQ(f.n(group).name, "Mask group");
    EXPECT_EQ(f.children(group), (std::vector<NodeID>{a, b, c}));
    EXPECT_TRUE(f.n(a).isMask);
    EXPECT_FALSE(f.n(b).isMask);
}

TEST(CreateFrameTest, BesideTheFramesOrCentredInTheView) {
    CommandsFixture f;
    Editor& e = f.start();
    e.setViewSize({1000, 800});
    e.setViewport(Viewport{2, {100, 50}});
    const NodeID first = *createFrame(e, "Desktop", {200, 100});
    EXPECT_EQ(f.n(first).transform.translation(), (Point{100 + 250 - 100, 50 + 200 - 50}));
    EXPECT_EQ(f.n(first).name, "Desktop");
    EXPECT_TRUE(f.n(first).clipsContent);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{first});
    EXPECT_EQ(f.lastStep(), "Create frame");

    CommandsFixture g;
    g.add(NodeKind::frame, g.page, {{0, 40}, {200, 100}});
    g.add(NodeKind::section, g.page, {{300, 60}, {200, 300}});
    g.add(NodeKind::rectangle, g.page, {{900, 0}, {10, 10}});
    Editor& e2 = g.start();
    const NodeID placed = *createFrame(e2, "Phone", {100, 100});
    EXPECT_EQ(g.n(placed).transform.translation(), (Point{600, 40}));
}

TEST(ResizeToPresetTest, OneStepIgnoringAspectLock) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::frame, f.page, {{0, 0}, {200, 100}});
    f.change(a, [](Node& n) { n.aspectLocked = true; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a});
    resizeSelection(e, {390, 844});
    EXPECT_EQ(f.n(a).size, (Size{390, 844}));
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Resize to preset");
}

} // namespace
} // namespace pelto::test
