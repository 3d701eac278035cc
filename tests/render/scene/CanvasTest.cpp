#include "render/scene/Canvas.h"

#include "BoundedChild.h"
#include "SceneFixtures.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace pelto {
namespace canvastest {

using namespace scenetest;

const Rect all{{0, 0}, {10, 10}};

TEST(Canvas, RefusesTransformsCairoCouldNotInvert) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        AffineTransform t;
        bool accepted;
    };
    const Case cases[] = {
        {"a scale", AffineTransform::scale(2, 3), true},
        {"a mirror", AffineTransform::scale(-1, 1), true},
        {"zero width", AffineTransform::scale(0, 1), false},
        {"a collapse onto a line", {1, 1, 1, 1, 0, 0}, false},
        {"a translation that is not a number", AffineTransform::translation(nan, 0), false},
        {"an infinite scale", AffineTransform::scale(std::numeric_limits<double>::infinity(), 1), false},
        {"a product too small to invert", AffineTransform::scale(1e-200, 1e-200), false},
    };
    for (const Case& c : cases) {
        Surface s(10, 10);
        Canvas canvas(s.cr());
        cairo_translate(s.cr(), 1, 2);
        EXPECT_EQ(canvas.concat(c.t), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(canvas.ctm(), AffineTransform::translation(1, 2)) << c.name;
        }
        EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS) << c.name;
    }
}

TEST(Canvas, AlphaIsClampedAndSavedWithTheState) {
    Surface s(10, 10);
    Canvas canvas(s.cr());
    canvas.setAlpha(2);
    EXPECT_EQ(canvas.alpha(), 1);
    canvas.save();
    canvas.setAlpha(std::nan(""));
    EXPECT_EQ(canvas.alpha(), 0);
    canvas.setBlendMode(BlendMode::multiply);
    canvas.restore();
    EXPECT_EQ(canvas.alpha(), 1);
    EXPECT_EQ(canvas.blendMode(), BlendMode::normal);
    EXPECT_EQ(cairo_get_operator(s.cr()), CAIRO_OPERATOR_OVER);
}

TEST(Canvas, LayersCompositeWithTheAlphaInForceWhenTheyBegan) {
    Surface s(10, 10);
    Canvas canvas(s.cr());
    canvas.setAlpha(0.5);
    canvas.beginTransparencyLayer(all);
    EXPECT_EQ(canvas.alpha(), 1) << "a layer starts at full alpha";
    canvas.fillRect(all, red);
    canvas.fillRect({{0, 0}, {5, 10}}, blue);
    canvas.restore();
    EXPECT_TRUE(near(s.at(2, 5), premultiplied({0, 0, 1, 0.5}))) << s.at(2, 5);
    EXPECT_TRUE(near(s.at(7, 5), premultiplied({1, 0, 0, 0.5}))) << s.at(7, 5);
}

TEST(Canvas, LinearBurnAddsTheDarkeningOfTranslucentColours) {
    Surface s(10, 10);
    s.fill({0.6, 0.7, 0.9, 1});
    Canvas canvas(s.cr());
    canvas.setBlendMode(BlendMode::linearBurn);
    // Half-covering (0.8, 0.5, 0.2): the result lies half way between the backdrop and the burn.
    canvas.fillRect(all, {0.8, 0.5, 0.2, 0.5});
    EXPECT_TRUE(near(s.at(5, 5), opaque(0.5, 0.45, 0.5), 3)) << s.at(5, 5);
}

TEST(Canvas, AMaskThatCannotBeLaidLetsNothingThrough) {
    Surface s(10, 10);
    {
        Canvas canvas(s.cr());
        const std::shared_ptr<Bitmap> colour = Bitmap::create(10, 10, PixelFormat::argb32);
        canvas.beginMaskedGroup(colour, all);
        canvas.fillRect(all, red);
        canvas.restore();
        EXPECT_EQ(canvas.depth(), 0u);
    }
    EXPECT_EQ(s.at(5, 5), clearPx);
}

TEST(Canvas, ShapesPastCairosCoordinateRangeStillDraw) {
    // A 32 × 32 surface looking at the middle of shapes billions of pixels wide: a rectangle (fill,
    // stroke and clip), an ellipse whose edge crosses the view, and a thin diagonal band. Each is drawn
    // in red over white and compared with the same shape small enough for Cairo.
    struct Case {
        const char* label;
        Path path;
        AffineTransform toDevice; // page units to surface pixels
        enum { fill, stroke, clip } use;
        int expectedRed; // of 1,024 pixels
    };
    const double big = 1e10;
    const Path wide = Path::rect({{-big / 2, 0}, {big, 10}});
    Path band;
    band.moveTo({-big, -big + 1}), band.lineTo({big, big + 1}), band.lineTo({big, big + 9}),
        band.lineTo({-big, -big + 9}), band.close();
    const Case cases[] = {
        {"a rectangle 1e10 wide at zoom 1", wide, {1, 0, 0, 1, 16, 11}, Case::fill, 32 * 10},
        {"the same at zoom 256, filling the view", wide, {256, 0, 0, 256, 16, 0}, Case::fill, 1024},
        {"the same clipping a paint at zoom 100", wide, {100, 0, 0, 100, 16, 0}, Case::clip, 1024},
        {"its stroke, 4 wide, at zoom 1", wide, {1, 0, 0, 1, 16, 11}, Case::stroke, 2 * 32 * 4},
        {"the right edge of a 9e4-wide rectangle at zoom 100",
         Path::rect({{0, 0}, {9e4, 1}}),
         {100, 0, 0, 100, 16 - 9e6, 0},
         Case::fill,
         16 * 32},
        {"a circle 1e10 across, its top edge in view",
         Path::ellipse({{-big / 2, 0}, {big, big}}),
         {1, 0, 0, 1, 16, 16},
         Case::fill,
         16 * 32},
        {"a diagonal band 8 tall", band, {1, 0, 0, 1, 16, 12}, Case::fill, 211},
    };
    for (const Case& c : cases) {
        // In a child under a time limit: a rasteriser handed such a shape may also spin on it.
        const std::string outcome = testing::runBounded([&] {
            Surface surface(32, 32);
            surface.fill({1, 1, 1, 1});
            {
                Canvas canvas(surface.cr());
                if (!canvas.concat(c.toDevice))
                    return std::string("transform refused");
                cairo_set_line_width(surface.cr(), 4);
                switch (c.use) {
                case Case::fill:
                    canvas.fillPath(c.path, FillRule::nonZero, red);
                    break;
                case Case::stroke:
                    canvas.strokePath(c.path, red);
                    break;
                case Case::clip:
                    canvas.save();
                    canvas.clipToPath(c.path, FillRule::evenOdd);
                    canvas.paintColor(red);
                    canvas.restore();
                    break;
                }
            }
            int reds = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    reds += surface.at(x, y) == Px{255, 0, 0, 255};
            return std::abs(reds - c.expectedRed) <= 34 ? std::string()
                                                        : std::to_string(reds) + " red pixels";
        });
        EXPECT_EQ(outcome, "") << c.label << " (expected about " << c.expectedRed << " red pixels)";
    }
}

TEST(Canvas, LeavesTheContextAsItFoundIt) {
    Surface s(10, 10);
    {
        Canvas canvas(s.cr());
        canvas.save();
        ASSERT_TRUE(canvas.concat(AffineTransform::translation(4, 4)));
        canvas.beginTransparencyLayer(all);
        canvas.fillRect({{0, 0}, {2, 2}}, red);
        // Left open on purpose: the canvas closes what is still open.
    }
    EXPECT_EQ(cairoMatrix(s.cr()), AffineTransform::identity());
    EXPECT_EQ(s.at(5, 5), opaque(1, 0, 0)) << "the open layer was composited";
    EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
}

} // namespace canvastest
} // namespace pelto
