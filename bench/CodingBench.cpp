// Encoding and decoding of large lists of records, so that changes to the coding framework can be
// measured: paints (nested records, enumerations, points, a transform), effects (many scalar fields),
// styled texts (runs, UTF-16 characters) and, through the tolerant road, the same lists with keys missing.

#include "core/coding/Record.h"
#include "core/model/Effect.h"
#include "core/model/Paint.h"
#include "core/model/TextData.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace pelto {
namespace {

std::vector<Paint> makePaints(std::size_t count) {
    std::vector<Paint> paints;
    paints.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i % 97) / 97;
        switch (i % 3) {
        case 0:
            paints.push_back(Paint::solid(RGBA{t, 1 - t, 0.5, 1}, 0.9));
            break;
        case 1:
            paints.push_back(Paint::gradient(PaintKind::linearGradient, {GradientStop(0, RGBA{t, 0, 0, 1}),
                                                                         GradientStop(1, RGBA{0, t, 1, 1})}));
            break;
        default:
            paints.push_back(Paint::image("0123456789abcdef0123456789abcdef", ImageScaleMode::fill));
            break;
        }
    }
    return paints;
}

std::vector<Effect> makeEffects(std::size_t count) {
    std::vector<Effect> effects(count);
    for (std::size_t i = 0; i < count; ++i) {
        effects[i].radius = static_cast<double>(i % 40);
        effects[i].offset = Point{1, static_cast<double>(i % 7)};
    }
    return effects;
}

/// Styled texts: each has a few runs with their own styles and fills, and non-ASCII characters.
std::vector<TextData> makeTexts(std::size_t count) {
    std::vector<TextData> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        TextData text;
        text.replace(0, 0, u"Pelto \u00e9t\u00e9 \U0001F600 headline and body text");
        text.updateStyle(0, 5, [&](TextStyle& style) {
            style.fontSize = 24 + static_cast<double>(i % 5);
            style.fills = std::vector<Paint>{Paint::solid(RGBA{0.1, 0.2, 0.3, 1}, 1)};
        });
        text.updateStyle(8, 12, [](TextStyle& style) { style.fontStyle = "Bold"; });
        texts.push_back(std::move(text));
    }
    return texts;
}

template <class T> void encodeList(benchmark::State& state, const std::vector<T>& values) {
    for (auto _ : state) {
        Json tree = encodeJson(values);
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

template <class T> void decodeList(benchmark::State& state, const Json& tree, DecodeMode mode) {
    for (auto _ : state) {
        auto values = decodeJson<std::vector<T>>(tree, mode);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.size()));
}

/// The same tree with every other key removed from each element, so the tolerant road fills them.
Json thinned(Json tree) {
    for (Json& element : tree) {
        bool drop = false;
        for (auto it = element.begin(); it != element.end();) {
            it = (drop = !drop) ? element.erase(it) : std::next(it);
        }
    }
    return tree;
}

void BM_EncodePaints(benchmark::State& state) {
    encodeList(state, makePaints(static_cast<std::size_t>(state.range(0))));
}
void BM_DecodePaintsStrict(benchmark::State& state) {
    decodeList<Paint>(state, encodeJson(makePaints(static_cast<std::size_t>(state.range(0)))),
                      DecodeMode::strict);
}
void BM_DecodePaintsTolerantThinned(benchmark::State& state) {
    decodeList<Paint>(state, thinned(encodeJson(makePaints(static_cast<std::size_t>(state.range(0))))),
                      DecodeMode::tolerant);
}
void BM_EncodeEffects(benchmark::State& state) {
    encodeList(state, makeEffects(static_cast<std::size_t>(state.range(0))));
}
void BM_DecodeEffectsStrict(benchmark::State& state) {
    decodeList<Effect>(state, encodeJson(makeEffects(static_cast<std::size_t>(state.range(0)))),
                       DecodeMode::strict);
}
void BM_DecodeEffectsTolerantThinned(benchmark::State& state) {
    decodeList<Effect>(state, thinned(encodeJson(makeEffects(static_cast<std::size_t>(state.range(0))))),
                       DecodeMode::tolerant);
}
void BM_WriteAndParsePaintText(benchmark::State& state) {
    const Json tree = encodeJson(makePaints(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        const std::string text = writeJson(tree);
        Json parsed = parseJson(text);
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_EncodeTexts(benchmark::State& state) {
    encodeList(state, makeTexts(static_cast<std::size_t>(state.range(0))));
}
void BM_DecodeTextsStrict(benchmark::State& state) {
    decodeList<TextData>(state, encodeJson(makeTexts(static_cast<std::size_t>(state.range(0)))),
                         DecodeMode::strict);
}
void BM_DecodeTextsTolerantThinned(benchmark::State& state) {
    decodeList<TextData>(state, thinned(encodeJson(makeTexts(static_cast<std::size_t>(state.range(0))))),
                         DecodeMode::tolerant);
}

BENCHMARK(BM_EncodePaints)->Arg(10000);
BENCHMARK(BM_DecodePaintsStrict)->Arg(10000);
BENCHMARK(BM_DecodePaintsTolerantThinned)->Arg(10000);
BENCHMARK(BM_EncodeEffects)->Arg(10000);
BENCHMARK(BM_DecodeEffectsStrict)->Arg(10000);
BENCHMARK(BM_DecodeEffectsTolerantThinned)->Arg(10000);
BENCHMARK(BM_EncodeTexts)->Arg(10000);
BENCHMARK(BM_DecodeTextsStrict)->Arg(10000);
BENCHMARK(BM_DecodeTextsTolerantThinned)->Arg(10000);
BENCHMARK(BM_WriteAndParsePaintText)->Arg(10000);

} // namespace
} // namespace pelto
