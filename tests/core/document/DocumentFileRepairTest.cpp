// Files whose tree contradicts itself: they open, nothing they hold is lost, and saving writes each
// layer once.

#include "core/document/file/DocumentFile.h"

#include "BoundedChild.h"
#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto::DocumentFile {
namespace documentfilerepairtest {

using pelto::testing::describe;
using pelto::testing::treeProblem;

constexpr std::uint32_t client = 9;

NodeID id(std::uint32_t local) {
    return NodeID(client, local);
}

/// A layer of the crafted files: its parent field and its children list are given apart, as a
/// damaged file may have them disagree.
Node layer(std::uint32_t local, NodeKind kind, std::optional<std::uint32_t> parent,
           std::vector<std::uint32_t> children = {}) {
    Node n(id(local), kind, "n" + std::to_string(local));
    if (parent)
        n.parent = id(*parent);
    n.position = "a" + std::to_string(local);
    for (std::uint32_t c : children)
        n.children.write().push_back(id(c));
    return n;
}

Document open(const std::vector<Node>& nodes, const std::vector<std::uint32_t>& pages) {
    Payload p;
    p.nodes = nodes;
    for (std::uint32_t local : pages)
        p.pages.push_back(id(local));
    return decode(encodePayload(p), {});
}

/// The ids a save writes, in order; a layer written twice shows twice.
std::vector<NodeID> written(const Document& doc) {
    std::vector<NodeID> ids;
    for (const Node& n : payload(doc).nodes)
        ids.push_back(n.id);
    return ids;
}

std::set<NodeID> storedIDs(const Document& doc) {
    const std::vector<NodeID> ids = doc.allNodeIDs();
    return {ids.begin(), ids.end()};
}

TEST(DocumentFileRepair, APageListedTwiceIsListedAndWrittenOnce) {
    const Document doc = open(
        {layer(1, NodeKind::page, {}, {3}), layer(2, NodeKind::page, {}), layer(3, NodeKind::rectangle, 1)},
        {1, 2, 1, 2});
    EXPECT_EQ(doc.pages(), (std::vector<NodeID>{id(1), id(2)}));
    EXPECT_EQ(written(doc), (std::vector<NodeID>{id(1), id(3), id(2)}));
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentFileRepair, AListedPageHasNoParent) {
    // Page 2 names frame 3 on page 1 as its parent, and the frame lists it.
    const Document doc = open({layer(1, NodeKind::page, {}, {3}), layer(2, NodeKind::page, 3, {4}),
                               layer(3, NodeKind::frame, 1, {2}), layer(4, NodeKind::rectangle, 2)},
                              {1, 2});
    EXPECT_EQ(doc.pages(), (std::vector<NodeID>{id(1), id(2)}));
    EXPECT_FALSE(doc.find(id(2))->parent);
    EXPECT_TRUE(doc.children(id(3)).empty());
    EXPECT_EQ(written(doc), (std::vector<NodeID>{id(1), id(3), id(2), id(4)}));
    EXPECT_EQ(treeProblem(doc), "");

    // A listed layer that is not a page stays with its parent and leaves the page list.
    const Document other = open({layer(1, NodeKind::page, {}, {3}), layer(3, NodeKind::frame, 1)}, {1, 3});
    EXPECT_EQ(other.pages(), std::vector<NodeID>{id(1)});
    EXPECT_EQ(written(other), (std::vector<NodeID>{id(1), id(3)}));
}

TEST(DocumentFileRepair, LayersCutOffByACycleOrAMissingParentComeBack) {
    struct Case {
        const char* label;
        std::vector<Node> nodes;
        std::vector<std::uint32_t> pages;
        /// Each cut-off layer and the layer it must end up under (directly or further down).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> under;
    };
    const Case cases[] = {
        {"two layers naming each other, both listed by their frame",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3, 4, 5}),
          layer(3, NodeKind::rectangle, 4), layer(4, NodeKind::frame, 3), layer(5, NodeKind::rectangle, 2)},
         {1},
         {{3, 2}, {4, 2}}},
        {"a layer that is its own parent",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3, 4}),
          layer(3, NodeKind::frame, 3, {5}), layer(4, NodeKind::rectangle, 2),
          layer(5, NodeKind::rectangle, 3)},
         {1},
         {{3, 2}, {5, 3}}},
        {"a page placed under its own frame",
         {layer(1, NodeKind::page, 2, {2}), layer(2, NodeKind::frame, 1, {1, 3}),
          layer(3, NodeKind::frame, 2, {4, 5}), layer(4, NodeKind::rectangle, 3),
          layer(5, NodeKind::rectangle, 3)},
         {1},
         {{2, 1}, {3, 2}, {4, 3}}},
        {"a cycle that nothing else lists goes to the first page",
         {layer(1, NodeKind::page, {}), layer(6, NodeKind::page, {}), layer(2, NodeKind::frame, 3, {3}),
          layer(3, NodeKind::frame, 2, {2})},
         {1, 6},
         {{2, 1}, {3, 1}}},
        {"a parent that is not stored: the listing frame takes the layer",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3}),
          layer(3, NodeKind::frame, 77, {4}), layer(4, NodeKind::rectangle, 3)},
         {1},
         {{3, 2}, {4, 3}}},
        {"a parent that is not stored and no list: the first page",
         {layer(1, NodeKind::page, {}), layer(3, NodeKind::rectangle, 77)},
         {1},
         {{3, 1}}},
        {"a branch listed by another cut-off branch follows it",
         {layer(1, NodeKind::page, {}), layer(2, NodeKind::frame, 2, {3}), layer(3, NodeKind::frame, 88)},
         {1},
         {{2, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const Document doc = open(c.nodes, c.pages);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(treeProblem(doc), "") << c.label;
        EXPECT_NE(log.find("Pelto document file: "), std::string::npos)
            << c.label << ": the repair is logged";
        for (const auto& [local, ancestor] : c.under)
            EXPECT_TRUE(doc.isDescendant(id(local), id(ancestor)))
                << c.label << ": " << describe(id(local)) << " under " << describe(id(ancestor));

        // Saved and opened again, every layer of the file is still there, written once.
        const std::vector<NodeID> saved = written(doc);
        EXPECT_EQ(std::set<NodeID>(saved.begin(), saved.end()).size(), saved.size()) << c.label;
        EXPECT_EQ(saved.size(), c.nodes.size()) << c.label;
        const Document reopened = decode(encode(doc), {});
        EXPECT_EQ(storedIDs(reopened), storedIDs(doc)) << c.label;
        EXPECT_EQ(reopened.nodeCount(), static_cast<std::int64_t>(c.nodes.size())) << c.label;
    }
}

TEST(DocumentFileRepair, LayersUnderKindsThatHoldNoChildrenMoveWhereTheyAreDrawn) {
    struct Case {
        const char* label;
        std::vector<Node> nodes;
        /// Each layer and the parent it must end up with.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parents;
    };
    const Case cases[] = {
        {"two rectangles naming each other, both listed by their frame",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3, 4}),
          layer(3, NodeKind::rectangle, 4), layer(4, NodeKind::rectangle, 3)},
         {{3, 2}, {4, 2}}},
        {"a rectangle the file gives a child",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3}),
          layer(3, NodeKind::rectangle, 2, {4}), layer(4, NodeKind::ellipse, 3)},
         {{3, 2}, {4, 2}}},
        {"a text holding a frame that holds a rectangle",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::group, 1, {3}),
          layer(3, NodeKind::text, 2, {5}), layer(5, NodeKind::frame, 3, {6}),
          layer(6, NodeKind::rectangle, 5)},
         {{5, 2}, {6, 5}}},
        {"a chain of rectangles under a page",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::rectangle, 1, {3}),
          layer(3, NodeKind::rectangle, 2, {4}), layer(4, NodeKind::rectangle, 3)},
         {{2, 1}, {3, 1}, {4, 1}}},
        {"a frame's list names a layer whose parent is a line inside it",
         {layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3, 4}),
          layer(3, NodeKind::line, 2, {}), layer(4, NodeKind::star, 3)},
         {{4, 2}}},
    };
    for (const Case& c : cases) {
        // Opened first in a child under a time limit: a repair that walked in circles fails by name.
        EXPECT_EQ(pelto::testing::runBounded([&] {
                      (void)open(c.nodes, {1});
                      return std::string();
                  }),
                  "")
            << c.label;
        ::testing::internal::CaptureStderr();
        const Document doc = open(c.nodes, {1});
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(treeProblem(doc), "") << c.label;
        EXPECT_NE(log.find("under a kind that holds no children"), std::string::npos) << c.label << "\n"
                                                                                      << log;
        for (const auto& [local, parent] : c.parents)
            EXPECT_EQ(doc.find(id(local))->parent, id(parent))
                << c.label << ": " << describe(id(local)) << " under " << describe(id(parent));
        for (const auto& entry : doc.nodes()) {
            if (const auto& p = entry.value->node.parent) {
                EXPECT_TRUE(isContainer(doc.find(*p)->kind)) << c.label << ": " << describe(entry.key);
            }
        }
        EXPECT_EQ(doc.nodeCount(), static_cast<std::int64_t>(c.nodes.size())) << c.label;
    }
}

TEST(DocumentFileRepair, WhatASharedDocumentsMergesKeepOutOfTheTreeStaysOut) {
    // A branch waiting under a parent a peer deleted, and a deleted component, are out of the tree on
    // every peer; the file says so, and a reopened peer must show the same as the others. A layer the
    // file does not name that way is still one a damaged file cut off, and comes back.
    Payload p;
    p.pages = {id(1)};
    p.nodes = {layer(1, NodeKind::page, {}, {2}),      layer(2, NodeKind::frame, 1),
               layer(3, NodeKind::frame, 77, {4}),     layer(4, NodeKind::rectangle, 3),
               layer(5, NodeKind::component, {}, {6}), layer(6, NodeKind::rectangle, 5),
               layer(7, NodeKind::rectangle, 78),      layer(8, NodeKind::rectangle, 2)};
    p.syncWaiting = std::vector<NodeID>{id(3), id(8)}; // 8 has its parent: the claim is ignored
    p.syncTombstones = std::map<std::string, std::optional<NodeID>>{{id(5).description(), id(2)},
                                                                    {id(6).description(), id(5)}};
    ::testing::internal::CaptureStderr();
    const Document doc = decode(encodePayload(p), {});
    const std::string log = ::testing::internal::GetCapturedStderr();

    for (std::uint32_t out : {3u, 4u, 5u, 6u}) {
        ASSERT_TRUE(doc.contains(id(out))) << out;
        EXPECT_FALSE(doc.page(id(out))) << describe(id(out)) << " stays out of the tree";
    }
    EXPECT_EQ(doc.find(id(3))->parent, id(77)) << "it still waits for its parent";
    EXPECT_EQ(doc.children(id(3)), std::vector<NodeID>{id(4)});
    EXPECT_EQ(doc.sync().tombstones,
              (std::map<NodeID, std::optional<NodeID>>{{id(5), id(2)}, {id(6), id(5)}}));
    EXPECT_TRUE(doc.isDescendant(id(7), id(1))) << "not named as waiting: put back as a repair";
    EXPECT_TRUE(doc.isDescendant(id(8), id(2)));
    EXPECT_NE(log.find(id(7).description() + " under"), std::string::npos) << log;
    for (std::uint32_t out : {3u, 5u})
        EXPECT_EQ(log.find(id(out).description() + " under"), std::string::npos) << log;
    EXPECT_EQ(treeProblem(doc), "");

    // Saved again, the same layers are out of the tree and the file says why.
    const Payload again = payload(doc);
    EXPECT_EQ(again.nodes.size(), p.nodes.size());
    EXPECT_EQ(again.syncWaiting, std::vector<NodeID>{id(3)});
    EXPECT_EQ(again.syncTombstones, p.syncTombstones);
    const Document reopened = decode(encode(doc), {});
    EXPECT_EQ(encode(reopened), encode(doc));
}

TEST(DocumentFileRepair, VectorNetworksLoseReferencesToWhatTheyDoNotHold) {
    Node vector = layer(2, NodeKind::vector, 1);
    vector.vector = VectorNetwork{};
    VectorNetwork& n = vector.vector->write();
    n.vertices = {VectorVertex({0, 0}), VectorVertex({10, 0}), VectorVertex({10, 10})};
    n.segments = {VectorSegment(0, 1), VectorSegment(1, 9), VectorSegment(1, 2), VectorSegment(2, 0)};
    n.regions = {VectorRegion({{0, 1, 2}, {0, 2, 3}}, WindingRule::nonZero),
                 VectorRegion({{7}}, WindingRule::evenOdd)};
    ::testing::internal::CaptureStderr();
    const Document doc = open({layer(1, NodeKind::page, {}, {2}), vector}, {1});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("vector networks referred to"),
              std::string::npos);
    const VectorNetwork& repaired = **doc.find(id(2))->vector;
    EXPECT_EQ(repaired.vertices.size(), 3u) << "vertices stay";
    EXPECT_EQ(repaired.segments,
              (std::vector<VectorSegment>{VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 0)}));
    ASSERT_EQ(repaired.regions.size(), 1u);
    EXPECT_EQ(repaired.regions[0].loops, (std::vector<std::vector<std::int64_t>>{{0, 1, 2}}));
}

TEST(DocumentFileRepair, ASoundFileOpensWithoutRepairs) {
    ::testing::internal::CaptureStderr();
    const Document doc = open({layer(1, NodeKind::page, {}, {2}), layer(2, NodeKind::frame, 1, {3}),
                               layer(3, NodeKind::rectangle, 2)},
                              {1});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(written(doc), (std::vector<NodeID>{id(1), id(2), id(3)}));
}

} // namespace documentfilerepairtest
} // namespace pelto::DocumentFile
