// Small files shaped like those that drawing programs and icon themes write: editor namespaces and
// metadata, DOCTYPEs with entity declarations, style sheets in and out of CDATA, gradients that
// borrow stops, symbols and references.

#include "SVGImportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelto::SVGImport::test {
namespace {

std::string readData(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "data" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Layer = std::pair<NodeKind, std::string>;

std::vector<Layer> outline(const ImportedSVG& svg, NodeID parent) {
    std::vector<Layer> out;
    for (const Node& n : layers(svg, parent))
        out.emplace_back(n.kind, n.name);
    return out;
}

bool allFinite(const ImportedSVG& svg) {
    const auto ok = [](double v) { return std::isfinite(v); };
    for (NodeID id : svg.document.descendants(svg.frame)) {
        const Node n = *svg.document.node(id);
        if (!ok(n.transform.tx) || !ok(n.transform.ty) || !ok(n.size.width) || !ok(n.size.height) ||
            !ok(n.stroke.weight) || !ok(n.opacity))
            return false;
        if (n.vector)
            for (const VectorVertex& v : n.vector->get().vertices)
                if (!ok(v.position.x) || !ok(v.position.y))
                    return false;
    }
    return true;
}

TEST(SVGFiles, ImportWithTheirStructure) {
    struct Case {
        std::string file;
        Size frame;
        std::vector<Layer> top;
        std::size_t layerCount;
    };
    const std::vector<Case> cases{
        {"gradient-icon.svg", {48, 48}, {{NodeKind::group, "layer1"}}, 4},
        {"illustrator-style.svg",
         {200, 100},
         {{NodeKind::group, "Background"}, {NodeKind::group, "Shapes"}},
         7},
        {"symbolic-icon.svg",
         {16, 16},
         {{NodeKind::vector, "Vector"}, {NodeKind::rectangle, "Rectangle"}},
         2},
        {"sprite.svg",
         {64, 32},
         {{NodeKind::group, "badge"},
          {NodeKind::vector, "Polygon"},
          {NodeKind::vector, "Polygon"},
          {NodeKind::group, "badge"}},
         6},
        {"cdata-style.svg", {24, 24}, {{NodeKind::vector, "Vector"}}, 1},
    };
    for (const Case& c : cases) {
        const std::string text = readData(c.file);
        EXPECT_TRUE(isSVG(text)) << c.file;
        const ImportedSVG svg = imported(text);
        EXPECT_EQ(svg.document.node(svg.frame)->size, c.frame) << c.file;
        EXPECT_EQ(outline(svg, svg.frame), c.top) << c.file;
        EXPECT_EQ(svg.document.descendants(svg.frame).size(), c.layerCount) << c.file;
        EXPECT_TRUE(allFinite(svg)) << c.file;
    }
}

TEST(SVGFiles, GradientsBorrowStopsAndKeepTheirOwnPlacement) {
    const ImportedSVG svg = imported(readData("gradient-icon.svg"));
    const NodeID layer = svg.document.children(svg.frame).at(0);
    const std::vector<Node> shapes = layers(svg, layer);
    ASSERT_EQ(outline(svg, layer), (std::vector<Layer>{{NodeKind::vector, "folder-body"},
                                                       {NodeKind::rectangle, "highlight"},
                                                       {NodeKind::ellipse, "dot"}}));
    const Paint body = shapes[0].fills->at(0);
    EXPECT_EQ(body.kind, PaintKind::linearGradient);
    ASSERT_EQ(body.stops.size(), 2u);
    EXPECT_EQ(body.stops[0].color, (RGBA{0x52 / 255.0, 0x94 / 255.0, 0xe2 / 255.0, 1}));
    // From (24, 6) to (24, 42) in user space, moved up by the layer's translate(0,-1), over the
    // body's box from (6, 8) to (42, 41).
    EXPECT_TRUE(near(body.gradientHandles[0], {0.5, -3.0 / 33}, 1e-6));
    EXPECT_TRUE(near(body.gradientHandles[1], {0.5, 33.0 / 33}, 1e-6));
    EXPECT_EQ(shapes[0].strokes->size(), 1u);
    EXPECT_EQ(shapes[0].stroke.join, StrokeJoin::round);

    const Paint shine = shapes[1].fills->at(0);
    EXPECT_EQ(shine.kind, PaintKind::radialGradient);
    EXPECT_TRUE(near(shine.gradientHandles[0], {0.5, 0.3}, 1e-12));
    EXPECT_TRUE(near(shine.gradientHandles[2], {1.1, 0.3}, 1e-12));
    EXPECT_EQ(shapes[1].corners, CornerRadii::all(2));

    EXPECT_EQ(shapes[2].fills->at(0), Paint::solid({1, 1, 1, 1}, 0.8));
}

TEST(SVGFiles, StyleSheetClassesAndScaledStrokes) {
    const ImportedSVG svg = imported(readData("illustrator-style.svg"));
    const std::vector<NodeID> groups = svg.document.children(svg.frame);
    const std::vector<Node> background = layers(svg, groups.at(0));
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0].opacity, 0.5);
    EXPECT_EQ(background[0].size, (Size{200, 100}));

    const std::vector<Node> shapes = layers(svg, groups.at(1));
    ASSERT_EQ(outline(svg, groups.at(1)), (std::vector<Layer>{{NodeKind::vector, "Polygon"},
                                                              {NodeKind::vector, "Vector"},
                                                              {NodeKind::vector, "Ellipse"},
                                                              {NodeKind::vector, "Line"}}));
    const Node& dashed = shapes[1];
    EXPECT_TRUE(dashed.fills->empty());
    EXPECT_EQ(dashed.stroke.weight, 2);
    EXPECT_EQ(dashed.stroke.dashes, (std::vector<double>{6, 3}));
}

TEST(SVGFiles, CurrentColorIsBlackAndCDATASheetsAreIgnored) {
    const ImportedSVG icon = imported(readData("symbolic-icon.svg"));
    const std::vector<Node> made = layers(icon);
    EXPECT_EQ(made.at(0).fills->at(0), Paint::solid({0, 0, 0, 1}, 1));
    EXPECT_EQ(made.at(0).vector->get().regions.at(0).windingRule, WindingRule::evenOdd);
    EXPECT_EQ(made.at(1).opacity, 0.35);

    const ImportedSVG check = imported(readData("cdata-style.svg"));
    EXPECT_EQ(layers(check).at(0).fills->at(0), Paint::solid({0, 0, 0, 1}, 1));
}

} // namespace
} // namespace pelto::SVGImport::test
