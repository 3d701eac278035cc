// The overlay's display lists as geometry: the shapes each layer would draw and the texts with their
// frames, for the edge cases of the pixel grid, selection, handles, size pill, marquee, trails,
// width handle, grid cells, smart-selection marks, frame labels and measurements. Text is measured
// by a fixed-width stand-in (3 points a character, ascender 12, descender −3).

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/OverlayPainter.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/EditorHooks.h"
#include "render/image/ImageCodec.h"
#include "ui/foundation/DSColor.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace pelto {

// Readable failures: shapes print as their geometry.
void PrintTo(const OverlayShape& s, std::ostream* os) {
    switch (s.kind) {
    case OverlayShape::Kind::polyline:
        *os << (s.closed ? "closed" : "open") << "[";
        for (const Point p : s.points) {
            *os << "(" << p.x << "," << p.y << ")";
        }
        *os << "]";
        break;
    case OverlayShape::Kind::ellipse:
    case OverlayShape::Kind::roundedRect:
        *os << (s.kind == OverlayShape::Kind::ellipse ? "ellipse" : "rounded") << "(" << s.rect.origin.x
            << "," << s.rect.origin.y << " " << s.rect.size.width << "x" << s.rect.size.height << " r"
            << s.radius << ")";
        break;
    case OverlayShape::Kind::path:
        *os << "path";
        break;
    }
}

void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height << ")";
}

} // namespace pelto

namespace pelto::overlaytest {

using L = OverlayLayerId;
using Shape = OverlayShape;

class FixedFonts final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont) const override {
        double n = 0;
        for (const char c : text) {
            n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1; // code points
        }
        return 3 * n;
    }
    double ascender(OverlayFont) const override { return 12; }
    double descender(OverlayFont) const override { return -3; }
};

struct OverlayFixture : ::testing::Test {
    Document doc;
    NodeID page = doc.pages().front();
    CanvasOverlay overlay{std::make_shared<FixedFonts>()};
    OverlayInputs in;
    Size view{800, 600};

    OverlayFixture() {
        in.document = &doc;
        in.page = page;
    }
    NodeID add(NodeKind kind, const Rect& frame, NodeID parent, const std::string& name = "Layer",
               const std::function<void(Node&)>& more = {}) {
        return doc.create(kind, name, parent, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
            n.size = frame.size;
            if (more) {
                more(n);
            }
        });
    }
    NodeID add(NodeKind kind, const Rect& frame) { return add(kind, frame, page); }
    void select(std::vector<NodeID> ids, std::optional<SelectionBox> box = std::nullopt) {
        in.selection = std::move(ids);
        if (!box) {
            const Rect b = doc.absoluteBounds(std::span<const NodeID>(in.selection));
            box = SelectionBox{AffineTransform::translation(b.minX(), b.minY()), b.size};
        }
        in.selectionBox = box;
    }
    const std::vector<Shape>& path(L id) const { return overlay.layer(id).path; }
    void update() { overlay.update(in, view); }
};

Shape quad(Point a, Point b, Point c, Point d) {
    return Shape::polyline({a, b, c, d}, true);
}

Shape rect(double x, double y, double w, double h) {
    return quad({x, y}, {x + w, y}, {x + w, y + h}, {x, y + h});
}

double length(const Shape& s) {
    return (s.points.at(1) - s.points.at(0)).length();
}

TEST(OverlayFormat, Values) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::string> cases[] = {
        {12, "12"},
        {-3, "-3"},
        {12.346, "12.35"},
        {0.5, "0.5"},
        {40.5, "40.5"},
        {-0.004, "0"}, // rounds to zero: an integer, no sign
        {100.004, "100"},
        {12345.67, "12345.7"}, // six significant digits
        {1234567.5, "1.23457e+06"},
        {4611686018427387904.0, "4611686018427387904"}, // 2^62: whole and in range
        {1e19, "1e+19"},                                // beyond 64 bits: no integer conversion
        {-1e300, "-1e+300"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(CanvasOverlay::format(value), text) << value;
    }
}

TEST_F(OverlayFixture, PixelGridFromZoomFour) {
    in.showPixelGrid = true;
    view = {20, 8};
    in.viewport = {3.99, {0.3, 0}};
    update();
    EXPECT_TRUE(overlay.layer(L::pixelGrid).hidden);

    in.viewport = {4, {0.3, 0}};
    update();
    ASSERT_FALSE(overlay.layer(L::pixelGrid).hidden);
    // Page x from 0.3 to 5.3: lines at 0 … 5, the first at floor of the left edge, unrounded.
    std::vector<Shape> expected;
    for (int x = 0; x <= 5; ++x) {
        expected.push_back(Shape::segment({(x - 0.3) * 4, 0}, {(x - 0.3) * 4, 8}));
    }
    for (int y = 0; y <= 2; ++y) {
        expected.push_back(Shape::segment({0, y * 4.0}, {20, y * 4.0}));
    }
    EXPECT_EQ(path(L::pixelGrid), expected);

    in.showPixelGrid = false;
    update();
    EXPECT_TRUE(overlay.layer(L::pixelGrid).hidden);
    EXPECT_EQ(path(L::pixelGrid), expected) << "a hidden grid keeps its last path";
}

TEST_F(OverlayFixture, OutlinesAndColoursOfMixedSelections) {
    in.viewport = {2, {0, 0}};
    const NodeID component = add(NodeKind::component, {{0, 0}, {10, 10}});
    const NodeID box = add(NodeKind::rectangle, {{20, 0}, {10, 5}});
    const NodeID instance = add(NodeKind::instance, {{40, 0}, {10, 10}});

    select({component, box});
    update();
    EXPECT_EQ(path(L::componentOutlines), (std::vector{rect(0, 0, 20, 20)}));
    // The rectangle, then the union box in the accent colour because one layer is not a component.
    EXPECT_EQ(path(L::outlines), (std::vector{rect(40, 0, 20, 10), rect(0, 0, 60, 20)}));
    EXPECT_EQ(overlay.layer(L::sizePill).fill, OverlayColor::accent);

    select({component, instance});
    update();
    EXPECT_EQ(path(L::componentOutlines),
              (std::vector{rect(0, 0, 20, 20), rect(80, 0, 20, 20), rect(0, 0, 100, 20)}));
    EXPECT_TRUE(path(L::outlines).empty());
    EXPECT_EQ(overlay.layer(L::sizePill).fill, OverlayColor::component);

    // Stale ids are skipped without a trace.
    select({NodeID{987654}, box});
    update();
    EXPECT_EQ(path(L::outlines).front(), rect(40, 0, 20, 10));
}

TEST_F(OverlayFixture, AtMostTwoThousandOutlines) {
    std::vector<NodeID> ids;
    for (int i = 0; i < 2001; ++i) {
        ids.push_back(add(NodeKind::rectangle, {{i * 2.0, 0}, {1, 1}}));
    }
    select(ids);
    update();
    ASSERT_EQ(path(L::outlines).size(), 2001u) << "2000 outlines and the union box";
    EXPECT_EQ(path(L::outlines)[1999], rect(3998, 0, 1, 1));
    EXPECT_EQ(path(L::outlines).back(), rect(0, 0, 4001, 1)) << "the box covers the whole selection";
}

TEST_F(OverlayFixture, HandlesTurnWithTheBoxAndVanishWhenSmall) {
    const NodeID r = add(NodeKind::rectangle, {{100, 100}, {40, 20}});
    const double angle = std::numbers::pi / 6;
    const auto turned = [&](double w, double h) {
        return SelectionBox{
            AffineTransform::rotation(angle).concatenating(AffineTransform::translation(100, 100)), {w, h}};
    };
    select({r}, turned(40, 20));
    in.radiusHandles = {{4, 4}};
    update();
    const auto& handles = path(L::handles);
    ASSERT_EQ(handles.size(), 5u) << "four corner squares, one radius dot";
    const AffineTransform T = turned(40, 20).transform;
    const Point corners[] = {T.apply(Point{0, 0}), T.apply(Point{40, 0}), T.apply(Point{40, 20}),
                             T.apply(Point{0, 20})};
    for (int i = 0; i < 4; ++i) {
        const auto& sq = handles[static_cast<std::size_t>(i)].points;
        ASSERT_EQ(sq.size(), 4u);
        Point centre{0, 0};
        for (const Point p : sq) {
            centre = centre + p * 0.25;
        }
        EXPECT_NEAR(centre.x, corners[i].x, 1e-9);
        EXPECT_NEAR(centre.y, corners[i].y, 1e-9);
        const Point edge = sq[1] - sq[0];
        EXPECT_NEAR(std::atan2(edge.y, edge.x), angle, 1e-9) << "the square turns with the box";
        EXPECT_NEAR(edge.length(), 8, 1e-9);
    }
    EXPECT_EQ(handles[4], Shape::dot(T.apply(Point{4, 4})));

    // Longer on-screen side 12: no squares, the radius dot stays.
    select({r}, turned(12, 6));
    update();
    ASSERT_EQ(path(L::handles).size(), 1u);
    EXPECT_EQ(path(L::handles)[0].kind, Shape::Kind::ellipse);

    // A view-only editor shows no handles at all.
    in.canEdit = false;
    select({r}, turned(40, 20));
    update();
    EXPECT_TRUE(path(L::handles).empty());
}

TEST_F(OverlayFixture, LineHandlesAndHover) {
    const NodeID line = add(NodeKind::line, {{10, 10}, {50, 0}});
    select({line}, SelectionBox{AffineTransform::translation(10, 10), {50, 0}});
    in.hovered = line;
    update();
    EXPECT_EQ(path(L::handles), (std::vector{Shape::dot({10, 10}), Shape::dot({60, 10})}));
    EXPECT_EQ(path(L::hover), (std::vector{Shape::segment({10, 10}, {60, 10})})) << "a bare segment";
    EXPECT_EQ(path(L::outlines), (std::vector{Shape::segment({10, 10}, {60, 10})}));

    // No hover while dragging; a component's hover outline is component-coloured.
    in.isDragging = true;
    update();
    EXPECT_TRUE(path(L::hover).empty());
    in.isDragging = false;
    in.hovered = add(NodeKind::instance, {{0, 0}, {5, 5}});
    update();
    EXPECT_EQ(path(L::hover), (std::vector{rect(0, 0, 5, 5)}));
    EXPECT_EQ(overlay.layer(L::hover).stroke, OverlayColor::component);
    // A shape's hover is its own outline.
    in.hovered = add(NodeKind::ellipse, {{0, 0}, {5, 5}});
    update();
    ASSERT_EQ(path(L::hover).size(), 1u);
    EXPECT_EQ(path(L::hover)[0].kind, Shape::Kind::path);
    EXPECT_EQ(overlay.layer(L::hover).stroke, OverlayColor::accent);
}

TEST_F(OverlayFixture, SizePillTexts) {
    struct Case {
        NodeKind kind;
        SizingMode h;
        SizingMode v;
        std::optional<TextAutoResize> autoResize;
        std::string label;
    };
    const Case cases[] = {
        {NodeKind::frame, SizingMode::hug, SizingMode::fill, {}, "100 Hug \u00D7 40.5 Fill"},
        {NodeKind::text, SizingMode::fixed, SizingMode::fixed, TextAutoResize::widthAndHeight,
         "100 Hug \u00D7 40.5 Hug"},
        {NodeKind::text, SizingMode::fixed, SizingMode::fixed, TextAutoResize::none, "100 \u00D7 40.5"},
        {NodeKind::text, SizingMode::fixed, SizingMode::fixed, TextAutoResize::height, "100 \u00D7 40.5 Hug"},
        {NodeKind::frame, SizingMode::fixed, SizingMode::fixed, {}, "100 \u00D7 40.5"},
    };
    for (const Case& c : cases) {
        const NodeID id = add(c.kind, {{10, 20}, {100, 40.5}}, page, "Layer", [&](Node& n) {
            n.sizingH = c.h;
            n.sizingV = c.v;
            if (c.autoResize) {
                TextData text;
                text.autoResize = *c.autoResize;
                n.text = text;
            }
        });
        select({id});
        update();
        ASSERT_TRUE(overlay.sizeText().has_value()) << c.label;
        EXPECT_EQ(overlay.sizeText()->text, c.label);
    }
    // Geometry: centred under the box, 8 points below its lowest corner, 24 high, text inset by 4.
    const double pw = 3.0 * 10 + 16; // "100 × 40.5": 10 characters
    ASSERT_EQ(path(L::sizePill).size(), 1u);
    EXPECT_EQ(path(L::sizePill)[0],
              Shape::roundedRect({{std::round(60 - pw / 2), std::round(60.5 + 8)}, {pw, 24}}, 4));
    EXPECT_EQ(overlay.sizeText()->frame, (Rect{{std::round(60 - pw / 2), 73}, {pw, 16}}));
    EXPECT_FALSE(overlay.layer(L::sizePill).hidden);

    in.showDimensions = false;
    update();
    EXPECT_FALSE(overlay.sizeText().has_value());
    EXPECT_TRUE(overlay.layer(L::sizePill).hidden);
}

TEST_F(OverlayFixture, TextEditingHidesHandlesAndPill) {
    const NodeID text = add(NodeKind::text, {{0, 0}, {50, 20}});
    select({text});
    in.textEdit = text;
    in.textOverlay =
        TextOverlay{AffineTransform::identity(), Rect{{10, 2}, {0, 16}}, {Rect{{0, 2}, {10, 16}}}};
    in.viewport = {2, {0, 0}};
    update();
    EXPECT_TRUE(path(L::handles).empty());
    EXPECT_FALSE(overlay.sizeText().has_value());
    // A caret 1.5 points wide on screen whatever the zoom, the selected range and the text box.
    ASSERT_EQ(path(L::caret).size(), 1u);
    EXPECT_EQ(path(L::caret)[0], rect(20 - 0.75, 4, 1.5, 32));
    EXPECT_FALSE(overlay.layer(L::caret).hidden);
    EXPECT_EQ(path(L::textSelection), (std::vector{rect(0, 4, 20, 32)}));
    EXPECT_EQ(path(L::outlines).back(), rect(0, 0, 100, 40));

    in.textOverlay.reset();
    in.textEdit.reset();
    update();
    EXPECT_TRUE(overlay.layer(L::caret).hidden);
}

TEST_F(OverlayFixture, FlowLiftHidesTheSelectionOnly) {
    const NodeID a = add(NodeKind::rectangle, {{0, 0}, {10, 10}});
    const NodeID b = add(NodeKind::rectangle, {{20, 0}, {10, 10}});
    select({a, b});
    in.hovered = a;
    in.marquee = Rect{{0, 0}, {5, 5}};
    in.snapGuides = {{{0, 0}, {0, 10}}};
    overlay.hidesSelection = true;
    update();
    EXPECT_TRUE(path(L::handles).empty());
    EXPECT_FALSE(overlay.sizeText().has_value());
    EXPECT_EQ(path(L::outlines), (std::vector{rect(0.5, 0.5, 4, 4)})) << "only the marquee's outline";
    EXPECT_FALSE(path(L::hover).empty());
    EXPECT_FALSE(path(L::guides).empty());
}

TEST_F(OverlayFixture, MarqueeSnapLinesTrailsAndWidth) {
    in.viewport = {2, {10, 0}};
    in.marquee = Rect{{10, 10}, {20, 5}};
    in.snapGuides = {{{10.3, 0}, {10.3, 20}}};
    update();
    EXPECT_EQ(path(L::fillTint), (std::vector{rect(0, 20, 40, 10)}));
    EXPECT_EQ(path(L::outlines), (std::vector{rect(0.5, 20.5, 39, 9)}));
    // (10.3 − 10) · 2 = 0.6 rounds to 1, plus 0.5: crosses of ±3 at both ends.
    EXPECT_EQ(
        path(L::guides),
        (std::vector{Shape::segment({1.5, 0.5}, {1.5, 40.5}), Shape::segment({-1.5, -2.5}, {4.5, 3.5}),
                     Shape::segment({-1.5, 3.5}, {4.5, -2.5}), Shape::segment({-1.5, 37.5}, {4.5, 43.5}),
                     Shape::segment({-1.5, 43.5}, {4.5, 37.5})}));

    in = OverlayInputs{};
    in.document = &doc;
    in.lassoPoints = {{0, 0}, {10, 0}, {10, 10}};
    update();
    EXPECT_EQ(path(L::outlines), (std::vector{Shape::polyline({{0, 0}, {10, 0}, {10, 10}}, true)}))
        << "lasso: closed";
    in.erasing = true;
    update();
    EXPECT_EQ(path(L::guides), (std::vector{Shape::polyline({{0, 0}, {10, 0}, {10, 10}}, false)}))
        << "eraser: open, in the red guide colour";
    EXPECT_TRUE(path(L::outlines).empty());

    in = OverlayInputs{};
    in.document = &doc;
    in.widthHover = WidthHover{{100, 100}, {0, 1}, 0};
    update();
    EXPECT_EQ(path(L::widthLine), (std::vector{Shape::segment({100, 106}, {100, 94})}))
        << "12 points at width 0";
    EXPECT_EQ(path(L::widthDot), (std::vector{Shape::dot({100, 100})}));
    EXPECT_EQ(path(L::widthHandle).size(), 2u);
    ASSERT_TRUE(overlay.widthText().has_value());
    EXPECT_EQ(overlay.widthText()->text, "0");
    EXPECT_EQ(path(L::widthPill), (std::vector{Shape::roundedRect({{110, 88}, {13, 24}}, 4)}));
    in.widthHover.reset();
    update();
    EXPECT_TRUE(path(L::widthLine).empty());
    EXPECT_FALSE(overlay.widthText().has_value());
    EXPECT_TRUE(overlay.layer(L::widthPill).hidden);
}

TEST_F(OverlayFixture, GridCells) {
    const NodeID grid = add(NodeKind::frame, {{10, 20}, {200, 100}}, page, "Grid", [](Node& n) {
        n.layout.mode = LayoutMode::grid;
        n.layout.columns = {GridTrack{}, GridTrack{}};
        n.layout.rows = {GridTrack{}};
    });
    const NodeID child = add(NodeKind::rectangle, {{0, 0}, {10, 10}}, grid);
    select({child});
    update();
    EXPECT_FALSE(overlay.layer(L::gridCells).hidden) << "a selected child shows its parent's cells";
    // Two columns and a row: three vertical and two horizontal lines.
    EXPECT_EQ(path(L::gridCells).size(), 5u);
    for (const Shape& s : path(L::gridCells)) {
        for (const Point p : s.points) {
            EXPECT_GE(p.x, 10);
            EXPECT_LE(p.x, 210);
            EXPECT_GE(p.y, 20);
            EXPECT_LE(p.y, 120);
        }
    }
    // While text is edited no cells are drawn; a frame that no longer lays out a grid has none.
    in.textEdit = child;
    update();
    EXPECT_TRUE(overlay.layer(L::gridCells).hidden);
    in.textEdit.reset();
    doc.mutate(grid, [](Node& n) { n.layout.mode = LayoutMode::vertical; });
    update();
    EXPECT_TRUE(path(L::gridCells).empty());
    EXPECT_TRUE(overlay.layer(L::gridCells).hidden);
}

TEST_F(OverlayFixture, RulerGuides) {
    const NodeID frame = add(NodeKind::frame, {{100, 50}, {200, 100}}, page, "F", [](Node& n) {
        n.guides = std::vector<Guide>{{GuideAxis::x, 20}, {GuideAxis::y, 10}};
    });
    (void)frame;
    doc.mutate(page, [](Node& n) { n.guides = std::vector<Guide>{{GuideAxis::y, 30.2}}; });
    in.viewport = {1, {0, 0}};
    update();
    EXPECT_TRUE(path(L::guides).empty()) << "only with the rulers shown";
    in.showRulers = true;
    update();
    EXPECT_EQ(path(L::guides),
              (std::vector{Shape::segment({0, 30.5}, {800, 30.5}), Shape::segment({120.5, 50}, {120.5, 150}),
                           Shape::segment({100, 60.5}, {300, 60.5})}));
}

// ---- Smart selection marks

SmartSelection row(double gapOverlap = 20) {
    SmartSelection s;
    s.axis = SmartSelection::Axis::horizontal;
    s.ids = {NodeID{1}, NodeID{2}, NodeID{3}};
    s.frames = {Rect{{0, 0}, {20, gapOverlap}}, Rect{{36, 0}, {20, gapOverlap}},
                Rect{{72, 0}, {20, gapOverlap}}};
    s.gap = 16;
    return s;
}

TEST_F(OverlayFixture, SmartSelectionHandlesAndGapBars) {
    in.smartSelection = row();
    update();
    EXPECT_EQ(path(L::smartRings),
              (std::vector{Shape::dot({10, 10}), Shape::dot({46, 10}), Shape::dot({82, 10})}));
    EXPECT_TRUE(path(L::smartDots).empty());
    // Overlap 20 at zoom 1: half length 2.4 raised to 5; vertical bars on pixel centres.
    EXPECT_EQ(path(L::smartGaps),
              (std::vector{Shape::segment({28.5, 5}, {28.5, 15}), Shape::segment({64.5, 5}, {64.5, 15})}));
    EXPECT_TRUE(overlay.layer(L::valuePill).hidden);

    in.smartHover = OverlayInputs::SmartHover{1, false};
    update();
    EXPECT_EQ(path(L::smartDots), (std::vector{Shape::dot({46, 10})}));
    EXPECT_EQ(path(L::smartRings).size(), 2u);

    in.viewport = {10, {0, 0}};
    update();
    ASSERT_EQ(path(L::smartGaps).size(), 2u);
    EXPECT_DOUBLE_EQ(length(path(L::smartGaps)[0]), 20) << "half length 24 lowered to 10";
}

TEST_F(OverlayFixture, SmartSelectionValuePill) {
    in.smartSelection = row();
    in.smartHover = OverlayInputs::SmartHover{0, true};
    update();
    ASSERT_TRUE(overlay.valueText().has_value());
    EXPECT_EQ(overlay.valueText()->text, "16");
    EXPECT_EQ(overlay.layer(L::valuePill).fill, OverlayColor::measure);
    // Centred 14 points below the bar's lower end (y 15): 12 + 6 wide, 24 high.
    EXPECT_EQ(path(L::valuePill), (std::vector{Shape::roundedRect({{std::round(28 - 9), 17}, {18, 24}}, 4)}));

    in.smartHover = OverlayInputs::SmartHover{1, true};
    update();
    EXPECT_FALSE(overlay.valueText().has_value()) << "the second gap carries no pill";

    in.smartGapValue = 24.5;
    update();
    ASSERT_TRUE(overlay.valueText().has_value()) << "a dragged gap shows under the first gap";
    EXPECT_EQ(overlay.valueText()->text, "24.5");
    EXPECT_EQ(path(L::valuePill)[0].rect.midX(), 28);

    in.dragLabel = Interaction::DragLabel{"Radius 12", {100, 50}};
    update();
    EXPECT_EQ(overlay.valueText()->text, "Radius 12");
    EXPECT_EQ(overlay.layer(L::valuePill).fill, OverlayColor::accent);
    EXPECT_EQ(path(L::valuePill)[0].rect, (Rect{{std::round(100 - 39 / 2.0), 38}, {39, 24}}));

    in = OverlayInputs{};
    update();
    EXPECT_TRUE(path(L::smartRings).empty());
    EXPECT_TRUE(path(L::smartDots).empty());
    EXPECT_TRUE(path(L::smartGaps).empty());
    EXPECT_TRUE(overlay.layer(L::valuePill).hidden);
}

TEST_F(OverlayFixture, AutoLayoutDots) {
    in.autoLayoutDots = {{NodeID{5}, {10, 10}}, {NodeID{6}, {30, 10}}};
    in.autoLayoutDotHover = NodeID{6};
    update();
    EXPECT_EQ(path(L::smartRings), (std::vector{Shape::dot({10, 10})}));
    EXPECT_EQ(path(L::smartDots), (std::vector{Shape::dot({30, 10})}));
}

// ---- Labels

TEST_F(OverlayFixture, LabelsFromTwentyFourPoints) {
    const NodeID narrow = add(NodeKind::frame, {{0, 100}, {23.9, 50}}, page, "Narrow");
    const NodeID wide = add(NodeKind::frame, {{100, 100}, {24, 50}}, page, "Wide enough");
    (void)narrow;
    update();
    ASSERT_EQ(overlay.labels().size(), 1u);
    const OverlayText& label = overlay.labels()[0];
    EXPECT_EQ(label.text, "Wide enough");
    EXPECT_TRUE(label.elide);
    // Width: the measured 11 · 3 + 2 cut to the frame's 24; gap −3 + 10 = 7 above the corner, height 15.
    EXPECT_EQ(label.frame, (Rect{{100, 100 - 7 - 15}, {24, 15}}));
    EXPECT_EQ(overlay.labelHits(), (std::vector{LabelHit{{{100, 78}, {24, 22}}, wide}}));
}

TEST_F(OverlayFixture, WhichFramesGetLabels) {
    const NodeID section = add(NodeKind::section, {{0, 100}, {400, 400}}, page, "Section");
    const NodeID inSection = add(NodeKind::frame, {{10, 50}, {100, 100}}, section, "In section");
    const NodeID frame = add(NodeKind::frame, {{500, 100}, {300, 300}}, page, "Outer");
    add(NodeKind::frame, {{10, 50}, {100, 100}}, frame, "In frame");
    const NodeID group = add(NodeKind::group, {{500, 450}, {100, 100}}, page, "Group");
    add(NodeKind::frame, {{0, 0}, {100, 100}}, group, "In group");
    add(NodeKind::frame, {{0, 500}, {100, 100}}, page, "Hidden", [](Node& n) { n.visible = false; });
    const NodeID component = add(NodeKind::component, {{200, 500}, {100, 50}}, page, "Buttons/Primary");
    const NodeID instance = add(NodeKind::instance, {{320, 500}, {100, 50}}, page, "Icons / Arrow ");
    add(NodeKind::rectangle, {{450, 500}, {100, 50}}, page, "Not a frame");
    view = {2000, 2000};
    update();
    std::vector<std::pair<NodeID, std::string>> got;
    for (std::size_t i = 0; i < overlay.labels().size(); ++i) {
        got.emplace_back(overlay.labelHits()[i].node, overlay.labels()[i].text);
    }
    EXPECT_EQ(got, (std::vector<std::pair<NodeID, std::string>>{{section, "Section"},
                                                                {inSection, "In section"},
                                                                {frame, "Outer"},
                                                                {component, "\u2756 Primary"},
                                                                {instance, "\u25C7 Arrow"}}));
}

TEST_F(OverlayFixture, LabelColoursHiddenTextAndNarrowHits) {
    const NodeID plain = add(NodeKind::frame, {{0, 100}, {100, 50}}, page, "Plain");
    const NodeID selected = add(NodeKind::frame, {{200, 100}, {100, 50}}, page, "Selected");
    const NodeID hovered = add(NodeKind::frame, {{400, 100}, {100, 50}}, page, "Hovered");
    const NodeID component = add(NodeKind::component, {{600, 100}, {100, 50}}, page, "Comp");
    const NodeID tiny = add(NodeKind::frame, {{0, 300}, {100, 50}}, page, "A"); // 3 + 2 = 5 points wide
    in.selection = {selected, component};
    in.hovered = hovered;
    overlay.hiddenLabel = plain;
    update();
    ASSERT_EQ(overlay.labels().size(), 5u);
    EXPECT_EQ(overlay.labels()[0].text, "") << "renamed in place: no text";
    EXPECT_EQ(overlay.labelHits()[0].node, plain) << "but still a hit rectangle";
    EXPECT_EQ(overlay.labels()[0].color, OverlayColor::textSecondary);
    EXPECT_EQ(overlay.labels()[1].color, OverlayColor::accent);
    EXPECT_EQ(overlay.labels()[2].color, OverlayColor::accent);
    EXPECT_EQ(overlay.labels()[3].color, OverlayColor::component) << "even when selected";
    EXPECT_EQ(overlay.labels()[4].frame.width(), 5);
    EXPECT_EQ(overlay.labelHits()[4], (LabelHit{{{0, 278}, {24, 22}}, tiny}));
}

TEST_F(OverlayFixture, LabelsTurnWithRotatedFramesAndSkipOffscreenOnes) {
    const double angle = -std::numbers::pi / 2;
    const NodeID turned = doc.create(NodeKind::frame, "Turned", page, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::rotation(angle).concatenating(AffineTransform::translation(100, 300));
        n.size = {100, 50};
    });
    add(NodeKind::frame, {{5000, 100}, {100, 50}}, page, "Far away");
    update();
    ASSERT_EQ(overlay.labels().size(), 1u);
    EXPECT_EQ(overlay.labelHits()[0].node, turned);
    EXPECT_NEAR(overlay.labels()[0].rotation, angle, 1e-12);
    EXPECT_EQ(overlay.labels()[0].frame.origin, (Point{100, 300 - 22}));
}

TEST_F(OverlayFixture, LabelWidthCacheIsBounded) {
    // One frame renamed again and again: every new text is measured once and cached, and the cache is
    // emptied whole when it has grown past its bound.
    const NodeID frame = add(NodeKind::frame, {{0, 100}, {100, 50}}, page, "Name");
    for (std::size_t i = 0; i <= CanvasOverlay::labelWidthCacheLimit + 1; ++i) {
        doc.mutate(frame, [&](Node& n) { n.name = "Name " + std::to_string(i); });
        update();
    }
    EXPECT_EQ(overlay.cachedLabelWidths(), 1u);
}

// ---- Moodboard labels

/// The moodboard syncer as the labels see it: statuses by frame and favicon files by service.
struct FakeMoodboards final : EditorMoodboards {
    std::map<NodeID, MoodboardStatus> statuses;
    std::map<MoodboardService, std::vector<std::uint8_t>> icons;
    bool searching() const override { return false; }
    void stepApplied(const std::vector<NodeID>&) override {}
    std::optional<MoodboardStatus> status(NodeID frame) const override {
        const auto it = statuses.find(frame);
        return it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const override {
        const auto it = icons.find(service);
        return it == icons.end() ? std::nullopt : std::optional(it->second);
    }
};

/// A PNG file of a `side` × `side` square in one colour.
std::vector<std::uint8_t> pngSquare(int side, std::uint32_t argb) {
    auto bitmap = Bitmap::create(side, side);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->data() +
                                                     static_cast<std::ptrdiff_t>(y) * bitmap->stride());
        std::fill(row, row + side, argb);
    }
    return ImageCodec::encodePNG(*bitmap).value();
}

struct MoodboardLabels : OverlayFixture {
    FakeMoodboards moodboards;
    NodeID board(MoodboardService service, const Rect& frame, const std::string& name = "Board") {
        return add(NodeKind::frame, frame, page, name, [&](Node& n) {
            MoodboardSource source;
            source.link.service = service;
            n.moodboard = source;
        });
    }
    MoodboardLabels() { in.moodboards = &moodboards; }
};

TEST_F(MoodboardLabels, StatusesFollowTheNamesOfMoodboardFramesOnly) {
    const NodeID loading = board(MoodboardService::arena, {{0, 100}, {300, 50}});
    const NodeID counting = board(MoodboardService::pinterest, {{0, 200}, {300, 50}});
    const NodeID failed = board(MoodboardService::folder, {{0, 300}, {300, 50}});
    const NodeID quiet = board(MoodboardService::photos, {{0, 400}, {300, 50}});
    const NodeID plain = add(NodeKind::frame, {{0, 500}, {300, 50}}, page, "Plain");
    moodboards.statuses[loading] = MoodboardStatus{0, 0, std::nullopt};
    moodboards.statuses[counting] = MoodboardStatus{3, 12, std::nullopt};
    moodboards.statuses[failed] = MoodboardStatus{3, 12, "The folder is gone"};
    moodboards.statuses[plain] = MoodboardStatus{1, 2, std::nullopt}; // not a moodboard frame: ignored
    update();
    std::vector<std::string> texts;
    for (const OverlayText& label : overlay.labels()) {
        texts.push_back(label.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Board  \u00B7  Loading\u2026", "Board  \u00B7  Loading 3 of 12",
                                               "Board  \u00B7  The folder is gone", "Board", "Plain"}));
    (void)quiet;

    in.moodboards = nullptr; // no syncer yet: plain names
    update();
    EXPECT_EQ(overlay.labels()[0].text, "Board");
}

TEST_F(MoodboardLabels, AFaviconTakesTwentyPointsOfTheLabel) {
    const NodeID web = board(MoodboardService::arena, {{100, 100}, {60, 50}});
    const NodeID local = board(MoodboardService::folder, {{300, 100}, {60, 50}});
    moodboards.icons[MoodboardService::arena] = pngSquare(32, 0xFF2060A0);
    moodboards.icons[MoodboardService::folder] = pngSquare(32, 0xFF2060A0); // a local board's is never read
    update();
    ASSERT_EQ(overlay.labels().size(), 2u);
    ASSERT_EQ(overlay.labelIcons().size(), 2u) << "a local board shows our own art";
    const LabelIcon& icon = overlay.labelIcons()[0];
    EXPECT_EQ(icon.label, 0u);
    ASSERT_NE(icon.image, nullptr);
    EXPECT_EQ(icon.image->width(), 32);
    // "Board": 5 · 3 + 2 = 17 points measured, 60 − 20 available; the icon's top is the text's top.
    EXPECT_EQ(overlay.labels()[0].frame, (Rect{{120, 78}, {17, 15}}));
    EXPECT_EQ(icon.frame, (Rect{{100, 78}, {16, 16}}));
    EXPECT_EQ(overlay.labelHits()[0], (LabelHit{{{100, 78}, {37, 22}}, web}));
    EXPECT_EQ(overlay.labels()[1].frame.origin.x, 320);
    EXPECT_EQ(overlay.labelHits()[1].node, local);
    EXPECT_EQ(overlay.labelIcons()[1].image, nullptr) << "art, not the favicon bytes";
    EXPECT_EQ(overlay.labelIcons()[1].service, MoodboardService::folder);

    in.moodboards = nullptr; // art needs no syncer; favicons do
    update();
    ASSERT_EQ(overlay.labelIcons().size(), 1u);
    EXPECT_EQ(overlay.labelIcons()[0].label, 1u);
    in.moodboards = &moodboards;
    update();

    // Narrow frames: the text gets what is left after the icon, never less than nothing.
    doc.mutate(web, [](Node& n) { n.size.width = 30; });
    update();
    EXPECT_EQ(overlay.labels()[0].frame.width(), 10);
    doc.mutate(web, [](Node& n) { n.size.width = 24; });
    update();
    EXPECT_EQ(overlay.labels()[0].frame.width(), 4);
    EXPECT_EQ(overlay.labelHits()[0].rect.width(), 24);
}

TEST_F(MoodboardLabels, FaviconFilesAreDecodedOncePerFileAndOnlyWhenSmallAndSound) {
    board(MoodboardService::arena, {{100, 100}, {200, 50}});
    board(MoodboardService::arena, {{100, 300}, {200, 50}}); // same service: same picture
    board(MoodboardService::pinterest, {{100, 500}, {200, 50}});
    moodboards.icons[MoodboardService::arena] = pngSquare(32, 0xFF2060A0);
    update();
    update();
    EXPECT_EQ(overlay.faviconDecodes(), 1);
    ASSERT_EQ(overlay.labelIcons().size(), 2u) << "no file fetched yet for the third";
    EXPECT_EQ(overlay.labelIcons()[0].label, 0u);
    EXPECT_EQ(overlay.labelIcons()[1].label, 1u);
    ASSERT_NE(overlay.labelIcons()[0].image, nullptr);
    EXPECT_EQ(overlay.labelIcons()[0].image, overlay.labelIcons()[1].image);

    // A new file replaces the picture; a large picture is decoded small.
    moodboards.icons[MoodboardService::arena] = pngSquare(256, 0xFFA02060);
    update();
    EXPECT_EQ(overlay.faviconDecodes(), 2);
    ASSERT_EQ(overlay.labelIcons().size(), 2u);
    EXPECT_EQ(overlay.labelIcons()[0].image->width(), CanvasOverlay::faviconPixels);

    // Damaged bytes: no icon, the whole width for the text, and no second try for the same bytes.
    std::vector<std::uint8_t> damaged = pngSquare(32, 0xFF2060A0);
    damaged.resize(damaged.size() / 2);
    moodboards.icons[MoodboardService::arena] = damaged;
    update();
    update();
    EXPECT_EQ(overlay.faviconDecodes(), 3);
    EXPECT_TRUE(overlay.labelIcons().empty());
    EXPECT_EQ(overlay.labels()[0].frame.origin.x, 100);

    // Not an image the codec reads (an icon file): none.
    moodboards.icons[MoodboardService::arena] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    update();
    EXPECT_TRUE(overlay.labelIcons().empty());

    // A file past the size bound is never handed to a decoder.
    const int before = overlay.faviconDecodes();
    std::vector<std::uint8_t> huge = pngSquare(32, 0xFF2060A0);
    huge.resize(CanvasOverlay::maxFaviconBytes + 1);
    moodboards.icons[MoodboardService::pinterest] = huge;
    update();
    EXPECT_EQ(overlay.faviconDecodes(), before);
    EXPECT_TRUE(overlay.labelIcons().empty());
}

TEST_F(MoodboardLabels, TheFaviconIsPaintedInItsRoundedFrameAndTurnsWithItsLabel) {
    moodboards.icons[MoodboardService::arena] = pngSquare(32, 0xFF2060A0);
    board(MoodboardService::arena, {{100, 100}, {60, 50}});
    update();
    ASSERT_EQ(overlay.labelIcons().size(), 1u);
    LabelIcon icon = overlay.labelIcons()[0];
    icon.frame = {{10, 10}, {16, 16}};
    OverlayText label;
    label.frame = {{30, 10}, {20, 15}};
    const auto paint = [&](double rotation, bool dark = false) {
        label.rotation = rotation;
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintLabelIcon(painter, icon, label, dark);
        painter.end();
        return image;
    };
    const QImage flat = paint(0);
    EXPECT_EQ(flat.pixel(18, 18), 0xFF2060A0u);
    EXPECT_EQ(flat.pixel(10, 10), 0xFFFFFFFFu) << "rounded corner";
    EXPECT_EQ(flat.pixel(30, 18), 0xFFFFFFFFu);
    // A quarter turn about the text's bottom-left corner (30, 25) takes the icon's centre to (37, 13).
    const QImage turned = paint(std::numbers::pi / 2);
    EXPECT_EQ(turned.pixel(37, 13), 0xFF2060A0u);
    EXPECT_EQ(turned.pixel(18, 18), 0xFFFFFFFFu);

    // A favicon's white plate is outlined in the light appearance only, so it shows on a white canvas.
    EXPECT_EQ(flat.pixel(18, 10), DS::Color::border.resolve(Appearance::light).rgba());
    EXPECT_EQ(paint(0, true).pixel(18, 10), 0xFF2060A0u);
    // A transparent favicon shows its plate, whatever lies under the label.
    icon.image = Bitmap::create(16, 16); // all clear
    QImage onDark(64, 64, QImage::Format_ARGB32_Premultiplied);
    onDark.fill(Qt::black);
    {
        QPainter painter(&onDark);
        paintLabelIcon(painter, icon, label, true);
    }
    EXPECT_EQ(onDark.pixel(18, 18), 0xFFFFFFFFu);

    // A folder board's art: its own colours, no plate and no outline.
    icon.image = nullptr;
    icon.service = MoodboardService::folder;
    const QImage folder = paint(0);
    EXPECT_EQ(folder.pixel(18, 18), 0xFF6CB4F2u);
    EXPECT_EQ(folder.pixel(18, 10), 0xFFFFFFFFu);
}

// ---- Measurements

TEST_F(OverlayFixture, MeasurementLinesAndPills) {
    const NodeID box = add(NodeKind::rectangle, {{0, 0}, {100, 40}});
    select({box});
    in.rulerSize = 20;
    in.measurement = {
        MeasureLine{{10, 50.2}, {60, 50.2}, "50", false}, // flat
        MeasureLine{{200, 10}, {200, 90}, "80", false},   // steep
        MeasureLine{{0, 0}, {0, 30}, std::nullopt, true}, // dashed: no ticks, no pill
    };
    in.activeGuide = ActiveGuide{GuideAxis::y, 120, 120};
    update();
    EXPECT_EQ(path(L::measureLines), (std::vector{
                                         Shape::segment({10.5, 50.5}, {60.5, 50.5}),
                                         Shape::segment({10.5, 46.5}, {10.5, 54.5}),
                                         Shape::segment({60.5, 46.5}, {60.5, 54.5}),
                                         Shape::segment({200.5, 10.5}, {200.5, 90.5}),
                                         Shape::segment({196.5, 10.5}, {204.5, 10.5}),
                                         Shape::segment({196.5, 90.5}, {204.5, 90.5}),
                                     }));
    EXPECT_EQ(path(L::measureDashes), (std::vector{Shape::segment({0.5, 0.5}, {0.5, 30.5})}));
    // Three pills: centred 13 below the flat line, starting 8 right of the steep one, and the guide
    // pill left-aligned at the ruler's edge plus 8.
    EXPECT_EQ(path(L::pills),
              (std::vector{
                  Shape::roundedRect({{std::round(35.5 - 8), std::round(63.5 - 8)}, {16, 16}}, 4),
                  Shape::roundedRect({{std::round(208.5), std::round(50.5 - 8)}, {16, 16}}, 4),
                  Shape::roundedRect({{28, 125}, {19, 16}}, 4),
              }));
    ASSERT_EQ(overlay.pillTexts().size(), 3u);
    EXPECT_EQ(overlay.pillTexts()[2].text, "120");
    EXPECT_EQ(overlay.pillTexts()[2].frame, (Rect{{28, 126.5}, {19, 13}}));
    EXPECT_FALSE(overlay.sizeText().has_value()) << "measuring hides the size pill";
    EXPECT_TRUE(overlay.layer(L::sizePill).hidden);

    in.measurement.clear();
    in.activeGuide.reset();
    update();
    EXPECT_TRUE(overlay.pillTexts().empty());
    EXPECT_TRUE(overlay.sizeText().has_value());
}

} // namespace pelto::overlaytest
