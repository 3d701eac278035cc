// The scene renderer and the exporter on a generated page of 5,000 mixed layers: 50 clipping boards
// of 99 layers each (rectangles, ellipses, text, groups, linear and radial gradients, strokes and a
// drop shadow on every seventh layer) under one frame. The page is drawn into 512 × 512 tiles at
// zoom 1 and 0.25, as the canvas does, and the frame is exported to PNG and PDF. The PNG encoder is
// set beside libpng writing the same straight pixels at the same settings, its floor, and beside
// libpng's simplified writer as the encoder used it before (two full writes: one to size the
// buffer, one to fill it).
//
// Caches stay warm between iterations, as they are while someone pans a document.

#include "GeneratedBoards.h"
#include "render/export/Exporter.h"
#include "render/image/ImageCodec.h"
#include "render/scene/SceneRenderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pelto;

using bench::boardTileSide;
using bench::GeneratedPage;
using bench::generatedPage;
constexpr int tileSide = boardTileSide;

// Every tile of the page's extent at `zoom`, each drawn into the same 512 × 512 surface after
// clearing it, as the canvas's tile workers do.
void BM_PageTiles(benchmark::State& state) {
    const GeneratedPage& g = generatedPage();
    const double zoom = double(state.range(0)) / 100;
    const double worldSide = tileSide / zoom;
    const int columns = int(std::ceil(g.extent.size.width / worldSide));
    const int rows = int(std::ceil(g.extent.size.height / worldSide));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileSide, tileSide);
    cairo_t* cr = cairo_create(surface);
    const RenderOptions options;
    for (auto _ : state) {
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_restore(cr);
                const Rect world{{column * worldSide, row * worldSide}, {worldSide, worldSide}};
                cairo_save(cr);
                cairo_scale(cr, zoom, zoom);
                cairo_translate(cr, -world.origin.x, -world.origin.y);
                SceneRenderer::shared().renderPage(g.doc, g.page, cr, world, zoom, options);
                cairo_restore(cr);
            }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.counters["tiles"] = double(rows * columns);
    state.counters["layers"] = double(g.layers);
    state.SetItemsProcessed(state.iterations() * rows * columns);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PageTiles)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);

// The frame holding every board, exported at scale 1 (3980 × 1980 pixels) and encoded.
void BM_ExportPNG(benchmark::State& state) {
    const GeneratedPage& g = generatedPage();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto png = Exporter::bitmap(g.doc, g.frame, 1, ExportFormat::png);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportPNG)->Unit(benchmark::kMillisecond);

// The exported raster of the frame, rendered once for the encoding benchmarks.
const Bitmap& exportedRaster() {
    static const BitmapPtr raster = Exporter::image(generatedPage().doc, generatedPage().frame, 1);
    return *raster;
}

// Straight (un-premultiplied) R, G, B, A bytes of an argb32 bitmap, rows packed.
std::vector<std::uint8_t> straightRGBA(const Bitmap& bitmap) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(bitmap.width()) * std::size_t(bitmap.height()) * 4);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = bitmap.pixel(x, y), a = p >> 24;
            const auto un = [a](std::uint32_t c) {
                return std::uint8_t(a == 0 ? 0 : std::min<std::uint32_t>((c * 255 + a / 2) / a, 255));
            };
            out.insert(out.end(), {un(p >> 16 & 0xFF), un(p >> 8 & 0xFF), un(p & 0xFF), std::uint8_t(a)});
        }
    return out;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Plain libpng on pixels already straight: the sRGB chunk, every row filter, zlib's default level,
// as the encoder sets them.
bool libpngWrite(png_structp png, png_infop info, const std::uint8_t* rgba, int width, int height,
                 std::vector<std::uint8_t>& out) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + std::size_t(y) * std::size_t(width) * 4);
    png_write_end(png, info);
    return true;
}

void BM_EncodePNG(benchmark::State& state) {
    const Bitmap& raster = exportedRaster();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto png = ImageCodec::encodePNG(raster);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["pixels"] = double(raster.width()) * raster.height();
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

void BM_EncodePNGLibpngAnchor(benchmark::State& state) {
    const Bitmap& raster = exportedRaster();
    const std::vector<std::uint8_t> rgba = straightRGBA(raster);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        const bool ok = libpngWrite(png, info, rgba.data(), raster.width(), raster.height(), out);
        png_destroy_write_struct(&png, &info);
        bytes = ok ? out.size() : 0;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePNGLibpngAnchor)->Unit(benchmark::kMillisecond);

// The encoder as it was: a straight copy of the whole image, then libpng's simplified writer run
// twice, once for the size and once for the bytes.
void BM_EncodePNGFormerRoad(benchmark::State& state) {
    const Bitmap& raster = exportedRaster();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> rgba = straightRGBA(raster);
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(raster.width());
        image.height = png_uint_32(raster.height());
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
        std::vector<std::uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
        bytes = size;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePNGFormerRoad)->Unit(benchmark::kMillisecond);

void BM_ExportPDF(benchmark::State& state) {
    const GeneratedPage& g = generatedPage();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto pdf = Exporter::pdf(g.doc, g.frame);
        bytes = pdf ? pdf->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportPDF)->Unit(benchmark::kMillisecond);

} // namespace
