#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace documentqueriestest {

using testing::add;
using testing::describe;
using testing::firstPage;

// Page 1 ─ P (frame) ─ A (group) ─ A1, A2
//                    └ B
//        └ Q
// Page 2 ─ R
struct Fixture {
    Document doc;
    NodeID page1 = firstPage(doc);
    NodeID p = add(doc, NodeKind::frame, page1, "P");
    NodeID a = add(doc, NodeKind::group, p, "A");
    NodeID a1 = add(doc, NodeKind::rectangle, a, "A1");
    NodeID a2 = add(doc, NodeKind::rectangle, a, "A2");
    NodeID b = add(doc, NodeKind::rectangle, p, "B");
    NodeID q = add(doc, NodeKind::rectangle, page1, "Q");
    NodeID page2 = doc.addPage("Page 2");
    NodeID r = add(doc, NodeKind::rectangle, page2, "R");
    NodeID missing{NodeID(999, 999)};
    // Names a parent that is not stored.
    NodeID orphan = [this] {
        Node n(NodeID(doc.clientID(), 500), NodeKind::rectangle, "Orphan");
        n.parent = missing;
        doc.put(n);
        return n.id;
    }();
};

TEST(DocumentQueries, PlaceInTheTree) {
    const Fixture f;
    struct Case {
        const char* label;
        NodeID id;
        std::vector<NodeID> ancestors;
        std::int64_t depth;
        std::optional<NodeID> page;
        std::optional<std::int64_t> index;
    };
    const Case cases[] = {
        {"page", f.page1, {}, 0, f.page1, 0},
        {"second page", f.page2, {}, 0, f.page2, 1},
        {"layer on a page", f.p, {f.page1}, 0, f.page1, 0},
        {"grandchild of a layer on a page", f.a1, {f.a, f.p, f.page1}, 2, f.page1, 0},
        {"second child", f.a2, {f.a, f.p, f.page1}, 2, f.page1, 1},
        {"parent not stored", f.orphan, {f.missing}, 0, std::nullopt, std::nullopt},
        {"not stored", f.missing, {}, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.doc.ancestors(c.id), c.ancestors) << c.label;
        EXPECT_EQ(f.doc.depth(c.id), c.depth) << c.label;
        EXPECT_EQ(f.doc.page(c.id), c.page) << c.label;
        EXPECT_EQ(f.doc.index(c.id), c.index) << c.label;
    }
}

TEST(DocumentQueries, DescendantsVisitChildrenLastToFirst) {
    const Fixture f;
    EXPECT_EQ(f.doc.descendants(f.p), (std::vector<NodeID>{f.b, f.a, f.a2, f.a1}));
    EXPECT_TRUE(f.doc.descendants(f.a1).empty());
    EXPECT_TRUE(f.doc.descendants(f.missing).empty());
}

TEST(DocumentQueries, IsDescendant) {
    const Fixture f;
    struct Case {
        NodeID id;
        NodeID of;
        bool expected;
    };
    const Case cases[] = {
        {f.a1, f.page1, true},   {f.a1, f.p, true},         {f.p, f.p, false},
        {f.p, f.a1, false},      {f.r, f.page1, false},     {f.orphan, f.missing, true},
        {f.missing, f.p, false}, {f.page1, f.page1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.doc.isDescendant(c.id, c.of), c.expected) << describe(c.id) << " of " << describe(c.of);
}

TEST(DocumentQueries, AbsoluteGeometry) {
    Fixture f;
    f.doc.mutate(f.a, [](Node& n) { n.transform = AffineTransform::translation(100, 0); });
    f.doc.mutate(f.a1, [](Node& n) {
        n.transform = AffineTransform::translation(10, 20);
        n.size = {10, 20};
    });
    f.doc.mutate(f.a2, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2);
        n.size = {10, 20};
    });
    f.doc.mutate(f.p, [](Node& n) { n.transform = AffineTransform::identity(); });

    EXPECT_EQ(f.doc.absoluteTransform(f.a1), AffineTransform::translation(110, 20));
    EXPECT_EQ(f.doc.parentAbsoluteTransform(f.a1), AffineTransform::translation(100, 0));
    EXPECT_EQ(f.doc.absoluteTransform(f.missing), AffineTransform::identity());
    EXPECT_EQ(f.doc.parentAbsoluteTransform(f.page1), AffineTransform::identity());

    const Rect turned = f.doc.absoluteBounds(f.a2);
    EXPECT_NEAR(turned.width(), 20, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);
    EXPECT_EQ(f.doc.absoluteBounds(f.a1), (Rect{{110, 20}, {10, 20}}));
    EXPECT_TRUE(f.doc.absoluteBounds(f.missing).isNull());
    EXPECT_TRUE(f.doc.absoluteBounds(std::vector<NodeID>{}).isNull());

    const std::vector<NodeID> both{f.a1, f.missing, f.a2};
    const Rect united = f.doc.absoluteBounds(both);
    EXPECT_NEAR(united.minX(), 80, 1e-9);
    EXPECT_NEAR(united.maxX(), 120, 1e-9);
    EXPECT_NEAR(united.minY(), 0, 1e-9);
    EXPECT_NEAR(united.maxY(), 40, 1e-9);
}

TEST(DocumentQueries, SelectionsReduceAndSortInDocumentOrder) {
    const Fixture f;
    struct Case {
        const char* label;
        std::vector<NodeID> input;
        std::vector<NodeID> topLevel;
        std::vector<NodeID> sorted;
    };
    const Case cases[] = {
        {"a group, its child and another layer", {f.b, f.a1, f.a}, {f.a, f.b}, {f.a, f.a1, f.b}},
        {"pages in order", {f.r, f.q}, {f.q, f.r}, {f.q, f.r}},
        {"parent before child", {f.a2, f.p}, {f.p}, {f.p, f.a2}},
        {"duplicates collapse", {f.q, f.q}, {f.q}, {f.q, f.q}},
        {"missing ids keep their order",
         {NodeID(7, 2), NodeID(7, 1)},
         {NodeID(7, 2), NodeID(7, 1)},
         {NodeID(7, 2), NodeID(7, 1)}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.doc.topLevel(c.input), c.topLevel) << c.label;
        EXPECT_EQ(f.doc.sortedInDocumentOrder(c.input), c.sorted) << c.label;
    }
}

TEST(DocumentQueries, UniqueNameCountsPastTheLargestSibling) {
    struct Case {
        const char* label;
        NodeKind kind;
        std::vector<std::string> siblings;
        std::string expected;
    };
    const Case cases[] = {
        {"no siblings", NodeKind::rectangle, {}, "Rectangle 1"},
        {"numbers and a word",
         NodeKind::rectangle,
         {"Rectangle 1", "Rectangle 7", "Rectangle x"},
         "Rectangle 8"},
        {"text never numbers", NodeKind::text, {"Text 4"}, "Text"},
        {"other kinds do not count", NodeKind::ellipse, {"Rectangle 5"}, "Ellipse 1"},
        {"a sign is allowed", NodeKind::rectangle, {"Rectangle +4", "Rectangle -9"}, "Rectangle 5"},
        {"no number after the space", NodeKind::rectangle, {"Rectangle ", "Rectangle"}, "Rectangle 1"},
        {"no space", NodeKind::rectangle, {"Rectangle9"}, "Rectangle 1"},
        {"spaces inside", NodeKind::rectangle, {"Rectangle 1 2"}, "Rectangle 1"},
        {"largest 64-bit number",
         NodeKind::rectangle,
         {"Rectangle 9223372036854775807", "Rectangle 3"},
         "Rectangle 4"},
        {"beyond 64 bits", NodeKind::rectangle, {"Rectangle 99999999999999999999"}, "Rectangle 1"},
        {"one below the largest",
         NodeKind::rectangle,
         {"Rectangle 9223372036854775806"},
         "Rectangle 9223372036854775807"},
        {"smallest 64-bit number", NodeKind::rectangle, {"Rectangle -9223372036854775808"}, "Rectangle 1"},
        {"display name", NodeKind::componentSet, {"Component set 2"}, "Component set 3"},
    };
    for (const Case& c : cases) {
        Document doc;
        const NodeID frame = add(doc, NodeKind::frame, firstPage(doc), "Frame");
        for (const std::string& name : c.siblings)
            add(doc, NodeKind::rectangle, frame, name);
        EXPECT_EQ(doc.uniqueName(c.kind, frame), c.expected) << c.label;
    }
    const Document doc;
    EXPECT_EQ(doc.uniqueName(NodeKind::frame, NodeID(1, 1234)), "Frame 1") << "parent not stored";
}

} // namespace documentqueriestest
} // namespace pelto
