// Silhouettes of layers that are not plain boxes: built from the layer's outline with path booleans
// and stroke outlines.

#include "render/effects/Silhouette.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace silhouetteoutlinetest {

ShapePath closedShape(Path fill, bool evenOdd = false) {
    ShapePath s;
    s.fill = std::move(fill);
    s.stroke = s.fill;
    s.closed = true;
    s.evenOdd = evenOdd;
    return s;
}

struct Probe {
    Point at;
    bool inside;
};

void expectCovers(const Path& path, const std::vector<Probe>& probes, const std::string& name) {
    for (const Probe& p : probes)
        EXPECT_EQ(path.contains(p.at, FillRule::nonZero), p.inside)
            << name << " at (" << p.at.x << ", " << p.at.y << ")";
}

// Text outlines are not at hand here, so a rectangle path stands in for the glyphs: what matters is
// that a text layer casts its fill outline although it has no visible fill paint.
TEST(Silhouette, TextCastsItsGlyphsEvenWithoutAVisibleFill) {
    Node text = Node::make(NodeKind::text, NodeID(3, 1));
    text.fills = std::vector<Paint>{};
    const ShapePath glyphs = closedShape(Path::rect({{2, 3}, {40, 12}}));
    EXPECT_EQ(*Effects::silhouette(*NodeBox::make(text), text, glyphs, 0), glyphs.fill);

    Node vector = Node::make(NodeKind::vector, NodeID(3, 2));
    vector.fills = std::vector<Paint>{};
    vector.strokes = std::vector<Paint>{};
    EXPECT_TRUE(Effects::silhouette(*NodeBox::make(vector), vector, glyphs, 0)->isEmpty())
        << "a vector without visible paint casts nothing";
}

TEST(Silhouette, OutlinesJoinTheStrokeAndFollowTheSpread) {
    const ShapePath disc = closedShape(Path::ellipse({{0, 0}, {100, 100}}));
    struct Case {
        const char* name;
        std::function<void(Node&)> change;
        double spread;
        std::vector<Probe> probes;
    };
    const auto none = [](Node&) {};
    const auto centreStroke = [](Node& n) {
        n.strokes = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
        n.stroke.weight = 4;
        n.stroke.align = StrokeAlign::center;
    };
    const Case cases[] = {
        {"fill only", none, 0, {{{50, 50}, true}, {{1, 50}, true}, {{-1, 50}, false}}},
        {"centre stroke", centreStroke, 0, {{{50, 50}, true}, {{-1.5, 50}, true}, {{-2.5, 50}, false}}},
        {"stroke without fill",
         [&](Node& n) {
             centreStroke(n);
             n.fills = std::vector<Paint>{};
         },
         0,
         {{{50, 50}, false}, {{1.5, 50}, true}, {{-1.5, 50}, true}, {{3, 50}, false}}},
        {"grown", none, 5, {{{-4.5, 50}, true}, {{-5.5, 50}, false}, {{50, 104.5}, true}}},
        {"shrunk", none, -5, {{{50, 50}, true}, {{4.5, 50}, false}, {{5.5, 50}, true}}},
        {"shrunk past half the box", none, -51, {{{50, 50}, false}}},
    };
    for (const Case& c : cases) {
        Node n = Node::make(NodeKind::ellipse, NodeID(4, 1));
        c.change(n);
        const auto path = Effects::silhouette(*NodeBox::make(n), n, disc, c.spread);
        expectCovers(*path, c.probes, c.name);
    }
    Node n = Node::make(NodeKind::ellipse, NodeID(4, 1));
    EXPECT_TRUE(Effects::silhouette(*NodeBox::make(n), n, disc, -51)->isEmpty());
}

// Shadows fill silhouettes with the non-zero rule, so an even-odd shape's holes must come out as
// holes, with or without spread.
TEST(Silhouette, EvenOddHolesStayHoles) {
    Path fill = Path::rect({{0, 0}, {100, 100}});
    fill.addRect({{30, 30}, {40, 40}}); // same turning direction: a hole only under even-odd
    const ShapePath ring = closedShape(fill, true);
    for (double spread : {0.0, 2.0}) {
        Node n = Node::make(NodeKind::vector, NodeID(5, 1));
        n.fills = std::vector<Paint>{Paint::solid(RGBA::black(), 1)};
        const auto path = Effects::silhouette(*NodeBox::make(n), n, ring, spread);
        expectCovers(*path, {{{50, 50}, false}, {{10, 50}, true}}, "spread " + std::to_string(spread));
    }
}

// Under the old key (identity × 31 + spread in 64ths) the layer with the next serial, at spread 0,
// was handed this layer's silhouette at spread 31/64.
TEST(Silhouette, ConsecutiveSerialsNeverShareAnEntry) {
    Node a = Node::make(NodeKind::ellipse, NodeID(6, 1));
    Node b = Node::make(NodeKind::ellipse, NodeID(6, 2));
    const auto boxA = NodeBox::make(a);
    const auto boxB = NodeBox::make(b);
    const ShapePath small = closedShape(Path::ellipse({{0, 0}, {10, 10}}));
    const ShapePath large = closedShape(Path::ellipse({{0, 0}, {200, 200}}));
    const auto first = Effects::silhouette(*boxA, a, small, 31.0 / 64);
    const auto second = Effects::silhouette(*boxB, b, large, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->contains({150, 100}, FillRule::nonZero)) << "layer b got its own outline";
}

} // namespace silhouetteoutlinetest
} // namespace pelto
