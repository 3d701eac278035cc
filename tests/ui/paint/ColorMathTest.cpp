#include "ui/paint/ColorMath.h"
#include "ui/paint/GradientBar.h"
#include "ui/paint/PaintAccess.h"
#include "ui/paint/PaintToggles.h"

#include "core/document/tree/Document.h"

#include <gtest/gtest.h>

namespace pelto {
namespace {

TEST(ColorMath, ModelTitlesAreExact) {
    EXPECT_EQ(colorModelFromString("HSB"), ColorModel::hsb);
    EXPECT_EQ(colorModelFromString("Hex"), ColorModel::hex);
    EXPECT_EQ(colorModelFromString("hex"), std::nullopt);
    EXPECT_EQ(colorModelFromString("RGBA"), std::nullopt);
}

TEST(ColorMath, HexEntries) {
    struct Case {
        const char* text;
        std::optional<RGBA> expected;
    };
    const RGBA red{1, 0, 0, 0.4};
    const Case cases[] = {
        {"ff0000", red},
        {"#FF0000", red},
        {"f00", red},
        {"  #f00  ", red},
        {"FF000080", RGBA{1, 0, 0, 128.0 / 255}},
        {"xyz", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorMath::hexEntry(c.text, 0.4), c.expected) << c.text;
    }
}

TEST(ColorMath, ShownValues) {
    // Hue 1 is capped: red of hue 0.99999, shown as 360 by the field.
    const RGBA top = ColorMath::fromHSB(1, 1, 1, 1);
    EXPECT_NEAR(top.r, 1, 1e-9);
    EXPECT_LT(top.b, 1e-4);
    EXPECT_EQ(ColorMath::roundHalfAway(1 * 360), 360);
    EXPECT_EQ(ColorMath::opacityPercent(0.3746), 37.5);
    // A grey keeps the remembered hue, black the remembered saturation too.
    const HSB grey = ColorMath::displayed({0.5, 0.5, 0.5, 1}, 0.3, 0.7);
    EXPECT_EQ(grey.h, 0.3);
    EXPECT_EQ(grey.s, 0);
    const HSB black = ColorMath::displayed(RGBA::black(), 0.3, 0.7);
    EXPECT_EQ(black.h, 0.3);
    EXPECT_EQ(black.s, 0.7);
    // HSL round trip of a saturated colour.
    const RGBA c{0.2, 0.6, 0.4, 0.5};
    const RGBA back = ColorMath::fromHSL(ColorMath::hsl(c, 0), 0.5);
    EXPECT_NEAR(back.r, c.r, 1e-9);
    EXPECT_NEAR(back.g, c.g, 1e-9);
    EXPECT_NEAR(back.b, c.b, 1e-9);
}

TEST(GradientBar, ColorAt) {
    const RGBA red{1, 0, 0, 1};
    const RGBA blue{0, 0, 1, 1};
    EXPECT_EQ(GradientBar::colorAt(0.5, {}), RGBA::black());
    EXPECT_EQ(GradientBar::colorAt(0.9, {GradientStop(0.3, red)}), red);
    const std::vector<GradientStop> two{GradientStop(1, blue), GradientStop(0, red)}; // out of order
    EXPECT_EQ(GradientBar::colorAt(0.5, two), (RGBA{0.5, 0, 0.5, 1}));
    EXPECT_EQ(GradientBar::colorAt(-1, two), red);
    EXPECT_EQ(GradientBar::colorAt(2, two), blue);
    // Two stops at one position: below runs to the first, above from the second, at it the first.
    const RGBA green{0, 1, 0, 1};
    const std::vector<GradientStop> same{GradientStop(0, RGBA::black()), GradientStop(0.5, red),
                                         GradientStop(0.5, green), GradientStop(1, RGBA::white())};
    EXPECT_EQ(GradientBar::colorAt(0.5, same), red);
    EXPECT_EQ(GradientBar::colorAt(0.25, same), (RGBA{0.5, 0, 0, 1}));
    EXPECT_EQ(GradientBar::colorAt(0.75, same), (RGBA{0.5, 1, 0.5, 1}));
}

TEST(PaintEdits, SetKind) {
    const RGBA red{1, 0, 0, 1};
    const std::vector<Point> linearHandles{{0.5, 0}, {0.5, 1}, {0, 0}};
    const std::vector<Point> otherHandles{{0.5, 0.5}, {0.5, 1}, {0, 0.5}};

    Paint solid = Paint::solid(red, 1);
    solid.colorVariable = std::string("V:1");
    PaintEdits::setKind(solid, PaintKind::linearGradient);
    EXPECT_EQ(solid.stops,
              (std::vector<GradientStop>{GradientStop(0, red), GradientStop(1, red.withAlpha(0))}));
    EXPECT_EQ(solid.gradientHandles, linearHandles);
    EXPECT_FALSE(solid.colorVariable.has_value());

    Paint image = Paint::image("hash", ImageScaleMode::fill);
    PaintEdits::setKind(image, PaintKind::radialGradient);
    EXPECT_EQ(image.stops.front().color, (RGBA{0.85, 0.85, 0.85, 1}));
    EXPECT_EQ(image.gradientHandles, otherHandles);

    Paint g = solid;
    PaintEdits::setKind(g, PaintKind::radialGradient);
    EXPECT_EQ(g.gradientHandles, otherHandles);
    g.gradientHandles = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
    PaintEdits::setKind(g, PaintKind::diamondGradient);
    EXPECT_EQ(g.gradientHandles, (std::vector<Point>{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}}));

    g.stops.front().color = RGBA{0, 0, 1, 1};
    const auto stops = g.stops;
    PaintEdits::setKind(g, PaintKind::solid);
    EXPECT_EQ(g.color, (RGBA{0, 0, 1, 1}));
    EXPECT_EQ(g.stops, stops);
    PaintEdits::setKind(g, PaintKind::linearGradient);
    EXPECT_EQ(g.stops, stops);
}

TEST(PaintEdits, StopsFlipRotateAndAdd) {
    Paint p = Paint::gradient(PaintKind::linearGradient,
                              {GradientStop(0.8, RGBA::black()), GradientStop(0.2, RGBA::white()),
                               GradientStop(0.5, RGBA::black())});
    EXPECT_EQ(PaintEdits::displayOrder(p.stops), (std::vector<int>{1, 2, 0}));
    // Positions a binary fraction holds exactly, so two flips are exact.
    p.stops[0].position = 0.75;
    p.stops[1].position = 0.25;
    const Paint start = p;
    PaintEdits::flip(p);
    EXPECT_EQ(p.stops[0].position, 0.25);
    PaintEdits::flip(p);
    EXPECT_EQ(p.stops, start.stops);
    PaintEdits::flip(p);
    PaintEdits::flip(p);
    EXPECT_EQ(p.stops, start.stops);
    for (int i = 0; i < 4; ++i) {
        PaintEdits::rotate(p);
    }
    EXPECT_EQ(p.gradientHandles, start.gradientHandles);

    const std::vector<GradientStop> ends{GradientStop(0, RGBA::black()), GradientStop(1, RGBA::white())};
    EXPECT_EQ(PaintEdits::addStopPosition(ends, 0), 0.5);
    EXPECT_EQ(PaintEdits::addStopPosition(ends, 1), 1);
    EXPECT_EQ(PaintEdits::addStopPosition(ends, 7), 1)
        << "a stored index past the list acts as the last stop";
    EXPECT_EQ(PaintEdits::clampedStop(5, 2), 1);
    EXPECT_EQ(PaintEdits::clampedStop(3, 0), 0);
}

TEST(PaintEdits, DocumentColourOntoAStopPastTheListLandsOnTheLastStop) {
    Paint p =
        Paint::gradient(PaintKind::linearGradient, {GradientStop(0, RGBA::black(), std::string("V:a")),
                                                    GradientStop(1, RGBA::white(), std::string("V:b"))});
    const RGBA green{0, 1, 0, 0.5};
    PaintEdits::applyDocumentColor(p, green, 4); // stale after an undo removed stops
    EXPECT_EQ(p.stops[1].color, green);
    EXPECT_FALSE(p.stops[1].variable.has_value()) << "a bound stop would take the token's colour back";
    EXPECT_EQ(p.stops[0].variable, std::optional<std::string>("V:a"));

    Paint solid = Paint::solid(RGBA::black(), 1);
    solid.colorVariable = std::string("V:c");
    PaintEdits::applyDocumentColor(solid, green, 0);
    EXPECT_EQ(solid.color, green);
    EXPECT_FALSE(solid.colorVariable.has_value());
}

TEST(PaintEdits, CollectColors) {
    Document doc;
    const NodeID page = doc.pages().front();
    const RGBA blue{0, 0, 1, 1};
    const RGBA red{1, 0, 0, 1};
    const auto add = [&](RGBA fill, bool visibleFill, bool visibleLayer) {
        return doc.create(NodeKind::rectangle, std::nullopt, page, std::nullopt, [&](Node& n) {
            Paint p = Paint::solid(fill, 0.3);
            p.visible = visibleFill;
            n.fills.write() = {p};
            n.visible = visibleLayer;
        });
    };
    add(blue, true, true);
    add(RGBA{0, 1, 0, 1}, false, true);  // a hidden fill gives nothing
    add(RGBA{1, 1, 0, 1}, true, false);  // a hidden layer's visible fill counts
    add(red.withAlpha(0.5), true, true); // same colour, other alpha: its own swatch
    add(red, true, true);                // the last top-level layer comes first
    const std::vector<RGBA> colors = PaintEdits::collectColors(doc, page);
    EXPECT_EQ(colors, (std::vector<RGBA>{red, red.withAlpha(0.5), RGBA{1, 1, 0, 1}, blue}));

    Document big;
    const NodeID bigPage = big.pages().front();
    for (int i = 0; i < 4100; ++i) {
        big.create(NodeKind::rectangle, std::nullopt, bigPage, std::nullopt, [i](Node& n) {
            n.fills.write() = {Paint::solid(i < 100 ? RGBA{0, 0, 0, 1} : RGBA{1, 1, 1, 1}, 1)};
        });
    }
    // Taken from the last layer: the first 4,000 taken are all white; the black ones are never reached.
    EXPECT_EQ(PaintEdits::collectColors(big, bigPage), (std::vector<RGBA>{RGBA{1, 1, 1, 1}}));
}

} // namespace
} // namespace pelto
