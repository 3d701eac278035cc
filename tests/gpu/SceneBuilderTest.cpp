#include "gpu/SceneBuilder.h"

#include "core/model/MoodboardLook.h"
#include "render/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace scenebuildertest {

using namespace scenetest;
using GPU::ItemKind;

struct Built {
    std::vector<GPU::Item> items;
    bool unsupported = false;
};

// The caches of every build here: a test that looks at what they keep makes its own.
SceneCaches& caches() {
    static SceneCaches shared;
    return shared;
}

Built build(const Scene& scene, NodeID id, const RenderOptions& options = {},
            std::optional<double> detail = std::nullopt) {
    SceneBuilder b(scene.doc, options, caches());
    b.detailScale = detail;
    b.node(scene.doc.box(id), AffineTransform::identity());
    b.finish();
    EXPECT_TRUE(b.open.empty());
    return {std::move(b.items), b.unsupported};
}

std::vector<ItemKind> kinds(const std::vector<GPU::Item>& items) {
    std::vector<ItemKind> out;
    for (const GPU::Item& i : items)
        out.push_back(i.kind());
    return out;
}

std::string describe(const std::vector<ItemKind>& k) {
    static const char* names[] = {"fill",     "stroke", "shadow",  "pushClip", "pushLayer",
                                  "pushMask", "effect", "popClip", "popLayer", "endMask"};
    std::string s;
    for (ItemKind x : k)
        s += std::string(names[static_cast<int>(x)]) + " ";
    return s;
}

Paint gradient(PaintKind kind, std::vector<Point> handles) {
    Paint p = Paint::gradient(kind, {{0, red}, {1, blue}});
    p.gradientHandles = std::move(handles);
    return p;
}

TEST(SceneBuilder, WalkProducesTheExpectedItemSequence) {
    using K = ItemKind;
    struct Case {
        const char* name;
        std::function<NodeID(Scene&)> make;
        std::vector<ItemKind> expected;
    };
    const auto rect = [](Scene& s, NodeID parent, const Rect& r, double opacity = 1) {
        return s.add(parent, NodeKind::rectangle, r, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(red)};
            n.opacity = opacity;
        });
    };
    const std::vector<Case> cases = {
        {"a lone translucent paint folds into the paint",
         [&](Scene& s) {
             return rect(s, s.page, {{0, 0}, {10, 10}}, 0.5);
         },
         {K::fill}},
        {"a translucent layer with a stroke gets a layer",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(red)};
                 n.strokes = std::vector<Paint>{solidPaint(blue)};
                 n.stroke.align = StrokeAlign::center;
                 n.opacity = 0.5;
             });
         },
         {K::pushLayer, K::fill, K::stroke, K::popLayer}},
        {"an invisible layer draws nothing",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(red)};
                 n.visible = false;
             });
         },
         {}},
        {"opacity 0 is still a layer",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {10, 10}}, [](Node& n) { n.opacity = 0; });
             rect(s, g, {{0, 0}, {10, 10}});
             rect(s, g, {{2, 2}, {5, 5}});
             return g;
         },
         {K::pushLayer, K::fill, K::fill, K::popLayer}},
        {"a pass-through group adds no layer",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {10, 10}});
             rect(s, g, {{0, 0}, {10, 10}});
             return g;
         },
         {K::fill}},
        {"a multiplying group is a layer",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {10, 10}},
                                    [](Node& n) { n.blendMode = BlendMode::multiply; });
             rect(s, g, {{0, 0}, {10, 10}});
             return g;
         },
         {K::pushLayer, K::fill, K::popLayer}},
        {"a clipping frame whose children lie inside needs no clip",
         [&](Scene& s) {
             const NodeID f =
                 s.add(NodeKind::frame, {{0, 0}, {20, 20}}, [](Node& n) { n.clipsContent = true; });
             rect(s, f, {{2, 2}, {5, 5}});
             return f;
         },
         {K::fill}},
        {"nested rectangular clips are merged and the outer one reopened",
         [&](Scene& s) {
             const NodeID f =
                 s.add(NodeKind::frame, {{0, 0}, {20, 20}}, [](Node& n) { n.clipsContent = true; });
             const NodeID g =
                 s.add(f, NodeKind::frame, {{10, 10}, {20, 20}}, [](Node& n) { n.clipsContent = true; });
             rect(s, g, {{-5, -5}, {40, 40}});
             return f;
         },
         {K::pushClip, K::popClip, K::pushClip, K::fill, K::popClip, K::pushClip, K::popClip}},
        {"a vector mask clips every later sibling in one scope",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {20, 20}});
             s.add(g, NodeKind::ellipse, {{0, 0}, {20, 20}}, [](Node& n) {
                 n.isMask = true;
                 n.fills = std::vector<Paint>{solidPaint(red)};
             });
             rect(s, g, {{0, 0}, {10, 10}});
             rect(s, g, {{5, 5}, {10, 10}});
             return g;
         },
         {K::pushClip, K::fill, K::fill, K::popClip}},
        // The siblings are drawn first into a layer, the mask after them inside it, so the layer
        // is composited through the mask once.
        {"a translucent alpha mask is drawn as a bitmap mask over its siblings' layer",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {20, 20}});
             s.add(g, NodeKind::ellipse, {{0, 0}, {20, 20}}, [](Node& n) {
                 n.isMask = true;
                 n.fills = std::vector<Paint>{solidPaint(red, 0.5)};
             });
             rect(s, g, {{0, 0}, {10, 10}});
             return g;
         },
         {K::pushLayer, K::fill, K::pushMask, K::fill, K::endMask, K::popLayer, K::popClip}},
        {"a paint with its own blend mode gets a layer",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 Paint p = solidPaint(red);
                 p.blendMode = BlendMode::multiply;
                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 0}), p};
             });
         },
         {K::pushLayer, K::fill, K::popLayer}},
        {"an inside stroke is clipped to the outline",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(blue)};
                 n.stroke.align = StrokeAlign::inside;
             });
         },
         {K::pushClip, K::stroke, K::popClip}},
        {"an outside stroke on an open path is centred",
         [&](Scene& s) {
             return s.add(NodeKind::line, {{0, 0}, {10, 0}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(blue)};
                 n.stroke.align = StrokeAlign::outside;
             });
         },
         {K::stroke}},
        {"an arrowed line gets its marker after the stroke, once per solid paint",
         [&](Scene& s) {
             return s.add(NodeKind::line, {{0, 0}, {10, 0}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(blue), solidPaint(red)};
                 n.stroke.endCap = StrokeCap::triangleArrow;
             });
         },
         {K::stroke, K::fill, K::stroke, K::fill}},
        {"per-side strokes are filled bands only",
         [&](Scene& s) {
             return s.add(NodeKind::frame, {{0, 0}, {20, 20}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(blue)};
                 n.stroke.sides = EdgeInsets4{0, 2, 0, 2};
             });
         },
         {K::fill}},
        {"a card shadow is analytic, clipped away from under the layer",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {0, 2}, 8, 0)};
             });
         },
         {K::pushClip, K::shadow, K::popClip, K::fill}},
        {"a hard shadow is a layer of moved copies",
         [&](Scene& s) {
             return s.add(NodeKind::ellipse, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {0, 2}, 0, 0)};
             });
         },
         {K::pushClip, K::pushLayer, K::fill, K::popLayer, K::popClip, K::fill}},
        {"a group's shadow is cast by its content",
         [&](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {0, 2}, 4, 0)};
             });
             rect(s, g, {{0, 0}, {10, 10}});
             return g;
         },
         {K::effect, K::fill}},
        {"a layer blur wraps the layer in an effect",
         [&](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(red)};
                 Effect blur;
                 blur.setKind(EffectKind::layerBlur);
                 blur.radius = 4;
                 n.effects = std::vector<Effect>{blur};
             });
         },
         {K::effect}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID id = c.make(scene);
        const Built b = build(scene, id);
        EXPECT_FALSE(b.unsupported) << c.name;
        EXPECT_EQ(describe(kinds(b.items)), describe(c.expected)) << c.name;
    }
}

TEST(SceneBuilder, ValuesOfTheItems) {
    Scene scene;
    const NodeID half = scene.add(NodeKind::rectangle, {{5, 6}, {10, 10}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(red, 0.8)};
        n.opacity = 0.5;
    });
    const Built a = build(scene, half);
    ASSERT_EQ(a.items.size(), 1u);
    const auto* f = a.items[0].as<GPU::Item::Fill>();
    EXPECT_EQ(f->paint, GPU::Paint::solid({1, 0, 0, 0.4f}));
    EXPECT_EQ(f->transform, AffineTransform::translation(5, 6));
    EXPECT_EQ(f->path.interior, (Rect{{0, 0}, {10, 10}}));

    const NodeID inside = scene.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(blue)};
        n.stroke.weight = 3;
        n.stroke.align = StrokeAlign::outside;
    });
    const Built s = build(scene, inside);
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_TRUE(s.items[0].as<GPU::Item::PushClip>()->invert);
    EXPECT_EQ(s.items[1].as<GPU::Item::Stroke>()->style.width, 6);

    const NodeID card = scene.add(NodeKind::rectangle, {{10, 20}, {30, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
        n.corners = CornerRadii::all(4);
        n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {1, 2}, 8, 2)};
    });
    const Built c = build(scene, card);
    const auto* sh = c.items[1].as<GPU::Item::Shadow>();
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->rect, (Rect{{9, 20}, {34, 44}}));
    EXPECT_EQ(sh->radius, 6);
    EXPECT_EQ(sh->sigma, 4);
}

TEST(SceneBuilder, GradientConversion) {
    Scene scene;
    SceneBuilder b(scene.doc, {}, caches());
    const Rect box{{0, 0}, {100, 50}};
    struct Case {
        const char* name;
        Paint paint;
        std::optional<AffineTransform> expected;
    };
    const std::vector<Case> cases = {
        {"linear along the box", gradient(PaintKind::linearGradient, {{0, 0}, {1, 0}}),
         AffineTransform{100, 0, 0, 100, 0, 0}},
        {"linear with coincident handles", gradient(PaintKind::linearGradient, {{0.5, 0.5}, {0.5, 0.5}}),
         std::nullopt},
        {"linear missing its end runs to the corner", gradient(PaintKind::linearGradient, {{1, 1}}),
         AffineTransform{-100, -50, 50, -100, 100, 50}},
        {"radial with its own axes", gradient(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}),
         AffineTransform{50, 0, 0, 25, 50, 25}},
        {"radial with a parallel third handle turns the first axis",
         gradient(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.75, 0.5}}),
         AffineTransform{50, 0, 0, 50, 50, 25}},
        {"radial with nothing but its centre",
         gradient(PaintKind::angularGradient, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<GPU::Paint> p = b.gpuPaint(c.paint, box, 1);
        ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.name;
        if (p) {
            EXPECT_EQ(std::get<GPU::Paint::Gradient>(p->value).transform, *c.expected) << c.name;
        }
    }

    Paint equal = Paint::gradient(PaintKind::linearGradient, {{0.5, red}, {0.2, green}, {0.5, blue}});
    const auto stops = std::get<GPU::Paint::Gradient>(b.gpuPaint(equal, box, 0.5)->value).stops;
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].color, (GPU::Color{0, 1, 0, 0.5f}));
    EXPECT_EQ(stops[1].color, (GPU::Color{1, 0, 0, 0.5f})) << "equal positions keep their stored order";
    EXPECT_EQ(stops[2].color, (GPU::Color{0, 0, 1, 0.5f}));
}

TEST(SceneBuilder, ImagePlacement) {
    struct Host : SceneHost {
        std::optional<std::int64_t> imageIndex(const ImageAssetPtr&, const ImageFilters&) override {
            return 7;
        }
    } host;
    Scene scene;
    // A 20 × 10 image header is all the placement reads.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,  0, 0,
                                     13,   'I', 'H', 'D', 'R',  0,    0,    0,    20, 0, 0,
                                     0,    10,  8,   6,   0,    0,    0,    0,    0,  0, 0};
    const ImageAssetPtr asset = scene.doc.addImage(png);
    ASSERT_EQ(asset->pixelSize(), (Size{20, 10}));
    SceneBuilder b(scene.doc, {}, caches(), &host);
    const Rect box{{0, 0}, {40, 40}};
    struct Case {
        const char* name;
        ImageScaleMode mode;
        int turns;
        double scalingFactor;
        Point unitOrigin; // where the image's (0, 0) lands
        Point unitFar;    // where (1, 1) lands
        bool tile;
    };
    const Case cases[] = {
        {"fill covers", ImageScaleMode::fill, 0, 1, {-20, 0}, {60, 40}, false},
        {"fit lies inside", ImageScaleMode::fit, 0, 1, {0, 10}, {40, 30}, false},
        {"a quarter turn swaps the sides it covers by",
         ImageScaleMode::fill,
         1,
         1,
         {40, -20},
         {0, 60},
         false},
        {"tiles are at least one point", ImageScaleMode::tile, 0, 0.001, {0, 0}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        Paint p = Paint::image(asset->hash(), c.mode);
        p.imageRotation = c.turns;
        p.scalingFactor = c.scalingFactor;
        const GPU::Paint g = b.image(p, box, 1);
        const auto* img = std::get_if<GPU::Paint::Image>(&g.value);
        ASSERT_NE(img, nullptr) << c.name;
        EXPECT_EQ(img->index, 7) << c.name;
        EXPECT_EQ(img->tile, c.tile) << c.name;
        const Point o = img->transform.apply(Point{0, 0}), far = img->transform.apply(Point{1, 1});
        EXPECT_NEAR(o.x, c.unitOrigin.x, 1e-9) << c.name;
        EXPECT_NEAR(o.y, c.unitOrigin.y, 1e-9) << c.name;
        EXPECT_NEAR(far.x, c.unitFar.x, 1e-9) << c.name;
        EXPECT_NEAR(far.y, c.unitFar.y, 1e-9) << c.name;
    }
    Paint missing = Paint::image("not-there", ImageScaleMode::fill);
    EXPECT_EQ(b.image(missing, box, 0.3), GPU::Paint::solid({0.85f, 0.85f, 0.85f, 0.3f}));
}

// What the GPU path cannot draw hands the layer to the CPU renderer, never drops it silently.
TEST(SceneBuilder, UnsupportedContentMarksTheBuild) {
    struct Case {
        const char* name;
        std::function<NodeID(Scene&)> make;
        bool unsupported;
        RenderOptions options = {};
    };
    const auto withEffect = [](EffectKind kind) {
        return [kind](Scene& s) {
            return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [&](Node& n) {
                n.fills = std::vector<Paint>{solidPaint(red)};
                Effect e;
                e.setKind(kind);
                n.effects = std::vector<Effect>{e};
            });
        };
    };
    const auto glassOn = [](CornerRadii radii, AffineTransform t) {
        return [=](Scene& s) {
            return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [&](Node& n) {
                n.corners = radii;
                n.transform = t;
                Effect e;
                e.setKind(EffectKind::glass);
                n.effects = std::vector<Effect>{e};
            });
        };
    };
    // Translucent groups, rounded clipping frames or masks nested `depth` deep.
    const auto nested = [](int depth, int what) {
        return [=](Scene& s) {
            NodeID parent = s.page, top{};
            for (int i = 0; i < depth; ++i) {
                const NodeID g = s.add(parent, what == 2 ? NodeKind::group : NodeKind::frame,
                                       {{1, 1}, {50, 50}}, [&](Node& n) {
                                           n.opacity = what == 0 ? 0.5 : 1;
                                           n.clipsContent = what == 1;
                                           n.corners = CornerRadii::all(what == 1 ? 4 : 0);
                                       });
                if (what == 2)
                    s.add(g, NodeKind::ellipse, {{0, 0}, {50, 50}}, [](Node& n) {
                        n.isMask = true;
                        n.fills = std::vector<Paint>{solidPaint(red)};
                    });
                if (i == 0)
                    top = g;
                parent = g;
            }
            s.add(parent, NodeKind::rectangle, {{-10, -10}, {100, 100}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
            s.add(parent, NodeKind::rectangle, {{-10, -10}, {100, 100}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(blue)}; });
            return top;
        };
    };
    RenderOptions noGrids;
    noGrids.showLayoutGrids = false;
    const auto gridFrame = [](Scene& s) {
        return s.add(NodeKind::frame, {{0, 0}, {10, 10}},
                     [](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}}; });
    };
    const std::vector<Case> cases = {
        {"a pattern fill",
         [](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 Paint p;
                 p.kind = PaintKind::pattern;
                 n.fills = std::vector<Paint>{p};
             });
         },
         true},
        {"a hidden pattern fill",
         [](Scene& s) {
             return s.add(NodeKind::rectangle, {{0, 0}, {10, 10}}, [](Node& n) {
                 Paint p;
                 p.kind = PaintKind::pattern;
                 p.visible = false;
                 n.fills = std::vector<Paint>{p};
             });
         },
         false},
        {"a noise effect", withEffect(EffectKind::noise), true},
        {"a texture effect", withEffect(EffectKind::texture), true},
        {"a shader effect", withEffect(EffectKind::shader), true},
        {"glass with uneven corners", glassOn({8, 8, 8, 4}, {}), true},
        {"glass with even corners", glassOn(CornerRadii::all(8), {}), false},
        {"glass turned", glassOn(CornerRadii::all(8), AffineTransform::rotation(0.3)), true},
        {"a square layout grid shown", gridFrame, true},
        {"a square layout grid not shown", gridFrame, false, noGrids},
        {"three translucent groups", nested(3, 0), false},
        {"four translucent groups", nested(4, 0), true},
        {"three rounded clips", nested(3, 1), false},
        {"four rounded clips", nested(4, 1), true},
        {"three masks", nested(3, 2), false},
        {"four masks", nested(4, 2), true},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID id = c.make(scene);
        EXPECT_EQ(build(scene, id, c.options).unsupported, c.unsupported) << c.name;
    }
}

TEST(SceneBuilder, LeafCacheFollowsEverythingTheLeafShows) {
    Scene scene;
    const NodeID board = scene.add(NodeKind::frame, {{0, 0}, {10, 10}}, [](Node& n) {
        n.moodboard = Cow<MoodboardSource>(MoodboardSource{});
        n.fills = std::vector<Paint>{Paint::solid(MoodboardLook::background, 1)};
    });
    const auto colourOf = [&](const RenderOptions& o) {
        const Built b = build(scene, board, o);
        EXPECT_EQ(b.items.size(), 1u);
        return std::get<GPU::Paint::Solid>(b.items.at(0).as<GPU::Item::Fill>()->paint.value).color;
    };
    RenderOptions dark, darker;
    dark.moodboardBackground = RGBA{0.1, 0.1, 0.1, 1};
    darker.moodboardBackground = RGBA{0.2, 0.2, 0.2, 1};
    const GPU::Color plain = colourOf({});
    EXPECT_EQ(colourOf(dark), (GPU::Color{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_EQ(colourOf(darker), (GPU::Color{0.2f, 0.2f, 0.2f, 1})) << "a cached leaf of another appearance";
    EXPECT_EQ(colourOf({}), plain);

    const AffineTransform t = AffineTransform::translation(3, 4);
    const std::uint64_t base = leafKey(1, t, std::nullopt, {});
    RenderOptions noGrids;
    noGrids.showLayoutGrids = false;
    EXPECT_NE(base, leafKey(2, t, std::nullopt, {}));
    EXPECT_NE(base, leafKey(1, AffineTransform::translation(3, 5), std::nullopt, {}));
    EXPECT_NE(base, leafKey(1, t, 0.25, {}));
    EXPECT_NE(base, leafKey(1, t, std::nullopt, noGrids));
    EXPECT_NE(base, leafKey(1, t, std::nullopt, dark));
    EXPECT_EQ(pathKey(5, 2) & 1, 1u);
    EXPECT_NE(pathKey(5, 8, 0), pathKey(5, 8, 1));
}

// The builder's caches count what they keep (a leaf costs its items plus one) and stay within their
// capacity: with shards of 10 no shard's current generation holds more than that, and leaves that
// were evicted are built again the same.
TEST(SceneBuilder, CachesCountTheirCostAndKeepToTheirCapacity) {
    for (const SceneCaches::Load& load : {caches().pathLoad(), caches().leafLoad()}) {
        EXPECT_EQ(load.shardCosts.size(), 256u);
        EXPECT_EQ(load.shardCapacity, 15625) << "4,000,000 in all";
    }

    Scene scene;
    const NodeID board = scene.add(NodeKind::frame, {{0, 0}, {400, 400}});
    constexpr int leaves = 60;
    for (int i = 0; i < leaves; ++i)
        scene.add(board, NodeKind::ellipse, {{6.0 * i, 0}, {5, 5}},
                  [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
    const auto buildWith = [&](SceneCaches& caches) {
        SceneBuilder b(scene.doc, {}, caches);
        b.node(scene.doc.box(board), AffineTransform::identity());
        b.finish();
        return b.items;
    };
    const auto total = [](const SceneCaches::Load& load) {
        std::int64_t sum = 0;
        for (const std::int64_t cost : load.shardCosts)
            sum += cost;
        return sum;
    };

    SceneCaches roomy(100000, 1);
    const std::vector<GPU::Item> expected = buildWith(roomy);
    ASSERT_EQ(expected.size(), std::size_t(leaves)) << "one fill a leaf";
    EXPECT_EQ(total(roomy.leafLoad()), 2 * leaves) << "each leaf: one item plus one";
    EXPECT_GT(total(roomy.pathLoad()), 2 * leaves) << "each outline: its elements plus one";
    EXPECT_EQ(buildWith(roomy), expected) << "served from the cache";

    SceneCaches small(10, 2);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(buildWith(small), expected) << "pass " << pass;
        for (const SceneCaches::Load& load : {small.pathLoad(), small.leafLoad()}) {
            ASSERT_EQ(load.shardCosts.size(), 2u);
            for (const std::int64_t cost : load.shardCosts)
                EXPECT_LE(cost, 10) << "pass " << pass;
        }
    }
    small.purge();
    EXPECT_EQ(total(small.leafLoad()) + total(small.pathLoad()), 0);
}

// A layout grid past a thousand columns is built for the render's area only: its bands over the
// area, or one span of their mean when they are closer than a pixel. Such a build is bound to its
// area and never cached as a leaf; without an area it is left to the CPU renderer.
TEST(SceneBuilder, HugeGridsAreBuiltForTheirAreaOnly) {
    constexpr std::int64_t tenBillion = 10'000'000'000;
    const auto columns = [](std::int64_t count, double section, double gutter,
                            LayoutGridAlignment alignment) {
        LayoutGrid g;
        g.pattern = LayoutGridPattern::columns;
        g.color = red;
        g.count = count;
        g.sectionSize = section;
        g.gutter = gutter;
        g.alignment = alignment;
        return g;
    };
    struct Case {
        const char* name;
        LayoutGrid grid;
        std::optional<Rect> area;
        bool unsupported, bound;
        /// Rectangles in the grid's fill, and the span they cover along x.
        std::size_t rectangles;
        double from, to;
        float alpha;
    };
    const Rect area{{100, 50}, {256, 256}};
    const std::vector<Case> cases = {
        {"no area", columns(tenBillion, 4, 4, LayoutGridAlignment::min), std::nullopt, true, false, 0, 0, 0,
         0},
        {"bands 8 apart over 256: those over the area and one more each side",
         columns(tenBillion, 4, 4, LayoutGridAlignment::min), area, false, true, 36, 88, 372, 1},
        {"sub-pixel bands: one span", columns(tenBillion, 0, 0, LayoutGridAlignment::stretch), area, false,
         true, 1, 100, 356, 1},
        {"a thousand bands are built whole",
         columns(SceneBuilder::wholeGridBands, 0, 0, LayoutGridAlignment::stretch), area, false, false,
         std::size_t(SceneBuilder::wholeGridBands), 0, 1000, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        const NodeID board = scene.add(NodeKind::frame, {{0, 0}, {1000, 1000}},
                                       [&](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{c.grid}; });
        SceneCaches caches;
        SceneBuilder b(scene.doc, {}, caches);
        b.area = c.area;
        b.node(scene.doc.box(board), AffineTransform::identity());
        b.finish();
        EXPECT_EQ(b.unsupported, c.unsupported) << c.name;
        EXPECT_EQ(b.areaBound, c.bound) << c.name;
        EXPECT_EQ(caches.leafLoad().shardCosts == std::vector<std::int64_t>(256, 0), c.bound)
            << c.name << ": bound leaves are not cached";
        if (c.unsupported)
            continue;
        ASSERT_EQ(b.items.size(), 1u) << c.name;
        const auto* fill = b.items[0].as<GPU::Item::Fill>();
        ASSERT_NE(fill, nullptr) << c.name;
        EXPECT_EQ(fill->path.els().size(), 5 * c.rectangles) << c.name << ": move, three lines, close";
        EXPECT_NEAR(fill->path.bounds.minX(), c.from, 1e-6) << c.name;
        EXPECT_NEAR(fill->path.bounds.maxX(), c.to, 1e-6) << c.name;
        EXPECT_EQ(std::get<GPU::Paint::Solid>(fill->paint.value).color.a, c.alpha) << c.name;
    }
}

TEST(SceneBuilder, TinyTextBecomesABar) {
    Scene scene;
    const auto textLayer = [&](bool withRun) {
        return scene.add(NodeKind::text, {{0, 0}, {100, 10}}, [&](Node& n) {
            TextData t;
            t.characters = u"Hello there";
            t.style.fontSize = 8;
            if (withRun) {
                TextStyle other = t.style;
                other.fontSize = 9;
                t.runs = {TextRun(5, t.style), TextRun(6, other)};
            }
            n.text = Cow<TextData>(t);
            n.fills = std::vector<Paint>{solidPaint({0, 0, 0, 1})};
        });
    };
    const Built bar = build(scene, textLayer(false), {}, 0.125);
    ASSERT_EQ(bar.items.size(), 1u);
    EXPECT_EQ(bar.items[0].as<GPU::Item::Fill>()->paint, GPU::Paint::solid({0, 0, 0, 0.35f}));
    const Built runs = build(scene, textLayer(true), {}, 0.125);
    EXPECT_GT(runs.items.size(), 1u) << "styled text is drawn as outlines";
    const Built full = build(scene, textLayer(false));
    EXPECT_GT(full.items.size(), 5u);
}

} // namespace scenebuildertest
} // namespace pelto

namespace pelto {
namespace scenebuildertest {

// Busy subtrees far away become one image of an atlas cell; small ones are drawn item by item.
TEST(SceneBuilder, BusySubtreesBecomeMiniatures) {
    struct Atlas : SceneHost {
        std::optional<std::int64_t> imageIndex(const ImageAssetPtr&, const ImageFilters&) override {
            return 0;
        }
        bool hasMiniatures() const override { return true; }
        std::optional<Cell> reserve(int w, int h, std::int64_t) override {
            reserved.push_back({w, h});
            return Cell{16, 32, 9};
        }
        bool commit(std::uint64_t, const Cell&, std::vector<GPU::Item> items) override {
            committed = items.size();
            return true;
        }
        std::vector<std::pair<int, int>> reserved;
        std::size_t committed = 0;
    };
    for (int count : {5, 6}) {
        Scene scene;
        const NodeID g = scene.add(NodeKind::group, {{0, 0}, {400, 400}});
        for (int i = 0; i < count; ++i)
            scene.add(g, NodeKind::rectangle, {{i * 60.0, i * 60.0}, {60, 60}},
                      [](Node& n) { n.fills = std::vector<Paint>{solidPaint(red)}; });
        Atlas atlas;
        SceneBuilder b(scene.doc, {}, caches(), &atlas);
        b.detailScale = 0.25;
        b.allowMiniatures = true;
        b.node(scene.doc.box(g), AffineTransform::identity());
        b.finish();
        ASSERT_FALSE(b.unsupported) << count;
        if (count == 5) {
            EXPECT_EQ(b.items.size(), 5u) << "five children are drawn one by one";
            EXPECT_TRUE(atlas.reserved.empty());
            continue;
        }
        ASSERT_EQ(b.items.size(), 1u);
        const auto* f = b.items[0].as<GPU::Item::Fill>();
        const auto* image = std::get_if<GPU::Paint::Image>(&f->paint.value);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->index, 9);
        EXPECT_EQ(atlas.committed, 6u);
        ASSERT_EQ(atlas.reserved.size(), 1u);
        const int side = int(std::ceil(0.25 * 360));
        EXPECT_EQ(atlas.reserved[0], std::make_pair(side, side));
        // The device rectangle grown by a pixel, in page units; its interior is the rectangle itself.
        EXPECT_EQ(f->path.bounds, (Rect{{-4, -4}, {(side + 2) * 4.0, (side + 2) * 4.0}}));
        EXPECT_EQ(b.miniatures.size(), 1u);
    }
}

} // namespace scenebuildertest
} // namespace pelto
