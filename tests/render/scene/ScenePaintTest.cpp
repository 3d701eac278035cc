#include "SceneFixtures.h"

#include "render/image/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

namespace pelto {
namespace scenepainttest {

using namespace scenetest;

struct Probe {
    int x, y;
    Px expected;
    int tolerance = 3;
};

// A 40 × 40 rectangle filled with `paint`, rendered at scale 1.
std::unique_ptr<Surface> filled(Scene& scene, const Paint& paint, Size size = {40, 40}) {
    scene.add(NodeKind::rectangle, {{0, 0}, size}, [&](Node& n) { n.fills = std::vector<Paint>{paint}; });
    auto surface = std::make_unique<Surface>(static_cast<int>(size.width), static_cast<int>(size.height));
    scene.render(*surface);
    return surface;
}

std::vector<GradientStop> redToBlue() {
    return {GradientStop(0, red), GradientStop(1, blue)};
}

void expectProbes(const Surface& surface, const std::vector<Probe>& probes, const std::string& name) {
    for (const Probe& p : probes)
        EXPECT_TRUE(near(surface.at(p.x, p.y), p.expected, p.tolerance))
            << name << " at (" << p.x << ", " << p.y << "): " << surface.at(p.x, p.y) << " expected "
            << p.expected;
}

TEST(ScenePaint, GradientsPlaceTheirRampByTheHandles) {
    const Px mid = opaque(0.5, 0, 0.5);
    auto gradient = [](PaintKind kind, std::vector<Point> handles) {
        Paint p = Paint::gradient(kind, redToBlue());
        p.gradientHandles = std::move(handles);
        return p;
    };
    struct Case {
        const char* name;
        Paint paint;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"linear left to right",
         gradient(PaintKind::linearGradient, {{0, 0.5}, {1, 0.5}}),
         {{0, 20, opaque(1, 0, 0), 8}, {20, 5, mid, 8}, {39, 35, opaque(0, 0, 1), 8}}},
        {"linear without handles: start and end at the top-left corner, the end colour everywhere",
         gradient(PaintKind::linearGradient, {}),
         {{0, 0, opaque(0, 0, 1)}, {39, 39, opaque(0, 0, 1)}}},
        {"radial: centre, half way, outside the ellipse",
         Paint::gradient(PaintKind::radialGradient, redToBlue()),
         {{20, 20, opaque(1, 0, 0), 12}, {20, 30, mid, 12}, {0, 0, opaque(0, 0, 1)}}},
        {"radial with a collinear third handle takes a perpendicular axis of the same length",
         gradient(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0, 0.5}}),
         {{20, 20, opaque(1, 0, 0), 12}, {20, 30, mid, 12}, {20, 0, opaque(0, 0, 1), 20}}},
        {"angular turns clockwise from the first axis (down)",
         Paint::gradient(PaintKind::angularGradient, redToBlue()),
         {{5, 20, opaque(0.75, 0, 0.25), 10}, {20, 5, mid, 10}, {35, 20, opaque(0.25, 0, 0.75), 10}}},
        {"angular covers the whole clip beyond a tiny ellipse",
         gradient(PaintKind::angularGradient, {{0.5, 0.5}, {0.5, 0.51}, {0.49, 0.5}}),
         {{0, 0, opaque(0.625, 0, 0.375), 12}, {39, 39, opaque(0.125, 0, 0.875), 12}}},
        {"diamond: centre, half way, and the end colour outside the diamond",
         Paint::gradient(PaintKind::diamondGradient, redToBlue()),
         {{20, 20, opaque(1, 0, 0), 16},
          {20, 30, mid, 20},
          {1, 1, opaque(0, 0, 1)},
          {38, 2, opaque(0, 0, 1)}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        expectProbes(*filled(scene, c.paint), c.probes, c.name);
    }
}

TEST(ScenePaint, DiamondOutsideTakesTheStopOfGreatestPosition) {
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        Px outside;
    };
    const Case cases[] = {
        {"unsorted stops", {GradientStop(1, blue), GradientStop(0, red)}, opaque(0, 0, 1)},
        {"a tie keeps the first",
         {GradientStop(0, red), GradientStop(1, green), GradientStop(1, blue)},
         opaque(0, 1, 0)},
    };
    for (const Case& c : cases) {
        Scene scene;
        // A small diamond in the middle, so that the corner lies beyond the gradient's picture.
        Paint paint = Paint::gradient(PaintKind::diamondGradient, c.stops);
        paint.gradientHandles = {{0.5, 0.5}, {0.6, 0.5}, {0.5, 0.6}};
        const auto surface = filled(scene, paint);
        EXPECT_TRUE(near(surface->at(1, 1), c.outside)) << c.name << ": " << surface->at(1, 1);
    }
}

TEST(ScenePaint, DiamondEndColourStaysOutsideItsRamp) {
    // Translucent stops show what lies under the layer, never the end colour laid under the ramp.
    // The first half of each ramp is flat, so that the middle shows the first stop alone.
    const RGBA halfRed{1, 0, 0, 0.5};
    struct Case {
        const char* name;
        std::vector<GradientStop> stops;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"a translucent start over an opaque end",
         {GradientStop(0, halfRed), GradientStop(0.5, halfRed), GradientStop(1, blue)},
         {{20, 20, premultiplied(halfRed), 4}, {1, 1, opaque(0, 0, 1)}}},
        {"an opaque start over a translucent end",
         {GradientStop(0, red), GradientStop(0.5, red), GradientStop(1, RGBA{0, 0, 1, 0.25})},
         {{20, 20, opaque(1, 0, 0), 4}, {1, 1, premultiplied({0, 0, 1, 0.25})}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        Paint paint = Paint::gradient(PaintKind::diamondGradient, c.stops);
        paint.gradientHandles = {{0.5, 0.5}, {0.75, 0.5}, {0.5, 0.75}};
        expectProbes(*filled(scene, paint), c.probes, c.name);
    }
}

TEST(ScenePaint, SolidAndPatternPaints) {
    struct Case {
        const char* name;
        Paint paint;
        Px centre;
    };
    Paint pattern;
    pattern.kind = PaintKind::pattern;
    Paint hidden = solidPaint(red);
    hidden.visible = false;
    const Case cases[] = {
        {"solid", solidPaint(RGBA{0.2, 0.4, 0.6, 1}), opaque(0.2, 0.4, 0.6)},
        {"solid at half opacity", solidPaint(RGBA{1, 0, 0, 1}, 0.5), premultiplied({1, 0, 0, 0.5})},
        {"pattern draws nothing", pattern, clearPx},
        {"hidden paint", hidden, clearPx},
    };
    for (const Case& c : cases) {
        Scene scene;
        EXPECT_TRUE(near(filled(scene, c.paint)->at(20, 20), c.centre)) << c.name;
    }
}

// A 20 × 10 image in four quadrants: red top left, green top right, blue bottom left, white bottom
// right, so that any flip or turn shows.
std::vector<std::uint8_t> quadrants() {
    return fixtures::png(
        20, 10,
        [](int x, int y) -> fixtures::Colour {
            if (y < 5)
                return x < 10 ? fixtures::Colour{255, 0, 0} : fixtures::Colour{0, 255, 0};
            return x < 10 ? fixtures::Colour{0, 0, 255} : fixtures::Colour{255, 255, 255};
        },
        false);
}

TEST(ScenePaint, ImagesByScaleModeAndRotation) {
    const Px R = opaque(1, 0, 0), G = opaque(0, 1, 0), B = opaque(0, 0, 1), W = opaque(1, 1, 1);
    struct Case {
        const char* name;
        ImageScaleMode mode;
        int turns;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"fill covers the box, cutting the sides",
         ImageScaleMode::fill,
         0,
         {{5, 5, R}, {35, 5, G}, {5, 35, B}, {35, 35, W}}},
        {"fit leaves bands above and below",
         ImageScaleMode::fit,
         0,
         {{5, 5, clearPx}, {5, 12, R}, {35, 12, G}, {5, 28, B}, {35, 28, W}, {20, 35, clearPx}}},
        {"fit of a quarter turn fits the turned image",
         ImageScaleMode::fit,
         1,
         {{5, 20, clearPx}, {12, 5, B}, {28, 5, R}, {12, 35, W}, {28, 35, G}, {35, 20, clearPx}}},
        {"fill of a half turn", ImageScaleMode::fill, 2, {{5, 5, W}, {35, 5, B}, {5, 35, G}, {35, 35, R}}},
        {"crop with the identity stretches over the box",
         ImageScaleMode::crop,
         0,
         {{5, 5, R}, {35, 5, G}, {5, 35, B}, {35, 35, W}}},
        {"tile repeats at the image's size",
         ImageScaleMode::tile,
         0,
         {{5, 2, R}, {15, 2, G}, {25, 2, R}, {5, 7, B}, {25, 17, B}, {35, 27, W}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const ImageAssetPtr asset = scene.doc.addImage(quadrants());
        Paint paint = Paint::image(asset->hash(), c.mode);
        paint.imageRotation = c.turns;
        expectProbes(*filled(scene, paint), c.probes, c.name);
    }
}

TEST(ScenePaint, ImageEdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Paint&)> change;
        Size size;
        Px atOrigin;
    };
    const Px grey = opaque(0.85, 0.85, 0.85);
    const Case cases[] = {
        {"missing asset: a grey placeholder",
         [](Paint& p) { p.imageHash = "0123456789abcdef0123456789abcdef"; },
         {40, 40},
         grey},
        {"no hash: a grey placeholder", [](Paint& p) { p.imageHash.reset(); }, {40, 40}, grey},
        {"placeholder at half opacity",
         [](Paint& p) {
             p.imageHash.reset();
             p.opacity = 0.5;
         },
         {40, 40},
         premultiplied({0.85, 0.85, 0.85, 0.5})},
        {"more than 4096 tiles draw nothing",
         [](Paint& p) {
             p.scaleMode = ImageScaleMode::tile;
             p.scalingFactor = 0.001;
         },
         {100, 100},
         clearPx},
        {"a singular crop transform draws nothing",
         [](Paint& p) {
             p.scaleMode = ImageScaleMode::crop;
             p.imageTransform = {0, 0, 0, 0, 0, 0};
         },
         {40, 40},
         clearPx},
    };
    for (const Case& c : cases) {
        Scene scene;
        const ImageAssetPtr asset = scene.doc.addImage(quadrants());
        Paint paint = Paint::image(asset->hash(), ImageScaleMode::fill);
        c.change(paint);
        EXPECT_TRUE(near(filled(scene, paint, c.size)->at(0, 0), c.atOrigin)) << c.name;
    }
}

TEST(ScenePaint, TilesSmallerThanAUnitAreDrawnAtOneUnit) {
    Scene scene;
    const ImageAssetPtr asset = scene.doc.addImage(quadrants());
    Paint paint = Paint::image(asset->hash(), ImageScaleMode::tile);
    paint.scalingFactor = 0.01; // 0.2 × 0.1 units, drawn 1 × 1: 1600 tiles in the box
    const auto surface = filled(scene, paint);
    EXPECT_EQ(surface->at(0, 0).a, 255);
    EXPECT_EQ(surface->at(39, 39).a, 255);
}

TEST(ScenePaint, InteractiveRendersSampleImagesCoarsely) {
    // The quadrant image filled into 40 × 40 is magnified four times; red meets green at x = 20.
    for (bool interactive : {false, true}) {
        Scene scene;
        const ImageAssetPtr asset = scene.doc.addImage(quadrants());
        scene.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, [&](Node& n) {
            n.fills = std::vector<Paint>{Paint::image(asset->hash(), ImageScaleMode::fill)};
        });
        RenderOptions options;
        options.interactive = interactive;
        Surface s(40, 40);
        scene.render(s, options);
        const Px edge = s.at(19, 5);
        EXPECT_EQ(edge == opaque(1, 0, 0), interactive)
            << (interactive ? "nearest pixel" : "interpolated") << ": " << edge;
    }
}

} // namespace scenepainttest
} // namespace pelto
