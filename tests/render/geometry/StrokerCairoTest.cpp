// Our stroke areas against Cairo's own stroker: filled, an outline must cover the pixels Cairo's
// stroke of the same path covers, up to antialiasing, for every cap, join, miter limit and dash
// pattern. The two differ only in how finely they follow curves, so a pixel may differ in shade
// along an edge but never flip from inside to outside.

#include "render/geometry/ShapePath.h"
#include "render/path/PathCairo.h"
#include "render/path/Stroker.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelto {
namespace strokercairotest {

constexpr int side = 160;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface coverage(const std::function<void(cairo_t*)>& draw) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, side, side), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_tolerance(cr, 0.01);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

cairo_line_cap_t cairoCap(LineCap cap) {
    switch (cap) {
    case LineCap::butt:
        return CAIRO_LINE_CAP_BUTT;
    case LineCap::round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::square:
        return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(LineJoin join) {
    switch (join) {
    case LineJoin::miter:
        return CAIRO_LINE_JOIN_MITER;
    case LineJoin::round:
        return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    }
    return CAIRO_LINE_JOIN_MITER;
}

struct Difference {
    double mean = 0;
    int worst = 0;
    int flipped = 0; // pixels inside one and outside the other
};

Difference compare(cairo_surface_t* a, cairo_surface_t* b) {
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    Difference d;
    long total = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int va = pa[y * stride + x], vb = pb[y * stride + x];
            const int diff = std::abs(va - vb);
            total += diff;
            d.worst = std::max(d.worst, diff);
            if ((va > 240 && vb < 15) || (vb > 240 && va < 15))
                ++d.flipped;
        }
    d.mean = static_cast<double>(total) / (side * side);
    return d;
}

// Open and closed, straight and curved, with sharp and shallow corners and a short piece.
std::vector<std::pair<std::string, Path>> fixturePaths() {
    std::vector<std::pair<std::string, Path>> out;
    Path zigzag;
    zigzag.moveTo({20, 120});
    zigzag.lineTo({50, 40});
    zigzag.lineTo({70, 120});
    zigzag.lineTo({78, 112}); // a short piece under a wide stroke
    zigzag.lineTo({140, 30});
    out.emplace_back("zigzag", zigzag);

    Path curve;
    curve.moveTo({20, 80});
    curve.curveTo({40, 0}, {120, 160}, {140, 60});
    curve.quadTo({100, 20}, {60, 40});
    out.emplace_back("curves", curve);

    Path triangle;
    triangle.moveTo({30, 130});
    triangle.lineTo({80, 25});
    triangle.lineTo({135, 130});
    triangle.close();
    out.emplace_back("closed triangle", triangle);
    return out;
}

struct Dash {
    std::vector<double> lengths;
    double phase = 0;
};

std::string describe(const std::string& name, const StrokeStyle& style, const Dash& dash) {
    return name + " cap " + std::to_string(int(style.cap)) + " join " + std::to_string(int(style.join)) +
           " limit " + std::to_string(style.miterLimit) + " dashes " + std::to_string(dash.lengths.size()) +
           " width " + std::to_string(style.width);
}

// Our outline, filled, against Cairo's stroke of the same path: no pixel flips between inside and
// outside, and shades stay close on average.
void expectCoversCairosStroke(const Path& outline, const Path& path, const StrokeStyle& style,
                              const Dash& dash, const std::string& label) {
    const Surface ours = coverage([&](cairo_t* cr) {
        appendToCairo(outline, cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    });
    const Surface theirs = coverage([&](cairo_t* cr) {
        appendToCairo(path, cr);
        cairo_set_line_width(cr, style.width);
        cairo_set_line_cap(cr, cairoCap(style.cap));
        cairo_set_line_join(cr, cairoJoin(style.join));
        cairo_set_miter_limit(cr, style.miterLimit);
        if (!dash.lengths.empty())
            cairo_set_dash(cr, dash.lengths.data(), static_cast<int>(dash.lengths.size()), dash.phase);
        cairo_stroke(cr);
    });
    const Difference d = compare(ours.get(), theirs.get());
    EXPECT_EQ(d.flipped, 0) << label;
    EXPECT_LT(d.mean, 1.0) << label;
}

TEST(StrokerAgainstCairo, EveryCapJoinMiterLimitAndDashCoversCairosPixels) {
    const LineCap caps[] = {LineCap::butt, LineCap::round, LineCap::square};
    const std::pair<LineJoin, double> joins[] = {{LineJoin::miter, 10},
                                                 {LineJoin::miter, 2},
                                                 {LineJoin::miter, 1},
                                                 {LineJoin::round, 10},
                                                 {LineJoin::bevel, 10}};
    const Dash dashes[] = {{}, {{14, 6}, 0}, {{9, 5, 3, 5}, 4}};
    const double widths[] = {3, 12};
    for (const auto& [name, path] : fixturePaths())
        for (LineCap cap : caps)
            for (const auto& [join, limit] : joins)
                for (const Dash& dash : dashes)
                    for (double width : widths) {
                        const StrokeStyle style{width, cap, join, limit};
                        const Path dashedPath =
                            dash.lengths.empty() ? path : Geometry::dashed(path, dash.lengths, dash.phase);
                        expectCoversCairosStroke(Geometry::strokeOutline(dashedPath, style), path, style,
                                                 dash, describe(name, style, dash));
                    }
}

// The outline that keeps curves covers the same pixels as Cairo's stroke, with every cap, join and
// dash, and stays a handful of elements where the flattened outline needs hundreds.
TEST(StrokerAgainstCairo, OutlinesWithCurvesKeptCoverCairosPixels) {
    std::vector<std::pair<std::string, Path>> paths = fixturePaths();
    paths.emplace_back("a circle", Path::ellipse({{40, 40}, {80, 80}}));
    const LineCap caps[] = {LineCap::butt, LineCap::round, LineCap::square};
    const std::pair<LineJoin, double> joins[] = {
        {LineJoin::miter, 10}, {LineJoin::miter, 1}, {LineJoin::round, 10}, {LineJoin::bevel, 10}};
    const Dash dashes[] = {{}, {{14, 6}, 0}};
    const double widths[] = {3, 12};
    for (const auto& [name, path] : paths)
        for (LineCap cap : caps)
            for (const auto& [join, limit] : joins)
                for (const Dash& dash : dashes)
                    for (double width : widths) {
                        const StrokeStyle style{width, cap, join, limit};
                        const Path dashedPath =
                            dash.lengths.empty() ? path : Geometry::dashed(path, dash.lengths, dash.phase);
                        expectCoversCairosStroke(Geometry::strokeOutlineWithCurves(dashedPath, style, 0.01),
                                                 path, style, dash, describe(name, style, dash));
                    }
}

// A path that turns back on itself: the round join goes round the far end, miters and bevels add
// nothing.
TEST(StrokerAgainstCairo, OutlinesWithCurvesKeptTurnBackLikeCairo) {
    Path reversal;
    reversal.moveTo({30, 80});
    reversal.lineTo({130, 80});
    reversal.lineTo({60, 80});
    for (const LineJoin join : {LineJoin::miter, LineJoin::round, LineJoin::bevel})
        for (const LineCap cap : {LineCap::butt, LineCap::round, LineCap::square}) {
            const StrokeStyle style{12, cap, join, 10};
            expectCoversCairosStroke(Geometry::strokeOutlineWithCurves(reversal, style, 0.01), reversal,
                                     style, {}, describe("reversal", style, {}));
        }
}

TEST(StrokerAgainstCairo, OutlinesWithCurvesKeptStaySmall) {
    struct Case {
        const char* name;
        Path path;
        double width;
        std::size_t mostElements;
    };
    Path wave;
    wave.moveTo({0, 30});
    wave.curveTo({15, -10}, {35, -10}, {50, 30});
    wave.curveTo({65, 70}, {85, 70}, {100, 30});
    const Case cases[] = {
        {"a circle", Path::ellipse({{0, 0}, {100, 100}}), 4, 60},
        {"a rounded rectangle", Geometry::roundedRect({{0, 0}, {120, 80}}, CornerRadii::all(12), 0), 2, 80},
        {"a wave", wave, 6, 80},
    };
    for (const Case& c : cases) {
        const StrokeStyle style{c.width, LineCap::round, LineJoin::miter, 10};
        const Path kept = Geometry::strokeOutlineWithCurves(c.path, style, 0.01);
        const Path flat = Geometry::strokeOutline(c.path, style);
        bool curves = false;
        for (const PathElement& e : kept)
            curves = curves || e.verb == PathVerb::cubic;
        EXPECT_TRUE(curves) << c.name;
        EXPECT_LE(kept.elementCount(), c.mostElements)
            << c.name << " (flattened: " << flat.elementCount() << ")";
        EXPECT_LT(kept.elementCount() * 4, flat.elementCount()) << c.name;
    }
}

} // namespace strokercairotest
} // namespace pelto
