// Text layout of a 2,000-word paragraph of Inter in a 400-point-wide box: the full build (shaping,
// line breaking, placing; the font library's fonts are warm) and the relayout of the same text in
// the same box, which the layout cache answers.
//
// BM_Paragraphs has an outside anchor, BM_HarfBuzzParagraphs: the same 10,000 paragraphs (2.88 M
// characters of Inter at 14 points, 400 points wide) shaped by hb_shape, one buffer reused, with the
// same font file at the same size, and broken greedily at spaces into lines. Run both with
// --benchmark_enable_random_interleaving so that they alternate in one process.

#include "render/text/TextLayout.h"

#include "render/text/FontLibrary.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

constexpr int paragraphCount = 10'000;
constexpr std::size_t paragraphLength = 288;

// Words drawn by a fixed generator, so that no two paragraphs are alike, cut to exactly 288
// characters each.
const std::vector<std::u16string>& paragraphs() {
    static const std::vector<std::u16string> all = [] {
        static const char16_t* pool[] = {
            u"lorem",  u"ipsum", u"dolor",   u"sit",     u"amet",    u"consectetur",  u"adipiscing",
            u"elit",   u"sed",   u"do",      u"eiusmod", u"tempor",  u"incididunt",   u"ut",
            u"labore", u"et",    u"dolore",  u"magna",   u"aliqua.", u"Ut",           u"enim",
            u"ad",     u"minim", u"veniam,", u"quis",    u"nostrud", u"exercitation", u"ullamco"};
        std::uint32_t state = 12345;
        std::vector<std::u16string> out;
        out.reserve(paragraphCount);
        for (int p = 0; p < paragraphCount; ++p) {
            std::u16string text;
            while (text.size() < paragraphLength) {
                state = state * 1664525u + 1013904223u;
                if (!text.empty())
                    text += u' ';
                text += pool[(state >> 16) % std::size(pool)];
            }
            text.resize(paragraphLength);
            out.push_back(std::move(text));
        }
        return out;
    }();
    return all;
}

TextStyle interStyle() {
    TextStyle style;
    style.fontFamily = "Inter";
    style.fontSize = 14;
    return style;
}

void BM_Paragraphs(benchmark::State& state) {
    std::vector<TextData> texts;
    for (const std::u16string& p : paragraphs()) {
        TextData text(p, interStyle());
        text.autoResize = TextAutoResize::height;
        texts.push_back(std::move(text));
    }
    std::int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const TextData& text : texts)
            lines += TextLayout::build(text, {400, 0})->lineCount();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Paragraphs)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzParagraphs(benchmark::State& state) {
    const FontRef font = FontLibrary::font("Inter", "Regular", 14);
    const FontDescriptor& where = font->descriptor();
    const auto destroyBlob = [](hb_blob_t* b) { hb_blob_destroy(b); };
    const auto destroyFace = [](hb_face_t* f) { hb_face_destroy(f); };
    const auto destroyFont = [](hb_font_t* f) { hb_font_destroy(f); };
    const auto destroyBuffer = [](hb_buffer_t* b) { hb_buffer_destroy(b); };
    const std::unique_ptr<hb_blob_t, decltype(destroyBlob)> blob(hb_blob_create_from_file(where.file.c_str()),
                                                                 destroyBlob);
    const std::unique_ptr<hb_face_t, decltype(destroyFace)> face(
        hb_face_create(blob.get(), where.index & 0xFFFF), destroyFace);
    const std::unique_ptr<hb_font_t, decltype(destroyFont)> hbFont(hb_font_create(face.get()), destroyFont);
    if (where.index >> 16)
        hb_font_set_var_named_instance(hbFont.get(), (where.index >> 16) - 1);
    const double scale = 14.0 / hb_face_get_upem(face.get());
    const std::unique_ptr<hb_buffer_t, decltype(destroyBuffer)> buffer(hb_buffer_create(), destroyBuffer);
    std::vector<std::uint32_t> lineStarts;
    std::int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const std::u16string& text : paragraphs()) {
            hb_buffer_clear_contents(buffer.get());
            hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const std::uint16_t*>(text.data()),
                                static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer.get());
            hb_shape(hbFont.get(), buffer.get(), nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
            // Greedy: a line ends after the last space that still fits.
            lineStarts.assign(1, 0);
            double x = 0;
            double lineStartX = 0;
            double breakX = -1;
            std::uint32_t breakCluster = 0;
            for (unsigned i = 0; i < count; ++i) {
                const bool space = text[infos[i].cluster] == u' ';
                x += positions[i].x_advance * scale;
                if (space) {
                    breakX = x;
                    breakCluster = infos[i].cluster + 1;
                } else if (x - lineStartX > 400 && breakX > lineStartX) {
                    lineStarts.push_back(breakCluster);
                    lineStartX = breakX;
                }
            }
            lines += static_cast<std::int64_t>(lineStarts.size());
        }
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_HarfBuzzParagraphs)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
