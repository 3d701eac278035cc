// Text layout of a 2,000-word paragraph of Inter in a 400-point-wide box: the full build (shaping,
// line breaking, placing; the font library's fonts are warm) and the relayout of the same text in
// the same box, which the layout cache answers.

#include "render/text/TextLayout.h"

#include <benchmark/benchmark.h>

#include <string>

namespace pelto {
namespace {

TextData paragraph() {
    static const char16_t* pool[] = {u"lorem",       u"ipsum",      u"dolor",      u"sit",   u"amet",
                                     u"consectetur", u"adipiscing", u"elit",       u"sed",   u"do",
                                     u"eiusmod",     u"tempor",     u"incididunt", u"ut",    u"labore",
                                     u"et",          u"dolore",     u"magna",      u"aliqua"};
    std::u16string characters;
    for (int i = 0; i < 2000; ++i) {
        if (i > 0)
            characters += u' ';
        characters += pool[(i * 7 + i / 19) % 19];
    }
    TextStyle style;
    style.fontFamily = "Inter";
    style.fontSize = 14;
    TextData text(std::move(characters), style);
    text.autoResize = TextAutoResize::height;
    return text;
}

void uncachedBuild(benchmark::State& state) {
    const TextData text = paragraph();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::build(text, {400, 0}));
    state.counters["lines"] = static_cast<double>(TextLayout::build(text, {400, 0})->lineCount());
}
BENCHMARK(uncachedBuild)->Unit(benchmark::kMillisecond);

void justifiedBuild(benchmark::State& state) {
    TextData text = paragraph();
    text.alignH = TextAlignH::justified;
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::build(text, {400, 0}));
}
BENCHMARK(justifiedBuild)->Unit(benchmark::kMillisecond);

void cachedRelayout(benchmark::State& state) {
    const TextData text = paragraph();
    (void)TextLayout::layout(text, {400, 0});
    for (auto _ : state)
        benchmark::DoNotOptimize(TextLayout::layout(text, {400, 0}));
}
BENCHMARK(cachedRelayout)->Unit(benchmark::kMicrosecond);

void outlines(benchmark::State& state) {
    const auto result = TextLayout::layout(paragraph(), {400, 0});
    for (auto _ : state)
        benchmark::DoNotOptimize(result->outlines());
}
BENCHMARK(outlines)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
