// The rulers' contents as positions: the major step for each zoom, minor ticks, numbers counted
// from the ruler origin, the selection band and edge values, and numbers left out where they would
// collide with those values. Text is measured at 5 points a character.

#include "app/canvas/RulerLayout.h"
#include "app/canvas/RulerView.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace pelto::rulertest {

class FiveWide final : public OverlayFonts {
public:
    double width(std::string_view text, OverlayFont) const override {
        return 5.0 * static_cast<double>(text.size());
    }
    double ascender(OverlayFont) const override { return 8; }
    double descender(OverlayFont) const override { return -2; }
};

TEST(Ruler, Steps) {
    const std::pair<double, double> cases[] = {{1, 100},   {0.5, 200},   {2, 50},
                                               {8, 10},    {100, 1},     {256, 0.5},
                                               {0.9, 100}, {0.02, 5000}, {1e-9, 100000000}};
    for (const auto& [zoom, step] : cases) {
        EXPECT_DOUBLE_EQ(Ruler::step(zoom, 56), step) << zoom;
    }
    EXPECT_DOUBLE_EQ(Ruler::step(10000, 56), 0.01);
    EXPECT_DOUBLE_EQ(Ruler::step(1e6, 56), 0.001);
}

std::vector<double> positions(const std::vector<RulerTick>& ticks, bool major) {
    std::vector<double> out;
    for (const RulerTick& t : ticks) {
        if (t.major == major) {
            out.push_back(t.position);
        }
    }
    return out;
}

TEST(Ruler, MinorTicks) {
    const FiveWide fonts;
    RulerInputs in;
    in.length = 200;
    in.thickness = 20;
    RulerDrawing d = Ruler::layout(in, fonts);
    EXPECT_EQ(d.minorStep, 10) << "100 units span 100 points at zoom 1";
    EXPECT_EQ(positions(d.ticks, true), (std::vector<double>{0, 100, 200}));
    EXPECT_EQ(d.ticks.size(), 21u);
    EXPECT_EQ(d.ticks[0].length, 9);
    EXPECT_EQ(d.ticks[1].length, 4);

    in.zoom = 0.9;
    d = Ruler::layout(in, fonts);
    EXPECT_EQ(d.minorStep, 20) << "100 units span only 90 points";
    EXPECT_EQ(positions(d.ticks, true), (std::vector<double>{0, 90, 180}));
    EXPECT_EQ(positions(d.ticks, false).front(), 18);
}

TEST(Ruler, NumbersCountFromTheRulerOrigin) {
    const FiveWide fonts;
    RulerInputs in;
    in.length = 400;
    in.origin = 200; // the view shows page x 200 … 600
    in.rulerOrigin = 350;
    const RulerDrawing d = Ruler::layout(in, fonts);
    std::vector<std::pair<std::string, double>> numbers;
    for (const RulerNumber& n : d.numbers) {
        numbers.emplace_back(n.text, n.position);
    }
    // Page 250 reads −100 and page 350 reads 0.
    EXPECT_EQ(numbers, (std::vector<std::pair<std::string, double>>{
                           {"-200", -50}, {"-100", 50}, {"0", 150}, {"100", 250}, {"200", 350}}));
    EXPECT_TRUE(d.edges.empty());
    EXPECT_FALSE(d.band.has_value());
}

TEST(Ruler, SelectionBandEdgesAndCollisions) {
    const FiveWide fonts;
    RulerInputs in;
    in.length = 400;
    in.start = 20; // the ruler starts 20 points into the canvas
    in.origin = -20;
    in.selection = std::pair{10.0, 130.5};
    const RulerDrawing d = Ruler::layout(in, fonts);
    ASSERT_TRUE(d.band.has_value());
    EXPECT_EQ(*d.band, (std::pair{10.0, 130.5}));
    ASSERT_EQ(d.edges.size(), 2u);
    EXPECT_EQ(d.edges[0], (RulerNumber{"10", 10}));
    EXPECT_EQ(d.edges[1], (RulerNumber{"130.5", 130.5}));
    // Reserved: [10 − 5 − 4, 10 + 5 + 4] = [1, 19] and [130.5 − 12.5 − 4, 130.5 + 12.5 + 4] = [114, 147].
    // The number 0 at 0 spans [1, 9]: it touches the first range and is left out; 100 at 100 spans
    // [101, 119] and meets the second; 200 to 400 stay.
    std::vector<std::string> texts;
    for (const RulerNumber& n : d.numbers) {
        texts.push_back(n.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"200", "300", "400"}));

    // The vertical ruler's numbers extend before their tick: 0 spans [−9, −1] and 100 [81, 99] there,
    // so both stay.
    in.vertical = true;
    const RulerDrawing v = Ruler::layout(in, fonts);
    texts.clear();
    for (const RulerNumber& n : v.numbers) {
        texts.push_back(n.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "100", "200", "300", "400"}));
}

TEST(Ruler, UnusableViewportsDrawNothing) {
    const FiveWide fonts;
    for (const double zoom :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        RulerInputs in;
        in.length = 400;
        in.zoom = zoom;
        const RulerDrawing d = Ruler::layout(in, fonts);
        EXPECT_TRUE(d.ticks.empty());
        EXPECT_TRUE(d.numbers.empty());
    }
    RulerInputs far;
    far.length = 400;
    far.origin = 1e300;
    const RulerDrawing d = Ruler::layout(far, fonts);
    EXPECT_LE(d.ticks.size(), 1u) << "steps lost in rounding end the ticks";
    EXPECT_LE(d.numbers.size(), 1u);
}

TEST(RulerView, TakesNoMouseEventsAndPaints) {
    Document doc;
    Editor editor(doc);
    RulerView corner(RulerView::Orientation::corner, editor);
    RulerView top(RulerView::Orientation::horizontal, editor);
    EXPECT_TRUE(top.testAttribute(Qt::WA_TransparentForMouseEvents));
    top.resize(300, 20);
    corner.resize(20, 20);
    const QImage ruler = top.grab().toImage();
    const QImage square = corner.grab().toImage();
    EXPECT_EQ(ruler.size(), QSize(300, 20) * ruler.devicePixelRatio());
    // The corner is its background with the bottom and right edge lines only.
    const QRgb background = square.pixel(5, 5);
    const QRgb edge = square.pixel(5, square.height() - 1);
    EXPECT_NE(background, edge);
    EXPECT_EQ(square.pixel(square.width() - 1, 5), edge);
    EXPECT_EQ(square.pixel(10, 10), background);
}

} // namespace pelto::rulertest
