// Area operations on realistic geometry: the union of a page of real glyph outlines (as outlining a
// text layer or a boolean of text does), and the stroke outline and dashing of a long curvy path (as
// outline-stroke or the silhouette of a hand-drawn stroke does).

#include "render/path/PathBoolean.h"
#include "render/path/Stroker.h"
#include "render/text/Font.h"
#include "render/text/FontLibrary.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace pelto {
namespace {

// Copies a glyph outline into a path, flipping the font's y-up space onto the page at `origin`.
class PathSink : public OutlineSink {
public:
    PathSink(Path& path, Point origin) : path_(path), origin_(origin) {}

    void moveTo(Point p) override { path_.moveTo(map(p)); }
    void lineTo(Point p) override { path_.lineTo(map(p)); }
    void quadTo(Point c, Point p) override { path_.quadTo(map(c), map(p)); }
    void cubicTo(Point c1, Point c2, Point p) override { path_.curveTo(map(c1), map(c2), map(p)); }
    void close() override { path_.close(); }

private:
    [[nodiscard]] Point map(Point p) const { return {origin_.x + p.x, origin_.y - p.y}; }

    Path& path_;
    Point origin_;
};

// 1,000 glyphs of Inter at 16 points set in 40 lines of 25, packed a little tighter than their
// advances so that neighbours overlap and the union has real work to do.
Path glyphPage() {
    const FontRef font = FontLibrary::font("Inter", "Regular", 16);
    constexpr std::u32string_view text = U"The quick brown fox jumps over the lazy dog 0123456789 AVATAR";
    Path page;
    int placed = 0;
    std::size_t next = 0;
    for (int line = 0; placed < 1000; ++line) {
        double x = 0;
        for (int column = 0; column < 25 && placed < 1000; ++column) {
            const char32_t c = text[next++ % text.size()];
            const std::optional<std::uint32_t> glyph = font->glyph(c);
            if (!glyph)
                continue;
            PathSink sink(page, {x, 20.0 + line * 14.0});
            if (font->outline(*glyph, sink))
                ++placed;
            x += font->advance(*glyph) * 0.8;
        }
    }
    return page;
}

void unionOfGlyphs(benchmark::State& state) {
    const Path page = glyphPage();
    std::size_t points = 0;
    for (auto _ : state) {
        const Path united = Geometry::normalized(page, FillRule::nonZero);
        points = united.points().size();
        benchmark::DoNotOptimize(united);
    }
    state.counters["result points"] = static_cast<double>(points);
}
BENCHMARK(unionOfGlyphs)->Unit(benchmark::kMillisecond);

void glyphsMinusGlyphs(benchmark::State& state) {
    const Path page = glyphPage();
    const Path shifted = page.transformed(AffineTransform::translation(1.5, 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Geometry::combine(page, FillRule::nonZero, shifted, FillRule::nonZero, BooleanOp::subtract));
}
BENCHMARK(glyphsMinusGlyphs)->Unit(benchmark::kMillisecond);

// A hand-drawn-looking wave of 400 cubics over about 20,000 points of length, tightening and
// loosening as it goes.
Path curvyPath() {
    Path path;
    path.moveTo({0, 0});
    for (int i = 0; i < 400; ++i) {
        const double x = i * 40.0;
        const double amplitude = 30 + 25 * std::sin(i * 0.37);
        const double sign = i % 2 == 0 ? 1 : -1;
        path.curveTo({x + 12, sign * amplitude}, {x + 28, sign * amplitude * 1.3}, {x + 40, sign * 4.0});
    }
    return path;
}

void strokeCurvyPath(benchmark::State& state) {
    const Path path = curvyPath();
    const StrokeStyle style{static_cast<double>(state.range(0)), LineCap::round,
                            static_cast<LineJoin>(state.range(1)), 10};
    for (auto _ : state)
        benchmark::DoNotOptimize(Geometry::strokeOutline(path, style));
}
BENCHMARK(strokeCurvyPath)
    ->ArgNames({"width", "join"})
    ->Args({4, static_cast<int>(LineJoin::miter)})
    ->Args({4, static_cast<int>(LineJoin::round)})
    ->Args({60, static_cast<int>(LineJoin::round)})
    ->Unit(benchmark::kMillisecond);

// The costly shape for the stroker: a stroke wider than the curve's diameter (a silhouette grown
// far past a round layer). Every piece of the curve then reaches past the centre, so all their
// edges cross there and the union has work quadratic in the pieces of the curve.
void strokeCircleWiderThanItself(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0));
    const Path circle = Path::ellipse({{-radius, -radius}, {2 * radius, 2 * radius}});
    const StrokeStyle style{4 * radius, LineCap::butt, LineJoin::miter, 10};
    for (auto _ : state)
        benchmark::DoNotOptimize(Geometry::strokeOutline(circle, style));
}
BENCHMARK(strokeCircleWiderThanItself)->ArgName("radius")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void dashCurvyPath(benchmark::State& state) {
    const Path path = curvyPath();
    const std::vector<double> lengths{12, 6, 2, 6};
    for (auto _ : state)
        benchmark::DoNotOptimize(Geometry::dashed(path, lengths, 3));
}
BENCHMARK(dashCurvyPath)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
