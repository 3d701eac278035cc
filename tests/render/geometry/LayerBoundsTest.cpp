#include "render/geometry/LayerBounds.h"

#include "render/geometry/LayerBounds_p.h"
#include "render/geometry/LayerFixtures.h"
#include "render/geometry/LayerShape.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace pelto {
namespace layerboundstest {

using test::bare;
using test::Edit;
using test::Layers;
using test::placed;
using test::stroked;

std::string text(const Rect& r) {
    if (r.isNull())
        return "null";
    std::ostringstream out;
    out << r.minX() << " " << r.minY() << " " << r.width() << " " << r.height();
    return out.str();
}

Edit then(Edit first, Edit second) {
    return [=](Node& n) {
        first(n);
        second(n);
    };
}

TEST(LayerBounds, StrokeOutset) {
    auto radii = [](Node& n) { n.corners = CornerRadii::all(8); };
    auto join = [](StrokeJoin j) { return [=](Node& n) { n.stroke.join = j; }; };
    struct Case {
        const char* label;
        NodeKind kind;
        Edit setup;
        double expected;
    };
    const std::vector<Case> cases = {
        {"no stroke paint", NodeKind::rectangle, [](Node& n) { n.stroke.weight = 10; }, 0},
        {"weight 0", NodeKind::rectangle, stroked(0, StrokeAlign::center), 0},
        {"centred on a plain rectangle", NodeKind::rectangle, stroked(10, StrokeAlign::center), 5},
        {"inside", NodeKind::rectangle, stroked(10, StrokeAlign::inside), 0},
        {"outside", NodeKind::rectangle, stroked(10, StrokeAlign::outside), 10},
        {"miter on rounded corners", NodeKind::rectangle, stroked(10, StrokeAlign::center, radii), 20},
        {"bevel on rounded corners", NodeKind::rectangle,
         stroked(10, StrokeAlign::center, then(radii, join(StrokeJoin::bevel))), 5},
        {"miter limit below 1 counts as 1", NodeKind::rectangle,
         stroked(10, StrokeAlign::center, then(radii, [](Node& n) { n.stroke.miterLimit = 0.5; })), 5},
        {"miter on an ellipse", NodeKind::ellipse, stroked(10, StrokeAlign::outside), 10},
        {"miter on a star", NodeKind::star, stroked(10, StrokeAlign::inside), 0},
        {"open line: half the width, then the miter", NodeKind::line, stroked(10, StrokeAlign::inside), 20},
        {"arrow cap", NodeKind::rectangle,
         stroked(10, StrokeAlign::center, [](Node& n) { n.stroke.endCap = StrokeCap::lineArrow; }), 30},
        {"arrow cap beats the miter", NodeKind::rectangle,
         stroked(10, StrokeAlign::center, then(radii, [](Node& n) { n.stroke.startCap = StrokeCap::round; })),
         30},
        {"widest side", NodeKind::rectangle,
         stroked(1, StrokeAlign::outside,
                 [](Node& n) {
                     n.stroke.sides = EdgeInsets4{2, 8, 3, 1};
                 }),
         8},
        {"width profile: half its widest stop whatever the alignment", NodeKind::rectangle,
         stroked(4, StrokeAlign::inside,
                 [](Node& n) {
                     n.stroke.widthProfile = std::vector<WidthStop>{{0, 2}, {0.5, 12}, {1, 6}};
                 }),
         6},
        {"empty width profile", NodeKind::rectangle,
         stroked(4, StrokeAlign::outside, [](Node& n) { n.stroke.widthProfile = std::vector<WidthStop>{}; }),
         4},
    };
    for (const Case& c : cases) {
        Layers l;
        const NodeID id = l.add(c.kind, c.setup);
        EXPECT_DOUBLE_EQ(Geometry::outset(l.box(id).node, *Geometry::shape(l.box(id), l.doc)), c.expected)
            << c.label;
    }
}

TEST(LayerBounds, EffectOutset) {
    using Sides = Geometry::EffectOutset;
    Effect hiddenBlur = Effect::layerBlur(10);
    hiddenBlur.visible = false;
    Effect progressive = Effect::layerBlur(2);
    progressive.blurKind = BlurKind::progressive;
    progressive.startRadius = 10;
    struct Case {
        const char* label;
        std::vector<Effect> effects;
        Sides expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"drop shadow with negative spread, offset right",
         {Effect::dropShadow(RGBA::black(), {10, 0}, 4, -2)},
         {0, 7, 17, 7}},
        {"drop shadow with spread, offset down",
         {Effect::dropShadow(RGBA::black(), {0, 4}, 2, 3)},
         {7, 3, 7, 11}},
        {"layer blur of radius 0", {Effect::layerBlur(0)}, {1, 1, 1, 1}},
        {"progressive blur by its larger radius", {progressive}, {16, 16, 16, 16}},
        {"hidden effects reach nothing", {hiddenBlur}, {}},
        {"inner shadow and background blur reach nothing",
         {Effect::innerShadow(RGBA::black(), {50, 50}, 20, 5), Effect::backgroundBlur(30)},
         {}},
        {"the largest reach per side",
         {Effect::dropShadow(RGBA::black(), {10, 0}, 4, -2), Effect::layerBlur(6)},
         {10, 10, 17, 10}},
    };
    for (const Case& c : cases) {
        Node n(NodeID(1), NodeKind::rectangle);
        n.effects = c.effects;
        const Sides got = Geometry::effectOutset(n);
        EXPECT_EQ(got, c.expected) << c.label << ": got " << got.left << " " << got.top << " " << got.right
                                   << " " << got.bottom;
    }
}

TEST(LayerBounds, OwnBoundsByKind) {
    auto shadow = [](Node& n) {
        n.effects = std::vector<Effect>{Effect::dropShadow(RGBA::black(), {10, 0}, 4, -2)};
    };
    auto textOf = [](double fontSize) {
        return [=](Node& n) {
            TextStyle style;
            style.fontSize = fontSize;
            n.text = TextData(u"Hi", style);
        };
    };
    VectorNetwork sticksOut;
    sticksOut.vertices = {VectorVertex({-10, 20}), VectorVertex({50, 120})};
    sticksOut.segments = {VectorSegment(0, 1)};
    struct Case {
        const char* label;
        NodeKind kind;
        Edit setup;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"page", NodeKind::page, placed({100, 100}), "null"},
        {"group", NodeKind::group, placed({100, 100}, {}, shadow), "null"},
        {"rectangle without stroke", NodeKind::rectangle, placed({100, 50}), "0 0 100 50"},
        {"centred stroke of 10", NodeKind::rectangle, placed({100, 50}, {}, stroked(10, StrokeAlign::center)),
         "-5 -5 110 60"},
        {"drop shadow", NodeKind::rectangle, placed({100, 50}, {}, shadow), "0 -7 117 64"},
        {"stroke and shadow", NodeKind::rectangle,
         placed({100, 50}, {}, stroked(10, StrokeAlign::outside, shadow)), "-10 -17 137 84"},
        {"text by its font size", NodeKind::text, placed({100, 20}, {}, textOf(20)), "-7 -7 114 34"},
        {"text without data", NodeKind::text, placed({100, 20}, {}, [](Node& n) { n.text.reset(); }),
         "-4.2 -4.2 108.4 28.4"},
        {"text ignores its stroke", NodeKind::text,
         placed({100, 20}, {}, stroked(10, StrokeAlign::outside, textOf(20))), "-7 -7 114 34"},
        {"vector: box and outline", NodeKind::vector,
         placed({40, 40}, {},
                [&](Node& n) {
                    bare(n);
                    n.vector = sticksOut;
                }),
         "-10 0 60 120"},
        {"vector outline with a centred stroke", NodeKind::vector,
         placed({40, 40}, {},
                stroked(2, StrokeAlign::center,
                        [&](Node& n) {
                            n.vector = sticksOut;
                            n.stroke.join = StrokeJoin::round;
                        })),
         "-11 -1 62 122"},
        {"boolean without children: its box", NodeKind::booleanOperation, placed({30, 30}), "0 0 30 30"},
        {"ellipse with an outside stroke", NodeKind::ellipse,
         placed({20, 10}, {}, stroked(3, StrokeAlign::outside)), "-3 -3 26 16"},
    };
    for (const Case& c : cases) {
        Layers l;
        const NodeID id = l.add(c.kind, c.setup);
        EXPECT_EQ(text(Geometry::ownBounds(l.box(id), l.doc)), c.expected) << c.label;
    }
}

TEST(LayerBounds, ABooleanIsBoundedByItsOutline) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation, placed({100, 100}));
    const NodeID child = l.add(NodeKind::rectangle, placed({10, 20}, {5, 5}), op);
    EXPECT_EQ(text(Geometry::ownBounds(l.box(op), l.doc)), "5 5 10 20");
    EXPECT_EQ(text(Geometry::localBounds(l.box(op), l.doc)), "5 5 10 20") << "children add nothing more";

    // Moving the child leaves the boolean's box as it was, but its outline moves.
    l.doc.mutate(child, [](Node& n) { n.setX(60); });
    EXPECT_EQ(text(Geometry::ownBounds(l.box(op), l.doc)), "60 5 10 20");
}

TEST(LayerBounds, LocalBoundsGatherVisibleChildren) {
    const Edit child = placed({50, 50}, {80, -10});
    struct Case {
        const char* label;
        NodeKind kind;
        Edit setup;
        std::vector<Edit> children;
        std::string expected;
    };
    auto clipping = [](Node& n) {
        n.size = {100, 100};
        n.clipsContent = true;
    };
    auto open = [](Node& n) {
        n.size = {100, 100};
        n.clipsContent = false;
    };
    auto hidden = [](Node& n) {
        n.size = {500, 500};
        n.visible = false;
    };
    auto rotated = [](Node& n) {
        n.size = {20, 10};
        n.transform = AffineTransform::rotation(std::numbers::pi / 2)
                          .concatenating(AffineTransform::translation(100, 0));
    };
    auto shadowed = [](Node& n) { n.effects = std::vector<Effect>{Effect::layerBlur(2)}; };
    const std::vector<Case> cases = {
        {"group without children", NodeKind::group, {}, {}, "null"},
        {"group: its children only", NodeKind::group, {}, {child, placed({10, 10})}, "0 -10 130 50"},
        {"hidden children are ignored", NodeKind::group, {}, {child, hidden}, "80 -10 50 50"},
        {"only hidden children", NodeKind::group, {}, {hidden}, "null"},
        {"children through their transforms", NodeKind::group, {}, {rotated}, "90 0 10 20"},
        {"effects of a group reach around its children", NodeKind::group, shadowed, {child}, "76 -14 58 58"},
        {"a clipping frame reports itself", NodeKind::frame, clipping, {child}, "0 0 100 100"},
        {"a frame that does not clip", NodeKind::frame, open, {child}, "0 -10 130 110"},
        {"a clipping section includes its children", NodeKind::section, clipping, {child}, "0 -10 130 110"},
        {"a clipping instance reports itself", NodeKind::instance, clipping, {child}, "0 0 100 100"},
    };
    for (const Case& c : cases) {
        Layers l;
        const NodeID id = l.add(c.kind, c.setup);
        for (const Edit& s : c.children)
            l.add(NodeKind::rectangle, s, id);
        EXPECT_EQ(text(Geometry::localBounds(l.box(id), l.doc)), c.expected) << c.label;
    }
}

TEST(LayerBounds, LocalBoundsFollowChangesBelow) {
    Layers l;
    const NodeID outer = l.add(NodeKind::group);
    const NodeID inner = l.add(NodeKind::group, {}, outer);
    const NodeID leaf = l.add(NodeKind::rectangle, placed({10, 10}), inner);
    EXPECT_EQ(text(Geometry::localBounds(l.box(outer), l.doc)), "0 0 10 10");

    l.doc.mutate(leaf, [](Node& n) { n.size = {30, 40}; });
    EXPECT_EQ(text(Geometry::localBounds(l.box(outer), l.doc)), "0 0 30 40");
    l.doc.mutate(leaf, [](Node& n) { n.visible = false; });
    EXPECT_EQ(text(Geometry::localBounds(l.box(outer), l.doc)), "null");
}

TEST(LayerBounds, RenderBoundsInPageCoordinates) {
    Layers l;
    const NodeID frame =
        l.add(NodeKind::frame, placed({200, 200}, {100, 50}, [](Node& n) { n.clipsContent = false; }));
    const NodeID inner = l.add(NodeKind::rectangle, placed({10, 20}, {5, 5}), frame);
    const NodeID onPage = l.add(NodeKind::rectangle, placed({10, 20}, {5, 5}));
    const NodeID empty = l.add(NodeKind::group, placed({10, 10}, {50, 50}));
    struct Case {
        const char* label;
        NodeID id;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"missing layer", NodeID(0xDEAD), "null"},
        {"under a frame", inner, "105 55 10 20"},
        {"directly on the page", onPage, "5 5 10 20"},
        {"the frame with its child", frame, "100 50 200 200"},
        {"nothing to draw", empty, "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(Geometry::renderBounds(c.id, l.doc)), c.expected) << c.label;
}

TEST(LayerBounds, AGroupListingItselfDoesNotLoop) {
    Layers l;
    const NodeID group = l.add(NodeKind::group);
    l.add(NodeKind::rectangle, placed({10, 10}), group);
    Node damaged = *l.doc.node(group);
    damaged.children.write().push_back(group);
    l.doc.put(damaged);
    EXPECT_EQ(text(Geometry::localBounds(l.box(group), l.doc)), "0 0 10 10");
}

TEST(LayerBounds, TheCachesHave256ShardsOf781) {
    for (BoundsCache* cache : {&Geometry::ownBoundsCache(), &Geometry::subtreeBoundsCache()}) {
        ASSERT_EQ(cache->shardCount(), 256u);
        EXPECT_EQ(cache->shard(7).capacity(), 781);
    }
    EXPECT_NE(&Geometry::ownBoundsCache(), &Geometry::subtreeBoundsCache());
}

} // namespace layerboundstest
} // namespace pelto
