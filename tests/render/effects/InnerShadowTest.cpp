#include "render/effects/InnerShadow.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace pelto {
namespace innershadowtest {

struct Canvas {
    explicit Canvas(const AffineTransform& ctm = {}) {
        const cairo_matrix_t m{ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty};
        cairo_set_matrix(cr.get(), &m);
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100), &cairo_surface_destroy};
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr{cairo_create(surface.get()), &cairo_destroy};

    [[nodiscard]] std::uint32_t pixel(int x, int y) {
        cairo_surface_flush(surface.get());
        const auto* row =
            cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    [[nodiscard]] int alpha(int x, int y) { return int(pixel(x, y) >> 24); }
    [[nodiscard]] std::vector<std::uint8_t> bytes() {
        cairo_surface_flush(surface.get());
        const auto* data = cairo_image_surface_get_data(surface.get());
        return {data, data + cairo_image_surface_get_stride(surface.get()) * 100};
    }
};

ShapePath square(double from = 20, double to = 80) {
    ShapePath s;
    s.fill = Path::rect({{from, from}, {to - from, to - from}});
    s.stroke = s.fill;
    s.closed = true;
    return s;
}

struct Probe {
    int x, y;
    bool dark;
};

void expectProbes(Canvas& c, const std::vector<Probe>& probes, const std::string& name) {
    for (const Probe& p : probes)
        EXPECT_EQ(c.alpha(p.x, p.y), p.dark ? 255 : 0) << name << " at (" << p.x << ", " << p.y << ")";
}

// The frame around the shape, moved by the offset, covers the inside edge the offset points away
// from: a shadow cast to the right shows along the left edge.
TEST(InnerShadow, SharpShadowLiesAlongTheEdgeTheOffsetPointsAwayFrom) {
    struct Case {
        const char* name;
        Point offset;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"right",
         {4, 0},
         {{20, 50, true},
          {23, 50, true},
          {21, 21, true},
          {21, 78, true},
          {25, 50, false},
          {78, 50, false},
          {50, 21, false},
          {50, 78, false},
          {18, 50, false}}},
        {"left",
         {-4, 0},
         {{79, 50, true}, {76, 50, true}, {74, 50, false}, {21, 50, false}, {81, 50, false}}},
        {"down", {0, 4}, {{50, 20, true}, {50, 23, true}, {50, 25, false}, {50, 78, false}, {21, 50, false}}},
        {"up", {0, -4}, {{50, 79, true}, {50, 76, true}, {50, 74, false}, {50, 21, false}}},
    };
    for (const Case& k : cases) {
        Canvas c;
        Effects::innerShadow(c.cr.get(), {}, Effect::innerShadow(RGBA::black(), k.offset, 0, 0), square());
        expectProbes(c, k.probes, k.name);
    }
}

TEST(InnerShadow, OffsetAndRadiusFollowTheRootTransform) {
    // Twice the size: the square covers device 20...80 and the offset of 4 becomes 8 pixels.
    Canvas scaled(AffineTransform::scale(2, 2));
    Effects::innerShadow(scaled.cr.get(), AffineTransform::scale(2, 2),
                         Effect::innerShadow(RGBA::black(), {4, 0}, 0, 0), square(10, 40));
    expectProbes(scaled, {{27, 50, true}, {29, 50, false}, {78, 50, false}}, "scaled");

    // Mirrored vertically (y up on the device): an offset down the layer is still down the layer,
    // so the layer's top edge, now at the device's bottom, is the one darkened.
    const AffineTransform flip{1, 0, 0, -1, 0, 100};
    Canvas flipped(flip);
    Effects::innerShadow(flipped.cr.get(), flip, Effect::innerShadow(RGBA::black(), {0, 4}, 0, 0), square());
    expectProbes(flipped, {{50, 78, true}, {50, 76, true}, {50, 74, false}, {50, 22, false}}, "flipped");
}

TEST(InnerShadow, BlurFadesInwardsAndNeverLeavesTheShape) {
    Canvas c;
    Effects::innerShadow(c.cr.get(), {}, Effect::innerShadow(RGBA::black(), {4, 0}, 4, 0), square());
    EXPECT_EQ(c.alpha(19, 50), 0) << "outside the shape";
    EXPECT_GT(c.alpha(20, 50), c.alpha(24, 50));
    EXPECT_GT(c.alpha(24, 50), c.alpha(27, 50));
    EXPECT_GT(c.alpha(24, 50), 0);
    EXPECT_EQ(c.alpha(40, 50), 0) << "beyond the blur";
    // The frame on the far side lies the offset plus the edge's distance away: only the blur's faint
    // tail reaches across.
    EXPECT_LT(c.alpha(79, 50) * 10, c.alpha(20, 50)) << "the edge the offset points at";
}

TEST(InnerShadow, PositiveSpreadShrinksTheHoleOnEverySide) {
    Canvas c;
    Effects::innerShadow(c.cr.get(), {}, Effect::innerShadow(RGBA::black(), {0, 0}, 0, 5), square());
    expectProbes(c,
                 {{22, 50, true},
                  {50, 22, true},
                  {77, 50, true},
                  {50, 77, true},
                  {26, 50, false},
                  {50, 26, false},
                  {73, 50, false},
                  {50, 50, false},
                  {18, 50, false}},
                 "spread 5");
}

TEST(InnerShadow, NegativeSpreadDoesNotGrowTheHole) {
    Canvas none, negative;
    Effects::innerShadow(none.cr.get(), {}, Effect::innerShadow(RGBA::black(), {3, 2}, 4, 0), square());
    Effects::innerShadow(negative.cr.get(), {}, Effect::innerShadow(RGBA::black(), {3, 2}, 4, -6), square());
    EXPECT_GT(none.alpha(21, 50), 0);
    EXPECT_EQ(negative.bytes(), none.bytes());
}

TEST(InnerShadow, EvenOddHolesCastInwardsToo) {
    ShapePath ring = square(10, 90);
    ring.fill.addRect({{40, 40}, {20, 20}});
    ring.evenOdd = true;
    Canvas c;
    Effects::innerShadow(c.cr.get(), {}, Effect::innerShadow(RGBA::black(), {4, 0}, 0, 0), ring);
    expectProbes(c, {{12, 50, true}, {62, 50, true}, {65, 50, false}, {50, 50, false}, {38, 50, false}},
                 "ring");
}

TEST(InnerShadow, PaintsNothingForAnOpenShapeOrATransparentColour) {
    ShapePath open = square();
    open.closed = false;
    ShapePath empty = square();
    empty.fill = Path();
    struct Case {
        const char* name;
        Effect effect;
        ShapePath shape;
    };
    const Case cases[] = {
        {"open path", Effect::innerShadow(RGBA::black(), {4, 4}, 4, 0), open},
        {"transparent colour", Effect::innerShadow({0, 0, 0, 0}, {4, 4}, 4, 0), square()},
        {"empty fill", Effect::innerShadow(RGBA::black(), {4, 4}, 4, 0), empty},
    };
    for (const Case& k : cases) {
        Canvas c;
        Effects::innerShadow(c.cr.get(), {}, k.effect, k.shape);
        const auto bytes = c.bytes();
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size())) << k.name;
    }
}

TEST(InnerShadow, BlendsWithTheEffectsModeAndRestoresTheContext) {
    struct Case {
        const char* name;
        BlendMode mode;
        std::uint32_t pixel;
    };
    const Case cases[] = {
        {"normal", BlendMode::normal, 0xFFFF0000},
        {"pass-through", BlendMode::passThrough, 0xFFFF0000},
        {"multiply", BlendMode::multiply, 0xFFFF0000},
        {"screen", BlendMode::screen, 0xFFFFFFFF},
    };
    for (const Case& k : cases) {
        Canvas c;
        cairo_set_source_rgb(c.cr.get(), 1, 1, 1);
        cairo_paint(c.cr.get());
        Effect effect = Effect::innerShadow({1, 0, 0, 1}, {4, 0}, 0, 0);
        effect.blendMode = k.mode;
        Effects::innerShadow(c.cr.get(), {}, effect, square());
        EXPECT_EQ(c.pixel(21, 50), k.pixel) << k.name;
        EXPECT_EQ(c.pixel(50, 50), 0xFFFFFFFFu) << k.name;
        EXPECT_EQ(cairo_get_operator(c.cr.get()), CAIRO_OPERATOR_OVER) << k.name;
        double x0, y0, x1, y1;
        cairo_clip_extents(c.cr.get(), &x0, &y0, &x1, &y1);
        EXPECT_EQ(x1 - x0, 100) << k.name << ": the clip is the whole target again";
    }
}

} // namespace innershadowtest
} // namespace pelto
