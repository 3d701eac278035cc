// Hit paths, selection targets, drop containers and marquee hits on a fixture page.

#include "interaction/HitTesting.h"

#include "InteractionFixture.h"

namespace hittestingtest {
using namespace pelto;
using namespace pelto::test;

// A top-level frame holding a rectangle and a group of two; a section holding a frame with a
// rectangle; a clipping frame whose child sticks out; a hidden and a locked layer over empty canvas.
struct Page : Canvas {
    NodeID frame = add(NodeKind::frame, {{0, 0}, {200, 200}});
    NodeID rect = add(NodeKind::rectangle, frame, {{10, 10}, {50, 50}});
    NodeID group = add(NodeKind::group, frame, {{100, 100}, {90, 90}});
    NodeID inGroupA = add(NodeKind::rectangle, group, {{0, 0}, {20, 20}});
    NodeID inGroupB = add(NodeKind::rectangle, group, {{70, 70}, {20, 20}});
    NodeID section = add(NodeKind::section, {{300, 0}, {300, 300}});
    NodeID inner = add(NodeKind::frame, section, {{20, 20}, {100, 100}});
    NodeID innerRect = add(NodeKind::rectangle, inner, {{10, 10}, {20, 20}});
    NodeID clip = add(NodeKind::frame, {{700, 0}, {100, 100}});
    NodeID sticking = add(NodeKind::rectangle, clip, {{50, 50}, {100, 100}});
    NodeID hidden = add(NodeKind::rectangle, {{0, 400}, {50, 50}});
    NodeID locked = add(NodeKind::frame, {{100, 400}, {50, 50}});
    NodeID underLocked = add(NodeKind::rectangle, locked, {{0, 0}, {50, 50}});
    NodeID instanceParent = add(NodeKind::instance, {{0, 600}, {100, 100}});
    Page() {
        doc.mutate(group, [](Node& n) { n.transform = AffineTransform::translation(100, 100); });
        doc.refitGroup(group);
        doc.mutate(clip, [](Node& n) { n.clipsContent = true; });
        doc.mutate(hidden, [](Node& n) { n.visible = false; });
        doc.mutate(locked, [](Node& n) { n.locked = true; });
        open();
    }
};

TEST(HitTestingTest, HitPaths) {
    Page p;
    struct Case {
        std::string name;
        Point at;
        std::vector<NodeID> path;
    };
    const std::vector<Case> cases{
        {"rectangle in frame", {20, 20}, {p.frame, p.rect}},
        {"frame's empty area", {80, 20}, {p.frame}},
        {"between a group's children hits the frame", {150, 150}, {p.frame}},
        {"group child", {105, 105}, {p.frame, p.group, p.inGroupA}},
        {"nested in section", {335, 35}, {p.section, p.inner, p.innerRect}},
        {"inside a clipping frame", {760, 60}, {p.clip, p.sticking}},
        {"outside a clipping frame", {820, 120}, {}},
        {"hidden layer", {10, 410}, {}},
        {"locked container hides its subtree", {110, 410}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hits::hitPath(*p.editor, c.at), c.path) << c.name;
    // Without clipping the same child is hit outside the frame.
    p.editor->update("Unclip", std::vector<NodeID>{p.clip}, [](Node& n) { n.clipsContent = false; });
    EXPECT_EQ(hits::hitPath(*p.editor, {820, 120}), (std::vector<NodeID>{p.clip, p.sticking}));
}

TEST(HitTestingTest, SelectionTargetsEnterContainersNextToTheSelection) {
    Page p;
    const auto target = [&](Point at, bool deep) {
        return hits::selectionTarget(*p.editor, hits::hitPath(*p.editor, at), deep);
    };
    EXPECT_EQ(target({20, 20}, false), p.frame);
    EXPECT_EQ(target({20, 20}, true), p.rect);
    p.editor->select(p.group);
    EXPECT_EQ(target({20, 20}, false), p.rect);
    p.editor->clearSelection();
    EXPECT_EQ(target({335, 35}, false), p.inner); // clicks pass through a top-level section
    EXPECT_EQ(target({500, 250}, false), p.section);
    EXPECT_EQ(target({900, 900}, false), std::nullopt);
    EXPECT_TRUE(hits::isClickThrough(*p.editor, p.section));
    EXPECT_FALSE(hits::isClickThrough(*p.editor, p.inner));
    EXPECT_TRUE(hits::isOpenContainer(*p.editor, p.inner));
    EXPECT_FALSE(hits::isOpenContainer(*p.editor, p.rect));
}

TEST(HitTestingTest, DropContainersAndMarquees) {
    Page p;
    EXPECT_EQ(hits::dropContainer(*p.editor, {20, 20}), p.frame);
    EXPECT_EQ(hits::dropContainer(*p.editor, {335, 35}), p.inner);
    EXPECT_EQ(hits::dropContainer(*p.editor, {335, 35}, {p.inner}), p.section);
    EXPECT_EQ(hits::dropContainer(*p.editor, {10, 610}), p.page);  // never into an instance
    EXPECT_EQ(hits::dropContainer(*p.editor, {110, 410}), p.page); // nor a locked frame

    EXPECT_EQ(hits::nodesInMarquee(*p.editor, {{5, 5}, {20, 20}}, false), std::vector<NodeID>{p.frame});
    EXPECT_EQ(hits::nodesInMarquee(*p.editor, {{5, 5}, {20, 20}}, true), std::vector<NodeID>{p.rect});
    // A plain marquee reaches into a section it covers in part, and takes it whole when covered.
    EXPECT_EQ(hits::nodesInMarquee(*p.editor, {{310, 10}, {30, 30}}, false), std::vector<NodeID>{p.inner});
    EXPECT_EQ(hits::nodesInMarquee(*p.editor, {{290, -10}, {320, 320}}, false),
              std::vector<NodeID>{p.section});
}

TEST(HitTestingTest, ThinLayersAreCaughtWithinHalfAUnit) {
    Canvas c;
    const NodeID line = c.add(NodeKind::line, {{0, 100}, {100, 0}});
    c.open();
    EXPECT_EQ(hits::nodesInMarquee(*c.editor, {{10, 100.4}, {20, 20}}, false), std::vector<NodeID>{line});
    EXPECT_TRUE(hits::nodesInMarquee(*c.editor, {{10, 101.2}, {20, 20}}, false).empty());
}

} // namespace hittestingtest
