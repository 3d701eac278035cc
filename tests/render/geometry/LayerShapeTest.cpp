#include "render/geometry/LayerShape.h"

#include "render/geometry/LayerFixtures.h"
#include "render/geometry/PathText.h"
#include "render/geometry/VectorNetworkPath.h"
#include "render/text/TextLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace layershapetest {

using test::Edit;
using test::Layers;
using test::pathText;
using test::placed;

// A triangle (0,0) (40,0) (40,30) as a network: closed by its third segment when `closed`.
VectorNetwork triangle(bool closed, std::optional<WindingRule> region) {
    VectorNetwork net;
    net.vertices = {VectorVertex({0, 0}), VectorVertex({40, 0}), VectorVertex({40, 30})};
    net.segments = {VectorSegment(0, 1), VectorSegment(1, 2)};
    if (closed)
        net.segments.push_back(VectorSegment(2, 0));
    if (region)
        net.regions = {VectorRegion({{0, 1, 2}}, *region)};
    return net;
}

TEST(LayerShape, EachKindBuildsItsOutline) {
    const Rect box{{0, 0}, {80, 60}};
    const CornerRadii uneven{7, 1, 2, 3};
    const ArcData wedge{0, std::numbers::pi, 0.25};
    struct Case {
        const char* label;
        NodeKind kind;
        Edit setup;
        Path fill;
        Path stroke;
        bool evenOdd, closed, isRect;
    };
    auto sized = [&](Edit more = {}) { return placed(box.size, {}, std::move(more)); };
    auto noRadii = [&](Node& n) { n.corners = CornerRadii::zero(); };
    Path line;
    line.moveTo({0, 0});
    line.lineTo({80, 0});
    const VectorPaths openPaths = Geometry::vectorPaths(triangle(false, std::nullopt));
    const VectorPaths evenOddPaths = Geometry::vectorPaths(triangle(true, WindingRule::evenOdd));
    const Path rect = Path::rect(box);
    const std::vector<Case> cases = {
        {"rectangle without radii", NodeKind::rectangle, sized(), rect, rect, false, true, true},
        {"frame with one radius of 0.01", NodeKind::frame, sized([](Node& n) {
             n.corners = {0, 0, 0, 0.01};
         }),
         Geometry::roundedRect(box, {0, 0, 0, 0.01}, 0), Geometry::roundedRect(box, {0, 0, 0, 0.01}, 0),
         false, true, false},
        {"smoothed corners", NodeKind::rectangle, sized([&](Node& n) {
             n.corners = uneven;
             n.cornerSmoothing = 0.6;
         }),
         Geometry::roundedRect(box, uneven, 0.6), Geometry::roundedRect(box, uneven, 0.6), false, true,
         false},
        {"page", NodeKind::page, sized(), rect, rect, false, true, true},
        {"group", NodeKind::group, sized(), rect, rect, false, true, true},
        {"section", NodeKind::section, sized(), rect, rect, false, true, true},
        {"component set", NodeKind::componentSet, sized(noRadii), rect, rect, false, true, true},
        {"instance", NodeKind::instance, sized(), rect, rect, false, true, true},
        {"slice", NodeKind::slice, sized(), rect, rect, false, true, true},
        {"ellipse with an arc", NodeKind::ellipse, sized([&](Node& n) { n.arc = wedge; }),
         Geometry::ellipse(box, wedge), Geometry::ellipse(box, wedge), false, true, false},
        {"polygon rounds by the top-left radius only", NodeKind::polygon, sized([&](Node& n) {
             n.pointCount = 5;
             n.corners = uneven;
         }),
         Geometry::polygon(box, Geometry::regularPolygonPoints(5), 7),
         Geometry::polygon(box, Geometry::regularPolygonPoints(5), 7), false, true, false},
        {"star", NodeKind::star, sized([&](Node& n) {
             n.pointCount = 6;
             n.starRatio = 0.5;
             n.corners = uneven;
         }),
         Geometry::polygon(box, Geometry::starPoints(6, 0.5), 7),
         Geometry::polygon(box, Geometry::starPoints(6, 0.5), 7), false, true, false},
        {"line ignores its height", NodeKind::line, sized(), Path(), line, false, false, false},
        {"vector of open chains", NodeKind::vector,
         sized([](Node& n) { n.vector = triangle(false, std::nullopt); }), Path(), openPaths.stroke, false,
         false, false},
        {"vector with an even-odd region", NodeKind::vector,
         sized([](Node& n) { n.vector = triangle(true, WindingRule::evenOdd); }), evenOddPaths.fill,
         evenOddPaths.stroke, true, true, false},
        {"vector without a network", NodeKind::vector, sized([](Node& n) { n.vector.reset(); }), Path(),
         Path(), false, false, false},
        {"text without text data", NodeKind::text, sized([](Node& n) { n.text.reset(); }), Path(), Path(),
         false, true, false},
        {"text with text data", NodeKind::text, sized([](Node& n) { n.text = TextData(u"Hi", TextStyle()); }),
         TextLayout::outlines(TextData(u"Hi", TextStyle()), box.size),
         TextLayout::outlines(TextData(u"Hi", TextStyle()), box.size), false, true, false},
    };
    for (const Case& c : cases) {
        Layers l;
        const NodeID id = l.add(c.kind, c.setup);
        const std::shared_ptr<const ShapePath> s = Geometry::shape(l.box(id), l.doc);
        ASSERT_NE(s, nullptr) << c.label;
        EXPECT_EQ(pathText(s->fill), pathText(c.fill)) << c.label;
        EXPECT_EQ(pathText(s->stroke), pathText(c.stroke)) << c.label;
        EXPECT_EQ(s->evenOdd, c.evenOdd) << c.label;
        EXPECT_EQ(s->closed, c.closed) << c.label;
        EXPECT_EQ(s->isRect, c.isRect) << c.label;
    }
}

// A text layer is as wide as its glyphs: its fill is their outlines, inside its box, so bounds and
// hit tests follow the ink rather than the box.
TEST(LayerShape, TextIsItsGlyphOutlines) {
    Layers l;
    const NodeID id = l.add(NodeKind::text, [](Node& n) {
        n.size = {200, 60};
        n.text = TextData(u"Hi", TextStyle());
    });
    const std::shared_ptr<const ShapePath> s = Geometry::shape(l.box(id), l.doc);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->fill.isEmpty());
    const Rect ink = s->fill.bounds();
    EXPECT_GE(ink.minX(), 0);
    EXPECT_GE(ink.minY(), 0);
    EXPECT_LT(ink.maxX(), 100) << "two glyphs of the default size stay well inside the box";
    EXPECT_LT(ink.maxY(), 60);
    EXPECT_FALSE(s->fill.contains({150, 30}, FillRule::nonZero)) << "the empty end of the box is not ink";
}

TEST(LayerShape, EveryWriteOfALayerGivesANewShape) {
    Layers l;
    const NodeID id = l.add(NodeKind::rectangle);
    const std::shared_ptr<const ShapePath> first = Geometry::shape(l.box(id), l.doc);
    EXPECT_EQ(Geometry::shape(l.box(id), l.doc), first) << "a second ask is served from the cache";
    EXPECT_EQ(Geometry::shapeKey(l.box(id), l.doc), l.box(id).serial);

    l.doc.mutate(id, [](Node& n) { n.name = "Renamed"; });
    const std::shared_ptr<const ShapePath> renamed = Geometry::shape(l.box(id), l.doc);
    EXPECT_NE(renamed, first) << "a new box serial builds the shape again";
    EXPECT_EQ(*renamed, *first);
}

TEST(LayerShape, ABooleanIsKeyedByItsSubtree) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation);
    const NodeID child = l.add(NodeKind::rectangle, placed({10, 10}), op);
    const std::uint64_t before = *Geometry::shapeKey(l.box(op), l.doc);
    EXPECT_EQ(before, l.doc.subtreeStamp(op) ^ Geometry::booleanKeySalt);
    const std::uint64_t boxSerial = l.box(op).serial;

    l.doc.mutate(child, [](Node& n) { n.setX(30); });
    EXPECT_EQ(l.box(op).serial, boxSerial) << "moving a child leaves the boolean's own box alone";
    EXPECT_NE(*Geometry::shapeKey(l.box(op), l.doc), before);
    EXPECT_EQ(pathText(Geometry::shape(l.box(op), l.doc)->fill), "M30 0 L40 0 L40 10 L30 10 Z");

    // A boolean whose subtree carries no stamp has no key naming its version, so it is not cached.
    const NodeBox::Ptr loose = NodeBox::make(Node(l.doc.newID(), NodeKind::booleanOperation));
    EXPECT_EQ(Geometry::shapeKey(*loose, l.doc), std::nullopt);
    EXPECT_TRUE(Geometry::shape(*loose, l.doc)->closed);
}

TEST(LayerShape, BooleanChildrenThatContributeNothing) {
    struct Case {
        const char* label;
        std::vector<Edit> children;
        std::string fill;
    };
    auto hidden = [](Node& n) { n.visible = false; };
    const std::vector<Case> cases = {
        {"no children", {}, ""},
        {"only hidden children", {hidden, hidden}, ""},
        {"a child squeezed flat is skipped",
         {[](Node& n) {
              n.size = {10, 10};
              n.transform = AffineTransform::scale(0, 1);
          },
          placed({10, 10}, {5, 5})},
         "M5 5 L15 5 L15 15 L5 15 Z"},
        {"a child with a non-finite transform is skipped",
         {[](Node& n) {
              n.size = {10, 10};
              n.transform.tx = std::numeric_limits<double>::infinity();
          },
          placed({10, 10}, {5, 5})},
         "M5 5 L15 5 L15 15 L5 15 Z"},
    };
    for (BooleanOp op : {BooleanOp::union_, BooleanOp::subtract, BooleanOp::intersect, BooleanOp::exclude}) {
        for (const Case& c : cases) {
            Layers l;
            const NodeID id = l.add(NodeKind::booleanOperation, [&](Node& n) { n.booleanOp = op; });
            for (const Edit& child : c.children)
                l.add(NodeKind::rectangle, child, id);
            const std::shared_ptr<const ShapePath> s = Geometry::shape(l.box(id), l.doc);
            EXPECT_EQ(pathText(s->fill), c.fill) << c.label << " " << toString(op);
            EXPECT_TRUE(s->closed) << c.label;
            EXPECT_EQ(s->fill, s->stroke) << c.label;
        }
    }
}

TEST(LayerShape, ALineOfNoWidthInABooleanContributesItsBareSegment) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation);
    l.add(NodeKind::line, placed({50, 0}, {10, 20}, [](Node& n) { n.stroke.weight = 0; }), op);
    EXPECT_EQ(pathText(Geometry::shape(l.box(op), l.doc)->fill), "M10 20 L60 20");
}

TEST(LayerShape, ABooleanListingItselfDoesNotLoop) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation);
    l.add(NodeKind::rectangle, placed({10, 10}), op);
    // Stored as it is: the tree is damaged on purpose.
    Node damaged = *l.doc.node(op);
    damaged.children.write().push_back(op);
    l.doc.put(damaged);
    EXPECT_EQ(pathText(Geometry::shape(l.box(op), l.doc)->fill), "M0 0 L10 0 L10 10 L0 10 Z");
}

struct Probe {
    Point point;
    bool inside;
};

void expectArea(const ShapePath& s, const std::vector<Probe>& probes, const std::string& label) {
    for (const Probe& p : probes)
        EXPECT_EQ(s.fill.contains(p.point, FillRule::nonZero), p.inside)
            << label << ": (" << p.point.x << ", " << p.point.y << ")";
}

TEST(LayerShape, EachOperationCombinesTheVisibleChildrenInOrder) {
    // A covers x 0…100, B x 0…30, C x 70…100, all y 0…100; D (x 50…150) for the two-operand cases.
    const Edit a = placed({100, 100});
    const Edit b = placed({30, 100});
    const Edit c = placed({30, 100}, {70, 0});
    const Edit d = placed({100, 100}, {50, 0});
    auto hiddenA = [](Node& n) {
        n.size = {100, 100};
        n.visible = false;
    };
    struct Case {
        const char* label;
        BooleanOp op;
        std::vector<Edit> children;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"subtract takes every later child from the first",
         BooleanOp::subtract,
         {a, b, c},
         {{{50, 50}, true}, {{10, 50}, false}, {{90, 50}, false}}},
        {"hiding the first makes the second the base",
         BooleanOp::subtract,
         {hiddenA, b, c},
         {{{10, 50}, true}, {{50, 50}, false}, {{90, 50}, false}}},
        {"union", BooleanOp::union_, {b, c}, {{{10, 50}, true}, {{90, 50}, true}, {{50, 50}, false}}},
        {"intersect",
         BooleanOp::intersect,
         {a, d},
         {{{75, 50}, true}, {{25, 50}, false}, {{125, 50}, false}}},
        {"exclude", BooleanOp::exclude, {a, d}, {{{25, 50}, true}, {{125, 50}, true}, {{75, 50}, false}}},
        {"one visible child is the result whatever the operation",
         BooleanOp::intersect,
         {hiddenA, d},
         {{{75, 50}, true}, {{125, 50}, true}, {{25, 50}, false}}},
    };
    for (const Case& cs : cases) {
        Layers l;
        const NodeID id = l.add(NodeKind::booleanOperation, [&](Node& n) { n.booleanOp = cs.op; });
        for (const Edit& child : cs.children)
            l.add(NodeKind::rectangle, child, id);
        const std::shared_ptr<const ShapePath> s = Geometry::shape(l.box(id), l.doc);
        EXPECT_TRUE(s->closed) << cs.label;
        expectArea(*s, cs.probes, cs.label);
    }
}

TEST(LayerShape, AnOpenChildContributesItsStrokedOutline) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation);
    l.add(NodeKind::rectangle, placed({20, 20}), op);
    // A centred line of weight 10 along y = 50.
    l.add(NodeKind::line, placed({100, 0}, {0, 50}, [](Node& n) { n.stroke.weight = 10; }), op);
    expectArea(*Geometry::shape(l.box(op), l.doc),
               {{{10, 10}, true}, {{50, 53}, true}, {{50, 47}, true}, {{50, 57}, false}, {{50, 30}, false}},
               "rectangle and line");
}

TEST(LayerShape, AnEvenOddChildKeepsItsHoles) {
    // Two nested squares in one even-odd region: a frame with a hole.
    VectorNetwork net;
    net.vertices = {VectorVertex({0, 0}),   VectorVertex({100, 0}), VectorVertex({100, 100}),
                    VectorVertex({0, 100}), VectorVertex({25, 25}), VectorVertex({75, 25}),
                    VectorVertex({75, 75}), VectorVertex({25, 75})};
    net.segments = {VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 3), VectorSegment(3, 0),
                    VectorSegment(4, 5), VectorSegment(5, 6), VectorSegment(6, 7), VectorSegment(7, 4)};
    net.regions = {VectorRegion({{0, 1, 2, 3}, {4, 5, 6, 7}}, WindingRule::evenOdd)};
    for (BooleanOp op : {BooleanOp::union_, BooleanOp::subtract}) {
        Layers l;
        const NodeID id = l.add(NodeKind::booleanOperation, [&](Node& n) { n.booleanOp = op; });
        l.add(NodeKind::vector, placed({100, 100}, {}, [&](Node& n) { n.vector = net; }), id);
        l.add(NodeKind::rectangle, placed({10, 10}, {200, 200}), id);
        const bool unite = op == BooleanOp::union_;
        expectArea(*Geometry::shape(l.box(id), l.doc),
                   {{{10, 10}, true}, {{50, 50}, false}, {{205, 205}, unite}}, std::string(toString(op)));
    }
}

TEST(LayerShape, TheCacheHas256ShardsOf781) {
    ShapeCache& cache = Geometry::shapeCache();
    EXPECT_EQ(&cache, &Geometry::shapeCache());
    ASSERT_EQ(cache.shardCount(), 256u);
    EXPECT_EQ(cache.shard(0).capacity(), 781);
    EXPECT_EQ(cache.shard(255).capacity(), 781);
}

} // namespace layershapetest
} // namespace pelto
