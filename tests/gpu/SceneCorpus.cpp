#include "SceneCorpus.h"

#include "GPUTestSupport.h"
#include "render/geometry/LayerBounds.h"
#include "render/image/ImageFixtures.h"
#include "render/image/ImageSource.h"
#include "render/image/ImageStore.h"

#include <cmath>
#include <numbers>

namespace pelto::GPU::test {

using pelto::BlendMode;
using pelto::Effect;
using pelto::Paint;
using pelto::StrokeAlign;
using scenetest::Scene;
using scenetest::solidPaint;

namespace {

const RGBA orange{0.9, 0.5, 0.1, 1};
const RGBA teal{0.1, 0.6, 0.6, 1};
const RGBA plum{0.5, 0.2, 0.6, 1};

Paint gradient(PaintKind kind, std::vector<Point> handles) {
    Paint p = Paint::gradient(kind, {{0, orange}, {0.4, RGBA{0.2, 0.3, 0.9, 0.8}}, {1, teal}});
    p.gradientHandles = std::move(handles);
    return p;
}

// The CPU renderer blurs by three passes of a box whose odd width comes from the deviation, which
// spreads wider than the kernel's true Gaussian of that deviation (by about 12 % at a deviation of
// 4 and 15 % at 3); the two renderers follow their own blurs, so blurred edges part by more than
// sampling alone explains.
const Tolerance boxBlurred{24, 4.5};
// Glass is drawn by two different models: on the CPU a height field of the box-blurred shape's mask
// bends the backdrop, on the GPU the distance to the rounded box does, with its own rim, sheen and
// dispersion. They part wherever the lens bends the backdrop, a band as deep as the glass's depth
// (here most of the lens); only gross faults (a missing, unblurred or untinted backdrop) stand out.
const Tolerance glassModels{160, 15};

// Two squares, the inner one wound the same way: a hole only under the even-odd rule.
VectorNetwork nestedSquares(WindingRule rule) {
    VectorNetwork net;
    const auto square = [&](double a, double b) {
        const auto base = static_cast<std::int64_t>(net.vertices.size());
        for (Point p : {Point{a, a}, Point{b, a}, Point{b, b}, Point{a, b}})
            net.vertices.emplace_back(p);
        for (std::int64_t i = 0; i < 4; ++i)
            net.segments.emplace_back(base + i, base + (i + 1) % 4);
    };
    square(0, 40);
    square(10, 30);
    net.regions.emplace_back(std::vector<std::vector<std::int64_t>>{{0, 1, 2, 3}, {4, 5, 6, 7}}, rule);
    return net;
}

std::vector<std::uint8_t> smoothImage() {
    return fixtures::png(
        16, 12,
        [](int x, int y) {
            return fixtures::Colour{std::uint8_t(40 + x * 12), std::uint8_t(200 - y * 10), std::uint8_t(90)};
        },
        false);
}

void blendPair(Scene& s, BlendMode mode) {
    s.add(NodeKind::rectangle, {{4, 4}, {40, 40}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
    const NodeID g = s.add(NodeKind::group, {{20, 20}, {40, 40}}, [&](Node& n) { n.blendMode = mode; });
    s.add(g, NodeKind::rectangle, {{0, 0}, {40, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(RGBA{0.8, 0.4, 0.7, 1})};
    });
    s.add(g, NodeKind::ellipse, {{10, 10}, {20, 20}},
          [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
}

} // namespace

std::optional<std::int64_t> ImageHost::imageIndex(const ImageAssetPtr& asset, const ImageFilters& filters) {
    if (auto found = indices_.find(asset->hash()); found != indices_.end())
        return found->second;
    const auto index = static_cast<std::int64_t>(indices_.size());
    if (index >= maxImages)
        return std::nullopt;
    ImageSourceOf<ImageAsset> source(*asset);
    BitmapPtr bitmap = ImageStore::image(asset->hash(), source, 4096);
    if (bitmap)
        bitmap = ImageStore::adjusted(bitmap, asset->hash(), filters);
    if (!bitmap)
        return std::nullopt;
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x) {
            const std::uint32_t p = bitmap->pixel(x, y);
            rgba.insert(rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p),
                                     std::uint8_t(p >> 24)});
        }
    images[std::size_t(index)] = makeImage(device_, bitmap->width(), bitmap->height(), rgba, true);
    indices_[asset->hash()] = index;
    return index;
}

PageFrames buildPage(const Document& doc, NodeID page, SceneHost* host, const RenderOptions& options) {
    PageFrames out;
    const Node* p = doc.find(page);
    if (!p)
        return out;
    for (NodeID id : *p->children) {
        const NodeBox::Ptr& box = doc.box(id);
        if (!box)
            continue;
        SceneBuilder b(doc, options, host);
        b.node(box, AffineTransform::identity());
        b.finish();
        if (b.unsupported) {
            out.unsupported.push_back(id);
            continue;
        }
        Frame f;
        f.bounds = Geometry::renderBounds(id, doc);
        f.items = std::move(b.items);
        f.id = out.frames.size() + 1;
        f.version = 1;
        out.frames.push_back(std::move(f));
    }
    return out;
}

std::vector<CorpusPage> sceneCorpus() {
    std::vector<CorpusPage> pages;
    pages.push_back({"solid fills of basic shapes", [](Scene& s) {
                         s.add(NodeKind::rectangle, {{3.5, 4.25}, {30, 20}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
                         s.add(NodeKind::ellipse, {{20, 20}, {40, 30}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal, 0.7)}; });
                         s.add(NodeKind::star, {{5, 30}, {30, 30}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(plum)}; });
                         s.add(NodeKind::rectangle, {{30, 2}, {30, 26}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0.2, 0.2, 0.8, 1})};
                             n.corners = CornerRadii::all(8);
                             n.transform = AffineTransform::rotation(0.3).concatenating(
                                 AffineTransform::translation(34, 2));
                         });
                     }});
    for (WindingRule rule : {WindingRule::nonZero, WindingRule::evenOdd})
        pages.push_back({std::string("a vector filled by the ") + std::string(toString(rule)) + " rule",
                         [rule](Scene& s) {
                             s.add(NodeKind::vector, {{10, 10}, {40, 40}}, [&](Node& n) {
                                 n.vector = Cow<VectorNetwork>(nestedSquares(rule));
                                 n.fills = std::vector<Paint>{solidPaint(plum)};
                             });
                         }});
    pages.push_back({"strokes aligned, dashed and joined", [](Scene& s) {
                         const auto stroked = [&](const Rect& r, StrokeAlign align, double weight,
                                                  std::vector<double> dashes) {
                             s.add(NodeKind::rectangle, r, [&](Node& n) {
                                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                                 n.strokes = std::vector<Paint>{solidPaint(plum)};
                                 n.stroke.align = align;
                                 n.stroke.weight = weight;
                                 n.stroke.dashes = dashes;
                             });
                         };
                         stroked({{6, 6}, {20, 20}}, StrokeAlign::inside, 4, {});
                         stroked({{38, 6}, {20, 20}}, StrokeAlign::outside, 3, {});
                         stroked({{6, 38}, {20, 20}}, StrokeAlign::center, 2, {6, 3});
                         s.add(NodeKind::line, {{34, 44}, {24, 0}}, [](Node& n) {
                             n.strokes = std::vector<Paint>{solidPaint(teal)};
                             n.stroke.weight = 3;
                             n.stroke.startCap = StrokeCap::round;
                             n.stroke.endCap = StrokeCap::triangleArrow;
                         });
                     }});
    pages.push_back({"per-side strokes", [](Scene& s) {
                         s.add(NodeKind::frame, {{8, 8}, {48, 48}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                             n.strokes = std::vector<Paint>{solidPaint(orange)};
                             n.stroke.sides = EdgeInsets4{2, 6, 0, 3};
                         });
                     }});
    pages.push_back(
        {"gradients of every kind", [](Scene& s) {
             s.add(NodeKind::rectangle, {{2, 2}, {28, 28}}, [](Node& n) {
                 n.fills = std::vector<Paint>{gradient(PaintKind::linearGradient, {{0, 0}, {1, 1}})};
             });
             s.add(NodeKind::rectangle, {{34, 2}, {28, 28}}, [](Node& n) {
                 n.fills = std::vector<Paint>{
                     gradient(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}})};
             });
             s.add(NodeKind::rectangle, {{2, 34}, {28, 28}}, [](Node& n) {
                 n.fills = std::vector<Paint>{
                     gradient(PaintKind::angularGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}})};
             });
             s.add(NodeKind::ellipse, {{34, 34}, {28, 28}}, [](Node& n) {
                 n.fills = std::vector<Paint>{
                     gradient(PaintKind::diamondGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}})};
             });
         }});
    pages.push_back({"images in every scale mode", [](Scene& s) {
                         const ImageAssetPtr asset = s.doc.addImage(smoothImage());
                         const auto imaged = [&](const Rect& r, ImageScaleMode mode, int turns) {
                             s.add(NodeKind::rectangle, r, [&](Node& n) {
                                 Paint p = Paint::image(asset->hash(), mode);
                                 p.imageRotation = turns;
                                 p.opacity = 0.9;
                                 n.fills = std::vector<Paint>{p};
                             });
                         };
                         imaged({{2, 2}, {28, 28}}, ImageScaleMode::fill, 0);
                         imaged({{34, 2}, {28, 28}}, ImageScaleMode::fit, 1);
                         imaged({{2, 34}, {28, 28}}, ImageScaleMode::fill, 3);
                     }});
    pages.push_back({"clipping frames and masks", [](Scene& s) {
                         const NodeID outer = s.add(NodeKind::frame, {{4, 4}, {40, 40}}, [](Node& n) {
                             n.clipsContent = true;
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0.9, 0.9, 0.9, 1})};
                         });
                         const NodeID inner =
                             s.add(outer, NodeKind::frame, {{20, 10}, {40, 40}}, [](Node& n) {
                                 n.clipsContent = true;
                                 n.corners = CornerRadii::all(6);
                             });
                         s.add(inner, NodeKind::ellipse, {{-10, -10}, {40, 40}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
                         const NodeID g = s.add(NodeKind::group, {{30, 30}, {34, 34}});
                         s.add(g, NodeKind::ellipse, {{0, 0}, {30, 30}}, [](Node& n) {
                             n.isMask = true;
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0, 0, 0, 1})};
                         });
                         s.add(g, NodeKind::rectangle, {{0, 0}, {34, 34}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
                     }});
    pages.push_back(
        {"a translucent luminance mask", [](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{4, 4}, {56, 56}});
             s.add(g, NodeKind::rectangle, {{0, 0}, {56, 56}}, [](Node& n) {
                 n.isMask = true;
                 n.maskType = MaskType::luminance;
                 n.fills = std::vector<Paint>{gradient(PaintKind::linearGradient, {{0, 0}, {1, 0}})};
             });
             s.add(g, NodeKind::rectangle, {{0, 0}, {56, 56}},
                   [](Node& n) { n.fills = std::vector<Paint>{solidPaint(plum)}; });
         }});
    pages.push_back(
        {"groups with opacity", [](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{4, 4}, {50, 50}}, [](Node& n) { n.opacity = 0.6; });
             s.add(g, NodeKind::rectangle, {{0, 0}, {36, 36}},
                   [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
             s.add(g, NodeKind::ellipse, {{14, 14}, {36, 36}},
                   [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
             s.add(NodeKind::rectangle, {{40, 4}, {20, 20}}, [](Node& n) {
                 n.opacity = 0.5;
                 n.fills = std::vector<Paint>{solidPaint(plum)};
             });
         }});
    for (BlendMode mode : allCases<BlendMode>())
        pages.push_back({std::string("a group blended by ") + std::string(toString(mode)),
                         [mode](Scene& s) { blendPair(s, mode); }});
    pages.push_back({"an alpha mask at half opacity", [](Scene& s) {
                         const NodeID g = s.add(NodeKind::group, {{4, 4}, {56, 56}});
                         s.add(g, NodeKind::ellipse, {{4, 4}, {48, 48}}, [](Node& n) {
                             n.isMask = true;
                             n.opacity = 0.5;
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0, 0, 0, 1})};
                         });
                         s.add(g, NodeKind::rectangle, {{0, 0}, {56, 56}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
                     }});
    // A label over a bar under one soft mask: the mask lets the two through as one picture, so
    // where the white label covers the bar none of the bar shows through it.
    pages.push_back({"a soft alpha mask over a bar with a white label", [](Scene& s) {
                         const NodeID g = s.add(NodeKind::group, {{4, 4}, {56, 56}});
                         s.add(g, NodeKind::rectangle, {{0, 0}, {56, 56}}, [](Node& n) {
                             n.isMask = true;
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0, 0, 0, 1}, 0.5)};
                         });
                         s.add(g, NodeKind::rectangle, {{0, 16}, {56, 24}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0, 0, 0, 1})};
                         });
                         s.add(g, NodeKind::rectangle, {{8, 20}, {40, 16}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                         });
                         // A second, vector mask inside the first: both limit what follows.
                         s.add(g, NodeKind::ellipse, {{30, 0}, {26, 26}}, [](Node& n) {
                             n.isMask = true;
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0, 0, 0, 1})};
                         });
                         s.add(g, NodeKind::rectangle, {{26, 0}, {30, 14}},
                               [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
                     }});
    // Shadows by every route of the builder: the analytic card, the hard copy, and the atlas with
    // the layer's own silhouette, with its content as the caster, turned, spread, and behind
    // a translucent fill.
    pages.push_back(
        {"a card shadow", [](Scene& s) {
             s.add(NodeKind::rectangle, {{12, 10}, {36, 30}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                 n.corners = CornerRadii::all(6);
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.4}, {2, 4}, 8, 0)};
             });
         }});
    pages.push_back(
        {"a card shadow grown by spread and an outside stroke",
         [](Scene& s) {
             s.add(NodeKind::rectangle, {{14, 12}, {30, 26}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 1})};
                 n.strokes = std::vector<Paint>{solidPaint(teal)};
                 n.stroke.weight = 2;
                 n.stroke.align = StrokeAlign::outside;
                 n.corners = CornerRadii::all(4);
                 n.effects = std::vector<Effect>{Effect::dropShadow({0.2, 0, 0.4, 0.5}, {-3, 2}, 6, 3)};
             });
         },
         false, false, boxBlurred});
    pages.push_back(
        {"a hard shadow", [](Scene& s) {
             s.add(NodeKind::ellipse, {{12, 10}, {36, 30}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(orange)};
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {4, 4}, 0, 0)};
             });
         }});
    pages.push_back(
        {"a blurred shadow of an ellipse",
         [](Scene& s) {
             s.add(NodeKind::ellipse, {{12, 10}, {36, 30}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(orange)};
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.5}, {2, 2}, 6, 0)};
             });
         },
         false, true});
    pages.push_back(
        {"a shadow of a turned rectangle",
         [](Scene& s) {
             s.add(NodeKind::rectangle, {{20, 8}, {30, 24}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(teal)};
                 n.transform =
                     AffineTransform::rotation(0.4).concatenating(AffineTransform::translation(24, 6));
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.6}, {0, 5}, 8, 0)};
             });
         },
         false, true, boxBlurred});
    pages.push_back(
        {"a group's shadow cast by its content",
         [](Scene& s) {
             const NodeID g = s.add(NodeKind::group, {{8, 8}, {44, 40}}, [](Node& n) {
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0.3, 0.5}, {3, 3}, 4, 0)};
             });
             s.add(g, NodeKind::rectangle, {{0, 0}, {24, 24}},
                   [](Node& n) { n.fills = std::vector<Paint>{solidPaint(orange)}; });
             s.add(g, NodeKind::ellipse, {{18, 14}, {26, 26}}, [](Node& n) {
                 n.strokes = std::vector<Paint>{solidPaint(plum)};
                 n.stroke.weight = 3;
             });
         },
         false, true, boxBlurred});
    pages.push_back({"a spread shadow seen through a translucent fill",
                     [](Scene& s) {
                         s.add(NodeKind::star, {{14, 12}, {34, 34}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(teal, 0.5)};
                             Effect shadow = Effect::dropShadow({0.3, 0, 0, 0.7}, {2, 3}, 4, 2);
                             shadow.showBehindNode = true;
                             n.effects = std::vector<Effect>{shadow};
                         });
                     },
                     false, true, boxBlurred});
    pages.push_back(
        {"a shadow of text",
         [](Scene& s) {
             s.add(NodeKind::text, {{2, 12}, {60, 40}}, [](Node& n) {
                 TextData t;
                 t.characters = u"Shade";
                 t.style.fontSize = 20;
                 n.text = Cow<TextData>(t);
                 n.fills = std::vector<Paint>{solidPaint(orange)};
                 n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.6}, {2, 2}, 3, 0)};
             });
         },
         false, true});
    pages.push_back(
        {"an inner shadow",
         [](Scene& s) {
             s.add(NodeKind::ellipse, {{8, 8}, {48, 44}}, [](Node& n) {
                 n.fills = std::vector<Paint>{solidPaint(RGBA{0.95, 0.9, 0.8, 1})};
                 n.effects = std::vector<Effect>{Effect::innerShadow({0.1, 0, 0.3, 0.7}, {3, 4}, 6, 0)};
             });
         },
         false, true});
    pages.push_back({"a layer blur",
                     [](Scene& s) {
                         s.add(NodeKind::rectangle, {{12, 12}, {40, 40}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(teal)};
                             n.effects = std::vector<Effect>{Effect::layerBlur(6)};
                         });
                     },
                     false, true, boxBlurred});
    // Backdrop effects over real content: stripes and a disc behind them.
    const auto behind = [](Scene& s) {
        for (int i = 0; i < 4; ++i)
            s.add(NodeKind::rectangle, {{4.0 + 14 * i, 2}, {7, 60}},
                  [&](Node& n) { n.fills = std::vector<Paint>{solidPaint(i % 2 ? plum : orange)}; });
        s.add(NodeKind::ellipse, {{20, 20}, {24, 24}},
              [](Node& n) { n.fills = std::vector<Paint>{solidPaint(teal)}; });
    };
    pages.push_back({"a background blur over stripes",
                     [behind](Scene& s) {
                         behind(s);
                         s.add(NodeKind::rectangle, {{10, 12}, {44, 40}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(RGBA{1, 1, 1, 0.3})};
                             n.corners = CornerRadii::all(8);
                             n.effects = std::vector<Effect>{Effect::backgroundBlur(6)};
                         });
                     },
                     false, true, boxBlurred});
    for (GlassStyle style : {GlassStyle::regular, GlassStyle::clear})
        pages.push_back({std::string("glass of the ") + std::string(toString(style)) + " style over stripes",
                         [behind, style](Scene& s) {
                             behind(s);
                             s.add(NodeKind::rectangle, {{10, 12}, {44, 40}}, [&](Node& n) {
                                 n.corners = CornerRadii::all(10);
                                 n.effects = std::vector<Effect>{Effect::glass(style)};
                             });
                         },
                         false, true, glassModels});
    pages.push_back({"text", [](Scene& s) {
                         s.add(NodeKind::text, {{2, 8}, {60, 40}}, [](Node& n) {
                             TextData t;
                             t.characters = u"Agile fox";
                             t.style.fontSize = 16;
                             n.text = Cow<TextData>(t);
                             n.fills = std::vector<Paint>{solidPaint(RGBA{0.1, 0.1, 0.2, 1})};
                         });
                     }});
    pages.push_back({"a pattern fill",
                     [](Scene& s) {
                         s.add(NodeKind::rectangle, {{4, 4}, {30, 30}}, [](Node& n) {
                             Paint p;
                             p.kind = PaintKind::pattern;
                             n.fills = std::vector<Paint>{p};
                         });
                     },
                     true});
    pages.push_back({"a noise effect",
                     [](Scene& s) {
                         s.add(NodeKind::rectangle, {{4, 4}, {30, 30}}, [](Node& n) {
                             n.fills = std::vector<Paint>{solidPaint(teal)};
                             Effect e;
                             e.setKind(EffectKind::noise);
                             n.effects = std::vector<Effect>{e};
                         });
                     },
                     true});
    return pages;
}

} // namespace pelto::GPU::test
