// How deep layers may nest: writes that would nest deeper than `Document::maxDepth` are refused, a
// peer's layer too deep joins the tree higher up, a file deeper than the limit opens with every
// layer kept, and opening a deep file stamps each layer once. Also: inserting a stored id is refused.

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Serial.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace documentdepthtest {

using testing::describe;
using testing::treeProblem;

constexpr std::int64_t limit = Document::maxDepth;

// A chain of frames below the first page: element k sits at depth k (element 0 is the page). Each
// frame sits 1 unit right of its parent, so a layer's page-space x is its depth minus one.
std::vector<NodeID> chain(Document& doc, std::int64_t levels) {
    std::vector<NodeID> ids{doc.pages().front()};
    for (std::int64_t k = 1; k <= levels; ++k)
        ids.push_back(doc.create(NodeKind::frame, std::nullopt, ids.back(), std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(k == 1 ? 0 : 1, 0);
        }));
    return ids;
}

// The kind of `TreeError` `write` throws, or nothing when it throws none.
std::optional<TreeError::Kind> refusal(const std::function<void()>& write) {
    try {
        write();
    } catch (const TreeError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return e.kind();
    }
    return std::nullopt;
}

TEST(DocumentDepth, WritesThatWouldNestTooDeepAreRefusedAndChangeNothing) {
    Document doc;
    const std::vector<NodeID> ids = chain(doc, limit);
    const NodeID deepest = ids.back();
    ASSERT_EQ(doc.nestingDepth(deepest), limit);
    ASSERT_EQ(doc.subtreeHeight(ids[1]), limit - 1);
    // A small subtree two levels tall beside the chain.
    const NodeID box = doc.create(NodeKind::frame, "Box", ids[0]);
    const NodeID inner = doc.create(NodeKind::frame, "Inner", box);
    const NodeID leaf = doc.create(NodeKind::rectangle, "Leaf", inner);
    (void)doc.takeChanges();

    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"create under the deepest layer", [&] { doc.create(NodeKind::rectangle, std::nullopt, deepest); }},
        {"move a two-level subtree under the layer above the deepest",
         [&] { doc.move(box, ids[limit - 1], std::nullopt); }},
        {"reparent through a write", [&] { doc.mutate(box, [&](Node& n) { n.parent = ids[limit - 2]; }); }},
        {"copy a subtree under the deepest layer", [&] { (void)doc.cloneSubtree(inner, nullptr, deepest); }},
        {"wrap the deepest layer in a component",
         [&] {
             doc.mutate(deepest, [](Node& n) { n.kind = NodeKind::rectangle; });
             (void)doc.takeChanges();
             (void)makeComponent(doc, deepest);
         }},
    };
    for (const Case& c : cases) {
        const std::int64_t count = doc.nodeCount();
        EXPECT_EQ(refusal(c.write), TreeError::Kind::tooDeep) << c.name;
        EXPECT_EQ(doc.nodeCount(), count) << c.name;
        EXPECT_EQ(doc.parent(box), ids[0]) << c.name;
        EXPECT_EQ(doc.parent(leaf), inner) << c.name;
        EXPECT_EQ(doc.children(deepest), std::vector<NodeID>{}) << c.name;
        EXPECT_EQ(treeProblem(doc), "") << c.name;
    }

    // Up to the limit is allowed.
    EXPECT_EQ(refusal([&] { doc.create(NodeKind::rectangle, std::nullopt, ids[limit - 1]); }), std::nullopt);
    EXPECT_EQ(refusal([&] { doc.move(box, ids[limit - 3], std::nullopt); }), std::nullopt);
    EXPECT_EQ(doc.nestingDepth(leaf), limit);
    // Moving within the same parent or up the tree never deepens anything.
    EXPECT_EQ(refusal([&] { doc.move(box, ids[limit - 3], 0); }), std::nullopt);
    EXPECT_EQ(refusal([&] { doc.move(box, ids[0], std::nullopt); }), std::nullopt);
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentDepth, ComponentsRefuseToNestTooDeep) {
    Document doc;
    const std::vector<NodeID> ids = chain(doc, limit - 1);
    const NodeID component = doc.create(NodeKind::component, "Button", ids[0]);
    doc.create(NodeKind::rectangle, "Fill", component);
    const NodeID variant = doc.create(NodeKind::component, "Deep", ids[limit - 1]);
    (void)doc.takeChanges();
    const std::int64_t count = doc.nodeCount();

    // The instance would mirror the rectangle one level below the limit.
    EXPECT_EQ(refusal([&] { (void)createInstance(doc, component, ids[limit - 1]); }),
              TreeError::Kind::tooDeep);
    // The set would sit where the variant is and push it one level down.
    EXPECT_EQ(refusal([&] { (void)combineAsVariants(doc, std::vector<NodeID>{variant}); }),
              TreeError::Kind::tooDeep);
    EXPECT_EQ(doc.nodeCount(), count);
    EXPECT_EQ(doc.parent(variant), ids[limit - 1]);
    EXPECT_EQ(refusal([&] { (void)createInstance(doc, component, ids[limit - 2]); }), std::nullopt);
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentDepth, MirrorsOfAComponentThatGainsLevelsEndAtTheLimit) {
    Document doc;
    const std::vector<NodeID> ids = chain(doc, limit - 3);
    const NodeID component = doc.create(NodeKind::component, "Card", ids[0]);
    NodeID inner = doc.create(NodeKind::frame, "Level 1", component);
    const NodeID instance = *createInstance(doc, component, ids.back());
    ASSERT_EQ(doc.nestingDepth(instance), limit - 2);
    // Each level is legal where the component sits; its instance, two levels above the limit, would
    // mirror the last two a level and two below it.
    for (int k = 2; k <= 4; ++k)
        inner = doc.create(NodeKind::frame, "Level " + std::to_string(k), inner);
    syncInstances(doc, {component});

    std::int64_t deepest = 0;
    std::vector<std::string> mirrored;
    for (NodeID id : doc.descendants(instance)) {
        deepest = std::max(deepest, doc.nestingDepth(id));
        mirrored.push_back(doc.find(id)->name);
    }
    EXPECT_EQ(deepest, limit);
    std::sort(mirrored.begin(), mirrored.end());
    EXPECT_EQ(mirrored, (std::vector<std::string>{"Level 1", "Level 2"}));
    EXPECT_EQ(treeProblem(doc), "");
    // Moved up two levels, the instance shows all of it.
    doc.move(instance, ids[limit - 5], std::nullopt);
    syncInstances(doc, {component});
    EXPECT_EQ(doc.subtreeHeight(instance), 4);
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentDepth, InsertRefusesAStoredID) {
    Document doc;
    const NodeID page = doc.pages().front();
    const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
    const NodeID child = doc.create(NodeKind::frame, "Child", frame);
    (void)doc.takeChanges();

    // A copy of the frame under its own child would overwrite the frame and close a cycle.
    Node copy = *doc.find(frame);
    copy.name = "Copy";
    EXPECT_EQ(refusal([&] { doc.insert(copy, child); }), TreeError::Kind::idInUse);
    EXPECT_EQ(refusal([&] { doc.insert(copy, page); }), TreeError::Kind::idInUse);
    EXPECT_EQ(doc.find(frame)->name, "Frame");
    EXPECT_EQ(doc.parent(frame), page);
    EXPECT_EQ(doc.children(child), std::vector<NodeID>{});
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_EQ(treeProblem(doc), "");

    // A fresh id goes in as before.
    copy.id = doc.newID();
    copy.children = std::vector<NodeID>{};
    doc.insert(copy, child);
    EXPECT_EQ(doc.parent(copy.id), child);
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentDepth, PeerLayersThatWouldNestTooDeepStayInTheTree) {
    Document doc;
    const std::vector<NodeID> ids = chain(doc, limit);
    const NodeID box = doc.create(NodeKind::frame, "Box", ids[0]);
    doc.create(NodeKind::rectangle, "Leaf", box);

    // A new layer under the deepest one joins its ancestor with room, at the end of its list.
    Node arriving(NodeID(77, 1), NodeKind::rectangle, "From a peer");
    arriving.parent = ids.back();
    arriving.position = "a0";
    doc.integrate(arriving);
    EXPECT_EQ(doc.parent(arriving.id), ids[limit - 1]);
    EXPECT_EQ(doc.nestingDepth(arriving.id), limit);

    // A stored layer whose new parent would push its subtree too deep keeps its place.
    Node moved = *doc.find(box);
    moved.parent = ids[limit - 1];
    doc.integrate(moved);
    EXPECT_EQ(doc.parent(box), ids[0]);
    EXPECT_EQ(treeProblem(doc), "");
}

// ---- Opening files

Node frameNode(NodeID id, std::optional<NodeID> parent, double x) {
    Node n(id, parent ? NodeKind::frame : NodeKind::page, "L" + std::to_string(id.local()));
    n.parent = parent;
    n.position = "a0";
    n.transform = AffineTransform::translation(x, 0);
    return n;
}

// A page and a chain of `levels` frames below it, each listing its child, every frame 1 unit right
// of its parent; the deepest frame holds two rectangles.
DocumentFile::Payload deepPayload(std::int64_t levels) {
    DocumentFile::Payload p;
    const std::uint32_t c = 9;
    p.nodes.push_back(frameNode(NodeID(c, 1), std::nullopt, 0));
    for (std::int64_t k = 1; k <= levels; ++k)
        p.nodes.push_back(frameNode(NodeID(c, static_cast<std::uint32_t>(k + 1)),
                                    NodeID(c, static_cast<std::uint32_t>(k)), k == 1 ? 0 : 1));
    const NodeID deepest(c, static_cast<std::uint32_t>(levels + 1));
    for (std::uint32_t r = 0; r < 2; ++r) {
        Node leaf(NodeID(c, static_cast<std::uint32_t>(levels + 2 + r)), NodeKind::rectangle, "R");
        leaf.parent = deepest;
        leaf.position = r == 0 ? "a0" : "a1";
        leaf.transform = AffineTransform::translation(10 * r, 5);
        p.nodes.push_back(leaf);
    }
    for (std::size_t k = 0; k + 1 < p.nodes.size(); ++k)
        if (p.nodes[k].kind != NodeKind::rectangle)
            p.nodes[k].children.write().push_back(p.nodes[k + 1].id);
    p.nodes[static_cast<std::size_t>(levels)].children.write().push_back(p.nodes.back().id);
    p.pages = {NodeID(c, 1)};
    return p;
}

TEST(DocumentDepth, FilesDeeperThanTheLimitOpenWithEveryLayerInPlace) {
    for (const std::int64_t levels : {limit, limit + 1, limit + 60, 5 * limit}) {
        const std::string label = std::to_string(levels) + " levels";
        const DocumentFile::Payload p = deepPayload(levels);
        const Document doc = DocumentFile::decode(DocumentFile::encodePayload(p), {});
        EXPECT_EQ(treeProblem(doc), "") << label;
        ASSERT_EQ(doc.nodeCount(), static_cast<std::int64_t>(p.nodes.size())) << label;
        EXPECT_EQ(DocumentFile::payload(doc).nodes.size(), p.nodes.size()) << label << ": all reachable";
        for (const Node& n : p.nodes) {
            EXPECT_LE(doc.nestingDepth(n.id), limit) << label << " " << describe(n.id);
            // Every layer keeps its place on the canvas.
            const AffineTransform was = [&] {
                AffineTransform t;
                for (const Node* x = &n; x;) {
                    t = t.concatenating(x->transform);
                    const auto parent = x->parent;
                    x = nullptr;
                    for (const Node& m : p.nodes)
                        if (parent && m.id == *parent)
                            x = &m;
                }
                return t;
            }();
            const AffineTransform now = doc.absoluteTransform(n.id);
            EXPECT_NEAR(now.tx, was.tx, 1e-9) << label << " " << describe(n.id);
            EXPECT_NEAR(now.ty, was.ty, 1e-9) << label << " " << describe(n.id);
        }
        // The rectangles keep their order.
        const NodeID first(9, static_cast<std::uint32_t>(levels + 2));
        const NodeID second(9, static_cast<std::uint32_t>(levels + 3));
        EXPECT_LT(*doc.index(first), *doc.index(second)) << label;
        EXPECT_EQ(doc.parent(first), doc.parent(second)) << label;
    }
}

TEST(DocumentDepth, OpeningStampsEachLayerOnce) {
    // Stamping each layer's ancestors as it is stored would draw about levels² / 2 serials.
    const std::int64_t levels = limit;
    const std::string text = DocumentFile::encodePayload(deepPayload(levels));
    const std::uint64_t before = Serial::next();
    const Document doc = DocumentFile::decode(text, {});
    const std::uint64_t drawn = Serial::next() - before;
    EXPECT_LT(drawn, static_cast<std::uint64_t>(10 * levels)) << "serials drawn while opening";

    // Every layer has its own stamp, and no layer's stamp is older than one in its subtree.
    std::set<std::uint64_t> stamps;
    for (NodeID id : doc.allNodeIDs()) {
        const std::uint64_t stamp = doc.subtreeStamp(id);
        EXPECT_GT(stamp, before) << describe(id);
        EXPECT_TRUE(stamps.insert(stamp).second) << describe(id);
        if (const std::optional<NodeID> parent = doc.parent(id)) {
            EXPECT_GT(doc.subtreeStamp(*parent), stamp) << describe(id);
        }
    }
}

} // namespace documentdepthtest
} // namespace pelto
