#include "render/text/TextPainter.h"
#include "render/text/TextLayout.h"
#include "render/text/TextTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include <optional>
#include <vector>

namespace pelto {
namespace textpaintertest {

using testing::interText;

Paint solid(RGBA color, double opacity = 1) {
    Paint p;
    p.kind = PaintKind::solid;
    p.color = color;
    p.opacity = opacity;
    return p;
}

Paint gradient() {
    Paint p;
    p.kind = PaintKind::linearGradient;
    return p;
}

// An RGBA canvas that the painted text goes into; counts pixels by colour.
struct Canvas {
    static constexpr int width = 160, height = 60;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Pixels whose red, green or blue channel (0, 1, 2) is above half and whose others are not.
    int count(int channel) {
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
                const int rgb[3] = {static_cast<int>((*px >> 16) & 0xFF), static_cast<int>((*px >> 8) & 0xFF),
                                    static_cast<int>(*px & 0xFF)};
                bool match = rgb[channel] > 127;
                for (int c = 0; c < 3; ++c)
                    if (c != channel && rgb[c] > 127)
                        match = false;
                n += match ? 1 : 0;
            }
        return n;
    }
};

Node textLayer(const TextData& text) {
    Node node(NodeID(1), NodeKind::text);
    node.size = {Canvas::width, Canvas::height};
    node.text = Cow<TextData>(text);
    node.fills = Cow<std::vector<Paint>>(std::vector<Paint>{solid({1, 0, 0, 1})});
    node.strokes = Cow<std::vector<Paint>>(std::vector<Paint>{});
    return node;
}

TEST(TextPainter, FillsComeFromTheStyleOrTheLayer) {
    struct Case {
        const char* name;
        std::optional<std::vector<Paint>> styleFills;
        int channel; // the colour the glyphs end up in; -1: nothing painted
    };
    const Case cases[] = {
        {"no fills in the style: the layer's", std::nullopt, 0},
        {"the style's own fills", std::vector<Paint>{solid({0, 1, 0, 1})}, 1},
        {"an empty list in the style paints nothing", std::vector<Paint>{}, -1},
        {"hidden and transparent paints are skipped",
         std::vector<Paint>{solid({0, 0, 1, 1}, 0), solid({0, 1, 0, 0})}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"HHH", 40);
        text.style.fills = c.styleFills;
        const Node layer = textLayer(text);
        const auto result = TextLayout::layout(text, layer.size);
        Canvas canvas;
        TextPainter::paint(canvas.cr, *result, layer, 1, 1, nullptr);
        for (int channel = 0; channel < 3; ++channel)
            if (channel == c.channel)
                EXPECT_GT(canvas.count(channel), 200) << "channel " << channel;
            else
                EXPECT_EQ(canvas.count(channel), 0) << "channel " << channel;
    }
}

TEST(TextPainter, NonSolidPaintsArePaintedInsideTheGlyphs) {
    TextData text = interText(u"HHH", 40);
    Node layer = textLayer(text);
    layer.fills = Cow<std::vector<Paint>>(std::vector<Paint>{gradient()});
    const auto result = TextLayout::layout(text, layer.size);

    Canvas solidCanvas;
    Node solidLayer = textLayer(text);
    TextPainter::paint(solidCanvas.cr, *result, solidLayer, 1, 1, nullptr);
    const int glyphPixels = solidCanvas.count(0);

    Canvas canvas;
    std::vector<Rect> rects;
    TextPainter::paint(canvas.cr, *result, layer, 0.5, 2,
                       [&](const Paint& paint, Rect rect, double alpha, double scale) {
                           EXPECT_EQ(paint.kind, PaintKind::linearGradient);
                           EXPECT_EQ(alpha, 0.5);
                           EXPECT_EQ(scale, 2);
                           rects.push_back(rect);
                           cairo_set_source_rgb(canvas.cr, 1, 0, 0);
                           cairo_paint(canvas.cr);
                       });
    ASSERT_EQ(rects.size(), 1u); // one glyph run
    EXPECT_EQ(rects[0], (Rect{{0, 0}, layer.size}));
    EXPECT_NEAR(canvas.count(0), glyphPixels, glyphPixels * 0.02);
    // The clip is gone afterwards.
    cairo_set_source_rgb(canvas.cr, 0, 0, 1);
    cairo_paint(canvas.cr);
    EXPECT_EQ(canvas.count(2), Canvas::width * Canvas::height);
}

TEST(TextPainter, StrokesAreSolidAndDoubledOffCentre) {
    struct Case {
        const char* name;
        StrokeAlign align;
        double weight;
        std::vector<Paint> strokes;
        std::optional<double> lineWidth; // none: no stroke drawn
    };
    const Case cases[] = {
        {"outside weight 2 strokes 4 wide", StrokeAlign::outside, 2, {solid({0, 0, 1, 1})}, 4},
        {"inside doubles too", StrokeAlign::inside, 3, {solid({0, 0, 1, 1})}, 6},
        {"centre keeps the weight", StrokeAlign::center, 2, {solid({0, 0, 1, 1})}, 2},
        {"gradient strokes are not drawn", StrokeAlign::center, 2, {gradient()}, std::nullopt},
        {"zero weight draws no stroke", StrokeAlign::center, 0, {solid({0, 0, 1, 1})}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextData text = interText(u"HH", 40);
        Node layer = textLayer(text);
        layer.fills = Cow<std::vector<Paint>>(std::vector<Paint>{});
        layer.strokes = Cow<std::vector<Paint>>(c.strokes);
        layer.stroke.align = c.align;
        layer.stroke.weight = c.weight;
        layer.stroke.join = StrokeJoin::round;
        const auto result = TextLayout::layout(text, layer.size);
        Canvas canvas;
        cairo_set_line_width(canvas.cr, 0.25);
        TextPainter::paint(canvas.cr, *result, layer, 1, 1, nullptr);
        if (c.lineWidth) {
            EXPECT_EQ(cairo_get_line_width(canvas.cr), *c.lineWidth);
            EXPECT_EQ(cairo_get_line_join(canvas.cr), CAIRO_LINE_JOIN_ROUND);
            EXPECT_GT(canvas.count(2), 0);
        } else {
            EXPECT_EQ(canvas.count(2), 0);
        }
    }
}

// A text drawn into tiles (each a small surface looking at its part of the layer) gives the pixels the
// text drawn whole gives there: what a tile leaves out of a long text is only what cannot reach it,
// strokes and their mitred corners, glyph clips, marks and emoji included.
TEST(TextPainter, TilesOfATextMatchTheTextDrawnWhole) {
    struct Case {
        const char* name;
        std::u16string characters;
        std::vector<Paint> fills;
        std::vector<Paint> strokes;
        double weight;
        StrokeAlign align;
        double scale;
    };
    const std::u16string letters = u"VAW WAV VAW AVA WVW";
    const std::u16string marks = u"Ve\u0301 A\u0308W \U0001F600 e\u0301\u0302 \U0001F600V\u0327A";
    const Case cases[] = {
        {"filled letters", letters, {solid({1, 0, 0, 1})}, {}, 0, StrokeAlign::center, 1},
        {"thick mitred stroke, no fill", letters, {}, {solid({0, 0, 1, 1})}, 5, StrokeAlign::center, 1},
        {"outside stroke over a fill",
         letters,
         {solid({1, 0, 0, 1})},
         {solid({0, 0, 1, 1})},
         3,
         StrokeAlign::outside,
         1},
        {"a gradient clipped to the glyphs", letters, {gradient()}, {}, 0, StrokeAlign::center, 1},
        {"combining marks and emoji",
         marks,
         {solid({1, 0, 0, 1})},
         {solid({0, 0, 1, 1})},
         2,
         StrokeAlign::center,
         1},
        {"at twice the scale",
         letters,
         {solid({1, 0, 0, 1})},
         {solid({0, 0, 1, 1})},
         4,
         StrokeAlign::center,
         2},
    };
    constexpr int tileWidth = 24, tileHeight = 14;
    const auto pixel = [](cairo_surface_t* surface, int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return *(reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface)) +
                 x);
    };
    // The rasteriser's coverage at a pixel moves by a step or two with where the surface starts.
    const auto apart = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3)
                return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextData text = interText(c.characters, 22);
        Node layer = textLayer(text);
        layer.size = {Canvas::width / c.scale, Canvas::height / c.scale};
        layer.fills = Cow<std::vector<Paint>>(c.fills);
        layer.strokes = Cow<std::vector<Paint>>(c.strokes);
        layer.stroke.weight = c.weight;
        layer.stroke.align = c.align;
        layer.stroke.join = StrokeJoin::miter;
        const auto result = TextLayout::layout(text, layer.size);
        const auto draw = [&](cairo_t* cr) {
            cairo_scale(cr, c.scale, c.scale);
            TextPainter::paint(cr, *result, layer, 1, c.scale, [cr](const Paint&, Rect, double, double) {
                cairo_set_source_rgb(cr, 0, 1, 0);
                cairo_paint(cr);
            });
        };
        Canvas whole;
        draw(whole.cr);
        cairo_surface_flush(whole.surface);
        ASSERT_GT(whole.count(0) + whole.count(1) + whole.count(2), 0);
        int differing = 0;
        for (int ty = 0; ty < Canvas::height; ty += tileHeight)
            for (int tx = 0; tx < Canvas::width; tx += tileWidth) {
                cairo_surface_t* tile =
                    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileWidth, tileHeight);
                cairo_t* cr = cairo_create(tile);
                cairo_translate(cr, -tx, -ty);
                draw(cr);
                cairo_surface_flush(tile);
                for (int y = 0; y < tileHeight && ty + y < Canvas::height; ++y)
                    for (int x = 0; x < tileWidth && tx + x < Canvas::width; ++x)
                        differing += apart(pixel(tile, x, y), pixel(whole.surface, tx + x, ty + y)) ? 1 : 0;
                cairo_destroy(cr);
                cairo_surface_destroy(tile);
            }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace textpaintertest
} // namespace pelto
