// Flattening text-like geometry: 1,000 glyph-sized paths, each an outer contour and a counter made
// mostly of cubics, as outlines of a paragraph reach the GPU flattener and the boolean operations.

#include "render/path/Path.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace pelto {
namespace {

// A closed contour of `pieces` cubics around an ellipse with a wobbling radius, plus a short straight
// stem, about the size of a glyph at 14 px. `clockwise` false draws a counter the other way round.
void addContour(Path& path, std::mt19937& random, Point center, double rx, double ry, int pieces,
                bool clockwise) {
    std::uniform_real_distribution<double> wobble(0.8, 1.15);
    const double direction = clockwise ? 1 : -1;
    const double step = direction * 2 * std::numbers::pi / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto at = [&](double theta, double f) -> Point {
        return {center.x + f * rx * std::cos(theta), center.y + f * ry * std::sin(theta)};
    };
    auto tangent = [&](double theta, double f) -> Point {
        return {-f * rx * std::sin(theta), f * ry * std::cos(theta)};
    };
    double f0 = wobble(random);
    const double firstF = f0;
    path.moveTo(at(0, f0));
    for (int i = 0; i < pieces; ++i) {
        const double a = step * i, b = step * (i + 1);
        const double f1 = i + 1 == pieces ? firstF : wobble(random);
        path.curveTo(at(a, f0) + tangent(a, f0) * k, at(b, f1) - tangent(b, f1) * k, at(b, f1));
        if (i == pieces / 2)
            path.lineTo(at(b, f1) + Point{0, direction * 1.5});
        f0 = f1;
    }
    path.close();
}

std::vector<Path> makeGlyphs() {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> pieces(6, 14);
    std::vector<Path> glyphs;
    glyphs.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        Path glyph;
        const Point origin = {(i % 80) * 9.0, (i / 80) * 18.0};
        addContour(glyph, random, origin + Point{4.5, 7}, 4.2, 6.5, pieces(random), true);
        addContour(glyph, random, origin + Point{4.5, 7}, 2.0, 3.5, pieces(random), false);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

void flattenGlyphs(benchmark::State& state, double tolerance) {
    const std::vector<Path> glyphs = makeGlyphs();
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (const Path& glyph : glyphs) {
            const std::vector<Polyline> lines = glyph.flattened(tolerance);
            for (const Polyline& line : lines)
                points += line.points.size();
            benchmark::DoNotOptimize(lines.data());
        }
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}

// Screen tolerance: a quarter pixel.
void BM_FlattenGlyphsScreen(benchmark::State& state) {
    flattenGlyphs(state, 0.25);
}
// The tolerance fed to the boolean operations.
void BM_FlattenGlyphsFine(benchmark::State& state) {
    flattenGlyphs(state, 1e-3);
}

void BM_GlyphContainment(benchmark::State& state) {
    const std::vector<Path> glyphs = makeGlyphs();
    std::size_t inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (const Path& glyph : glyphs) {
            const Rect b = glyph.bounds();
            for (int j = 0; j < 16; ++j)
                inside += glyph.contains(
                    {b.minX() + b.width() * (j % 4 + 0.5) / 4, b.minY() + b.height() * (j / 4 + 0.5) / 4},
                    FillRule::nonZero);
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16000);
}

BENCHMARK(BM_FlattenGlyphsScreen);
BENCHMARK(BM_FlattenGlyphsFine);
BENCHMARK(BM_GlyphContainment);

} // namespace
} // namespace pelto
