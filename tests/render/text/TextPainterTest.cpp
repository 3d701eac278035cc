#include "render/text/TextPainter.h"
#include "render/text/TextLayout.h"
#include "render/text/TextTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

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

} // namespace textpaintertest
} // namespace pelto
