#include "DesignerPages.h"

#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <cmath>

namespace pelto::exporttest {

using namespace scenetest;

namespace {

constexpr Size pageSize{240, 160};

const RGBA ink{0.11, 0.12, 0.16, 1};
const RGBA muted{0.42, 0.45, 0.52, 1};
const RGBA accent{0.23, 0.40, 0.96, 1};
const RGBA coral{0.98, 0.45, 0.36, 1};
const RGBA mint{0.20, 0.78, 0.62, 1};
const RGBA sun{1.0, 0.78, 0.20, 1};
const RGBA paper{0.97, 0.97, 0.98, 1};
const RGBA white{1, 1, 1, 1};

std::function<void(Node&)> fill(const RGBA& color, std::function<void(Node&)> more = {}) {
    return [color, more](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(color)};
        if (more)
            more(n);
    };
}

NodeID frame(Scene& s, const RGBA& background = paper) {
    return s.add(NodeKind::frame, {{0, 0}, pageSize}, [&](Node& n) {
        n.clipsContent = true;
        n.fills = std::vector<Paint>{solidPaint(background)};
    });
}

NodeID text(Scene& s, NodeID parent, const Rect& box, const std::u16string& characters, double size,
            const RGBA& color, const std::string& family = "Inter", const std::string& style = "Regular") {
    return s.add(parent, NodeKind::text, box, [&](Node& n) {
        TextStyle textStyle;
        textStyle.fontFamily = family;
        textStyle.fontStyle = style;
        textStyle.fontSize = size;
        n.text = TextData(characters, textStyle);
        n.fills = std::vector<Paint>{solidPaint(color)};
    });
}

Paint ramp(PaintKind kind, std::vector<Point> handles, std::vector<GradientStop> stops) {
    Paint p = Paint::gradient(kind, std::move(stops));
    p.gradientHandles = std::move(handles);
    return p;
}

// A photograph stand-in: smooth colour fields with a few hard edges, encoded as JPEG.
std::string photo(Scene& s) {
    std::shared_ptr<Bitmap> pixels = Bitmap::create(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const bool sunDisc = std::hypot(x - 66, y - 20) < 12;
            const auto r = static_cast<std::uint32_t>(sunDisc ? 255 : 60 + x);
            const auto g = static_cast<std::uint32_t>(sunDisc ? 220 : (y > 40 ? 120 : 90 + y * 2));
            const auto b = static_cast<std::uint32_t>(sunDisc ? 120 : (y > 40 ? 70 : 220 - y));
            pixels->row32(y)[x] = packARGB(255, r, g, b);
        }
    return s.doc.addImage(*ImageCodec::encodeJPEG(*pixels, 0.92))->hash();
}

NodeID cards(Scene& s) {
    const NodeID f = frame(s, {0.93, 0.94, 0.96, 1});
    for (int i = 0; i < 2; ++i) {
        const double x = 14 + i * 114;
        const NodeID card = s.add(f, NodeKind::frame, {{x, 18}, {100, 124}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(white)};
            n.corners = CornerRadii::all(10);
            n.clipsContent = true;
            n.effects = std::vector<Effect>{Effect::dropShadow({0, 0, 0, 0.18}, {0, 6}, 14, 0),
                                            Effect::dropShadow({0, 0, 0, 0.10}, {0, 1}, 3, 0)};
        });
        s.add(card, NodeKind::rectangle, {{0, 0}, {100, 52}}, fill(i == 0 ? accent : coral));
        text(s, card, {{10, 60}, {84, 20}}, i == 0 ? u"Weekly plan" : u"Invoices", 13, ink, "Inter",
             "Semi Bold");
        text(s, card, {{10, 80}, {84, 30}}, u"Three tasks left\nfor today", 10, muted);
        s.add(card, NodeKind::ellipse, {{76, 100}, {16, 16}}, fill(i == 0 ? mint : sun));
    }
    return f;
}

NodeID typography(Scene& s) {
    const NodeID f = frame(s, white);
    text(s, f, {{12, 8}, {220, 30}}, u"Display Bold", 24, ink, "Inter", "Bold");
    text(s, f, {{12, 40}, {220, 22}}, u"Semi bold heading", 16, ink, "Inter", "Semi Bold");
    text(s, f, {{12, 64}, {220, 18}}, u"Light body text, quietly set.", 12, muted, "Inter", "Light");
    text(s, f, {{12, 84}, {220, 22}}, u"A serif for reading", 15, ink, "DejaVu Serif", "Book");
    text(s, f, {{12, 108}, {220, 18}}, u"mono: let x = 42;", 12, accent, "DejaVu Sans Mono", "Book");
    text(s, f, {{12, 128}, {220, 28}}, u"Black 900 & Thin 100", 18, coral, "Inter", "Black");
    return f;
}

NodeID gradients(Scene& s) {
    const NodeID f = frame(s, white);
    const std::vector<GradientStop> stops{GradientStop(0, accent), GradientStop(0.5, mint),
                                          GradientStop(1, sun)};
    s.add(f, NodeKind::rectangle, {{10, 10}, {104, 64}}, [&](Node& n) {
        n.fills = std::vector<Paint>{ramp(PaintKind::linearGradient, {{0, 0}, {1, 1}}, stops)};
        n.corners = CornerRadii::all(8);
    });
    s.add(f, NodeKind::ellipse, {{126, 10}, {104, 64}}, [&](Node& n) {
        n.fills =
            std::vector<Paint>{ramp(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, stops)};
    });
    s.add(f, NodeKind::rectangle, {{10, 86}, {64, 64}}, [&](Node& n) {
        n.fills =
            std::vector<Paint>{ramp(PaintKind::angularGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, stops)};
    });
    s.add(f, NodeKind::rectangle, {{86, 86}, {64, 64}}, [&](Node& n) {
        n.fills =
            std::vector<Paint>{ramp(PaintKind::diamondGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, stops)};
    });
    // Translucent stops under a paint at half opacity, over a stripe that shows through.
    s.add(f, NodeKind::rectangle, {{162, 84}, {8, 70}}, fill(ink));
    s.add(f, NodeKind::rectangle, {{160, 86}, {72, 64}}, [&](Node& n) {
        Paint p = ramp(PaintKind::linearGradient, {{0, 0.5}, {1, 0.5}},
                       {GradientStop(0, {0.9, 0.1, 0.3, 1}), GradientStop(1, {0.9, 0.1, 0.3, 0.2})});
        p.opacity = 0.5;
        n.fills = std::vector<Paint>{p};
    });
    return f;
}

NodeID strokes(Scene& s) {
    const NodeID f = frame(s, white);
    const StrokeAlign aligns[] = {StrokeAlign::inside, StrokeAlign::center, StrokeAlign::outside};
    for (int i = 0; i < 3; ++i)
        s.add(f, NodeKind::rectangle, {{14 + i * 76.0, 14}, {60, 44}}, [&](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(paper)};
            n.corners = CornerRadii::all(12);
            n.strokes = std::vector<Paint>{solidPaint(accent)};
            n.stroke.weight = 4;
            n.stroke.align = aligns[i];
        });
    s.add(f, NodeKind::ellipse, {{14, 76}, {70, 70}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(coral)};
        n.stroke.weight = 5;
        n.stroke.align = StrokeAlign::center;
        n.stroke.dashes = {12, 6};
    });
    s.add(f, NodeKind::star, {{96, 76}, {70, 70}}, [](Node& n) {
        n.pointCount = 5;
        n.fills = std::vector<Paint>{solidPaint(sun)};
        n.strokes = std::vector<Paint>{solidPaint(ink)};
        n.stroke.weight = 2;
        n.stroke.align = StrokeAlign::center;
    });
    s.add(f, NodeKind::line, {{180, 90}, {50, 0}}, [](Node& n) {
        n.strokes = std::vector<Paint>{solidPaint(mint)};
        n.stroke.weight = 8;
        n.stroke.endCap = StrokeCap::round;
    });
    s.add(f, NodeKind::ellipse, {{180, 110}, {50, 40}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(paper)};
        n.strokes = std::vector<Paint>{ramp(PaintKind::linearGradient, {{0, 0.5}, {1, 0.5}},
                                            {GradientStop(0, accent), GradientStop(1, coral)})};
        n.stroke.weight = 6;
        n.stroke.align = StrokeAlign::inside;
    });
    return f;
}

NodeID booleans(Scene& s) {
    const NodeID f = frame(s, white);
    const BooleanOp ops[] = {BooleanOp::union_, BooleanOp::subtract, BooleanOp::intersect,
                             BooleanOp::exclude};
    for (int i = 0; i < 4; ++i) {
        const double x = 8 + (i % 2) * 116.0, y = 8 + (i / 2) * 76.0;
        const NodeID b = s.add(f, NodeKind::booleanOperation, {{x, y}, {100, 68}}, [&](Node& n) {
            n.booleanOp = ops[i];
            n.fills = std::vector<Paint>{solidPaint(i % 2 ? coral : accent)};
        });
        s.add(b, NodeKind::rectangle, {{0, 0}, {64, 52}}, [](Node& n) { n.corners = CornerRadii::all(6); });
        s.add(b, NodeKind::ellipse, {{36, 16}, {60, 52}});
    }
    return f;
}

NodeID masks(Scene& s) {
    const NodeID f = frame(s, white);
    const std::string picture = photo(s);
    // A picture cut round by a vector mask.
    const NodeID round = s.add(f, NodeKind::group, {{10, 10}, {96, 64}});
    s.add(round, NodeKind::ellipse, {{16, 0}, {64, 64}},
          fill(RGBA::black(), [](Node& n) { n.isMask = true; }));
    s.add(round, NodeKind::rectangle, {{0, 0}, {96, 64}},
          [&](Node& n) { n.fills = std::vector<Paint>{Paint::image(picture, ImageScaleMode::fill)}; });
    // A bar with a white label, faded out to the right by a soft mask.
    const NodeID fade = s.add(f, NodeKind::group, {{120, 10}, {110, 64}});
    s.add(fade, NodeKind::rectangle, {{0, 0}, {110, 64}}, [](Node& n) {
        n.isMask = true;
        n.fills = std::vector<Paint>{ramp(PaintKind::linearGradient, {{0, 0.5}, {1, 0.5}},
                                          {GradientStop(0, RGBA::black()), GradientStop(1, {0, 0, 0, 0.1})})};
    });
    s.add(fade, NodeKind::rectangle, {{0, 16}, {110, 32}}, fill(ink));
    s.add(fade, NodeKind::rectangle, {{8, 22}, {94, 20}}, fill(white));
    // A luminance mask over a gradient.
    const NodeID lum = s.add(f, NodeKind::group, {{10, 86}, {220, 64}});
    s.add(lum, NodeKind::ellipse, {{0, 0}, {220, 64}}, [](Node& n) {
        n.isMask = true;
        n.maskType = MaskType::luminance;
        n.fills = std::vector<Paint>{ramp(PaintKind::radialGradient, {{0.5, 0.5}, {1, 0.5}, {0.5, 1}},
                                          {GradientStop(0, white), GradientStop(1, RGBA::black())})};
    });
    s.add(lum, NodeKind::rectangle, {{0, 0}, {220, 64}}, fill(accent));
    return f;
}

NodeID images(Scene& s) {
    const NodeID f = frame(s, white);
    const std::string picture = photo(s);
    // One picture used by six paints.
    for (int i = 0; i < 6; ++i) {
        const double x = 8 + (i % 3) * 78.0, y = 8 + (i / 3) * 76.0;
        s.add(f, NodeKind::rectangle, {{x, y}, {70, i % 2 ? 68.0 : 44.0}}, [&](Node& n) {
            n.fills =
                std::vector<Paint>{Paint::image(picture, i < 3 ? ImageScaleMode::fill : ImageScaleMode::fit)};
            n.corners = CornerRadii::all(i == 4 ? 12 : 0);
        });
    }
    return f;
}

NodeID blends(Scene& s) {
    const NodeID f = frame(s, white);
    s.add(f, NodeKind::rectangle, {{0, 0}, {240, 80}}, fill(sun));
    s.add(f, NodeKind::rectangle, {{0, 80}, {240, 80}}, fill(accent));
    const BlendMode modes[] = {BlendMode::multiply,   BlendMode::screen, BlendMode::overlay,
                               BlendMode::difference, BlendMode::color,  BlendMode::darken};
    for (int i = 0; i < 6; ++i)
        s.add(f, NodeKind::ellipse, {{10 + i * 38.0, 50}, {56, 56}},
              fill(i % 2 ? coral : mint, [&](Node& n) { n.blendMode = modes[i]; }));
    return f;
}

NodeID blurs(Scene& s) {
    const NodeID f = frame(s, white);
    for (int i = 0; i < 8; ++i)
        s.add(f, NodeKind::rectangle, {{i * 30.0, 0}, {15, 160}}, fill(i % 2 ? coral : accent));
    s.add(f, NodeKind::rectangle, {{20, 30}, {90, 100}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint({1, 1, 1, 0.4})};
        n.corners = CornerRadii::all(14);
        n.effects = std::vector<Effect>{Effect::backgroundBlur(8)};
    });
    s.add(f, NodeKind::ellipse, {{140, 40}, {70, 70}},
          fill(sun, [](Node& n) { n.effects = std::vector<Effect>{Effect::layerBlur(6)}; }));
    return f;
}

NodeID screen(Scene& s) {
    // A phone screen built as auto layout lays it out: a column of a header, a list of rows (each a
    // row of an avatar and two lines of text) and a tab bar, all with padding and gaps.
    const NodeID f = frame(s, paper);
    const NodeID column = s.add(f, NodeKind::frame, {{60, 0}, {120, 160}}, [](Node& n) {
        n.fills = std::vector<Paint>{solidPaint(white)};
        n.clipsContent = true;
    });
    const NodeID header = s.add(column, NodeKind::frame, {{0, 0}, {120, 28}}, fill(accent));
    text(s, header, {{8, 7}, {104, 16}}, u"Messages", 11, white, "Inter", "Semi Bold");
    for (int i = 0; i < 4; ++i) {
        const NodeID row = s.add(column, NodeKind::frame, {{6, 34 + i * 26.0}, {108, 22}}, [](Node& n) {
            n.fills = std::vector<Paint>{solidPaint(paper)};
            n.corners = CornerRadii::all(5);
        });
        s.add(row, NodeKind::ellipse, {{4, 3}, {16, 16}}, fill(i % 2 ? coral : mint));
        const NodeID lines = s.add(row, NodeKind::frame, {{24, 2}, {80, 18}});
        text(s, lines, {{0, 0}, {80, 10}}, u"Ada Lovelace", 7, ink, "Inter", "Medium");
        text(s, lines, {{0, 9}, {80, 9}}, u"See you at noon", 6, muted);
    }
    const NodeID tabs = s.add(column, NodeKind::frame, {{0, 140}, {120, 20}}, fill(white, [](Node& n) {
                                  n.strokes = std::vector<Paint>{solidPaint({0.85, 0.86, 0.9, 1})};
                                  n.stroke.weight = 1;
                                  n.stroke.align = StrokeAlign::inside;
                              }));
    for (int i = 0; i < 3; ++i)
        s.add(tabs, NodeKind::rectangle, {{18 + i * 36.0, 5}, {12, 10}},
              fill(i == 0 ? accent : muted, [](Node& n) { n.corners = CornerRadii::all(3); }));
    return f;
}

NodeID vectors(Scene& s) {
    const NodeID f = frame(s, white);
    s.add(f, NodeKind::vector, {{20, 20}, {100, 100}}, [](Node& n) {
        VectorNetwork network;
        network.vertices = {VectorVertex({50, 0}), VectorVertex({100, 50}), VectorVertex({50, 100}),
                            VectorVertex({0, 50})};
        network.segments = {VectorSegment(0, 1, {30, 0}, {0, -30}), VectorSegment(1, 2, {0, 40}, {40, 0}),
                            VectorSegment(2, 3, {-20, 0}, {0, 20}), VectorSegment(3, 0, {0, -40}, {-10, 10})};
        network.regions = {VectorRegion({{0, 1, 2, 3}}, WindingRule::nonZero)};
        n.vector = network;
        n.fills = std::vector<Paint>{solidPaint(mint)};
        n.strokes = std::vector<Paint>{solidPaint(ink)};
        n.stroke.weight = 3;
        n.stroke.align = StrokeAlign::center;
    });
    // An open curved path: a wave with round ends.
    s.add(f, NodeKind::vector, {{130, 40}, {100, 60}}, [](Node& n) {
        VectorNetwork network;
        network.vertices = {VectorVertex({0, 30}), VectorVertex({50, 30}), VectorVertex({100, 30})};
        network.segments = {VectorSegment(0, 1, {15, -40}, {-15, -40}),
                            VectorSegment(1, 2, {15, 40}, {-15, 40})};
        n.vector = network;
        n.strokes = std::vector<Paint>{solidPaint(coral)};
        n.stroke.weight = 6;
        n.stroke.align = StrokeAlign::center;
        n.stroke.endCap = StrokeCap::round;
    });
    return f;
}

NodeID emoji(Scene& s) {
    const NodeID f = frame(s, white);
    text(s, f, {{12, 12}, {220, 40}}, u"Party \U0001F389 time", 24, ink);
    text(s, f, {{12, 64}, {220, 40}}, u"\U0001F44B\U0001F600\U0001F680\U0001F355", 30, ink);
    text(s, f, {{12, 116}, {220, 30}}, u"Small \u2764\uFE0F \U0001F308", 14, accent);
    return f;
}

NodeID shapes(Scene& s) {
    const NodeID f = frame(s, {0.12, 0.13, 0.18, 1});
    s.add(f, NodeKind::polygon, {{14, 14}, {60, 60}}, fill(coral, [](Node& n) { n.pointCount = 6; }));
    s.add(f, NodeKind::star, {{90, 14}, {60, 60}}, fill(sun, [](Node& n) {
              n.pointCount = 7;
              n.starRatio = 0.5;
          }));
    s.add(f, NodeKind::rectangle, {{0, 0}, {50, 30}}, fill(mint, [](Node& n) {
              n.transform = AffineTransform::translation(180, 30).rotated(0.5);
              n.corners = CornerRadii::all(6);
          }));
    const NodeID group = s.add(f, NodeKind::group, {{14, 90}, {210, 60}}, [](Node& n) { n.opacity = 0.6; });
    s.add(group, NodeKind::rectangle, {{0, 0}, {120, 60}}, fill(accent, [](Node& n) {
              n.corners = {20, 0, 20, 0};
          }));
    s.add(group, NodeKind::ellipse, {{90, 0}, {120, 60}}, fill(white));
    return f;
}

} // namespace

std::vector<DesignerPage> designerPages() {
    return {
        {"cards with shadows", cards},
        {"text in several fonts and weights", typography},
        {"every gradient kind", gradients},
        {"strokes", strokes},
        {"booleans", booleans},
        {"masks", masks},
        {"images", images},
        {"blend modes", blends},
        {"blurs", blurs},
        {"a nested auto-layout screen", screen},
        {"vector networks", vectors},
        {"emoji", emoji},
        {"shapes and a translucent group", shapes},
    };
}

std::set<std::string> withoutSVGOmissions(Document& doc) {
    std::set<std::string> changed;
    std::vector<NodeID> ids{doc.pages().begin(), doc.pages().end()};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const NodeBox::Ptr& box = doc.box(ids[i]);
        if (!box)
            continue;
        ids.insert(ids.end(), box->node.children->begin(), box->node.children->end());
        doc.mutate(ids[i], [&](Node& n) {
            std::vector<Effect> kept;
            for (const Effect& e : *n.effects) {
                switch (e.kind) {
                case EffectKind::dropShadow:
                case EffectKind::innerShadow:
                    changed.insert("shadows");
                    continue;
                case EffectKind::layerBlur:
                case EffectKind::backgroundBlur:
                    changed.insert("blurs");
                    continue;
                case EffectKind::noise:
                case EffectKind::texture:
                case EffectKind::glass:
                    changed.insert("noise, texture and glass");
                    continue;
                case EffectKind::shader:
                    kept.push_back(e);
                    continue;
                }
            }
            if (kept.size() != n.effects->size())
                n.effects = kept;
            if (n.blendMode != BlendMode::passThrough && n.blendMode != BlendMode::normal) {
                n.blendMode = BlendMode::passThrough;
                changed.insert("blend modes");
            }
            if (n.isMask) {
                n.isMask = false;
                changed.insert("masks");
            }
            for (Cow<std::vector<Paint>>* paints : {&n.fills, &n.strokes}) {
                std::vector<Paint> list = **paints;
                bool touched = false;
                for (Paint& p : list) {
                    if (p.kind == PaintKind::angularGradient || p.kind == PaintKind::diamondGradient) {
                        p.kind = PaintKind::radialGradient;
                        changed.insert("angular and diamond gradients as radial ones");
                        touched = true;
                    }
                    if (p.kind == PaintKind::image &&
                        (p.scaleMode == ImageScaleMode::crop || p.scaleMode == ImageScaleMode::tile)) {
                        p.scaleMode = ImageScaleMode::fill;
                        changed.insert("image crop and tile as fill");
                        touched = true;
                    }
                    if (p.blendMode != BlendMode::normal && p.blendMode != BlendMode::passThrough) {
                        p.blendMode = BlendMode::normal;
                        changed.insert("blend modes");
                        touched = true;
                    }
                }
                if (touched)
                    *paints = list;
            }
        });
    }
    return changed;
}

} // namespace pelto::exporttest
