#include "SVGImportTestSupport.h"

#include "core/model/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pelto::SVGImport::test {
namespace {

TEST(SVGImport, FrameSizeAndViewBoxFit) {
    struct Case {
        std::string root;
        Size frame;
        Point rectOrigin;
        Size rectSize;
    };
    const std::vector<Case> cases{
        // The view box is scaled uniformly to fit and centred: scale 2, moved down by 50.
        {"viewBox=\"0 0 100 50\" width=\"200\" height=\"200\"", {200, 200}, {0, 50}, {200, 100}},
        {"", {100, 100}, {0, 0}, {100, 50}},
        {"width=\"50%\" height=\"40px\"", {100, 40}, {0, 0}, {100, 50}},
        {"viewbox=\"10 10 100 50\"", {100, 50}, {-10, -10}, {100, 50}},
        {"viewBox=\"0,0,50,25\" width=\"100\"", {100, 25}, {25, 0}, {100, 50}},
        {"viewBox=\"0 0 0 50\"", {100, 50}, {0, 0}, {100, 50}},
        {"width=\"nan\" height=\"1e999\"", {100, 100}, {0, 0}, {100, 50}},
        {"viewBox=\"0 0 100\" width=\"-5\"", {100, 100}, {0, 0}, {100, 50}},
    };
    for (const Case& c : cases) {
        const ImportedSVG svg = imported("<svg " + c.root + "><rect width=\"100\" height=\"50\"/></svg>");
        const Node frame = *svg.document.node(svg.frame);
        EXPECT_EQ(frame.kind, NodeKind::frame) << c.root;
        EXPECT_EQ(frame.name, "svg") << c.root;
        EXPECT_EQ(frame.size, c.frame) << c.root;
        EXPECT_TRUE(frame.fills->empty()) << c.root;
        EXPECT_FALSE(frame.clipsContent) << c.root;
        const std::vector<Node> made = layers(svg);
        ASSERT_EQ(made.size(), 1u) << c.root;
        EXPECT_TRUE(near(made[0].transform.translation(), c.rectOrigin)) << c.root;
        EXPECT_EQ(made[0].size, c.rectSize) << c.root;
    }
}

TEST(SVGImport, RectanglesKeepCornersUnlessTheyCannot) {
    struct Case {
        std::string label;
        std::string svg;
        NodeKind kind;
        double corner;
    };
    const std::vector<Case> cases{
        {"rx alone under scale 2",
         "<g transform=\"scale(2)\"><rect width=\"40\" height=\"40\" rx=\"10\"/></g>", NodeKind::rectangle,
         20},
        {"ry alone", "<rect width=\"40\" height=\"40\" ry=\"5\"/>", NodeKind::rectangle, 5},
        {"unequal radii", "<rect width=\"40\" height=\"40\" rx=\"10\" ry=\"5\"/>", NodeKind::vector, 0},
        {"rotated", "<g transform=\"rotate(30)\"><rect width=\"40\" height=\"40\"/></g>", NodeKind::vector,
         0},
        {"mirrored", "<rect transform=\"scale(-1 1)\" width=\"40\" height=\"40\"/>", NodeKind::vector, 0},
        {"radius past half a side", "<rect width=\"40\" height=\"20\" rx=\"30\"/>", NodeKind::rectangle, 10},
        {"negative radius counts as missing", "<rect width=\"40\" height=\"20\" rx=\"-3\" ry=\"4\"/>",
         NodeKind::rectangle, 4},
    };
    for (const Case& c : cases) {
        const ImportedSVG svg = imported("<svg>" + c.svg + "</svg>");
        std::vector<Node> made = layers(svg);
        if (made.size() == 1 && made[0].kind == NodeKind::group)
            made = layers(svg, made[0].id);
        ASSERT_EQ(made.size(), 1u) << c.label;
        EXPECT_EQ(made[0].kind, c.kind) << c.label;
        EXPECT_EQ(made[0].name, "Rectangle") << c.label;
        if (c.kind == NodeKind::rectangle)
            EXPECT_EQ(made[0].corners, CornerRadii::all(c.corner)) << c.label;
        else
            EXPECT_TRUE(made[0].vector) << c.label;
    }
    // A skewed rectangle's vector outline has the skewed corners.
    const Node skewed = only("<svg><rect transform=\"skewX(45)\" width=\"10\" height=\"10\"/></svg>");
    EXPECT_EQ(skewed.kind, NodeKind::vector);
    EXPECT_TRUE(near(skewed.transform.translation(), {0, 0}));
    EXPECT_NEAR(skewed.size.width, 20, 1e-9);
    EXPECT_NEAR(skewed.size.height, 10, 1e-9);
}

TEST(SVGImport, EllipsesBecomeVectorsOnlyWhenTurned) {
    const ImportedSVG turned = imported("<svg><g transform=\"rotate(30)\"><circle r=\"10\"/></g></svg>");
    const std::vector<Node> group = layers(turned);
    ASSERT_EQ(group.size(), 1u);
    const std::vector<Node> inside = layers(turned, group[0].id);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].kind, NodeKind::vector);
    EXPECT_EQ(inside[0].name, "Ellipse");

    const ImportedSVG stretched = imported("<svg><g transform=\"scale(2,1)\"><ellipse id=\"e\" cx=\"20\" "
                                           "cy=\"10\" rx=\"5\" ry=\"5\"/></g></svg>");
    const std::vector<Node> inner = layers(stretched, layers(stretched)[0].id);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].kind, NodeKind::ellipse);
    EXPECT_EQ(inner[0].name, "e");
    EXPECT_EQ(inner[0].size, (Size{20, 10}));

    EXPECT_TRUE(
        layers(imported("<svg><circle r=\"0\"/><ellipse rx=\"3\"/><circle r=\"nan\"/></svg>")).empty());
}

TEST(SVGImport, GroupsAreFittedOrDropped) {
    const ImportedSVG svg = imported(R"svg(<svg>
        <g id="empty"/>
        <g><rect width="5" height="5" display="none"/></g>
        <g id="shapes" opacity="0.5"><rect x="10" y="20" width="5" height="5"/><rect x="30" y="40" width="5" height="5"/></g>
        </svg>)svg");
    const std::vector<Node> made = layers(svg);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, NodeKind::group);
    EXPECT_EQ(made[0].name, "shapes");
    EXPECT_EQ(made[0].opacity, 0.5);
    EXPECT_TRUE(near(made[0].transform.translation(), {10, 20}));
    EXPECT_EQ(made[0].size, (Size{25, 25}));
    const std::vector<Node> inside = layers(svg, made[0].id);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_TRUE(near(inside[1].transform.translation(), {20, 20}));
    EXPECT_EQ(inside[0].opacity, 1);
}

TEST(SVGImport, ReferencesExpandOnceAndSymbolsJoinTheParent) {
    const ImportedSVG self =
        imported(R"svg(<svg><g id="loop"><rect width="5" height="5"/><use href="#loop"/></g></svg>)svg");
    const std::vector<Node> top = layers(self);
    ASSERT_EQ(top.size(), 1u);
    const std::vector<Node> inner = layers(self, top[0].id);
    // The group's own rectangle, and one expansion of the group through the reference.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[1].kind, NodeKind::group);
    EXPECT_EQ(layers(self, inner[1].id).size(), 1u);
    EXPECT_TRUE(layers(imported("<svg><use id=\"u\" href=\"#u\"/></svg>")).empty());

    const ImportedSVG symbol = imported(R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink">
        <defs><symbol id="s" viewBox="0 0 1 1"><rect width="5" height="5"/><circle r="2"/></symbol></defs>
        <use xlink:href="#s" x="10" y="20"/><use href="#missing"/></svg>)svg");
    const std::vector<Node> placed = layers(symbol);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].kind, NodeKind::rectangle);
    EXPECT_TRUE(near(placed[0].transform.translation(), {10, 20}));
    EXPECT_EQ(placed[1].kind, NodeKind::ellipse);
    EXPECT_TRUE(near(placed[1].transform.translation(), {8, 18}));
}

TEST(SVGImport, LinesPolylinesAndPaths) {
    const Node line =
        only("<svg><line x1=\"1\" y1=\"2\" x2=\"11\" y2=\"2\" fill=\"red\" stroke=\"blue\"/></svg>");
    EXPECT_EQ(line.kind, NodeKind::vector);
    EXPECT_EQ(line.name, "Line");
    EXPECT_TRUE(line.fills->empty());
    EXPECT_EQ(line.strokes->size(), 1u);
    EXPECT_EQ(line.size, (Size{10, 0.01}));

    EXPECT_TRUE(layers(imported("<svg><polyline points=\"1 2 3\"/></svg>")).empty());
    const Node polyline = only("<svg><polyline points=\"0,0 10,0 10 10 7\"/></svg>");
    EXPECT_EQ(polyline.name, "Vector");
    EXPECT_EQ(polyline.vector->get().vertices.size(), 3u);
    const Node polygon = only("<svg><polygon points=\"0,0 10,0 10,10\"/></svg>");
    EXPECT_EQ(polygon.name, "Polygon");
    EXPECT_EQ(polygon.vector->get().regions.size(), 1u);

    // A half circle drawn by an arc command, under a translation.
    const Node arc =
        only("<svg><path transform=\"translate(5 100)\" d=\"M0 0 A 50 50 0 0 1 100 0 Z\"/></svg>");
    EXPECT_EQ(arc.kind, NodeKind::vector);
    EXPECT_TRUE(near(arc.transform.translation(), {5, 50}, 0.05));
    EXPECT_NEAR(arc.size.width, 100, 0.05);
    EXPECT_NEAR(arc.size.height, 50, 0.05);
    EXPECT_TRUE(near(arc.vector->get().bounds().origin, {0, 0}, 1e-6));

    const Node evenOdd = only("<svg><path fill-rule=\"evenodd\" d=\"M0 0H10V10H0Z M2 2H8V8H2Z\"/></svg>");
    ASSERT_EQ(evenOdd.vector->get().regions.size(), 1u);
    EXPECT_EQ(evenOdd.vector->get().regions[0].windingRule, WindingRule::evenOdd);
    EXPECT_EQ(evenOdd.vector->get().regions[0].loops.size(), 2u);

    for (const char* data :
         {"M0 0 L", "0 0 L 10 10", "M 0 0 L 1e999 0", "M0 0 Lnan 4", "", "M0 0 A 1 1 0 2 1 5 5"})
        EXPECT_TRUE(layers(imported(std::string("<svg><path d=\"") + data + "\"/></svg>")).empty()) << data;
}

// A filled open subpath is filled as though a straight line closed it. Without a stroke the
// closing line is added to the network so its region can hold the subpath; with a stroke it would be
// drawn, so a stroked path keeps its open subpaths as lines.
TEST(SVGImport, OpenSubpathsAreFilledWhenNothingStrokesThem) {
    struct Case {
        const char* element;
        std::size_t loops;
        std::size_t segments;
    };
    const std::vector<Case> cases{
        {"<path d=\"M0 0 H10 V10\"/>", 1, 3},
        {"<path d=\"M0 0 H10 V10\" fill=\"#4caf50\" stroke=\"none\"/>", 1, 3},
        {"<path d=\"M0 0 H10 V10 M20 0 H30 V10 Z\"/>", 2, 6},
        {"<path d=\"M0 0 H10 V10 H0 V0\"/>", 1, 4},
        {"<polyline points=\"0,0 10,0 10,10\"/>", 1, 3},
        {"<path d=\"M0 0 H10 V10\" stroke=\"red\"/>", 0, 2},
        {"<path d=\"M0 0 H10 V10\" fill=\"none\"/>", 0, 2},
        {"<polyline points=\"0,0 10,0 10,10\" fill=\"none\" stroke=\"red\"/>", 0, 2},
    };
    for (const Case& c : cases) {
        const Node layer = only(std::string("<svg>") + c.element + "</svg>");
        ASSERT_TRUE(layer.vector) << c.element;
        const VectorNetwork& network = layer.vector->get();
        std::size_t loops = 0;
        for (const VectorRegion& region : network.regions)
            loops += region.loops.size();
        EXPECT_EQ(loops, c.loops) << c.element;
        EXPECT_EQ(network.segments.size(), c.segments) << c.element;
    }
    // The network the agents' path data makes is not changed: its open subpaths stay open.
    const std::optional<VectorNetwork> open =
        vectorNetworkFromSVGPathData("M0 0 H10 V10", WindingRule::nonZero);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->regions.empty());
    EXPECT_EQ(open->segments.size(), 2u);
}

TEST(SVGImport, TextAndUnknownElementsPassTheirShapesThrough) {
    const ImportedSVG svg = imported(R"svg(<svg><text x="1">Hello<rect width="3" height="3"/></text>
        <image href="x.png" width="5" height="5"/><foreignObject><svg><circle r="1"/></svg></foreignObject>
        <defs><rect width="9" height="9"/></defs><clipPath><rect width="9" height="9"/></clipPath></svg>)svg");
    const std::vector<Node> made = layers(svg);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].kind, NodeKind::rectangle);
    EXPECT_EQ(made[1].kind, NodeKind::ellipse);
}

std::string nestedGroups(int depth) {
    std::string svg = "<svg>";
    for (int i = 0; i < depth; ++i)
        svg += "<g><rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < depth; ++i)
        svg += "</g>";
    return svg + "</svg>";
}

TEST(SVGImport, TheWalkStopsAtItsBudget) {
    // Groups 40 deep, each with a rectangle: the groups of the first 33 levels and the rectangles of
    // the first 32 (a rectangle sits one level below its group) make layers.
    const ImportedSVG deep = imported(nestedGroups(40));
    int groups = 0;
    NodeID at = deep.frame;
    while (true) {
        const std::vector<Node> inside = layers(deep, at);
        const auto group = std::find_if(inside.begin(), inside.end(),
                                        [](const Node& n) { return n.kind == NodeKind::group; });
        if (group == inside.end())
            break;
        ++groups;
        at = group->id;
    }
    EXPECT_EQ(groups, 32);
    EXPECT_EQ(deep.document.descendants(deep.frame).size(), 32u * 2);

    // 60,000 rectangles after a "defs": the first 50,000 elements entered count, "defs" among them.
    std::string many = "<svg><defs/>";
    for (int i = 0; i < 60'000; ++i)
        many += "<rect width=\"1\" height=\"1\"/>";
    const ImportedSVG wide = imported(many + "</svg>");
    EXPECT_EQ(layers(wide).size(), 49'999u);
}

TEST(SVGImport, RepeatedPathDataIsBoundedAcrossTheWalk) {
    std::string data = "M0 0";
    for (int i = 0; i < 2000; ++i)
        data += " l1 1";
    std::string svg = "<svg><defs><path id=\"p\" d=\"" + data + "\"/></defs>";
    for (int i = 0; i < 200; ++i)
        svg += "<use href=\"#p\"/>";
    svg += "</svg>";
    Limits limits;
    limits.maxPathDataTotal = std::size_t{1} << 20;
    try {
        (void)importSVG(svg, limits);
        ADD_FAILURE() << "accepted";
    } catch (const SVGImportError& e) {
        EXPECT_EQ(e.which(), SVGImportError::Case::tooMuchPathData);
        EXPECT_STREQ(e.what(),
                     "The SVG file draws more than 1 MB of path data, counting repeated uses, the most "
                     "that can be imported.");
    }
    // Below the bound every use makes its copy.
    limits.maxPathDataTotal = std::size_t{4} << 20;
    const std::optional<ImportedSVG> fits = importSVG(svg, limits);
    ASSERT_TRUE(fits);
    EXPECT_EQ(layers(*fits).size(), 200u);
}

TEST(SVGImport, NoNonFiniteValueReachesTheDocument) {
    const ImportedSVG svg = imported(R"svg(<svg width="1e999" viewBox="nan 0 10 10">
        <rect width="nan" height="10"/>
        <rect x="1e999" width="10" height="10" stroke="red" stroke-width="inf"/>
        <g transform="scale(1e300)"><rect transform="scale(1e300)" width="10" height="10"/></g>
        <path d="M0 0 L 1e308 1e308 l 1e308 1e308"/>
        <rect width="1e300" height="1e300" transform="scale(1e10)"/>
        <circle r="5" stroke="blue" stroke-width="1e308" transform="scale(1e200)"/>
        <rect width="10" height="10" fill="url(#g)"/>
        <linearGradient id="g" x2="1e999" gradientTransform="scale(1e308)">
          <stop offset="nan" stop-color="rgb(1e308,0,0)"/><stop offset="1" stop-opacity="inf"/>
        </linearGradient>
        </svg>)svg");
    const auto finite = [](double v) { return std::isfinite(v); };
    for (NodeID id : svg.document.descendants(svg.frame)) {
        const Node n = *svg.document.node(id);
        EXPECT_TRUE(finite(n.transform.a) && finite(n.transform.d) && finite(n.transform.tx) &&
                    finite(n.transform.ty) && finite(n.size.width) && finite(n.size.height) &&
                    finite(n.stroke.weight))
            << n.name;
        for (const Paint& p : *n.fills)
            for (Point h : p.gradientHandles)
                EXPECT_TRUE(finite(h.x) && finite(h.y)) << n.name;
    }
    // The rectangle at x = 1e999 reads x as 0 and stays; so does the gradient-filled one.
    EXPECT_EQ(layers(svg).size(), 2u);
}

TEST(SVGImport, VectorNetworkFromPathData) {
    const std::optional<VectorNetwork> square =
        vectorNetworkFromSVGPathData("M0 0h10v10h-10z", WindingRule::nonZero, AffineTransform::scale(2, 2));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->vertices.size(), 4u);
    EXPECT_EQ(square->segments.size(), 4u);
    EXPECT_EQ(square->bounds(), (Rect{{0, 0}, {20, 20}}));
    EXPECT_FALSE(vectorNetworkFromSVGPathData("M0 0 L 1 1", WindingRule::nonZero, {}, 5));
    EXPECT_FALSE(vectorNetworkFromSVGPathData("Z", WindingRule::nonZero));
    EXPECT_FALSE(vectorNetworkFromSVGPathData("M 0 0 L 1e300 0", WindingRule::nonZero,
                                              AffineTransform::scale(1e300, 1)));
}

} // namespace
} // namespace pelto::SVGImport::test
