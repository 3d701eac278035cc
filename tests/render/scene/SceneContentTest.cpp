#include "SceneFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace pelto {
namespace scenecontenttest {

using namespace scenetest;

LayoutGrid columnGrid(std::int64_t count, double section, double gutter, LayoutGridAlignment alignment,
                      double offset = 0) {
    LayoutGrid g;
    g.pattern = LayoutGridPattern::columns;
    g.color = red;
    g.count = count;
    g.sectionSize = section;
    g.gutter = gutter;
    g.alignment = alignment;
    g.offset = offset;
    return g;
}

TEST(SceneContent, ColumnAndRowGridsPlaceTheirBands) {
    struct Case {
        const char* name;
        LayoutGrid grid;
        std::vector<int> painted, clear; ///< positions along the grid's axis
    };
    LayoutGrid rows = columnGrid(2, 100, 20, LayoutGridAlignment::max, 10);
    rows.pattern = LayoutGridPattern::rows;
    const Case cases[] = {
        {"five columns of 50, gutter 10, centred in 400: from 55 in steps of 60",
         columnGrid(5, 50, 10, LayoutGridAlignment::center),
         {55, 104, 115, 164, 295, 344},
         {54, 105, 114, 345}},
        {"stretched columns share what the offsets leave",
         columnGrid(2, 0, 20, LayoutGridAlignment::stretch, 10),
         {10, 189, 210, 389},
         {9, 190, 209, 390}},
        {"columns at the start",
         columnGrid(3, 20, 5, LayoutGridAlignment::min, 7),
         {7, 26, 32, 76},
         {6, 27, 77}},
        {"a stretched grid whose offset eats the width draws nothing",
         columnGrid(3, 20, 5, LayoutGridAlignment::stretch, 200),
         {},
         {0, 100, 200, 399}},
        {"rows at the end", rows, {170, 269, 290, 389}, {169, 270, 289, 390}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::frame, {{0, 0}, {400, 400}},
                  [&](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{c.grid}; });
        Surface s(400, 400);
        scene.render(s);
        const bool columns = c.grid.pattern == LayoutGridPattern::columns;
        for (int at : c.painted)
            EXPECT_EQ(columns ? s.at(at, 200) : s.at(200, at), opaque(1, 0, 0)) << c.name << " at " << at;
        for (int at : c.clear)
            EXPECT_EQ(columns ? s.at(at, 200) : s.at(200, at), clearPx) << c.name << " at " << at;
    }
}

// A count from a file may be anything: only the bands over the tile are drawn, and bands closer
// than a device pixel as one span of their mean alpha, so ten billion columns draw at once.
TEST(SceneContent, HugeColumnCountsDrawOnlyWhatTheTileShows) {
    constexpr std::int64_t tenBillion = 10'000'000'000;
    struct Case {
        const char* name;
        LayoutGrid grid;
        std::vector<std::pair<int, Px>> expected; ///< position along the axis, pixel
    };
    LayoutGrid rows = columnGrid(tenBillion, 0, 0, LayoutGridAlignment::stretch);
    rows.pattern = LayoutGridPattern::rows;
    LayoutGrid piled = columnGrid(tenBillion, 10, -10, LayoutGridAlignment::min);
    piled.color = red.withAlpha(0.1);
    const Case cases[] = {
        {"stretched without gutters: the whole width",
         columnGrid(tenBillion, 0, 0, LayoutGridAlignment::stretch),
         {{0, opaque(1, 0, 0)}, {128, opaque(1, 0, 0)}, {255, opaque(1, 0, 0)}}},
        {"stretched rows likewise", rows, {{0, opaque(1, 0, 0)}, {255, opaque(1, 0, 0)}}},
        {"one pixel wide, one apart: every other pixel",
         columnGrid(tenBillion, 1, 1, LayoutGridAlignment::min),
         {{0, opaque(1, 0, 0)}, {1, clearPx}, {200, opaque(1, 0, 0)}, {201, clearPx}}},
        {"half covered: half the alpha",
         columnGrid(tenBillion, 1e-9, 1e-9, LayoutGridAlignment::min),
         {{5, premultiplied(red.withAlpha(0.5))}, {25, clearPx}}},
        {"all at one place: their alphas composited", piled, {{5, opaque(1, 0, 0)}, {15, clearPx}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::frame, {{0, 0}, {256, 256}},
                  [&](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{c.grid}; });
        Surface s(256, 256);
        scene.render(s);
        const bool columns = c.grid.pattern == LayoutGridPattern::columns;
        for (const auto& [at, pixel] : c.expected)
            EXPECT_TRUE(near(columns ? s.at(at, 100) : s.at(100, at), pixel, 2)) << c.name << " at " << at;
    }
}

TEST(SceneContent, SquareGridsFinerThanThreePixelsAreLeftOut) {
    struct Case {
        const char* name;
        double scale;
        bool drawn;
    };
    const Case cases[] = {{"section 2 at scale 1", 1, false}, {"section 2 at scale 1.5", 1.5, true}};
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::frame, {{0, 0}, {40, 40}}, [](Node& n) {
            LayoutGrid g;
            g.pattern = LayoutGridPattern::grid;
            g.sectionSize = 2;
            g.color = red;
            n.layoutGrids = std::vector<LayoutGrid>{g};
        });
        Surface s(40, 40);
        scene.render(s, c.scale);
        // Lines one device pixel wide at x = 0, 3, 6, … pixels.
        EXPECT_EQ(s.at(3, 20).a != 0, c.drawn) << c.name;
        EXPECT_EQ(s.at(4, 20).a, 0) << c.name << ": between lines";
    }
}

TEST(SceneContent, OnlyFrameLikeLayersShowTheirGridsAndOnlyWhenAsked) {
    struct Case {
        const char* name;
        NodeKind kind;
        bool option;
        bool drawn;
    };
    const Case cases[] = {
        {"frame", NodeKind::frame, true, true},
        {"component", NodeKind::component, true, true},
        {"frame with grids turned off", NodeKind::frame, false, false},
        {"section", NodeKind::section, true, false},
        {"rectangle", NodeKind::rectangle, true, false},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(c.kind, {{0, 0}, {40, 40}}, [](Node& n) {
            n.layoutGrids = std::vector<LayoutGrid>{columnGrid(1, 10, 0, LayoutGridAlignment::min, 0)};
        });
        RenderOptions options;
        options.showLayoutGrids = c.option;
        Surface s(40, 40);
        scene.render(s, options);
        EXPECT_EQ(s.at(5, 20).a != 0, c.drawn) << c.name;
    }
}

TEST(SceneContent, OutlineModeOutlinesShapesButNotGroups) {
    Scene scene;
    const NodeID group = scene.add(NodeKind::group, {{0, 0}, {40, 40}});
    scene.add(group, NodeKind::rectangle, {{5, 5}, {10, 10}},
              [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
    scene.add(group, NodeKind::ellipse, {{25, 25}, {10, 10}},
              [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
    scene.add(NodeKind::text, {{0, 50}, {30, 10}}, [](Node& n) {
        TextStyle style;
        style.fontSize = 4;
        n.text = TextData(u"Tiny", style);
        n.fills = std::vector<Paint>{solidPaint(red)};
    });
    RenderOptions options;
    options.outlineMode = true;
    Surface s(60, 60);
    scene.render(s, options);
    EXPECT_GT(s.at(5, 10).a, 0) << "the rectangle's left edge";
    EXPECT_EQ(s.at(10, 10), clearPx) << "the rectangle's inside";
    EXPECT_GT(s.at(30, 25).a, 0) << "the ellipse's top";
    EXPECT_EQ(s.at(30, 5), clearPx) << "no outline of the group's box";
    EXPECT_GT(s.at(15, 50).a, 0) << "small text is outlined as its box";
    EXPECT_EQ(s.at(15, 55), clearPx) << "inside the text's box";
    const Px outline = s.at(5, 10);
    EXPECT_LT(outline.r, 120) << "outlines are drawn in slate, not in the fills";
}

TEST(SceneContent, TextUnderAPixelAndABitIsAToneOfItsFill) {
    struct Case {
        const char* name;
        double scale;
        bool runs;
        Paint fill;
        bool greeked;
    };
    const Case cases[] = {
        {"10-point type one pixel tall", 0.1, false, solidPaint(red), true},
        {"the same type at full size", 1, false, solidPaint(red), false},
        {"with style runs", 0.1, true, solidPaint(red), false},
        {"with a gradient fill", 0.1, false,
         Paint::gradient(PaintKind::linearGradient, {GradientStop(0, red), GradientStop(1, red)}), false},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.add(NodeKind::text, {{0, 0}, {400, 400}}, [&](Node& n) {
            TextStyle style;
            style.fontSize = 10;
            TextData text(u"Hello", style);
            if (c.runs) {
                TextStyle bold = style;
                bold.fontStyle = "Bold";
                text.runs = {TextRun{2, style}, TextRun{3, bold}};
            }
            n.text = text;
            n.fills = std::vector<Paint>{c.fill};
        });
        Surface s(40, 40);
        // Culled and sized at `scale`, drawn at one pixel per unit so that the block is visible.
        SceneRenderer::shared().renderPage(scene.doc, scene.page, s.cr(), {{0, 0}, {40, 40}}, c.scale, {});
        const Px tone = premultiplied({1, 0, 0, 0.35});
        EXPECT_EQ(near(s.at(20, 20), tone), c.greeked) << c.name << ": " << s.at(20, 20);
    }
}

} // namespace scenecontenttest
} // namespace pelto
