#include "SceneFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace pelto {
namespace scenemasktest {

using namespace scenetest;

std::function<void(Node&)> filledWith(const RGBA& c, double opacity = 1) {
    return [c, opacity](Node& n) { n.fills = std::vector<Paint>{solidPaint(c, opacity)}; };
}

const Px R = opaque(1, 0, 0);
const Px B = opaque(0, 0, 1);

// Red under everything, then the layers `build` adds, then blue over everything: where the mask lets
// the blue through it shows, elsewhere the red does.
struct MaskScene : Scene {
    explicit MaskScene(const std::function<void(MaskScene&)>& build) {
        add(NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(red));
        build(*this);
        add(NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(blue));
    }
    NodeID mask(MaskType type, const Rect& frame, const std::function<void(Node&)>& configure = {}) {
        return add(NodeKind::rectangle, frame, [&](Node& n) {
            n.isMask = true;
            n.maskType = type;
            n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
            if (configure)
                configure(n);
        });
    }
};

TEST(SceneMask, MasksClipTheLaterSiblings) {
    struct Case {
        const char* name;
        std::function<void(MaskScene&)> build;
        Px left, right;
    };
    const Case cases[] = {
        {"a vector mask over the left half",
         [](MaskScene& s) {
             s.mask(MaskType::vector, {{0, 0}, {20, 40}});
         },
         B, R},
        {"two masks intersect",
         [](MaskScene& s) {
             s.mask(MaskType::vector, {{0, 0}, {30, 40}});
             s.mask(MaskType::vector, {{10, 0}, {30, 40}});
         },
         R, R},
        {"a mask with an empty shape hides everything after it",
         [](MaskScene& s) {
             s.add(NodeKind::vector, {{0, 0}, {40, 40}}, [](Node& n) { n.isMask = true; });
         },
         R, R},
        {"an invisible mask masks nothing",
         [](MaskScene& s) {
             s.mask(MaskType::vector, {{0, 0}, {20, 40}}, [](Node& n) { n.visible = false; });
         },
         B, B},
        {"a mask ends with its sibling list",
         [](MaskScene& s) {
             const NodeID group = s.add(NodeKind::group, {{0, 0}, {40, 40}});
             s.add(group, NodeKind::rectangle, {{0, 0}, {20, 40}}, [](Node& n) {
                 n.isMask = true;
                 n.maskType = MaskType::vector;
             });
             s.add(group, NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(green));
         },
         B, B},
        {"a luminance mask drawn white lets everything through",
         [](MaskScene& s) {
             s.mask(MaskType::luminance, {{0, 0}, {20, 40}});
         },
         B, R},
        {"a luminance mask drawn black hides everything",
         [](MaskScene& s) {
             s.mask(MaskType::luminance, {{0, 0}, {20, 40}}, filledWith(RGBA::black()));
         },
         R, R},
        {"an alpha mask of opacity 0.5 lets half through",
         [](MaskScene& s) {
             s.mask(MaskType::alpha, {{0, 0}, {20, 40}}, [](Node& n) { n.opacity = 0.5; });
         },
         opaque(0.5, 0, 0.5), R},
        {"an alpha mask with a translucent fill",
         [](MaskScene& s) {
             s.mask(MaskType::alpha, {{0, 0}, {20, 40}}, filledWith(RGBA::white(), 0.5));
         },
         opaque(0.5, 0, 0.5), R},
    };
    for (const Case& c : cases) {
        MaskScene scene(c.build);
        Surface s(40, 40);
        scene.render(s);
        EXPECT_TRUE(near(s.at(5, 20), c.left)) << c.name << ": " << s.at(5, 20);
        EXPECT_TRUE(near(s.at(35, 20), c.right)) << c.name << ": " << s.at(35, 20);
    }
}

// A luminance mask that is white only in its top-left quarter.
void topLeftMask(Scene& s, NodeID parent, const Rect& frame) {
    const NodeID mask = s.add(parent, NodeKind::frame, frame, [](Node& n) {
        n.isMask = true;
        n.maskType = MaskType::luminance;
        n.fills = std::vector<Paint>{solidPaint(RGBA::black())};
    });
    s.add(mask, NodeKind::rectangle, {{0, 0}, {frame.size.width / 2, frame.size.height / 2}},
          filledWith(RGBA::white()));
}

TEST(SceneMask, BitmapMasksKeepTheirOrientation) {
    MaskScene scene([](MaskScene& s) { topLeftMask(s, s.page, {{0, 0}, {40, 40}}); });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_EQ(s.at(10, 10), B) << "top left";
    EXPECT_EQ(s.at(30, 10), R) << "top right";
    EXPECT_EQ(s.at(10, 30), R) << "bottom left";
    EXPECT_EQ(s.at(30, 30), R) << "bottom right";
}

TEST(SceneMask, BitmapMasksInsideATransparencyLayerLandInPlace) {
    // A half-transparent frame at (10, 10) makes an offset layer; the mask and the blue inside it
    // must still meet at the frame's top-left quarter.
    Scene scene;
    scene.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(red));
    const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {20, 20}}, [](Node& n) { n.opacity = 0.5; });
    topLeftMask(scene, frame, {{0, 0}, {20, 20}});
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, filledWith(blue));
    Surface s(40, 40);
    scene.render(s);
    EXPECT_TRUE(near(s.at(15, 15), opaque(0.5, 0, 0.5))) << s.at(15, 15);
    EXPECT_EQ(s.at(25, 15), R);
    EXPECT_EQ(s.at(15, 25), R);
    EXPECT_EQ(s.at(5, 5), R);
}

TEST(SceneMask, LayersUnderABitmapMaskBlendWithWhatLiesBelow) {
    Scene scene;
    scene.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, filledWith(red));
    scene.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, [](Node& n) {
        n.isMask = true;
        n.maskType = MaskType::luminance;
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
    });
    scene.add(NodeKind::rectangle, {{0, 0}, {40, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.5, 0.5, 0.5, 1})};
        n.blendMode = BlendMode::multiply;
    });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_TRUE(near(s.at(20, 20), opaque(0.5, 0, 0))) << s.at(20, 20);
}

TEST(SceneMask, WhatLiesBelowABitmapMaskIsFoundInsideAnOffsetLayer) {
    // Inside a half-transparent frame at (10, 10): red, then a luminance mask over the left half, then
    // a multiplying grey. Left of the middle the grey darkens the red below it; right of it the red
    // stays. The frame's layer sits at an offset, so the red must be found there.
    Scene scene;
    const NodeID frame = scene.add(NodeKind::frame, {{10, 10}, {20, 20}}, [](Node& n) { n.opacity = 0.5; });
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, filledWith(red));
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {10, 20}}, [](Node& n) {
        n.isMask = true;
        n.maskType = MaskType::luminance;
        n.fills = std::vector<Paint>{solidPaint(RGBA::white())};
    });
    scene.add(frame, NodeKind::rectangle, {{0, 0}, {20, 20}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({0.5, 0.5, 0.5, 1})};
        n.blendMode = BlendMode::multiply;
    });
    Surface s(40, 40);
    scene.render(s);
    EXPECT_TRUE(near(s.at(15, 20), premultiplied({0.5, 0, 0, 0.5}))) << s.at(15, 20);
    EXPECT_TRUE(near(s.at(25, 20), premultiplied({1, 0, 0, 0.5}))) << s.at(25, 20);
    EXPECT_EQ(s.at(5, 20), clearPx);
}

TEST(SceneMask, OutlineModeDrawsMasksInsteadOfClipping) {
    MaskScene scene([](MaskScene& s) { s.mask(MaskType::vector, {{0, 0}, {20, 40}}); });
    RenderOptions options;
    options.outlineMode = true;
    Surface s(40, 40);
    scene.render(s, options);
    EXPECT_GT(s.at(20, 20).a, 0) << "the mask's outline";
    EXPECT_EQ(s.at(30, 10).a, 0) << "nothing filled in outline mode";
}

TEST(SceneMask, WithoutPixelAccessBitmapMasksAreLaidAsMasks) {
    // A recording surface cannot be read back, as a PDF page cannot: the masked layers are drawn
    // apart and laid over what is below through the mask, as on pixels (not clipped by the outline).
    struct Case {
        const char* name;
        std::function<void(MaskScene&)> build;
        Px left, right;
    };
    const Case cases[] = {
        {"a luminance mask drawn black hides everything",
         [](MaskScene& s) {
             s.mask(MaskType::luminance, {{0, 0}, {20, 40}}, filledWith(RGBA::black()));
         },
         R, R},
        {"a luminance mask drawn white lets everything through",
         [](MaskScene& s) {
             s.mask(MaskType::luminance, {{0, 0}, {20, 40}});
         },
         B, R},
        {"an alpha mask of opacity 0.5 lets half through",
         [](MaskScene& s) {
             s.mask(MaskType::alpha, {{0, 0}, {20, 40}}, [](Node& n) { n.opacity = 0.5; });
         },
         opaque(0.5, 0, 0.5), R},
        {"a luminance mask white in its top-left quarter",
         [](MaskScene& s) {
             topLeftMask(s, s.page, {{0, 0}, {40, 80}});
         },
         B, R},
    };
    for (const Case& c : cases) {
        MaskScene scene(c.build);
        cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(recording);
        SceneRenderer::shared().renderPage(scene.doc, scene.page, cr, {{0, 0}, {40, 40}}, 1, {});
        cairo_destroy(cr);
        Surface s(40, 40);
        cairo_set_source_surface(s.cr(), recording, 0, 0);
        cairo_paint(s.cr());
        cairo_surface_destroy(recording);
        EXPECT_TRUE(near(s.at(5, 20), c.left)) << c.name << ": " << s.at(5, 20);
        EXPECT_TRUE(near(s.at(35, 20), c.right)) << c.name << ": " << s.at(35, 20);
    }
}

} // namespace scenemasktest
} // namespace pelto
