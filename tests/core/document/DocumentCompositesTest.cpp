#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace documentcompositestest {

using testing::add;
using testing::describe;
using testing::firstPage;
using testing::keysOf;
using testing::namesOf;
using testing::treeProblem;

TEST(DocumentComposites, CloneCopiesASubtreeUnderConsecutiveIds) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    const NodeID a = add(doc, NodeKind::rectangle, frame, "A");
    const NodeID b = add(doc, NodeKind::rectangle, frame, "B");
    const NodeID target = add(doc, NodeKind::frame, page, "Target");
    const std::uint32_t start = doc.idWatermark();

    std::vector<std::string> seen;
    const auto clone =
        doc.cloneSubtree(frame, nullptr, target, std::nullopt, [&](Node& copy, const Node& source) {
            seen.push_back(source.name);
            copy.name += " copy";
        });
    ASSERT_TRUE(clone.has_value());
    EXPECT_EQ(clone->map.size(), 3u);
    EXPECT_EQ(clone->map.at(frame), NodeID(doc.clientID(), start));
    EXPECT_EQ(clone->map.at(b), NodeID(doc.clientID(), start + 1)) << "in the order of descendants";
    EXPECT_EQ(clone->map.at(a), NodeID(doc.clientID(), start + 2));
    EXPECT_EQ(doc.idWatermark(), start + 3);
    EXPECT_EQ(clone->root, clone->map.at(frame));
    EXPECT_EQ(seen, (std::vector<std::string>{"Frame", "B", "A"})) << "the root first";
    EXPECT_EQ(doc.children(clone->root), (std::vector<NodeID>{clone->map.at(a), clone->map.at(b)}));
    EXPECT_EQ(namesOf(doc, doc.children(clone->root)), (std::vector<std::string>{"A copy", "B copy"}));
    EXPECT_EQ(doc.children(target), std::vector<NodeID>{clone->root});
    EXPECT_EQ(doc.children(frame), (std::vector<NodeID>{a, b})) << "the original stays";
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentComposites, CloneFromAnotherDocumentTakesThisDocumentsClient) {
    Document source;
    source.setClientID(source.clientID() == 5 ? 6 : 5);
    const NodeID sourcePage = source.addPage("Source");
    const NodeID frame = add(source, NodeKind::frame, sourcePage, "Frame");
    add(source, NodeKind::rectangle, frame, "Inside");
    const Document untouched = source;

    Document doc;
    const NodeID page = firstPage(doc);
    add(doc, NodeKind::rectangle, page, "First");
    add(doc, NodeKind::rectangle, page, "Last");
    const auto clone = doc.cloneSubtree(frame, &source, page, 1);
    ASSERT_TRUE(clone.has_value());
    for (const auto& [from, to] : clone->map)
        EXPECT_EQ(to.client(), doc.clientID()) << describe(from);
    EXPECT_EQ(namesOf(doc, doc.children(page)), (std::vector<std::string>{"First", "Frame", "Last"}));
    EXPECT_EQ(source.allNodeIDs(), untouched.allNodeIDs());
    EXPECT_EQ(source.box(frame), untouched.box(frame));
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentComposites, CloneOfWhatIsNotThereDoesNothing) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    (void)doc.takeChanges();
    const std::uint32_t watermark = doc.idWatermark();
    EXPECT_FALSE(doc.cloneSubtree(NodeID(9, 9), nullptr, page).has_value()) << "root not stored";
    EXPECT_FALSE(doc.cloneSubtree(frame, nullptr, NodeID(9, 9)).has_value()) << "parent not stored";
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_EQ(doc.idWatermark(), watermark);
}

TEST(DocumentComposites, CloneSkipsListedChildrenThatAreNotStored) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    const NodeID inside = add(doc, NodeKind::rectangle, frame, "Inside");
    Node damaged = *doc.find(frame);
    damaged.children = std::vector<NodeID>{inside, NodeID(8, 8)};
    doc.put(damaged);
    const auto clone = doc.cloneSubtree(frame, nullptr, page);
    ASSERT_TRUE(clone.has_value());
    EXPECT_EQ(clone->map.size(), 2u);
    EXPECT_EQ(doc.children(clone->root), std::vector<NodeID>{clone->map.at(inside)});
}

// A group at (0, 0) of size 100 × 100 under a page, holding rectangles that span (10, 10) to (60, 40).
struct Grouped {
    Document doc;
    NodeID page = firstPage(doc);
    NodeID group = add(doc, NodeKind::group, page, "Group");
    NodeID first = add(doc, NodeKind::rectangle, group, "First");
    NodeID second = add(doc, NodeKind::rectangle, group, "Second");

    Grouped() {
        doc.mutate(group, [](Node& n) {
            n.transform = AffineTransform::identity();
            n.size = {100, 100};
        });
        doc.mutate(first, [](Node& n) {
            n.transform = AffineTransform::translation(10, 10);
            n.size = {20, 20};
        });
        doc.mutate(second, [](Node& n) {
            n.transform = AffineTransform::translation(40, 20);
            n.size = {20, 20};
        });
    }
};

TEST(DocumentComposites, RefitFitsTheGroupAndKeepsTheCanvas) {
    Grouped g;
    const Rect firstOnCanvas = g.doc.absoluteBounds(g.first);
    const Rect secondOnCanvas = g.doc.absoluteBounds(g.second);

    EXPECT_TRUE(g.doc.refitGroup(g.group));
    EXPECT_EQ(g.doc.find(g.group)->transform, AffineTransform::translation(10, 10));
    EXPECT_EQ(g.doc.find(g.group)->size, (Size{50, 30}));
    EXPECT_EQ(g.doc.find(g.first)->transform, AffineTransform::translation(0, 0));
    EXPECT_EQ(g.doc.find(g.second)->transform, AffineTransform::translation(30, 10));
    EXPECT_EQ(g.doc.absoluteBounds(g.first), firstOnCanvas);
    EXPECT_EQ(g.doc.absoluteBounds(g.second), secondOnCanvas);

    (void)g.doc.takeChanges();
    EXPECT_TRUE(g.doc.refitGroup(g.group));
    EXPECT_TRUE(g.doc.changes().isEmpty()) << "a fitted group is left alone";
}

TEST(DocumentComposites, RefitRemovesAnEmptyGroupAndLeavesOtherKindsAlone) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID empty = add(doc, NodeKind::group, page, "Empty");
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    add(doc, NodeKind::rectangle, frame, "Inside");
    (void)doc.takeChanges();

    EXPECT_TRUE(doc.refitGroup(frame));
    EXPECT_TRUE(doc.refitGroup(NodeID(9, 9)));
    EXPECT_TRUE(doc.changes().isEmpty());

    EXPECT_FALSE(doc.refitGroup(empty));
    EXPECT_FALSE(doc.contains(empty));
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentComposites, RefitGroupsFitsInnerGroupsFirst) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID outer = add(doc, NodeKind::group, page, "Outer");
    const NodeID inner = add(doc, NodeKind::group, outer, "Inner");
    const NodeID leaf = add(doc, NodeKind::rectangle, inner, "Leaf");
    doc.mutate(outer, [](Node& n) {
        n.transform = AffineTransform::identity();
        n.size = {10, 10};
    });
    doc.mutate(inner, [](Node& n) {
        n.transform = AffineTransform::identity();
        n.size = {10, 10};
    });
    doc.mutate(leaf, [](Node& n) {
        n.transform = AffineTransform::translation(50, 60);
        n.size = {5, 5};
    });
    const Rect leafOnCanvas = doc.absoluteBounds(leaf);

    const std::vector<NodeID> around{leaf};
    doc.refitGroups(around);
    // Fitting the outer group first would see the inner one's stale frame and stay 10 × 10.
    EXPECT_EQ(doc.find(inner)->size, (Size{5, 5}));
    EXPECT_EQ(doc.find(outer)->size, (Size{5, 5}));
    EXPECT_EQ(doc.find(outer)->transform, AffineTransform::translation(50, 60));
    EXPECT_EQ(doc.absoluteBounds(leaf), leafOnCanvas);
}

TEST(DocumentComposites, PagesAreAddedLastAndReKeyedWhenReordered) {
    Document doc;
    const NodeID first = firstPage(doc);
    const NodeID second = doc.addPage("Second");
    const NodeID third = doc.addPage("Third");
    EXPECT_EQ(keysOf(doc, doc.pages()), (std::vector<std::string>{"a0", "a1", "a2"}));
    EXPECT_EQ(doc.pages(), (std::vector<NodeID>{first, second, third}));

    doc.setPages({third, second, first});
    EXPECT_EQ(doc.pages(), (std::vector<NodeID>{third, second, first}));
    const std::vector<std::string> keys = keysOf(doc, doc.pages());
    EXPECT_TRUE(OrderKey::less(keys[0], keys[1]) && OrderKey::less(keys[1], keys[2]))
        << keys[0] << " " << keys[1] << " " << keys[2];
    EXPECT_EQ(treeProblem(doc), "");
}

} // namespace documentcompositestest
} // namespace pelto
