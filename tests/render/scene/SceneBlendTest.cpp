#include "SceneFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace pelto {
namespace sceneblendtest {

using namespace scenetest;

const RGBA below{0.6, 0.7, 0.9, 1};
const RGBA above{0.8, 0.5, 0.2, 1};

// Where the blend mode is applied: on the upper layer (composited from a layer of its own), on its
// fill paint, or on the paint of a layer inside a clipping frame. The layers sit away from the
// surface's origin, so that pixels composited by hand must be found at an offset.
enum class Where { layer, paint, clippedPaint };

Px blended(BlendMode mode, Where where) {
    Scene scene;
    const Rect box{{10, 10}, {20, 20}};
    scene.add(NodeKind::rectangle, box, [](Node& n) { n.fills = std::vector<Paint>{solidPaint(below)}; });
    NodeID parent = scene.page;
    Rect frame = box;
    if (where == Where::clippedPaint) {
        parent = scene.add(NodeKind::frame, box, [](Node& n) { n.clipsContent = true; });
        frame.origin = {0, 0};
    }
    scene.add(parent, NodeKind::rectangle, frame, [&](Node& n) {
        Paint paint = solidPaint(above);
        if (where == Where::layer)
            n.blendMode = mode;
        else
            paint.blendMode = mode;
        n.fills = std::vector<Paint>{paint};
    });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_EQ(s.at(5, 5), clearPx) << toString(mode) << ": nothing outside the layers";
    return s.at(20, 20);
}

TEST(SceneBlend, ModesWithAKnownResult) {
    struct Case {
        BlendMode mode;
        RGBA expected;
    };
    const Case cases[] = {
        {BlendMode::normal, above},
        {BlendMode::passThrough, above},
        {BlendMode::multiply, {0.48, 0.35, 0.18, 1}},
        {BlendMode::screen, {0.92, 0.85, 0.92, 1}},
        {BlendMode::darken, {0.6, 0.5, 0.2, 1}},
        {BlendMode::lighten, {0.8, 0.7, 0.9, 1}},
        {BlendMode::difference, {0.2, 0.2, 0.7, 1}},
        {BlendMode::exclusion, {0.44, 0.5, 0.74, 1}},
        {BlendMode::linearDodge, {1, 1, 1, 1}},
        {BlendMode::linearBurn, {0.4, 0.2, 0.1, 1}},
    };
    for (const Case& c : cases)
        for (Where where : {Where::layer, Where::paint, Where::clippedPaint}) {
            const Px got = blended(c.mode, where);
            EXPECT_TRUE(near(got, premultiplied(c.expected), 3))
                << toString(c.mode) << " as " << static_cast<int>(where) << ": " << got;
        }
}

TEST(SceneBlend, EveryOtherModeChangesTheResult) {
    const Px normal = premultiplied(above);
    for (BlendMode mode : allCases<BlendMode>()) {
        if (mode == BlendMode::normal || mode == BlendMode::passThrough)
            continue;
        for (Where where : {Where::layer, Where::paint}) {
            const Px got = blended(mode, where);
            const int difference = std::max(
                {std::abs(got.r - normal.r), std::abs(got.g - normal.g), std::abs(got.b - normal.b)});
            EXPECT_GT(difference, 10) << toString(mode) << " as " << static_cast<int>(where) << ": " << got;
        }
    }
}

TEST(SceneBlend, LinearBurnOnAPdfPageDrawsWithoutError) {
    Scene scene;
    scene.add(NodeKind::rectangle, {{0, 0}, {20, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(above)};
        n.blendMode = BlendMode::linearBurn;
    });
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
        [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 20, 20);
    cairo_t* cr = cairo_create(pdf);
    SceneRenderer::shared().renderPage(scene.doc, scene.page, cr, {{0, 0}, {20, 20}}, 1, {});
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    EXPECT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pdf);
}

} // namespace sceneblendtest
} // namespace pelto
